// Saving and opening under faults: a file written over or replaced behind
// the program's back, two windows or programs on one document, leftovers of
// killed saves, backups that cannot be made, links, and a fault at every
// step of a save.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "document/uOKWfile.h"
#include "document/uOKWheader.h"
#include "document/uOKWsearch.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "foundation/uMsgDir.h"

namespace tavora {
namespace {

namespace fs = std::filesystem;

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes over the file in place, as `cp other doc` does: same inode.
void Overwrite(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Records every box and answers the questions from a script (then No).
class Responder : public IMessageResponder {
public:
    Responder() { SetMessageResponder(this); }
    ~Responder() override { SetMessageResponder(nullptr); }
    int Answer(const MessageRequest& request) override {
        texts.push_back(request.text);
        if (request.kind == MessageKind::YesNo) {
            questions.push_back(request.text);
            defaults.push_back(request.defaultButton);
            if (!script.empty()) {
                const int answer = script.front();
                script.pop_front();
                return answer;
            }
        }
        return DefaultAnswer(request.kind);
    }
    void Reset() {
        texts.clear();
        questions.clear();
        defaults.clear();
    }
    std::vector<std::string> texts, questions;
    std::vector<int> defaults;  // of each question
    std::deque<int> script;
};

class SaveFaultTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/okwsave.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
        env.userName = "tester";
        env.pixelsPerInch = 96;
        env.tempRoot = dir + "/temp/";
    }
    void TearDown() override {
        SetDocumentCopySeam(nullptr);
        SetDocumentWriteSeam(nullptr);
        SetDocumentStepSeam(nullptr);
        SetDocumentStatSeam(nullptr);
        SetDocumentReadHook(nullptr);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string In(const std::string& name) const { return dir + "/" + name; }
    // The folder's names, the test's temp folder left out.
    std::set<std::string> Listing() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().filename() != "temp") names.insert(e.path().filename().string());
        return names;
    }

    Environment env;
    Responder responder;
    std::string dir;
};

TOKWoggetto* Add(TOKWset& set, TOggettiHel kind) {
    auto* object = kind == testoHtml ? new TOKWtesto : new TOKWoggetto;
    object->SetKind(kind);
    object->SetHypertext(&set);
    object->Release();
    object->InitNew();
    object->Register(-1);
    return object;
}

// Large enough that a save has the kernel copy it out of the open file, and
// no two nearby runs alike, so that bytes taken from a wrong place show.
const std::string Picture = [] {
    std::string bytes(100 * 1024, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
    return bytes;
}();

// A document with a page and a picture, saved at `path` and read back, so
// that the picture's bytes lie in the open file.
void MakePictureDocument(TOKWset& set, const std::string& path) {
    Add(set, testoHtml)->SetMainBlock(std::make_unique<TMemoryStream>(std::string("<P>text")));
    TOKWoggetto* image = Add(set, immagine);
    image->SetName("photo");
    image->SetMainBlock(std::make_unique<TMemoryStream>(Picture));
    ASSERT_TRUE(set.SaveToFile(path));
    ASSERT_TRUE(set.GetObjectAt(immagine, 0)->MainInDocumentFile());
}

long KernelCopy(int in, std::int64_t from, int out, std::int64_t to, std::size_t count) {
    loff_t inAt = from, outAt = to;
    return static_cast<long>(::copy_file_range(in, &inAt, out, &outAt, count, 0));
}

std::string PictureOf(TOKWset& set) {
    TOKWoggetto* image = set.GetObjectAt(immagine, 0);
    if (!image || !image->LoadMainBlock()) return "(unreadable)";
    return image->MainBlock()->Bytes();
}

// ---- a file written over or replaced while open ----

TEST_F(SaveFaultTest, AFileWrittenOverWhileOpenIsNeverReadAtTheOldPlaces) {
    // Another document, larger and smaller than the open one, copied over it.
    for (const bool larger : {true, false}) {
        SCOPED_TRACE(larger ? "larger" : "smaller");
        const std::string path = In("doc.okw"), copy = In("elsewhere.okw");
        TOKWset other(&env);
        Add(other, testoHtml)->SetMainBlock(std::make_unique<TMemoryStream>(std::string(larger ? 20000 : 10, 'o')));
        ASSERT_TRUE(other.SaveToFile(In("other.okw")));
        const std::string otherBytes = Slurp(In("other.okw"));

        TOKWset set(&env);
        MakePictureDocument(set, path);
        Overwrite(path, otherBytes);
        responder.Reset();

        // The changed file is seen: reading the picture fails rather than
        // giving the other document's bytes.
        EXPECT_EQ(PictureOf(set), "(unreadable)");

        // Saving onto it asks first; No leaves the other program's file.
        responder.script = {idNo};
        EXPECT_FALSE(set.SaveToFile(path));
        EXPECT_TRUE(set.ErrorList.empty());
        ASSERT_EQ(responder.questions.size(), 1u);
        EXPECT_NE(responder.questions[0].find("was changed or replaced by another program"), std::string::npos);
        EXPECT_TRUE(Slurp(path) == otherBytes);

        // "Save as" elsewhere still works once the user agrees: the records
        // and the page text are saved, the picture, named in the question
        // before anything is written, goes without its data.
        responder.Reset();
        responder.script = {idYes};
        ASSERT_TRUE(set.SaveToFile(copy, 2, TSaveMode::Copy)) << (set.ErrorList.empty() ? "" : set.ErrorList[0]);
        ASSERT_EQ(set.LostData, std::vector<std::string>{"#0 photo"});
        ASSERT_EQ(responder.texts.size(), 1u);
        ASSERT_EQ(responder.questions.size(), 1u);
        EXPECT_NE(responder.texts[0].find("written over by another program"), std::string::npos);
        EXPECT_NE(responder.texts[0].find("#0 photo"), std::string::npos);
        TOKWset check(&env);
        ASSERT_TRUE(check.LoadFromFile(copy));
        EXPECT_EQ(check.GetObjectAt(testoHtml, 0)->MainBlock()->Bytes(), "<P>text");
        EXPECT_EQ(PictureOf(check), "");

        // Yes to both questions replaces it, again without garbage;
        // afterwards the document is the new file and saves quietly.
        responder.Reset();
        responder.script = {idYes, idYes};
        ASSERT_TRUE(set.SaveToFile(path));
        EXPECT_EQ(responder.questions.size(), 2u);
        EXPECT_EQ(PictureOf(set), "");
        EXPECT_EQ(set.GetObjectAt(testoHtml, 0)->MainBlock()->Bytes(), "<P>text");
        responder.Reset();
        EXPECT_TRUE(set.SaveToFile(path));
        EXPECT_TRUE(responder.texts.empty());
        fs::remove(copy);
    }
}

// From this size on, a document was once opened with its pages' text left
// in the file; a document padded to it with a hole costs no disk.
constexpr std::int64_t LargeDocument = std::int64_t(64) << 20;

void PadWithHole(const std::string& path, std::int64_t size) {
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0) << std::strerror(errno);
}

TOKWtesto* PageOf(TOKWset& set, int i) { return static_cast<TOKWtesto*>(set.GetObjectAt(testoHtml, i)); }

// The pages the hypertext search finds, in order.
std::string PagesMeeting(TOKWset& set, const TSearchTerms& terms) {
    std::string found, term;
    for (std::int32_t i = NextPageMeeting(set, -1, terms, 0, term); i >= 0; i = NextPageMeeting(set, i, terms, 0, term))
        found += std::to_string(i) + " ";
    return found;
}

// Data that can no longer be read from a file written over is named in a
// question before anything is written, a long list cut to what a box can
// show; only Yes saves the document without it, and a save that then fails
// leaves the target as it was.
TEST_F(SaveFaultTest, DataLostToAFileWrittenOverIsNamedBeforeTheSaveAndOnlyYesLosesIt) {
    const std::string path = In("doc.okw"), copy = In("copy.okw");
    TOKWset set(&env);
    Add(set, testoHtml)->SetMainBlock(std::make_unique<TMemoryStream>(std::string("<P>text")));
    for (int i = 0; i < 20; ++i) {
        TOKWoggetto* image = Add(set, immagine);
        image->SetName("photo" + std::to_string(i));
        image->SetMainBlock(std::make_unique<TMemoryStream>(Picture));
    }
    ASSERT_TRUE(set.SaveToFile(path));
    // Cut short before the first picture: none of them is left.
    std::int64_t size = 0, first = 0;
    set.GetObjectAt(immagine, 0)->GetMainBlockPos(size, first);
    PadWithHole(path, first);
    Overwrite(copy, "earlier");

    struct Case {
        int answer;
        bool writeFails;
    };
    for (const Case& c : {Case{idNo, false}, Case{idCancel, false}, Case{idYes, true}}) {
        SCOPED_TRACE(std::to_string(c.answer) + (c.writeFails ? " and the write fails" : ""));
        responder.Reset();
        responder.script = {c.answer};
        if (c.writeFails)
            SetDocumentWriteSeam([](int, const void*, std::size_t, std::int64_t) -> long {
                errno = ENOSPC;
                return -1;
            });
        EXPECT_FALSE(set.SaveToFile(copy, 2, TSaveMode::Copy));
        SetDocumentWriteSeam(nullptr);
        ASSERT_EQ(responder.questions.size(), 1u);
        const std::string& question = responder.questions[0];
        EXPECT_NE(question.find("written over by another program"), std::string::npos);
        EXPECT_NE(question.find("\r#0 photo0\r"), std::string::npos);
        EXPECT_NE(question.find("\r#11 photo11\r"), std::string::npos);
        EXPECT_EQ(question.find("photo12"), std::string::npos);
        EXPECT_NE(question.find("\rand 8 more"), std::string::npos);
        EXPECT_EQ(std::count(question.begin(), question.end(), '\r'), 14) << question;
        EXPECT_EQ(Slurp(copy), "earlier");
        EXPECT_TRUE(set.LostData.empty());
        EXPECT_EQ(set.ErrorList.empty(), !c.writeFails);
        EXPECT_EQ(responder.texts.size(), 1u);
    }
    EXPECT_EQ(Listing(), (std::set<std::string>{"doc.okw", "copy.okw"}));

    responder.Reset();
    responder.script = {idYes};
    ASSERT_TRUE(set.SaveToFile(copy, 2, TSaveMode::Copy));
    EXPECT_EQ(set.LostData.size(), 20u);
    EXPECT_EQ(responder.texts.size(), 1u) << "told once, before the save";
    TOKWset check(&env);
    ASSERT_TRUE(check.LoadFromFile(copy));
    EXPECT_EQ(check.GetObjectAt(testoHtml, 0)->MainBlock()->Bytes(), "<P>text");
    EXPECT_EQ(check.Count(immagine), 20);
}

// Pictures kept in the document file while another program touches the
// file or writes the same bytes over it, as a sync tool does: shown, copied
// and saved with nothing asked and nothing lost, the user's edit with them.
// Where one picture's bytes really changed, only that one is lost: showing
// it says why, and the save names it before anything is written.
TEST_F(SaveFaultTest, PicturesOfAFileTouchedOrWrittenWithTheSameBytesAreShownCopiedAndSaved) {
    const std::string path = In("doc.okw");
    const auto bytesOf = [](int i) { return std::to_string(i) + Picture; };
    {
        TOKWset made(&env);
        Add(made, testoHtml)->SetMainBlock(std::make_unique<TMemoryStream>(std::string("<P>text")));
        for (int i = 0; i < 4; ++i) {
            TOKWoggetto* image = Add(made, immagine);
            image->SetName("pic" + std::to_string(i));
            image->SetFileName("pic" + std::to_string(i) + ".gif");
            image->SetMainBlock(std::make_unique<TMemoryStream>(bytesOf(i)));
        }
        ASSERT_TRUE(made.SaveToFile(path));
    }
    const std::string original = Slurp(path);
    const auto pictureOf = [](TOKWset& set, int i) {
        TOKWoggetto* image = set.GetObjectAt(immagine, i);
        if (!image || !image->LoadMainBlock()) return std::string("(unreadable)");
        return image->MainBlock()->Bytes();
    };
    const auto placeOf = [](TOKWset& set, int i) {
        std::int64_t size = 0, position = 0;
        set.GetObjectAt(immagine, i)->GetMainBlockPos(size, position);
        return position;
    };

    struct Change {
        const char* what;
        std::function<void(TOKWset&)> change;
        int changedPicture;  // -1: the bytes stay as they were
    };
    const Change changes[] = {
        {"touch", [&](TOKWset&) { ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), nullptr, 0), 0); }, -1},
        {"same bytes in place",
         [&](TOKWset&) { std::fstream(path, std::ios::binary | std::ios::in | std::ios::out) << original; }, -1},
        {"one picture's bytes changed in place",
         [&](TOKWset& set) {
             std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
             out.seekp(placeOf(set, 2) + 50);
             out << "changed";
         },
         2},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        fs::remove(path);
        Overwrite(path, original);
        TOKWset set(&env);
        ASSERT_TRUE(set.LoadFromFile(path));
        for (int i = 0; i < 4; ++i) ASSERT_TRUE(set.GetObjectAt(immagine, i)->MainInDocumentFile());
        PageOf(set, 0)->SetMainBlock(std::make_unique<TMemoryStream>(std::string("<P>edited")));
        set.Modified = true;
        // A moment later, so that a rewrite shows in the modification time.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        c.change(set);
        responder.Reset();

        // Shown: the picture's data comes out of the file.
        const std::string shown = set.GetObjectAt(immagine, 1)->ExtractFile();
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(Slurp(shown), bytesOf(1));
        // Copied, as the clipboard and the undo list copy it.
        for (int i : {2, 3}) {
            TMemoryStream stream;
            set.GetObjectAt(immagine, i)->SaveToStream(stream);
            stream.SetPosition(0);
            TOKWoggetto copy;
            ASSERT_TRUE(copy.LoadFromStream(stream));
            if (i == c.changedPicture) continue;
            ASSERT_NE(copy.MainBlock(), nullptr);
            EXPECT_EQ(copy.MainBlock()->Bytes(), bytesOf(i));
        }
        EXPECT_TRUE(responder.texts.empty()) << responder.texts[0];

        if (c.changedPicture >= 0) {
            // Shown, it says why it cannot be; the save asks, and each No writes nothing.
            // Once, though a page asks for it at every repaint.
            EXPECT_EQ(set.GetObjectAt(immagine, 2)->ExtractFile(), "");
            EXPECT_EQ(set.GetObjectAt(immagine, 2)->ExtractFile(), "");
            ASSERT_EQ(responder.texts.size(), 1u);
            EXPECT_EQ(responder.texts[0], "The data of pic2 can no longer be read from " + path +
                                              ": another program changed that file while it was open.");
            const std::string changed = Slurp(path);
            for (const std::deque<int>& answers : {std::deque<int>{idNo}, std::deque<int>{idYes, idNo}}) {
                responder.Reset();
                responder.script = answers;
                EXPECT_FALSE(set.SaveToFile(path));
                EXPECT_EQ(responder.questions.size(), answers.size());
                EXPECT_TRUE(Slurp(path) == changed);
            }
            EXPECT_NE(responder.questions[1].find("\r#2 pic2\rSave the document without their data?"),
                      std::string::npos)
                << responder.questions[1];
            // Enter loses nothing.
            EXPECT_EQ(responder.defaults, (std::vector<int>{idNo, idNo}));
            responder.script = {idYes, idYes};
        }
        responder.Reset();
        ASSERT_TRUE(set.SaveToFile(path)) << (set.ErrorList.empty() ? "" : set.ErrorList[0]);
        EXPECT_EQ(responder.texts.size(), c.changedPicture >= 0 ? 2u : 0u) << responder.texts[0];

        // Read back: the edit and every picture not changed by the other program.
        TOKWset check(&env);
        check.LockOnLoad = false;
        ASSERT_TRUE(check.LoadFromFile(path));
        EXPECT_EQ(PageOf(check, 0)->MainBlock()->Bytes(), "<P>edited");
        for (int i = 0; i < 4; ++i) EXPECT_EQ(pictureOf(check, i), i == c.changedPicture ? "" : bytesOf(i)) << i;
    }
}

// A large document's pages, none of them shown, searched, counted and
// saved after another program touched its file, wrote the same bytes over
// it, copied another document over it, renamed one over it or cut it short:
// every page keeps its text, everywhere.
TEST_F(SaveFaultTest, PagesOfALargeDocumentKeepTheirTextWhateverHappensToItsFile) {
    const std::string path = In("doc.okw");
    std::vector<std::string> bodies;
    for (int i = 0; i < 4; ++i)
        bodies.push_back("<Z S0 >Apple &amp; pie number " + std::to_string(i) + std::string(1, '\0'));
    {
        TOKWset made(&env);
        for (const std::string& body : bodies)
            Add(made, testoHtml)->SetMainBlock(std::make_unique<TMemoryStream>(body));
        ASSERT_TRUE(made.SaveToFile(path));
    }
    const std::string original = Slurp(path);
    // The document as a large one: its bytes, then a hole.
    const auto restore = [&] {
        fs::remove(path);
        Overwrite(path, original);
        PadWithHole(path, LargeDocument + (1 << 20));
    };
    {
        TOKWset other(&env);
        Add(other, testoHtml)->SetMainBlock(std::make_unique<TMemoryStream>(std::string(100000, 'o')));
        ASSERT_TRUE(other.SaveToFile(In("other.okw")));
    }
    const std::string others = Slurp(In("other.okw"));

    const std::pair<const char*, std::function<void()>> changes[] = {
        {"touch", [&] { ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), nullptr, 0), 0); }},
        {"same bytes in place",
         [&] { std::fstream(path, std::ios::binary | std::ios::in | std::ios::out) << original; }},
        {"other document copied over", [&] { Overwrite(path, others); }},
        {"other document renamed over",
         [&] {
             fs::copy_file(In("other.okw"), In("new.okw"), fs::copy_options::overwrite_existing);
             fs::rename(In("new.okw"), path);
         }},
        {"cut short", [&] { PadWithHole(path, 3000); }},
        {"emptied", [&] { PadWithHole(path, 0); }},
    };
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        restore();
        TOKWset set(&env);
        ASSERT_TRUE(set.LoadFromFile(path));
        int words[4] = {};
        for (int i = 0; i < 4; ++i) {
            int lines = 0, characters = 0;
            words[i] = PageOf(set, i)->CountWords(0, lines, characters);
            ASSERT_GT(words[i], 0);
        }
        // A moment later, so that a rewrite shows in the modification time.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        change();
        responder.Reset();

        EXPECT_EQ(PagesMeeting(set, {"apple"}), "0 1 2 3 ");
        EXPECT_EQ(PagesMeeting(set, {"number 2"}), "2 ");
        for (int i = 0; i < 4; ++i) {
            ASSERT_NE(PageOf(set, i)->MainBlock(), nullptr);
            EXPECT_EQ(PageOf(set, i)->MainBlock()->Bytes(), bodies[static_cast<std::size_t>(i)]);
            int lines = 0, characters = 0;
            EXPECT_EQ(PageOf(set, i)->CountWords(0, lines, characters), words[i]);
        }

        // The save asks before it replaces the other program's file and
        // loses nothing; the file then holds every page.
        responder.script = {idYes};
        ASSERT_TRUE(set.SaveToFile(path)) << (set.ErrorList.empty() ? "" : set.ErrorList[0]);
        EXPECT_LE(responder.questions.size(), 1u);
        EXPECT_TRUE(set.LostData.empty());
        for (const std::string& text : responder.texts) EXPECT_EQ(text.find("could not"), std::string::npos) << text;
        TOKWset check(&env);
        check.LockOnLoad = false;
        ASSERT_TRUE(check.LoadFromFile(path));
        ASSERT_EQ(check.Count(testoHtml), 4);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(PageOf(check, i)->MainBlock()->Bytes(), bodies[static_cast<std::size_t>(i)]);
    }
}

// Page records that all name one block claim far more than the file holds:
// the document is refused before anything is read, not read once per page.
// Pages sharing a block within what the file holds open as they always did
// (the pages made to share it have no text of their own, which would be
// left to no object).
TEST_F(SaveFaultTest, PagesSharingOneBlockOpenOnlyWithinWhatTheFileHolds) {
    const std::string path = In("doc.okw");
    const std::string block(4 << 20, 'x');
    for (const auto& [pages, opens] : {std::pair{20, false}, std::pair{2, true}}) {
        SCOPED_TRACE(pages);
        {
            TOKWset made(&env);
            Add(made, testoHtml)->SetMainBlock(std::make_unique<TMemoryStream>(block));
            for (int i = 1; i < pages; ++i) Add(made, testoHtml)->SetMainBlock(std::make_unique<TMemoryStream>());
            ASSERT_TRUE(made.SaveToFile(path));
        }
        // Every page record is made to name the first page's block.
        std::string bytes = Slurp(path);
        {
            TOKWset reader(&env);
            const auto file = TDocumentFile::Open(path);
            TFileLayout layout;
            ASSERT_TRUE(reader.ReadHeader(*file, layout));
            const TKindEntry& entry = layout.table[testoHtml];
            const std::size_t first = static_cast<std::size_t>(layout.recordStart + entry.offset);
            for (int i = 1; i < pages; ++i) {
                const std::size_t at = first + static_cast<std::size_t>(i * entry.size);
                for (const std::size_t field : {rec::page::MainPos::offset, rec::page::MainSize::offset})
                    std::memcpy(bytes.data() + at + field, bytes.data() + first + field, 4);
            }
        }
        Overwrite(path, bytes);
        PadWithHole(path, LargeDocument + (1 << 20));

        std::int64_t read = 0;
        SetDocumentReadHook([&](const std::string&, std::int64_t, std::int64_t count) {
            read += count;
            return true;
        });
        TOKWset set(&env);
        set.LockOnLoad = false;
        responder.Reset();
        EXPECT_EQ(set.LoadFromFile(path), opens) << (responder.texts.empty() ? "" : responder.texts[0]);
        SetDocumentReadHook(nullptr);
        EXPECT_LE(read, std::int64_t(pages < 3 ? 3 : 1) * static_cast<std::int64_t>(block.size()));
        if (!opens) {
            EXPECT_EQ(set.Count(testoHtml), 0);
            ASSERT_EQ(responder.texts.size(), 1u);
            EXPECT_TRUE(responder.texts[0].starts_with("Error reading file: " + path +
                                                       "\rIts objects' data claim "
                                                       "more bytes than its data area holds"))
                << responder.texts[0];
            continue;
        }
        EXPECT_EQ(PageOf(set, 1)->MainBlock()->Bytes(), block);
        ASSERT_TRUE(set.SaveToFile(In("saved.okw"), 2, TSaveMode::Copy));
        EXPECT_LT(fs::file_size(In("saved.okw")), 3 * block.size());
    }
}

TEST_F(SaveFaultTest, TheIdentityIsCheckedBeforeEverySaveAndRead) {
    const std::string path = In("doc.okw");
    TOKWset set(&env);
    MakePictureDocument(set, path);

    // A new modification time alone is no change: the bytes decide, and
    // once they are found the same nothing is asked.
    SetDocumentStatSeam([&](const std::string& p, struct stat& st) {
        if (p == path) ++st.st_mtim.tv_sec;
    });
    EXPECT_FALSE(set.DocumentFile()->Changed());
    EXPECT_EQ(PictureOf(set), Picture);
    ASSERT_TRUE(set.SaveToFile(path));
    EXPECT_TRUE(responder.texts.empty());
    SetDocumentStatSeam(nullptr);
    // A rewrite of the picture's bytes that keeps the size is seen at the next read and save.
    {
        TOKWset again(&env);
        again.LockOnLoad = false;
        ASSERT_TRUE(again.LoadFromFile(path));
        std::int64_t size = 0, position = 0;
        again.GetObjectAt(immagine, 0)->GetMainBlockPos(size, position);
        std::fstream(path, std::ios::binary | std::ios::in | std::ios::out).seekp(position) << "other";
        EXPECT_TRUE(again.DocumentFile()->Changed());
        EXPECT_EQ(PictureOf(again), "(unreadable)");
        responder.script = {idNo};
        EXPECT_FALSE(again.SaveToFile(path));
        EXPECT_EQ(responder.questions.size(), 1u);
    }

    // Replaced by rename: the open file is intact, so its data is still
    // read, but the name now holds someone else's file.
    TOKWset fresh(&env);
    MakePictureDocument(fresh, In("b.okw"));
    TOKWset other(&env);
    ASSERT_TRUE(other.SaveToFile(In("c.okw")));
    fs::rename(In("c.okw"), In("b.okw"));
    responder.Reset();
    responder.script = {idNo};
    EXPECT_FALSE(fresh.SaveToFile(In("b.okw")));
    EXPECT_EQ(responder.questions.size(), 1u);
    EXPECT_EQ(PictureOf(fresh), Picture);
    // Yes, and then the disk is full: the other file stays, the document too.
    const std::string others = Slurp(In("b.okw"));
    responder.script = {idYes};
    SetDocumentWriteSeam([](int, const void*, std::size_t, std::int64_t) -> long {
        errno = ENOSPC;
        return -1;
    });
    EXPECT_FALSE(fresh.SaveToFile(In("b.okw")));
    SetDocumentWriteSeam(nullptr);
    EXPECT_FALSE(fresh.ErrorList.empty());
    EXPECT_TRUE(Slurp(In("b.okw")) == others);
    EXPECT_EQ(PictureOf(fresh), Picture);
    responder.script = {idYes};
    ASSERT_TRUE(fresh.SaveToFile(In("b.okw")));
    EXPECT_TRUE(fresh.LostData.empty());
    EXPECT_EQ(PictureOf(fresh), Picture);
}

// Waits, by the file system's own clock, until a write to a file in `dir`
// gets another change time than `path` has now: file times move in ticks,
// and a change within the tick of the open would keep them.
void AfterTheFileClockMoves(const std::string& dir, const std::string& path) {
    struct stat doc {};
    ASSERT_EQ(::stat(path.c_str(), &doc), 0);
    const std::string probe = dir + "/probe";
    for (;;) {
        Overwrite(probe, "tick");
        struct stat st {};
        ASSERT_EQ(::stat(probe.c_str(), &st), 0);
        if (st.st_ctim.tv_sec != doc.st_ctim.tv_sec || st.st_ctim.tv_nsec != doc.st_ctim.tv_nsec) break;
    }
    fs::remove(probe);
}

// Writes `bytes` at `at` of the file in place, as another program would.
void WriteInPlace(const std::string& path, std::int64_t at, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(at)), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

std::int64_t PicturePlace(TOKWset& set) {
    std::int64_t size = 0, position = 0;
    set.GetObjectAt(immagine, 0)->GetMainBlockPos(size, position);
    return position;
}

// Another program's bytes written into a picture while the kernel copies it
// into the new file, and put back before the save looks at the file again:
// the dates moved and the bytes read the same, but the new file would hold
// the foreign ones. The save fails and replaces nothing; the next one is clean.
TEST_F(SaveFaultTest, AWriteIntoThePictureWhileTheSaveCopiesItNeverReachesTheNewFile) {
    const std::string path = In("doc.okw");
    TOKWset set(&env);
    MakePictureDocument(set, path);
    const std::string before = Slurp(path);
    const std::int64_t at = PicturePlace(set) + 1000;
    int copies = 0;
    SetDocumentCopySeam([&](int in, std::int64_t from, int out, std::int64_t to, std::size_t count) -> long {
        if (copies++ > 0) return KernelCopy(in, from, out, to, count);
        WriteInPlace(path, at, std::string(64, 'X'));
        const long n = KernelCopy(in, from, out, to, count);
        WriteInPlace(path, at, before.substr(static_cast<std::size_t>(at), 64));
        return n;
    });
    EXPECT_FALSE(set.SaveToFile(path));
    ASSERT_EQ(set.ErrorList.size(), 1u);
    EXPECT_NE(set.ErrorList[0].find("was written to by another program during the save"), std::string::npos)
        << set.ErrorList[0];
    EXPECT_GE(copies, 1);
    EXPECT_TRUE(Slurp(path) == before);
    EXPECT_EQ(Listing(), std::set<std::string>{"doc.okw"});

    // The file reads as the document's again: saved without a question.
    SetDocumentCopySeam(nullptr);
    responder.Reset();
    ASSERT_TRUE(set.SaveToFile(path)) << set.ErrorList[0];
    EXPECT_TRUE(responder.questions.empty());
    EXPECT_EQ(PictureOf(set), Picture);
}

// A picture larger than one read is copied out of the open file in parts
// (as a site export copies it). Another program's bytes that land in a
// part after the check before its read and are gone again by the check
// after it (within one tick of the file's clock, which the stat seam stands
// for here) leave the dates telling nothing: the copy compares what it
// read with the picture's fingerprint, and passes nothing on.
TEST_F(SaveFaultTest, AWriteThatComesAndGoesWhileALargePictureIsCopiedInPartsIsNotTakenForIt) {
    const std::string path = In("doc.okw");
    std::string large(3 << 20, '\0');
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
    TOKWset set(&env);
    TOKWoggetto* image = Add(set, immagine);
    image->SetMainBlock(std::make_unique<TMemoryStream>(large));
    ASSERT_TRUE(set.SaveToFile(path));
    image = set.GetObjectAt(immagine, 0);
    ASSERT_TRUE(image->MainInDocumentFile());
    const std::string before = Slurp(path);
    const std::int64_t at = PicturePlace(set) + 100;
    const TFileIdentity opened = set.DocumentFile()->Identity();
    enum { Waiting, Written, Read, Done } step = Waiting;
    SetDocumentReadHook([&](const std::string&, std::int64_t offset, std::int64_t) {
        if (step == Waiting && offset == PicturePlace(set)) {
            WriteInPlace(path, at, std::string(64, 'X'));
            step = Written;
        }
        return true;
    });
    SetDocumentStatSeam([&](const std::string&, struct stat& st) {
        if (step == Written) {
            // The check before the read: the write comes just after it.
            st.st_size = opened.size;
            st.st_mtim = opened.mtime;
            st.st_ctim = opened.ctime;
            step = Read;
        } else if (step == Read) {
            // The check after the read: the bytes are back, the clock has not ticked.
            WriteInPlace(path, at, before.substr(static_cast<std::size_t>(at), 64));
            ASSERT_EQ(::stat(path.c_str(), &st), 0);
            step = Done;
        }
    });
    TMemoryStream copy;
    std::vector<std::string> errors;
    EXPECT_EQ(image->WriteMainBlock(copy, 0, errors), 0);
    EXPECT_EQ(step, Done);
    EXPECT_EQ(copy.Size(), 0);
    EXPECT_EQ(set.LostData.size(), 1u);
    EXPECT_TRUE(Slurp(path) == before);
}

// A change the modification time does not show (put back after the write,
// or made within its tick), of a picture or of bytes read into memory (a
// page's text, a link's long address, a form's long action, a page image's
// code): seen by the change time and the bytes, told when shown and asked
// before a save. The document keeps what it read: Yes writes its own bytes.
TEST_F(SaveFaultTest, ASameSizeChangeIsSeenWhateverTheModificationTimeSays) {
    const std::string address = "http://example.org/" + std::string(rec::link::Address::max, 'l') + "/the-end";
    const std::string action = "https://example.org/order?" + std::string(rec::form::Action::max, 'a') + "&the-end";
    struct Case {
        const char* what;
        const char* own;  // the document's bytes another program changes; "" for the picture
        const char* foreign;
    };
    // Each case on its own: a fatal failure ends only its own.
    const auto check = [&](const Case& c) {
        const std::string path = In("doc.okw");
        fs::remove(path);
        TOKWset set(&env);
        std::unique_ptr<TOKWoggetto> link = set.NewLinkObject(address);
        link->Register(-1);
        link.release();
        std::unique_ptr<TOKWoggetto> form = set.NewObjectOfKind(inizioForm);
        form->SetFormValues(action, "text/plain");
        form->Register(-1);
        form.release();
        Add(set, immagineNew)->SetSecondBlock(std::make_unique<TMemoryStream>(std::string(4, '\0') + "<IMG code>"));
        MakePictureDocument(set, path);
        const std::string before = Slurp(path);
        struct stat opened {};
        ASSERT_EQ(::stat(path.c_str(), &opened), 0);
        AfterTheFileClockMoves(dir, path);
        const bool picture = *c.own == '\0';
        const std::size_t at = picture ? static_cast<std::size_t>(PicturePlace(set) + 10) : before.find(c.own);
        ASSERT_NE(at, std::string::npos);
        WriteInPlace(path, static_cast<std::int64_t>(at), c.foreign);
        const timespec times[2] = {opened.st_atim, opened.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        const std::string changed = Slurp(path);
        responder.Reset();

        EXPECT_TRUE(set.DocumentFile()->Changed());
        if (picture) {
            // Shown, it says why it cannot be.
            EXPECT_EQ(set.GetObjectAt(immagine, 0)->ExtractFile(), "");
            EXPECT_EQ(PictureOf(set), "(unreadable)");
            ASSERT_EQ(responder.texts.size(), 1u);
            EXPECT_NE(responder.texts[0].find("another program changed that file"), std::string::npos);
        } else {
            EXPECT_EQ(PictureOf(set), Picture);
            EXPECT_TRUE(responder.texts.empty());
        }
        EXPECT_EQ(set.GetObjectAt(internetLink, 0)->LinkAddress(), address);
        EXPECT_EQ(set.GetObjectAt(inizioForm, 0)->FormAction(), action);
        // Ctrl+S asks first; No (the default) writes nothing.
        responder.Reset();
        responder.script = {idNo};
        EXPECT_FALSE(set.SaveToFile(path));
        ASSERT_EQ(responder.questions.size(), 1u);
        EXPECT_NE(responder.questions[0].find("was changed or replaced by another program"), std::string::npos);
        EXPECT_EQ(responder.defaults, std::vector<int>{idNo});
        EXPECT_TRUE(Slurp(path) == changed);
        if (picture) return;  // its Yes asks on, to save without the picture (tested above)
        // Yes: the file holds what the document read, not the other program's bytes.
        responder.Reset();
        responder.script = {idYes};
        ASSERT_TRUE(set.SaveToFile(path)) << set.ErrorList[0];
        EXPECT_EQ(responder.questions.size(), 1u);
        const std::string saved = Slurp(path);
        EXPECT_NE(saved.find(c.own), std::string::npos);
        EXPECT_EQ(saved.find(c.foreign), std::string::npos);
        EXPECT_EQ(set.GetObjectAt(internetLink, 0)->LinkAddress(), address);
        EXPECT_EQ(set.GetObjectAt(inizioForm, 0)->FormAction(), action);
    };
    for (const Case c :
         {Case{"picture", "", "<P>TEXT"}, Case{"page text", "<P>text", "<P>TEXT"},
          Case{"long link address", "/the-end", "/THE-END"}, Case{"long form action", "&the-end", "&THE-END"},
          Case{"page image code", "<IMG code>", "<IMG CODE>"}}) {
        SCOPED_TRACE(c.what);
        check(c);
    }
}

// `cp doc.okw doc.okw` cuts the file short and writes the same bytes again;
// a picture read in between cannot be had, but once the bytes are back it
// is the document's again: shown, and saved without a question.
TEST_F(SaveFaultTest, StretchesReadingTheSameAfterTheFileWasCutShortAreNotLost) {
    const std::string path = In("doc.okw");
    TOKWset set(&env);
    MakePictureDocument(set, path);
    const std::string before = Slurp(path);
    Overwrite(path, "");
    EXPECT_EQ(PictureOf(set), "(unreadable)");
    EXPECT_TRUE(set.DocumentFile()->Changed());
    std::fstream(path, std::ios::binary | std::ios::in | std::ios::out) << before;
    responder.Reset();

    EXPECT_FALSE(set.DocumentFile()->Changed());
    EXPECT_EQ(PictureOf(set), Picture);
    ASSERT_TRUE(set.SaveToFile(path)) << set.ErrorList[0];
    EXPECT_TRUE(responder.questions.empty()) << responder.questions[0];
    EXPECT_TRUE(set.LostData.empty());
    TOKWset check(&env);
    check.LockOnLoad = false;
    ASSERT_TRUE(check.LoadFromFile(path));
    EXPECT_EQ(PictureOf(check), Picture);
}

// ---- two windows or programs ----

TEST_F(SaveFaultTest, ASecondOpenOffersAReadOnlyCopyAndItsSaveAsksFirst) {
    const std::string path = In("doc.okw");
    TOKWset first(&env);
    MakePictureDocument(first, path);
    const std::string saved = Slurp(path);

    // No: nothing opens and the second window's document stays.
    TOKWset second(&env);
    Add(second, keyword)->SetName("mine");
    responder.Reset();
    EXPECT_FALSE(second.LoadFromFile(path));
    ASSERT_EQ(responder.texts.size(), 1u);
    EXPECT_NE(responder.texts[0].find("is open in another window or program"), std::string::npos);
    EXPECT_EQ(second.GetObjectAt(keyword, 0)->GetName(), "mine");

    // Yes: a read-only copy.
    responder.Reset();
    responder.script = {idYes};
    ASSERT_TRUE(second.LoadFromFile(path));
    EXPECT_TRUE(second.ReadOnlyCopy);
    EXPECT_EQ(PictureOf(second), Picture);

    // Saving it onto the file the first one holds asks; No writes nothing.
    responder.Reset();
    EXPECT_FALSE(second.SaveToFile(path));
    ASSERT_EQ(responder.questions.size(), 1u);
    EXPECT_NE(responder.questions[0].find("is open in another window or program"), std::string::npos);
    EXPECT_TRUE(Slurp(path) == saved);

    // Yes writes it; the first window's next save then asks before it
    // replaces the second one's work.
    Add(second, keyword)->SetName("second's work");
    responder.Reset();
    responder.script = {idYes};
    ASSERT_TRUE(second.SaveToFile(path));
    const std::string secondsWork = Slurp(path);
    responder.Reset();
    EXPECT_FALSE(first.SaveToFile(path));
    ASSERT_EQ(responder.questions.size(), 1u);
    EXPECT_NE(responder.questions[0].find("was changed or replaced by another program"), std::string::npos);
    EXPECT_TRUE(Slurp(path) == secondsWork);

    // A set that reads without the lock (the shared custom library) never asks.
    TOKWset library(&env);
    library.LockOnLoad = false;
    responder.Reset();
    EXPECT_TRUE(library.LoadFromFile(path));
    EXPECT_TRUE(responder.questions.empty());

    // The first still holds the file: the second stays a read-only copy of
    // what it wrote, never a second writable one. Once both let go, the
    // document opens without a question.
    EXPECT_TRUE(second.ReadOnlyCopy);
    first.NewDocument();
    second.NewDocument();
    TOKWset third(&env);
    responder.Reset();
    EXPECT_TRUE(third.LoadFromFile(path));
    EXPECT_TRUE(responder.questions.empty());
    EXPECT_FALSE(third.ReadOnlyCopy);
}

// A read-only copy keeps no name of its own (the window clears it), yet a
// save of it onto the file it was read from compares that file with what it
// read, as a writable copy's save does: the other copy's saved work is not
// replaced unasked, No the default, whether that copy still runs or not.
TEST_F(SaveFaultTest, AReadOnlyCopysSaveOverTheOtherCopysSavedWorkAsksFirst) {
    const std::string path = In("f.okw");
    struct Case {
        bool firstStillOpen;
        std::vector<int> answers;  // to the questions in turn
        bool written;
    } cases[] = {
        {false, {idNo}, false}, {false, {idYes}, true},       {true, {idYes, idNo}, false},
        {true, {idNo}, false},  {true, {idYes, idYes}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.firstStillOpen) + " " + std::to_string(c.answers.size()) + " " +
                     std::to_string(c.written));
        fs::remove(path);
        auto first = std::make_unique<TOKWset>(&env);
        Add(*first, keyword)->SetName("start");
        ASSERT_TRUE(first->SaveToFile(path));
        TOKWset second(&env);
        responder.Reset();
        responder.script = {idYes};
        ASSERT_TRUE(second.LoadFromFile(path));
        ASSERT_TRUE(second.ReadOnlyCopy);
        second.OKWFileName.clear();

        Add(*first, keyword)->SetName("XWORK");
        ASSERT_TRUE(first->SaveToFile(path));
        const std::string firstsWork = Slurp(path);
        if (!c.firstStillOpen) first.reset();

        Add(second, keyword)->SetName("YWORK");
        responder.Reset();
        responder.script = std::deque<int>(c.answers.begin(), c.answers.end());
        EXPECT_EQ(second.SaveToFile(path), c.written);
        ASSERT_EQ(responder.questions.size(), c.answers.size());
        EXPECT_NE(responder.questions[0].find("was changed or replaced by another program"), std::string::npos);
        if (c.answers.size() > 1)
            EXPECT_NE(responder.questions[1].find("is open in another window or program"), std::string::npos);
        for (const int d : responder.defaults) EXPECT_EQ(d, idNo);
        if (!c.written) {
            EXPECT_TRUE(Slurp(path) == firstsWork);
            continue;
        }
        EXPECT_NE(Slurp(path).find("YWORK"), std::string::npos);
        // Another copy still at work on the file: this one stays read-only.
        EXPECT_EQ(second.ReadOnlyCopy, c.firstStillOpen);
        if (first) {
            responder.Reset();
            EXPECT_FALSE(first->SaveToFile(path));
            ASSERT_EQ(responder.questions.size(), 1u);
            EXPECT_NE(responder.questions[0].find("was changed or replaced by another program"), std::string::npos);
        }
    }
}

// A document shared by a group, in a folder without the set-group bit, saved
// by another member who cannot give it away: the document and its backup
// stay the group's, with their mode. As root the saver is `nobody`, given a
// group no one else has besides its own; as another user the process's own
// second group stands for the shared one (skipped when it belongs to none).
TEST_F(SaveFaultTest, ADocumentSavedByAnotherMemberOfItsGroupStaysTheGroups) {
    const bool root = ::geteuid() == 0;
    gid_t shared = 0;
    if (root) {
        shared = 54321;  // the kernel needs no name for a group
    } else {
        std::vector<gid_t> groups(std::size_t(std::max(::getgroups(0, nullptr), 0)));
        groups.resize(std::size_t(std::max(::getgroups(int(groups.size()), groups.data()), 0)));
        const auto other = std::find_if(groups.begin(), groups.end(), [](gid_t g) { return g != ::getegid(); });
        if (other == groups.end()) GTEST_SKIP() << "needs a second group the process belongs to";
        shared = *other;
    }
    const passwd* nobody = ::getpwnam("nobody");
    if (root) ASSERT_NE(nobody, nullptr);
    ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
    const std::string doc = In("shared.okw");
    {
        TOKWset set(&env);
        Add(set, keyword)->SetName("first");
        ASSERT_TRUE(set.SaveToFile(doc));
    }
    ASSERT_EQ(::chown(doc.c_str(), uid_t(-1), shared), 0);
    ASSERT_EQ(::chmod(doc.c_str(), 0664), 0);
    const auto save = [&] {
        std::string said;
        TOKWset set(&env);
        set.LockOnLoad = false;
        if (!set.LoadFromFile(doc)) said += "not opened; ";
        set.MakeBackup = true;
        Add(set, keyword)->SetName("second");
        if (!set.SaveToFile(doc)) said += "not saved; ";
        for (const std::string& file : {doc, In("shared.bak")}) {
            struct stat st {};
            if (::stat(file.c_str(), &st) != 0) {
                said += file + " missing; ";
                continue;
            }
            if (st.st_gid != shared) said += file + " group " + std::to_string(st.st_gid) + "; ";
            if ((st.st_mode & 07777) != 0664) said += file + " mode; ";
        }
        return said;
    };
    if (!root) {
        EXPECT_EQ(save(), "");
        return;
    }
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ends[0]);
        std::string said;
        if (::setgroups(1, &shared) != 0 || ::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0)
            said = "could not become nobody";
        else
            said = save();
        said += "|";
        (void)!::write(ends[1], said.data(), said.size());
        ::_exit(0);
    }
    ::close(ends[1]);
    std::string said;
    char buffer[512];
    for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;) said.append(buffer, std::size_t(n));
    ::close(ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(said, "|");
}

// A save in a shared sticky folder (like /tmp) of a document another user
// owns, which this user may write but the system will not let be replaced,
// fails before anything is made: no hidden file, no backup, the document
// kept. Root's save of another user's document leaves it that user's.
TEST_F(SaveFaultTest, ASaveThatCannotReplaceLeavesNothingAndAnOwnersFileStaysHis) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files to another user";
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);

    // Root saving nobody's document: owner, group and mode stay; the backup too.
    const std::string theirs = In("theirs.okw");
    {
        TOKWset set(&env);
        Add(set, keyword)->SetName("k");
        ASSERT_TRUE(set.SaveToFile(theirs));
    }
    ASSERT_EQ(::chown(theirs.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    ASSERT_EQ(::chmod(theirs.c_str(), 0664), 0);
    {
        TOKWset set(&env);
        ASSERT_TRUE(set.LoadFromFile(theirs));
        set.MakeBackup = true;
        Add(set, keyword)->SetName("root's");
        ASSERT_TRUE(set.SaveToFile(theirs));
    }
    for (const std::string& file : {theirs, In("theirs.bak")}) {
        SCOPED_TRACE(file);
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, nobody->pw_uid);
        EXPECT_EQ(st.st_gid, nobody->pw_gid);
        EXPECT_EQ(st.st_mode & 07777, 0664u);
    }

    // Root's document, 0666, in a sticky folder everyone may write; nobody saves.
    const std::string sticky = In("sticky");
    ASSERT_EQ(::mkdir(sticky.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(sticky.c_str(), 01777), 0);
    const std::string doc = sticky + "/doc.okw";
    {
        TOKWset set(&env);
        Add(set, keyword)->SetName("root's");
        ASSERT_TRUE(set.SaveToFile(doc));
    }
    ASSERT_EQ(::chmod(doc.c_str(), 0666), 0);
    const std::string before = Slurp(doc);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ends[0]);
        std::string said;
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0) {
            said = "could not become nobody";
        } else {
            TOKWset set(&env);
            set.LockOnLoad = false;
            if (!set.LoadFromFile(doc)) said += "not opened; ";
            set.MakeBackup = true;
            Add(set, keyword)->SetName("nobody's");
            for (int attempt = 0; attempt < 3; ++attempt) {
                if (set.SaveToFile(doc)) said += "saved; ";
                if (set.ErrorList.empty() || set.ErrorList.front().find(std::strerror(EPERM)) == std::string::npos)
                    said += "no reason given; ";
            }
        }
        said += "|";
        (void)!::write(ends[1], said.data(), said.size());
        ::_exit(0);
    }
    ::close(ends[1]);
    std::string said;
    char buffer[512];
    for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;) said.append(buffer, std::size_t(n));
    ::close(ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(said, "|");
    EXPECT_TRUE(Slurp(doc) == before);
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(sticky)) names.insert(e.path().filename().string());
    EXPECT_EQ(names, std::set<std::string>{"doc.okw"});
}

TEST_F(SaveFaultTest, TheLockHoldsAgainstAnotherProcess) {
    const std::string path = In("doc.okw");
    {
        TOKWset maker(&env);
        MakePictureDocument(maker, path);
    }
    int toParent[2], toChild[2];
    ASSERT_EQ(::pipe(toParent), 0);
    ASSERT_EQ(::pipe(toChild), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TOKWset holder(&env);
        const char ok = holder.LoadFromFile(path) ? 'y' : 'n';
        (void)!::write(toParent[1], &ok, 1);
        char done;
        (void)!::read(toChild[0], &done, 1);
        ::_exit(0);
    }
    char ok = 0;
    ASSERT_EQ(::read(toParent[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');
    TOKWset set(&env);
    EXPECT_FALSE(set.LoadFromFile(path));
    EXPECT_EQ(responder.questions.size(), 1u);
    (void)!::write(toChild[1], "x", 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    responder.Reset();
    EXPECT_TRUE(set.LoadFromFile(path));
    EXPECT_TRUE(responder.questions.empty());
    for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]}) ::close(fd);
}

// ---- leftovers of killed saves ----

TEST_F(SaveFaultTest, LeftoversOfKilledSavesAreRemovedOrOfferedForRecovery) {
    const std::string path = In("doc.okw");
    TOKWset set(&env);
    MakePictureDocument(set, path);
    const std::string whole = Slurp(path);
    set.NewDocument();

    struct Case {
        int answer;  // to the recovery question
        std::set<std::string> after;
    };
    for (const Case& c : {Case{idYes, {"doc.okw", ".doc.okw.123-0000beef.tmp", "doc-recovered.okw"}},
                          Case{idNo, {"doc.okw", ".doc.okw.123-0000beef.tmp"}}}) {
        // Killed saves (no such process): half a file, a whole one, a backup
        // link; one save that still runs holds its file locked.
        Overwrite(In(".doc.okw.999999999-0badf00d.tmp"), std::string(3000, '\0'));
        Overwrite(In(".doc.okw.0000cafe.tmp"), whole);
        Overwrite(In(".doc.bak.999999999-12345678.tmp"), whole);
        Overwrite(In(".doc.okw.123-0000beef.tmp"), "running");
        const int running = ::open(In(".doc.okw.123-0000beef.tmp").c_str(), O_RDONLY);
        ASSERT_EQ(::flock(running, LOCK_EX), 0);
        fs::remove(In("doc-recovered.okw"));
        responder.Reset();
        responder.script = {c.answer};

        ASSERT_TRUE(set.LoadFromFile(path));
        ASSERT_EQ(responder.questions.size(), 1u);
        EXPECT_NE(responder.questions[0].find(In(".doc.okw.0000cafe.tmp")), std::string::npos);
        EXPECT_EQ(Listing(), c.after);
        if (c.answer == idYes) {
            EXPECT_TRUE(Slurp(In("doc-recovered.okw")) == whole);
        }
        ::close(running);
        set.NewDocument();
    }
    // Once nothing holds it, the last one goes too, after the next save.
    ASSERT_TRUE(set.LoadFromFile(path));
    ASSERT_TRUE(set.SaveToFile(path));
    EXPECT_EQ(Listing(), (std::set<std::string>{"doc.okw", "doc.bak"}));
}

// ---- the backup ----

TEST_F(SaveFaultTest, ABackupThatCannotBeMadeIsSaidAndNoStaleOneStays) {
    struct Case {
        const char* what;
        int linkError, copyError;
        bool kept;
    };
    for (const Case& c :
         {Case{"no hard links, copy works", EPERM, 0, true},
          Case{"no hard links, copy runs out of space", EPERM, ENOSPC, false}, Case{"link fine", 0, 0, true}}) {
        SCOPED_TRACE(c.what);
        const std::string path = In("doc.okw"), backup = In("doc.bak");
        TOKWset set(&env);
        MakePictureDocument(set, path);
        ASSERT_TRUE(set.SaveToFile(path));  // doc.bak: an older version now
        Add(set, keyword)->SetName("newer");
        const std::string previous = Slurp(path);
        ASSERT_FALSE(Slurp(backup) == previous);
        SetDocumentStepSeam([&](const std::string& step, const std::string&) {
            if (step == "link") return c.linkError;
            if (step == "copy") return c.copyError;
            return 0;
        });
        responder.Reset();
        ASSERT_TRUE(set.SaveToFile(path));
        SetDocumentStepSeam(nullptr);
        if (c.kept) {
            EXPECT_TRUE(Slurp(backup) == previous);
            EXPECT_TRUE(responder.texts.empty());
        } else {
            EXPECT_FALSE(fs::exists(backup)) << "an older backup would pass for the previous version";
            ASSERT_EQ(responder.texts.size(), 1u);
            EXPECT_NE(responder.texts[0].find("No backup"), std::string::npos);
            EXPECT_NE(responder.texts[0].find(std::strerror(ENOSPC)), std::string::npos);
            EXPECT_NE(responder.texts[0].find(backup), std::string::npos);
        }
        EXPECT_EQ(set.GetObjectAt(keyword, 0)->GetName(), "newer");
        set.NewDocument();
        fs::remove(path);
        fs::remove(backup);
    }
}

// ---- messages ----

TEST_F(SaveFaultTest, MessagesNameTheTargetAndTheSystemsReason) {
    TOKWset set(&env);
    Add(set, keyword)->SetName("k");
    const std::string target = In("full.okw");

    // A full disk.
    SetDocumentWriteSeam([](int, const void*, std::size_t, std::int64_t) -> long {
        errno = ENOSPC;
        return -1;
    });
    EXPECT_FALSE(set.SaveToFile(target, 2, TSaveMode::Copy));
    EXPECT_EQ(set.ErrorList, std::vector<std::string>{"Error writing file " + target + ": " + std::strerror(ENOSPC)});
    SetDocumentWriteSeam(nullptr);

    // A rename refused.
    SetDocumentStepSeam([](const std::string& step, const std::string&) { return step == "rename" ? EACCES : 0; });
    EXPECT_FALSE(set.SaveToFile(target, 2, TSaveMode::Copy));
    EXPECT_EQ(set.ErrorList, std::vector<std::string>{"Error writing file " + target + ": " + std::strerror(EACCES)});
    SetDocumentStepSeam(nullptr);

    // A folder that cannot hold the file, and a read-only file.
    Overwrite(In("plain"), "x");
    const std::string inside = In("plain") + "/doc.okw";
    EXPECT_FALSE(set.SaveToFile(inside, 2, TSaveMode::Copy));
    ASSERT_FALSE(set.ErrorList.empty());
    EXPECT_EQ(set.ErrorList[0], "The program can not create (or the system does not allow you to touch): " + inside +
                                    " (" + std::strerror(ENOTDIR) + ")");
    Overwrite(In("locked.okw"), "previous");
    ::chmod(In("locked.okw").c_str(), 0444);
    responder.Reset();
    EXPECT_FALSE(set.SaveToFile(In("locked.okw"), 2, TSaveMode::Copy));
    ASSERT_EQ(responder.questions.size(), 1u);
    EXPECT_NE(responder.questions[0].find(In("locked.okw") + ": " + std::strerror(EACCES) + ")"), std::string::npos);
    // A picture that cannot be read: the lines name the file not written,
    // then the one not read.
    TOKWset pictures(&env);
    MakePictureDocument(pictures, In("pictures.okw"));
    SetDocumentReadHook([&](const std::string& p, std::int64_t, std::int64_t) { return p != In("pictures.okw"); });
    EXPECT_FALSE(pictures.SaveToFile(In("copy.okw"), 2, TSaveMode::Copy));
    SetDocumentReadHook(nullptr);
    ASSERT_EQ(pictures.ErrorList.size(), 2u);
    EXPECT_EQ(pictures.ErrorList[0],
              "Error writing file " + In("copy.okw") + ": the data of some objects could not be read");
    EXPECT_EQ(pictures.ErrorList[1].rfind("Error in file opening: " + In("pictures.okw") + " (", 0), 0u);
    EXPECT_FALSE(fs::exists(In("copy.okw")));
    for (const std::string& text : responder.texts) EXPECT_EQ(text.find("Windows"), std::string::npos);
    for (const std::string& text : set.ErrorList) EXPECT_EQ(text.find("Windows"), std::string::npos);
}

// ---- links ----

TEST_F(SaveFaultTest, ASaveOntoALinkWritesWhereItPointsEvenWhenNothingIsThereYet) {
    fs::create_directory(In("real"));
    fs::create_symlink("real/doc.okw", In("dangling.okw"));
    fs::create_symlink(In("dangling.okw"), In("chain.okw"));
    TOKWset set(&env);
    Add(set, keyword)->SetName("k");
    // A killed save of the file behind the link left half a file there.
    std::ofstream(In("real/.doc.okw.999999999-0badf00d.tmp")) << "half";
    for (const char* name : {"dangling.okw", "chain.okw"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(set.SaveToFile(In(name)));
        EXPECT_TRUE(fs::is_symlink(In("dangling.okw")));
        EXPECT_TRUE(fs::is_symlink(In("chain.okw")));
        EXPECT_TRUE(fs::is_regular_file(In("real/doc.okw")));
        EXPECT_EQ(set.GetObjectAt(keyword, 0)->GetName(), "k");
        EXPECT_FALSE(fs::exists(In("real/.doc.okw.999999999-0badf00d.tmp")));
    }
}

// ---- the kernel's copy out of the open file ----

TEST_F(SaveFaultTest, TheKernelCopyShortRefusedOrFailingGivesTheSameFileOrLeavesThePreviousOne) {
    TOKWset set(&env);
    MakePictureDocument(set, In("doc.okw"));
    // A second picture right behind the first in the file: one copy takes both.
    const std::string second(Picture.rbegin(), Picture.rend());
    Add(set, immagine)->SetMainBlock(std::make_unique<TMemoryStream>(second));
    ASSERT_TRUE(set.SaveToFile(In("doc.okw")));
    ASSERT_TRUE(set.GetObjectAt(immagine, 1)->MainInDocumentFile());
    std::vector<std::size_t> copies;
    SetDocumentCopySeam([&](int in, std::int64_t from, int out, std::int64_t to, std::size_t count) {
        copies.push_back(count);
        return KernelCopy(in, from, out, to, count);
    });
    ASSERT_TRUE(set.SaveToFile(In("reference.okw"), 2, TSaveMode::Copy));
    EXPECT_EQ(copies, std::vector<std::size_t>{2 * Picture.size()});
    // The header counts the saves; what follows it must be the same bytes.
    const std::string reference = Slurp(In("reference.okw")).substr(HeaderBytes);
    const std::string previous = "the previous file";

    struct Case {
        const char* name;
        // How the kernel answers the n-th copy (from 0); the default copies.
        std::function<long(int, long, int, std::int64_t, std::int64_t, std::size_t)> copy;
        bool failWritesAfterRefusal = false;
        bool saved = true;
    };
    const auto refuse = [](int error) {
        return [error](int, long, int, std::int64_t, std::int64_t, std::size_t) -> long {
            errno = error;
            return -1;
        };
    };
    const std::vector<Case> cases = {
        {"short copies",
         [](int in, long, int out, std::int64_t from, std::int64_t to, std::size_t count) {
             return KernelCopy(in, from, out, to, std::min<std::size_t>(count, 777));
         }},
        {"another file system", refuse(EXDEV)},
        {"no such call", refuse(ENOSYS)},
        {"not supported", refuse(EOPNOTSUPP)},
        {"refused after a first part",
         [](int in, long call, int out, std::int64_t from, std::int64_t to, std::size_t count) -> long {
             if (call == 0) return KernelCopy(in, from, out, to, std::min<std::size_t>(count, 1000));
             errno = EXDEV;
             return -1;
         }},
        {"disk full", refuse(ENOSPC), false, false},
        {"source ends early", [](int, long, int, std::int64_t, std::int64_t, std::size_t) -> long { return 0; }, false,
         false},
        {"refused, then a write fails", refuse(EXDEV), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Overwrite(In("copy.okw"), previous);
        long calls = 0;
        bool refused = false;
        SetDocumentCopySeam([&](int in, std::int64_t from, int out, std::int64_t to, std::size_t count) {
            const long n = c.copy(in, calls++, out, from, to, count);
            refused = refused || n < 0;
            return n;
        });
        SetDocumentWriteSeam([&](int fd, const void* buffer, std::size_t count, std::int64_t offset) -> long {
            if (c.failWritesAfterRefusal && refused) {
                errno = EIO;
                return -1;
            }
            return static_cast<long>(::pwrite(fd, buffer, count, offset));
        });
        const bool saved = set.SaveToFile(In("copy.okw"), 2, TSaveMode::Copy);
        SetDocumentCopySeam(nullptr);
        SetDocumentWriteSeam(nullptr);
        EXPECT_GE(calls, 1);
        EXPECT_EQ(saved, c.saved);
        if (c.saved) {
            const std::string written = Slurp(In("copy.okw"));
            ASSERT_GT(written.size(), HeaderBytes);
            EXPECT_TRUE(written.substr(HeaderBytes) == reference);
        } else {
            EXPECT_EQ(Slurp(In("copy.okw")), previous);
            ASSERT_FALSE(set.ErrorList.empty());
            EXPECT_EQ(set.ErrorList[0].rfind("Error writing file " + In("copy.okw") + ": ", 0), 0u);
        }
        // The document still takes its picture from its own file.
        EXPECT_TRUE(set.GetObjectAt(immagine, 0)->MainInDocumentFile());
        std::set<std::string> names = Listing();
        names.erase("copy.bak");
        EXPECT_EQ(names, (std::set<std::string>{"copy.okw", "doc.bak", "doc.okw", "reference.okw"}));
    }

    // Onto the open file itself, copied in parts and then read and written:
    // the document is read back from the new file with its picture whole.
    long calls = 0;
    SetDocumentCopySeam([&](int in, std::int64_t from, int out, std::int64_t to, std::size_t count) -> long {
        if (calls++ == 0) return KernelCopy(in, from, out, to, std::min<std::size_t>(count, 4096));
        errno = EXDEV;
        return -1;
    });
    ASSERT_TRUE(set.SaveToFile(In("doc.okw")));
    SetDocumentCopySeam(nullptr);
    EXPECT_GE(calls, 2);
    ASSERT_TRUE(set.GetObjectAt(immagine, 0)->MainInDocumentFile());
    EXPECT_EQ(PictureOf(set), Picture);
    ASSERT_TRUE(set.GetObjectAt(immagine, 1)->LoadMainBlock());
    EXPECT_TRUE(set.GetObjectAt(immagine, 1)->MainBlock()->Bytes() == second);
}

TEST_F(SaveFaultTest, CopiedDataKeepsItsPlaceWithinAPageAndStaysPutOverLaterSaves) {
    TOKWset set(&env);
    MakePictureDocument(set, In("doc.okw"));
    // A new record moves the data area by its size, less than a page.
    Add(set, keyword)->SetName("moves the data");
    std::vector<std::pair<std::int64_t, std::int64_t>> copies;
    SetDocumentCopySeam([&](int in, std::int64_t from, int out, std::int64_t to, std::size_t count) {
        copies.emplace_back(from, to);
        return KernelCopy(in, from, out, to, count);
    });
    ASSERT_TRUE(set.SaveToFile(In("doc.okw")));
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_NE(copies[0].first, copies[0].second);
    EXPECT_EQ((copies[0].first - copies[0].second) % 4096, 0);

    // Nothing changed since: the picture is copied to where it lies, and the
    // copy is the same file but for the header.
    copies.clear();
    ASSERT_TRUE(set.SaveToFile(In("again.okw"), 2, TSaveMode::Copy));
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].first, copies[0].second);
    EXPECT_TRUE(Slurp(In("again.okw")).substr(HeaderBytes) == Slurp(In("doc.okw")).substr(HeaderBytes));
    EXPECT_EQ(PictureOf(set), Picture);
}

// ---- a fault at every step ----

TEST_F(SaveFaultTest, AFaultAtEveryWriteFsyncAndRenameLeavesOldOrNewAndTheDocumentAsItWas) {
    const std::string path = In("doc.okw");
    TOKWset set(&env);
    MakePictureDocument(set, path);
    ASSERT_TRUE(set.SaveToFile(path));
    Add(set, keyword)->SetName("changed");
    set.UndoList().PushUndo("Step one", nullptr);
    set.UndoList().PushUndo("Step two", nullptr);
    const std::string before = Slurp(path);

    // Every step a save onto the open file takes.
    std::vector<std::string> steps;
    SetDocumentWriteSeam([&](int fd, const void* buffer, std::size_t count, std::int64_t offset) {
        steps.push_back("write");
        return static_cast<long>(::pwrite(fd, buffer, count, offset));
    });
    // The seams are asked on the saving thread only, also for the flush
    // that runs beside the read-back.
    const std::thread::id saving = std::this_thread::get_id();
    SetDocumentStepSeam([&](const std::string& step, const std::string&) {
        EXPECT_EQ(std::this_thread::get_id(), saving) << step;
        steps.push_back(step);
        return 0;
    });
    SetDocumentCopySeam([&](int in, std::int64_t from, int out, std::int64_t to, std::size_t count) {
        steps.push_back("kernel copy");
        return KernelCopy(in, from, out, to, count);
    });
    {
        TOKWset probe(&env);
        MakePictureDocument(probe, In("probe.okw"));
        steps.clear();
        ASSERT_TRUE(probe.SaveToFile(In("probe.okw")));
    }
    fs::remove(In("probe.okw"));
    fs::remove(In("probe.bak"));
    ASSERT_GE(std::count(steps.begin(), steps.end(), "write"), 3);
    ASSERT_GE(std::count(steps.begin(), steps.end(), "rename"), 2);
    ASSERT_EQ(std::count(steps.begin(), steps.end(), "fsync"), 1);
    ASSERT_GE(std::count(steps.begin(), steps.end(), "kernel copy"), 1);

    for (std::size_t failing = 0; failing < steps.size(); ++failing) {
        SCOPED_TRACE(steps[failing] + " #" + std::to_string(failing));
        std::size_t call = 0;
        const auto fails = [&] { return call++ == failing; };
        SetDocumentWriteSeam([&](int fd, const void* buffer, std::size_t count, std::int64_t offset) -> long {
            if (fails()) {
                errno = ENOSPC;
                return -1;
            }
            return static_cast<long>(::pwrite(fd, buffer, count, offset));
        });
        SetDocumentStepSeam([&](const std::string&, const std::string&) { return fails() ? EIO : 0; });
        SetDocumentCopySeam([&](int in, std::int64_t from, int out, std::int64_t to, std::size_t count) -> long {
            if (fails()) {
                errno = EIO;
                return -1;
            }
            return KernelCopy(in, from, out, to, count);
        });
        responder.Reset();
        const bool saved = set.SaveToFile(path);
        SetDocumentWriteSeam(nullptr);
        SetDocumentStepSeam(nullptr);
        SetDocumentCopySeam(nullptr);

        const std::vector<std::string> said = responder.texts;
        const std::string now = Slurp(path);
        // The document holds its file; the check reads a copy of it.
        TOKWset check(&env);
        responder.script = {idYes};
        ASSERT_TRUE(check.LoadFromFile(path));
        EXPECT_EQ(PictureOf(check), Picture);
        if (now == before) {
            EXPECT_FALSE(saved);
            EXPECT_EQ(check.GetObjectAt(keyword, 0), nullptr);
            // The document in memory is as it was, its undo list included.
            EXPECT_TRUE(set.Modified);
            EXPECT_EQ(set.UndoList().UndoCaptions(), (std::vector<std::string>{"Step two", "Step one"}));
            EXPECT_EQ(set.GetObjectAt(keyword, 0)->GetName(), "changed");
            EXPECT_EQ(PictureOf(set), Picture);
            EXPECT_FALSE(set.ErrorList.empty());
        } else {
            // Only a fault in making the backup lets the save go on: then a
            // copy stands in for the second name, or the user is told.
            EXPECT_TRUE(saved);
            ASSERT_NE(check.GetObjectAt(keyword, 0), nullptr);
            EXPECT_EQ(check.GetObjectAt(keyword, 0)->GetName(), "changed");
            if (said.empty()) {
                EXPECT_TRUE(Slurp(In("doc.bak")) == before);
            } else {
                ASSERT_EQ(said.size(), 1u);
                EXPECT_NE(said[0].find("No backup"), std::string::npos);
                EXPECT_FALSE(fs::exists(In("doc.bak")));
            }
            // Back to the state before for the next round.
            check.NewDocument();
            set.NewDocument();
            Overwrite(path, before);
            ASSERT_TRUE(set.LoadFromFile(path));
            Add(set, keyword)->SetName("changed");
            set.UndoList().PushUndo("Step one", nullptr);
            set.UndoList().PushUndo("Step two", nullptr);
        }
        // No leftover survives the next open.
        check.NewDocument();
        std::set<std::string> names = Listing();
        names.erase("doc.bak");
        EXPECT_EQ(names, std::set<std::string>{"doc.okw"});
    }
}

// ---- a save goes on with the same document ----

// An editor that shows a page and answers the save's questions.
struct PageEditor : IFrameSetEditor {
    std::int32_t page = -1;
    std::vector<std::int32_t> shown;  // every page it was given, in order
    int clears = 0;
    void ClearFrames() override { ++clears; }
    void* FindFrame(const std::string&) override { return nullptr; }
    std::int32_t MainPageNumber() const override { return page; }
    void SetMainPageNumber(std::int32_t value) override {
        page = value;
        shown.push_back(value);
    }
};

TEST_F(SaveFaultTest, ASaveIsNoNewDocumentAndTheEditorsGetTheirPagesBack) {
    TOKWset set(&env);
    Add(set, testoHtml);
    const std::int32_t page = Add(set, testoHtml)->Index();
    PageEditor editor;
    editor.page = page;
    const std::int32_t at = set.RegisterFrameSet(&editor);
    std::vector<std::string> events;
    set.OnBeforeNew = [&](TOKWset&) { events.push_back("before new"); };
    set.OnAfterNew = [&](TOKWset&) { events.push_back("after new"); };
    set.OnBeforeSave = [&](TOKWset& s) {
        events.push_back("before save, page " + std::to_string(editor.page) + (s.Modified ? ", modified" : ""));
    };
    set.OnAfterSave = [&](TOKWset& s) {
        events.push_back("after save, page " + std::to_string(editor.page) + (s.Modified ? ", modified" : ""));
    };
    set.Modified = true;
    struct Case {
        const char* what;
        std::string target;
        std::vector<int> answers;
        bool saved;
    } cases[] = {
        {"the first save, read back", In("doc.okw"), {}, true},
        {"the same file again", In("doc.okw"), {}, true},
        {"a target that is a folder, and No to the retry", dir, {idNo}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        events.clear();
        editor.shown.clear();
        responder.script.assign(c.answers.begin(), c.answers.end());
        set.Modified = true;
        EXPECT_EQ(set.SaveToFile(c.target), c.saved);
        // Told once each way, the editor's page back before the end is told;
        // never a new document.
        const std::string after = "after save, page " + std::to_string(page) + (c.saved ? "" : ", modified");
        EXPECT_EQ(events,
                  (std::vector<std::string>{"before save, page " + std::to_string(page) + ", modified", after}));
        EXPECT_EQ(editor.page, page);
        EXPECT_EQ(set.FrameSetAt(at), &editor);
    }
    // A new document is still announced as one.
    events.clear();
    set.NewDocument();
    EXPECT_EQ(events, (std::vector<std::string>{"before new", "after new"}));
    set.LeaveFrameSet(at);
}

TEST_F(SaveFaultTest, APipeOrDeviceNamedAsADocumentIsRefusedAtOnceWithWhatItIs) {
    const std::string fifo = In("fifo.okw");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path;
        std::string reason;
    } cases[] = {
        {fifo, "Is a named pipe, not a file"},
        {"/dev/zero", "Is a device, not a file"},
        {dir, "Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        TOKWset set(&env);
        const std::int32_t page = Add(set, testoHtml)->Index();
        responder.Reset();
        // With no writer at the pipe's other end, an open that waited would never return.
        EXPECT_FALSE(set.LoadFromFile(c.path));
        ASSERT_EQ(responder.texts.size(), 1u);
        EXPECT_EQ(responder.texts[0], "Error reading file: " + c.path + "\r" + c.reason);
        // The document in memory is as it was.
        ASSERT_NE(set.GetObjectAt(testoHtml, page), nullptr);
        EXPECT_FALSE(set.GetObjectAt(testoHtml, page)->IsFree());
    }
}

}  // namespace
}  // namespace tavora
