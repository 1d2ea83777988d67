// Every writer of a file the user names treats a symbolic link the same
// way: the file it leads to is written (a dangling link gets its file), the
// link stays, and a file the user may not write is refused with the writer's
// failure and left as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QTemporaryDir>

#include <filesystem>
#include <functional>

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
};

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
            testkit::TSite site;
            testkit::AddPage(site.set, "<Z S0 >word");
            testkit::ScriptedAnswers answers;
            SetMessageResponder(&answers);
            const bool reported = writer.write(site.set, link);
            SetMessageResponder(nullptr);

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

}  // namespace
}  // namespace tavora
