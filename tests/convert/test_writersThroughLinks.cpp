// Every writer of a file the user names treats a symbolic link the same
// way: the file it leads to is written (a dangling link gets its file), the
// link stays, and a file the user may not write is refused with the writer's
// failure and left as it was. A link is followed as the kernel follows it,
// no folder is made for it, and a new file's mode is what the user's umask
// leaves of 0666.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QTemporaryDir>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "convert/uOKWprinter.h"
#include "convert/uOKWtoTxt.h"
#include "convert/uOKWtortf.h"
#include "tests/convert/ConvertTestKit.h"

namespace tavora {
namespace {

namespace fs = std::filesystem;

struct TWriter {
    const char* name;
    // Writes the document's one page (or all of it) to `path`; true when the
    // writer reports success.
    std::function<bool(TOKWset&, const std::string& path)> write;
};

const TWriter Writers[] = {
    {"text",
     [](TOKWset& set, const std::string& path) {
         TOKWtoTxt conv;
         conv.SetLinkedOKWset(&set);
         conv.SetExportFileName(path);
         TObjectList files, written;
         conv.ExportPage(files, written, 0);
         return !conv.WriteFailed;
     }},
    {"rtf",
     [](TOKWset& set, const std::string& path) {
         TOKWtortf conv;
         conv.SetLinkedOKWset(&set);
         conv.SetExportFileName(path);
         TObjectList files, written;
         conv.ExportPage(files, written, 0);
         return !conv.WriteFailed;
     }},
    {"pdf",
     [](TOKWset&, const std::string& path) {
         TPrinterSettings settings;
         settings.device = PdfPrinterName;
         settings.outputFile = path;
         settings.outputChosen = true;
         TPdfPrinter printer(settings);
         try {
             printer.BeginDoc();
             printer.EndDoc();
         } catch (const EPrinterFailure&) {
             return false;
         }
         return true;
     }},
    {"document",
     [](TOKWset& set, const std::string& path) {
         set.MakeBackup = false;  // a backup beside the file is no leftover, but would count as one here
         return set.SaveToFile(path, 2, TSaveMode::Copy);
     }},
    {"picture",
     [](TOKWset& set, const std::string& path) {
         // A picture's "Save as": its bytes copied out of the document.
         TOKWoggetto* image = testkit::Add(set, immagine, "photo");
         image->SetMainBlock(std::make_unique<TMemoryStream>(std::string("GIF89a picture bytes")));
         return image->SaveDataToFile(path);
     }},
};

// What `write` did at `path`: true when the writer reported success; the
// boxes it showed are answered with their defaults.
bool WriteWith(const TWriter& writer, const std::string& path) {
    testkit::TSite site;
    testkit::AddPage(site.set, "<Z S0 >word");
    testkit::ScriptedAnswers answers;
    SetMessageResponder(&answers);
    const bool reported = writer.write(site.set, path);
    SetMessageResponder(nullptr);
    return reported;
}

// Every name below a folder, folders included, relative to it.
std::vector<std::string> Tree(const std::string& root) {
    std::vector<std::string> names;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it)
        names.push_back(fs::relative(it->path(), root).string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(WritersThroughLinks, EveryWriterWritesTheFileALinkLeadsToAndKeepsTheLink) {
    enum class Target { Writable, ReadOnly, Missing };
    for (const TWriter& writer : Writers) {
        for (const Target target : {Target::Writable, Target::ReadOnly, Target::Missing}) {
            SCOPED_TRACE(std::string(writer.name) + " " + std::to_string(int(target)));
            QTemporaryDir dir;
            const std::string root = dir.path().toStdString();
            fs::create_directory(root + "/where");
            const std::string file = root + "/where/w.out", link = root + "/wlink.out";
            if (target != Target::Missing) {
                std::ofstream(file) << "old";
                fs::permissions(file, target == Target::ReadOnly ? fs::perms(0444) : fs::perms(0644));
            }
            fs::create_symlink("where/w.out", link);
            const bool reported = WriteWith(writer, link);

            EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
            EXPECT_EQ(fs::read_symlink(link), "where/w.out");
            const std::string now = testkit::ReadFile(file);
            if (target == Target::ReadOnly) {
                EXPECT_FALSE(reported);
                EXPECT_EQ(now, "old");
            } else {
                EXPECT_TRUE(reported);
                EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
                EXPECT_NE(now, "old");
                EXPECT_FALSE(now.empty());
            }
            // Nothing else is left beside the link or the file.
            std::size_t entries = 0;
            for (const auto& e : fs::directory_iterator(root + "/where"))
                entries += e.path().filename() == "w.out" ? 0 : 1;
            EXPECT_EQ(entries, 0u);
            EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 2);
        }
    }
}

// The user's "proj" is a link to "real/proj"; "proj/out" is a link to
// "../data/out". The kernel takes that from real/proj, so the file is
// real/data/out; the decoy data/out that the link's text suggests stays as
// it was. A link into a folder that is not there fails, and no folder is
// made for it.
TEST(WritersThroughLinks, ARelativeLinkInALinkedFolderLeadsWhereTheKernelGoes) {
    for (const TWriter& writer : Writers) {
        SCOPED_TRACE(writer.name);
        QTemporaryDir dir;
        const std::string root = dir.path().toStdString();
        for (const char* folder : {"real/proj", "real/data", "data"}) fs::create_directories(root + "/" + folder);
        fs::create_directory_symlink("real/proj", root + "/proj");
        std::ofstream(root + "/data/out") << "decoy";
        std::ofstream(root + "/real/data/out") << "old";
        fs::create_symlink("../data/out", root + "/proj/out");
        fs::create_symlink("../missing/sub/out", root + "/proj/lost");
        const std::vector<std::string> before = Tree(root);

        EXPECT_TRUE(WriteWith(writer, root + "/proj/out"));
        const std::string now = testkit::ReadFile(root + "/real/data/out");
        EXPECT_NE(now, "old");
        EXPECT_FALSE(now.empty());
        EXPECT_EQ(testkit::ReadFile(root + "/data/out"), "decoy");

        EXPECT_FALSE(WriteWith(writer, root + "/proj/lost"));
        EXPECT_EQ(fs::read_symlink(root + "/proj/out"), "../data/out");
        EXPECT_EQ(Tree(root), before);
    }
}

// Started with umask 077, every writer makes a new file the user's alone
// (0600), as every other program would; a file it writes over keeps the
// mode it had.
TEST(WritersThroughLinks, ANewFileOfEveryWriterTakesTheUmaskAndAnOldOneKeepsItsMode) {
    const mode_t saved = ::umask(077);
    for (const TWriter& writer : Writers) {
        SCOPED_TRACE(writer.name);
        QTemporaryDir dir;
        const std::string made = dir.path().toStdString() + "/made.out", kept = dir.path().toStdString() + "/kept.out";
        std::ofstream(kept) << "old";
        fs::permissions(kept, fs::perms(0664));
        EXPECT_TRUE(WriteWith(writer, made));
        EXPECT_TRUE(WriteWith(writer, kept));
        EXPECT_EQ(fs::status(made).permissions(), fs::perms(0600));
        EXPECT_EQ(fs::status(kept).permissions(), fs::perms(0664));
        EXPECT_NE(testkit::ReadFile(kept), "old");
    }
    ::umask(saved);
}

}  // namespace
}  // namespace tavora
