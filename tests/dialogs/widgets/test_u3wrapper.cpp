// The raw-HTML panel run standalone: a private hypertext behind a wrapper
// editor, template folders in temporary XDG folders, scripted message
// answers and modal runs.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "document/uOKWstatus.h"
#include "convert/widgets/uPasteConverters.h"
#include "dialogs/widgets/u3List.h"
#include "dialogs/widgets/u3wrapper.h"
#include "document/uOKWrecord.h"
#include "document/uOKWwrapperStream.h"
#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWframeSet.h"
#include "editor/widgets/uOKWvisu.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/uDataFolders.h"
#include "foundation/uRegOptions.h"
#include "platform/Desktop.h"
#include "platform/Messages.h"
#include "platform/Streams.h"
#include "tests/TestMain.h"

// Checks that code put into a wrapper panel comes back byte for byte by each route a host or user
// can take: streams, template files, inserted placeholders and undo. The fixture builds a shown
// panel per test; tests drive it through its own methods and through the buttons of its host form,
// then read the result back as text, as placeholder records or as stream and file bytes. Questions
// go to a scripted responder and dialogs to a modal runner that each test installs before the
// click that opens them. Both hooks are global, so they are set before use and cleared after the
// test. Text read from the panel ends in a NUL, which the expected values carry too.
TAVORA_TEST_APPLICATION(QApplication);

namespace tavora {
namespace {

// Records each message box and answers it without showing one. A question takes the front entry of
// the answers queue; with an empty queue, or for a kind ordered below YesNo, the default answer
// for that kind is returned and the queue stays as it is. A test can therefore leave the queue
// empty to see what happens by default.
class Answers : public IMessageResponder {
public:
    int Answer(const MessageRequest& request) override {
        messages.push_back(request.text);
        defaults.push_back(request.defaultButton);
        // The comparison relies on the order of MessageKind: kinds declared before YesNo are plain
        // notices and must not use up an answer meant for a later question.
        if (!answers.empty() && request.kind >= MessageKind::YesNo) {
            const int a = answers.front();
            answers.erase(answers.begin());
            return a;
        }
        return DefaultAnswer(request.kind);
    }
    // Grows in step with the defaults list, one entry per box, so the same index in both describes
    // the same box. A test that counts boxes clears the list first.
    std::vector<std::string> messages;
    std::vector<int> defaults;  // the button Enter presses, per box (0 Yes)
    std::vector<int> answers;
};

// Climbs three parent steps from the test data path and then goes down into document/golden. A
// file that cannot be opened gives an empty string, not an error, so a caller must make sure the
// result is not empty before trusting a match.
std::string Golden(const char* name) {
    const std::filesystem::path golden =
        std::filesystem::path(TAVORA_TEST_DATA).parent_path().parent_path().parent_path() / "document" / "golden" /
        name;
    std::ifstream in(golden, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Gives the four bytes of a stream header, lowest byte first. Going through an unsigned value
// keeps the shifts well defined for negatives: -1 becomes FF FF FF FF, and 40 becomes 28 00 00 00.
std::string Le32(std::int32_t v) {
    const auto u = std::uint32_t(v);
    return {char(u & 0xFF), char(u >> 8 & 0xFF), char(u >> 16 & 0xFF), char(u >> 24 & 0xFF)};
}

// Adds the terminator with an explicit length, because appending the literal "\0" would stop at
// its first character and add nothing.
std::string Nul(std::string s) { return s + std::string(1, '\0'); }

// Creates the folders on the way, so a test can name a path below a template folder that does not
// exist yet. A failed open ends this helper only: the calling test goes on with the failure
// recorded. The file is closed, and so flushed, when the helper returns.
void WriteFile(const QString& path, const std::string& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes.data(), qint64(bytes.size()));
}

std::vector<std::string> Items(QComboBox* box) {
    std::vector<std::string> items;
    for (int i = 0; i < box->count(); ++i) items.push_back(box->itemText(i).toStdString());
    return items;
}

// Gives each test its own panel, folders and message log, so no template or typed code carries
// over. The order in SetUp matters: folders first, then the option store, the responder and the
// factories, and the panel last, when all of these are in place.
class WrapperPanel : public ::testing::Test {
protected:
    void SetUp() override {
        qputenv("TAVORA_CONFIG_DIR", config.path().toLocal8Bit());
        qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
        SetInstalledDataFolder(installed.path().toStdString() + "/");
        // Reopened after the variables have changed, since an option store kept from an earlier
        // test would belong to that test's temporary folder.
        ReopenOptionStore();
        SetMessageResponder(&responder);
        InstallPageObjectFactory();
        InstallPasteConverters();
        panel = std::make_unique<TWrapperPanel>();
        panel->resize(640, 360);
        // Shown because isVisible() is true only when all parents are visible too; without this
        // the checks on the "Save" button could not succeed.
        panel->show();
    }
    void TearDown() override {
        // The panel goes first, while the responder is still installed. The hooks must then be
        // cleared: the responder is a member of this fixture, and the modal runners capture locals
        // of the test body by reference, so neither may outlive the test.
        panel.reset();
        SetModalRunner({});
        SetMessageResponder(nullptr);
        SetInstalledDataFolder("");
    }
    TFwrapper& F() { return *panel->HostForm(); }
    // The returned text includes the closing NUL, so it is compared with Nul(...) and never with a
    // bare literal.
    std::string Code() {
        std::string text;
        panel->GetText(text);
        return text;
    }
    // The placeholders of the code, in text order.
    std::vector<TOKWoggetto*> Placeholders(TWrapperPanel* of = nullptr) {
        // The pointers still belong to the paragraphs and are valid only as long as the objects
        // stay in the text. Collect them again after the code has been replaced or an insertion
        // undone.
        std::vector<TOKWoggetto*> found;
        TOKWboxView* box = (of ? of : panel.get())->EditorFrameSet()->GetMainPageBox();
        if (!box) return found;
        for (const auto& p : box->Paragraphs)
            for (TOKWoggetto* o : p->Objects)
                if (o && o->Kind() == shortObj) found.push_back(o);
        return found;
    }
    // Ends in a slash, because tests append file names directly and compare the result with
    // CurrentFile as a plain string.
    std::string UserTemplates() { return home.path().toStdString() + "/tavora/HtmlTemplates/"; }
    std::string InstalledTemplates() { return installed.path().toStdString() + "/HtmlTemplates/"; }

    // Members are destroyed in reverse order, so the folders outlast the responder and the panel.
    // Each folder is deleted from disk with its object.
    QTemporaryDir config, home, installed;
    Answers responder;
    std::unique_ptr<TWrapperPanel> panel;
};

// Covers both outcomes of saving: edited code creates a stream and returns its size, while loaded
// and unedited code returns 0 and leaves the caller's pointer null, which tells the owner to keep
// what it has.
TEST_F(WrapperPanel, StoredStreamMatchesTheGoldenAndReloadsUnmodified) {
    const std::string code = "<embed src=\"!RefI:ffffffff\">\r\n<p>two</p>";
    panel->LoadFromStream(nullptr);
    panel->SetText(code);
    std::unique_ptr<TMemoryStream> stream;
    const int size = panel->SaveToStream(stream);
    ASSERT_TRUE(stream);
    const std::string golden = Golden("wrapper_code.bin");
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(stream->Bytes(), golden);
    EXPECT_EQ(size, int(golden.size()));
    EXPECT_EQ(stream->Position(), stream->Size());

    // Load, then save without edits: nothing written, the owner keeps its stream.
    TWrapperPanel other;
    // The stream is passed on as saving left it, positioned at its end, so this also shows that
    // loading does not depend on the caller rewinding it.
    other.LoadFromStream(stream.get());
    std::unique_ptr<TMemoryStream> untouched;
    EXPECT_EQ(other.SaveToStream(untouched), 0);
    EXPECT_EQ(untouched, nullptr);
    std::string back;
    other.GetText(back);
    EXPECT_EQ(back, Nul(code));
    EXPECT_EQ(Placeholders(&other).size(), 1u);

    // The empty code is the four zero bytes and the NUL.
    panel->LoadFromStream(nullptr);
    EXPECT_EQ(Code(), std::string(1, '\0'));
    // Inserting an empty string still counts as an edit. Without it the freshly cleared panel
    // would be unmodified and the save below would write nothing.
    panel->SetText("");
    stream.reset();
    panel->SaveToStream(stream);
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->Bytes(), Golden("wrapper_empty.bin"));
}

// The first four bytes are a signed count of further bytes to skip before the code. With 2, "hh"
// is skipped and the code starts at offset 6. A negative count, one past the end (40 in a stream
// of 6 bytes) or a stream too short to hold the count gives empty code instead of an error.
TEST_F(WrapperPanel, DamagedHeaderGivesAnEmptyCodeWithoutMessage) {
    const struct {
        const char* what;
        std::string bytes;
        std::string code;
    } cases[] = {
        {"header 0", Le32(0) + Nul("a\r\nb"), Nul("a\r\nb")},  {"header skipped", Le32(2) + "hh" + Nul("c"), Nul("c")},
        {"header -1", Le32(-1) + Nul("a"), Nul("")},           {"header beyond the size", Le32(40) + Nul("a"), Nul("")},
        {"under four bytes", std::string("\0\0", 2), Nul("")},
    };
    for (const auto& c : cases) {
        // Text is put in beforehand so that each load has to replace it; an empty result then
        // comes from the load and not from a panel that was empty anyway.
        panel->SetText("old code");
        TMemoryStream stream(c.bytes);
        panel->LoadFromStream(&stream);
        EXPECT_EQ(Code(), c.code) << c.what;
        std::unique_ptr<TMemoryStream> out;
        // Even a damaged stream counts as loaded and unmodified, so saving does not overwrite the
        // owner's bytes with the empty code.
        EXPECT_EQ(panel->SaveToStream(out), 0) << c.what;
    }
    EXPECT_TRUE(responder.messages.empty());
}

// A reference is "!Ref", a kind letter, a colon and eight hex digits read as a signed number, so
// ffffffff is -1. "!ReCP:" takes a name up to the next "!" instead and keeps it in the main block,
// with reference 0; the name may contain markup characters such as & and <. An unknown kind
// letter, or a "!" that starts something else, stays ordinary text.
TEST_F(WrapperPanel, ReferenceCodesBecomePlaceholdersAndAreWrittenBackUnchanged) {
    const struct {
        std::string code;
        int placeholders;
        int status;
        std::int32_t ref;
        std::string block;
    } cases[] = {
        {"<img src=\"!RefI:ffffffff\">", 1, 21, -1, ""},
        {"x=!ReCP:width! y", 1, 27, 0, "width"},
        {"<p>!ReCP:a&b<c>!</p>", 1, 27, 0, "a&b<c>"},
        {"<a href=\"!RefL:0100000A\">", 1, 22, 0x0100000A, ""},
        {"w=!Refx:00000001", 0, 0, 0, ""},
        {"!Hello and !RefQ:00000000", 0, 0, 0, ""},
    };
    for (const auto& c : cases) {
        panel->LoadFromStream(nullptr);
        panel->SetText(c.code);
        const std::vector<TOKWoggetto*> objects = Placeholders();
        ASSERT_EQ(int(objects.size()), c.placeholders) << c.code;
        if (c.placeholders) {
            EXPECT_EQ(objects[0]->Status(), c.status) << c.code;
            EXPECT_EQ(objects[0]->Rec().Get<rec::small::Reference>(), c.ref) << c.code;
            if (c.status == 27) {
                // The name is held in the object's main block, which is loaded explicitly before
                // its bytes are read.
                objects[0]->LoadMainBlock();
                ASSERT_TRUE(objects[0]->MainBlock());
                EXPECT_EQ(objects[0]->MainBlock()->Bytes(), c.block);
            }
        }
        std::string expected = c.code;
        // Hex digits are written in lower case.
        if (c.status == 22) expected = "<a href=\"!RefL:0100000a\">";
        EXPECT_EQ(Code(), Nul(expected)) << c.code;
    }
}

// The picker works through an in-out reference: a handler that leaves it alone has cancelled, and
// a handler that changes it has chosen. The same handler serves inserting, setting the main object
// and changing an existing placeholder.
TEST_F(WrapperPanel, ReferenceCommandsInsertWhatThePickerChose) {
    panel->LoadFromStream(nullptr);
    panel->SetCanInsObj(true);
    std::vector<std::pair<int, std::int32_t>> asked;
    std::int32_t answer = -1;
    panel->OnGetRif = [&](QObject* sender, status::small::TStatus kind, std::int32_t& ref) {
        // The panel asks, so that what the choice opens belongs to the
        // window the panel stands in, not to its hidden host form.
        auto* asking = qobject_cast<QWidget*>(sender);
        ASSERT_NE(asking, nullptr);
        EXPECT_EQ(asking->window(), panel->window());
        EXPECT_NE(asking->window(), panel->HostForm());
        // Recorded before the answer is written, so the list holds the value the panel passed in
        // and not the one it gets back.
        asked.emplace_back(kind, ref);
        if (answer >= 0) ref = answer;
    };
    // Cancelled choices insert nothing and keep the main object.
    F().BInsLkR->click();
    F().Bfondamentale->click();
    EXPECT_EQ(panel->MainObject, -1);
    EXPECT_TRUE(Placeholders().empty());
    std::unique_ptr<TMemoryStream> none;
    EXPECT_EQ(panel->SaveToStream(none), 0);

    answer = 0x0100002A;
    F().BInsLkR->click();
    F().Bfondamentale->click();
    F().BInsImgG->click();
    EXPECT_EQ(panel->MainObject, 0x0100002A);
    // Two cancelled and two accepted choices make four. The image button clicked after them adds
    // no call: it inserts its placeholder with reference -1 without asking.
    ASSERT_EQ(asked.size(), 4u);
    EXPECT_EQ(asked[3], std::make_pair(24, std::int32_t(-1)));
    std::unique_ptr<TMemoryStream> stream;
    ASSERT_GT(panel->SaveToStream(stream), 0);
    const std::string code = WrapperStreamCode(stream->Bytes());
    // Each placeholder is 14 characters, six for a prefix such as "!RefL:" and eight hex digits,
    // so three make 42. The code taken from the stream this way comes without the closing NUL.
    EXPECT_EQ(code.size(), 3 * 14u) << code;
    for (const char* ref : {"!RefL:0100002a", "!RefF:0100002a", "!RefI:ffffffff"})
        EXPECT_NE(code.find(ref), std::string::npos) << ref << " in " << code;

    // Re-choosing a reference through the placeholder's properties.
    answer = 0x01000007;
    panel->PlaceholderProperties(Placeholders()[0]);
    EXPECT_EQ(Placeholders()[0]->Rec().Get<rec::small::Reference>(), 0x01000007);
}

// The list starts with "None", followed by the user's files and then the shipped ones that the
// user has no file of the same name for, which is why shop.js comes before extra.js. Matching
// ignores case, so B.JAV_TXT fits *.jav_txt. A folder is not listed even when its own name fits
// the mask.
TEST_F(WrapperPanel, TemplatesAreListedByTheMaskPatternsWithoutCase) {
    const std::string user = UserTemplates(), shipped = InstalledTemplates();
    WriteFile(QString::fromStdString(user + "a.ogg_txt"), "a");
    WriteFile(QString::fromStdString(user + "B.JAV_TXT"), "b");
    WriteFile(QString::fromStdString(user + "c.ocx_txt"), "c");
    WriteFile(QString::fromStdString(user + "shop.js"), "user's");
    WriteFile(QString::fromStdString(shipped + "shop.js"), "shipped");
    WriteFile(QString::fromStdString(shipped + "extra.js"), "x");
    WriteFile(QString::fromStdString(shipped + "folder.js/inner.js"), "not listed");

    panel->SetMask("*.ogg_txt;*.jav_txt;*.ocx_txt");
    // The *.ocx_txt pattern is dropped from the mask, so c.ocx_txt is missing from the list
    // although the file exists.
    EXPECT_EQ(panel->MaskList, (std::vector<std::string>{"*.ogg_txt", "*.jav_txt"}));
    EXPECT_EQ(Items(F().CBmodelli), (std::vector<std::string>{"None", "a.ogg_txt", "B.JAV_TXT"}));
    EXPECT_EQ(panel->DefaultExtension(), ".ogg_txt");

    panel->SetMask("*.js");
    EXPECT_EQ(panel->MaskList, (std::vector<std::string>{"*.js"}));
    EXPECT_EQ(Items(F().CBmodelli), (std::vector<std::string>{"None", "shop.js", "extra.js"}));
    // The user's copy stands for the shipped one.
    F().CBmodelli->setCurrentIndex(1);
    F().ChooseTemplate(1);
    EXPECT_EQ(Code(), Nul("user's"));
    EXPECT_TRUE(F().BSave->isVisible());
    EXPECT_EQ(panel->CurrentFile, user + "shop.js");
    // A loaded template is stored at OK.
    std::unique_ptr<TMemoryStream> stored;
    EXPECT_GT(panel->SaveToStream(stored), 0);

    panel->SetMask("*.*;");
    // The default extension comes from the first pattern; a wildcard extension names no particular
    // one, so the result is empty.
    EXPECT_EQ(panel->DefaultExtension(), "");
}

// A template replaces the whole code, so with Confirm set the panel asks first. On No, the code
// must stay and the list selection must move back, or the list would name a template whose code is
// not in the editor.
TEST_F(WrapperPanel, ChoosingATemplateAsksWhenConfirmIsSet) {
    WriteFile(QString::fromStdString(UserTemplates() + "one.htm_txt"), "first\r\nsecond");
    panel->Confirm = true;
    panel->SetMask("*.htm_txt;");
    panel->SetText("typed");
    const struct {
        int answer;
        std::string code;
    } cases[] = {{idNo, Nul("typed")}, {idYes, Nul("first\r\nsecond")}};
    for (const auto& c : cases) {
        // Choosing the entry that is named here does nothing, so it is set back to "None" to make
        // entry 1 count as a new choice in each round.
        F().LastTemplate = "None";
        responder.answers = {c.answer};
        responder.messages.clear();
        responder.defaults.clear();
        F().CBmodelli->setCurrentIndex(1);
        F().ChooseTemplate(1);
        ASSERT_EQ(responder.messages.size(), 1u);
        // Yes throws the typed code away: Enter keeps it.
        EXPECT_EQ(responder.defaults[0], idNo);
        EXPECT_EQ(Code(), c.code);
        // Kept, the list shows the entry whose code is there.
        EXPECT_EQ(F().CBmodelli->currentIndex(), c.answer == idYes ? 1 : 0);
    }
    // The entry chosen last does nothing.
    responder.messages.clear();
    F().ChooseTemplate(1);
    EXPECT_TRUE(responder.messages.empty());
    // "None" throws the code away as a template does: it asks, and Enter (No)
    // keeps the code and the list entry.
    for (const int answer : {0, idNo, idYes}) {
        SCOPED_TRACE(answer);
        responder.messages.clear();
        responder.defaults.clear();
        responder.answers.clear();
        if (answer) responder.answers = {answer};
        F().CBmodelli->setCurrentIndex(0);
        F().ChooseTemplate(0);
        ASSERT_EQ(responder.messages.size(), 1u);
        EXPECT_EQ(responder.defaults[0], idNo);
        EXPECT_EQ(Code(), answer == idYes ? Nul("") : Nul("first\r\nsecond"));
        EXPECT_EQ(F().CBmodelli->currentIndex(), answer == idYes ? 0 : 1);
    }
    responder.messages.clear();
    // A handler decides instead of the question.
    bool allow = false;
    panel->OnChangeFile = [&](QObject* sender, QObject* source, bool& ok) {
        EXPECT_EQ(sender, panel.get());
        EXPECT_EQ(source, F().CBmodelli);
        ok = allow;
    };
    // With allow false the handler refuses, so the code stays empty and no box appears even though
    // Confirm is still set.
    F().ChooseTemplate(1);
    EXPECT_EQ(Code(), Nul(""));
    EXPECT_TRUE(responder.messages.empty());
}

// After "None" the code belongs to no template: "Save" must not write the
// next code over the template shown before.
TEST_F(WrapperPanel, NoneLeavesNoTemplateForSave) {
    panel->Confirm = true;
    panel->SetMask("*.lk_txt;");
    const std::string tpl1 = UserTemplates() + "tpl1.lk_txt";
    const auto bytes = [](const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    std::string chosen = tpl1;
    int asked = 0;
    // The path is captured by reference, so assigning it later redirects the next dialog without a
    // new runner. The counter tells "Save...", which opens a file dialog, from "Save", which
    // writes straight to the current file.
    SetModalRunner([&](QDialog& dialog) {
        auto* files = qobject_cast<QFileDialog*>(&dialog);
        if (!files) return int(QDialog::Rejected);
        ++asked;
        files->selectFile(QString::fromStdString(chosen));
        return int(QDialog::Accepted);
    });
    panel->SetText("<b>my code</b>");
    F().Bsalva->click();
    ASSERT_EQ(bytes(tpl1), Nul("<b>my code</b>"));
    // The panel already holds typed code, so choosing the template raises the question; Yes lets
    // it load and become the current file.
    responder.answers = {idYes};
    F().CBmodelli->setCurrentIndex(1);
    F().ChooseTemplate(1);
    ASSERT_EQ(panel->CurrentFile, tpl1);
    ASSERT_TRUE(F().BSave->isVisible());
    // No to the "None" question: the code and its template stay.
    responder.answers = {idNo};
    F().CBmodelli->setCurrentIndex(0);
    F().ChooseTemplate(0);
    EXPECT_EQ(panel->CurrentFile, tpl1);
    EXPECT_TRUE(F().BSave->isVisible());
    EXPECT_EQ(F().Lfile->text().toStdString(), tpl1);
    // Yes: the panel is as for fresh code.
    responder.answers = {idYes};
    F().CBmodelli->setCurrentIndex(0);
    F().ChooseTemplate(0);
    EXPECT_EQ(Code(), Nul(""));
    EXPECT_TRUE(panel->CurrentFile.empty());
    EXPECT_FALSE(F().BSave->isVisible());
    EXPECT_EQ(F().Lfile->text().toStdString().find("tpl1"), std::string::npos);
    panel->SetText("zz");
    responder.messages.clear();
    // Qt's click() also works on a hidden button, so this runs the save handler itself with no
    // current file. It must neither write to the old template nor show a message.
    F().BSave->click();
    EXPECT_EQ(bytes(tpl1), Nul("<b>my code</b>"));
    EXPECT_TRUE(responder.messages.empty());
    // "Save..." asks for a name as for new code.
    chosen = UserTemplates() + "tpl2.lk_txt";
    F().Bsalva->click();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(bytes(chosen), Nul("zz"));
    EXPECT_EQ(bytes(tpl1), Nul("<b>my code</b>"));
}

// Saving a template is an export: it writes a file, adds it to the list and sets the current file,
// but does not mark the object's code as modified. The name typed as mine.txt ends up as
// mine.lk_txt, with the mask's default extension in place of the typed one.
TEST_F(WrapperPanel, SaveAsWritesTheTemplateAndKeepsTheCode) {
    panel->SetMask("*.lk_txt;");
    // The object's stored code, loaded and not modified.
    TMemoryStream stored(MakeWrapperStream("target=\"_top\""));
    panel->LoadFromStream(&stored);
    const std::string chosen = UserTemplates() + "mine.txt";
    SetModalRunner([&](QDialog& dialog) {
        auto* files = qobject_cast<QFileDialog*>(&dialog);
        if (!files) return int(QDialog::Rejected);
        EXPECT_EQ(files->directory().absolutePath().toStdString() + "/", UserTemplates());
        files->selectFile(QString::fromStdString(chosen));
        return int(QDialog::Accepted);
    });
    F().Bsalva->click();
    const std::string written = UserTemplates() + "mine.lk_txt";
    EXPECT_EQ(panel->CurrentFile, written);
    std::ifstream in(written, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
              Nul("target=\"_top\""));
    EXPECT_EQ(Items(F().CBmodelli), (std::vector<std::string>{"None", "mine.lk_txt"}));
    // The selection stays on "None": the new file is listed, but not chosen.
    EXPECT_EQ(F().CBmodelli->currentIndex(), 0);
    // The code stays: an unmodified panel still leaves the object's stream alone.
    EXPECT_EQ(Code(), Nul("target=\"_top\""));
    std::unique_ptr<TMemoryStream> out;
    EXPECT_EQ(panel->SaveToStream(out), 0);

    // A cancelled save writes nothing.
    SetModalRunner([](QDialog&) { return int(QDialog::Rejected); });
    // Emptied first, so that a cancelled dialog which still set a file name would show up.
    panel->CurrentFile.clear();
    F().Bsalva->click();
    EXPECT_TRUE(panel->CurrentFile.empty());
}

// The panel's load and save methods throw on failure, and a failed load leaves the old code in
// place. The button handler turns the exception into a single message, so nothing escapes into the
// event loop.
TEST_F(WrapperPanel, AFailedTemplateLoadOrSaveIsReported) {
    panel->SetMask("*.btn_txt;");
    panel->SetText("keep");
    EXPECT_THROW(panel->LoadFromFile(UserTemplates() + "missing.btn_txt"), std::runtime_error);
    EXPECT_EQ(Code(), Nul("keep"));
    EXPECT_THROW(panel->SaveToFile(home.path().toStdString() + "/no/such/folder/x.btn_txt"), std::runtime_error);
    // Set directly to a path whose folder does not exist, which gives the "Save" button a target
    // it cannot write.
    panel->CurrentFile = home.path().toStdString() + "/no/such/folder/x.btn_txt";
    responder.messages.clear();
    F().BSave->click();
    ASSERT_EQ(responder.messages.size(), 1u);
    EXPECT_NE(responder.messages[0].find("Error writing file"), std::string::npos);
}

// SetText inserts and does not replace. The caret stays in front of what was inserted, so the
// second call lands before the first: "start " and then "<b>end</b>". To start from nothing, call
// LoadFromStream(nullptr) first.
TEST_F(WrapperPanel, SetTextInsertsAtTheCaretAndGetTextOfNothingIsTheNul) {
    panel->LoadFromStream(nullptr);
    EXPECT_EQ(Code(), Nul(""));
    panel->SetText("<b>end</b>");
    panel->SetText("start ");
    EXPECT_EQ(Code(), Nul("start <b>end</b>"));
}

TEST_F(WrapperPanel, PickListIsAtMostTenEntriesHighAndInsertsTheChoice) {
    panel->SetKind(wkPrototype);
    panel->LoadFromStream(nullptr);
    const struct {
        int entries;
        int rows;
    } cases[] = {{11, 10}, {3, 3}};
    for (const auto& c : cases) {
        std::vector<std::string> names;
        for (int i = 0; i < c.entries; ++i) names.push_back("p" + std::to_string(i));
        panel->SetParameters(names);
        EXPECT_TRUE(F().BinsPC->isVisibleTo(panel.get()));
        int height = 0, row = 0;
        // The click below returns only after the popup has closed, so the code that looks at the
        // popup is queued before it and runs while the list is open. The captured locals are still
        // alive then.
        QTimer::singleShot(0, [&] {
            auto* list = qobject_cast<TFloatListBox*>(QApplication::activePopupWidget());
            ASSERT_NE(list, nullptr);
            height = list->height();
            row = list->sizeHintForRow(0);
            list->setCurrentRow(2);
            QTest::keyClick(list, Qt::Key_Return);
        });
        F().BinsPC->click();
        // The height is the row height times at most ten rows, plus 2 pixels: 11 entries give ten
        // rows and 3 entries give three.
        EXPECT_EQ(height, row * c.rows + 2) << c.entries;
        EXPECT_TRUE(F().BinsPC->isEnabled());
    }
    // Row 2 was picked in both rounds, and both lists have "p2" there, so the same placeholder
    // appears twice.
    EXPECT_EQ(Code(), Nul("!ReCP:p2!!ReCP:p2!"));
    // Escape closes without a choice.
    QTimer::singleShot(0, [&] {
        QWidget* list = QApplication::activePopupWidget();
        ASSERT_NE(list, nullptr);
        QTest::keyRelease(list, Qt::Key_Escape);
    });
    F().BinsPC->click();
    EXPECT_EQ(Placeholders().size(), 2u);
    // An empty list hides its button.
    panel->SetFiles({});
    EXPECT_FALSE(F().BinsFC->isVisibleTo(panel.get()));
}

// Below the button there is room for only 20 pixels, so the list has to open upwards, and it has
// to line up with the button's right edge to stay on the screen. The button's offset inside the
// panel is subtracted when the panel is moved, because the position is meant for the button and
// not for the panel.
TEST_F(WrapperPanel, PickListNearTheScreensCornerOpensAboveItsButtonRightAligned) {
    panel->SetKind(wkPrototype);
    panel->LoadFromStream(nullptr);
    panel->SetParameters({"alpha", "beta", "gamma"});
    const QRect screen = panel->screen()->geometry();
    QPushButton* button = F().BinsPC;
    const QPoint inside = button->mapTo(panel.get(), QPoint(0, 0));
    // The button ends 20 pixels before the screen's right and bottom edges.
    panel->move(screen.right() - 20 - inside.x() - button->width(),
                screen.bottom() - 20 - inside.y() - button->height());
    // Lets the move take effect before the click, since the list is placed from the button's
    // position on the screen.
    QApplication::processEvents();
    QRect list, at;
    QTimer::singleShot(0, [&] {
        QWidget* popup = QApplication::activePopupWidget();
        ASSERT_NE(popup, nullptr);
        // Where the list was put (the offscreen platform adds window frame margins).
        list = QRect(popup->pos(), popup->size());
        at = QRect(button->mapToGlobal(QPoint(0, 0)), button->size());
        QTest::keyRelease(popup, Qt::Key_Escape);
    });
    button->click();
    // Above the button and right-aligned with it, give or take the window
    // frame margins the offscreen platform adds to top-level windows.
    EXPECT_LE(std::abs(list.bottom() + 1 - at.top()), 2) << list.bottom() << " " << at.top();
    // Both right edges are inclusive in QRect and compare directly. The vertical check needs one
    // more pixel: a list at top 100 with height 32 has bottom 131, and a button directly below it
    // starts at 132.
    EXPECT_LE(std::abs(list.right() - at.right()), 2) << list.right() << " " << at.right();
}

// A file placeholder stores its index in the file list, so "b.gif" is 1 and choosing the first
// entry makes it 0, written as !ReCF:00000000. When OK is pressed with nothing selected, the
// reference becomes -1 and the main block "Undef".
TEST_F(WrapperPanel, FilePlaceholderPropertiesWithAnEmptyListStoreUndef) {
    panel->SetKind(wkPrototype);
    panel->LoadFromStream(nullptr);
    panel->SetFiles({"a.gif", "b.gif"});
    panel->InsertListPlaceholder("b.gif", 1, status::small::FileRef);
    TOKWoggetto* file = Placeholders().at(0);
    std::string hint = "own";
    // The hint handler is called directly instead of hovering with the mouse; it replaces the text
    // passed in.
    panel->EditorFrameSet()->OnGetHint(*panel->EditorFrameSet(), file, hint);
    EXPECT_EQ(hint, "File: b.gif");
    // Choosing another entry.
    SetModalRunner([](QDialog& dialog) {
        auto* list = dynamic_cast<TFlist*>(&dialog);
        if (!list) return int(QDialog::Rejected);
        // The dialog opens with the placeholder's current entry selected, so pressing OK at once
        // would keep the choice.
        EXPECT_EQ(list->ListBox->currentRow(), 1);
        list->ListBox->setCurrentRow(0);
        return int(QDialog::Accepted);
    });
    panel->PlaceholderProperties(file);
    EXPECT_EQ(file->Rec().Get<rec::small::Reference>(), 0);
    EXPECT_EQ(Code(), Nul("!ReCF:00000000"));
    // The list lost its entries: OK with nothing selected.
    panel->SetFiles({});
    SetModalRunner([](QDialog&) { return int(QDialog::Accepted); });
    panel->PlaceholderProperties(file);
    EXPECT_EQ(file->Rec().Get<rec::small::Reference>(), -1);
    file->LoadMainBlock();
    EXPECT_EQ(file->MainBlock()->Bytes(), "Undef");
    // Cancel changes nothing.
    panel->SetFiles({"z.gif"});
    // A row is selected before rejecting, so the unchanged reference shows that the selection
    // alone is not taken over.
    SetModalRunner([](QDialog& dialog) {
        if (auto* list = dynamic_cast<TFlist*>(&dialog)) list->ListBox->setCurrentRow(0);
        return int(QDialog::Rejected);
    });
    panel->PlaceholderProperties(file);
    EXPECT_EQ(file->Rec().Get<rec::small::Reference>(), -1);
}

// The name is the bytes 47 72 F6 DF 65. Its literal is split because e is a hex digit and would
// otherwise be read as part of the \xDF escape. Storing the shown text as UTF-8 would turn the two
// special letters into two bytes each and break the last comparison.
TEST_F(WrapperPanel, AParameterNameOutsideAsciiIsShownAndStoredAsDocumentText) {
    // Parameter names are document bytes (code page 1252 here): the list
    // shows them as text, and the chosen one goes back byte for byte.
    const std::string name =
        "Gr\xF6\xDF"
        "e";
    panel->SetKind(wkPrototype);
    panel->LoadFromStream(nullptr);
    panel->SetParameters({"width", name});
    panel->InsertListPlaceholder("width", 0, status::small::Parameter);
    TOKWoggetto* parameter = Placeholders().at(0);
    QString shown;
    SetModalRunner([&](QDialog& dialog) {
        auto* list = dynamic_cast<TFlist*>(&dialog);
        if (!list) return int(QDialog::Rejected);
        shown = list->ListBox->item(1)->text();
        list->ListBox->setCurrentRow(1);
        return int(QDialog::Accepted);
    });
    panel->PlaceholderProperties(parameter);
    EXPECT_EQ(shown, QString::fromUtf8("Größe"));
    parameter->LoadMainBlock();
    EXPECT_EQ(parameter->MainBlock()->Bytes(), name);
}

// The file dialog can be cancelled, so the load button asks nothing more even with Confirm set.
// Cancelling keeps "old"; accepting replaces it entirely, unlike SetText, which would insert.
TEST_F(WrapperPanel, LoadButtonReplacesTheCodeWithoutTheTemplateQuestion) {
    const std::string file = home.path().toStdString() + "/elsewhere.mod_txt";
    WriteFile(QString::fromStdString(file), "name=\"q\"");
    panel->Confirm = true;
    panel->SetMask("*.mod_txt;");
    panel->SetText("old");
    const struct {
        bool accept;
        std::string code;
    } cases[] = {{false, Nul("old")}, {true, Nul("name=\"q\"")}};
    for (const auto& c : cases) {
        // Installed anew in each round because it captures the loop's current case by reference.
        SetModalRunner([&](QDialog& dialog) {
            auto* files = qobject_cast<QFileDialog*>(&dialog);
            if (!files || !c.accept) return int(QDialog::Rejected);
            files->selectFile(QString::fromStdString(file));
            return int(QDialog::Accepted);
        });
        F().Bcarica->click();
        EXPECT_EQ(Code(), c.code);
    }
    EXPECT_TRUE(responder.messages.empty());
}

// A click on the label asks once each time: two clicks give two questions, but only the Yes starts
// a program, with the file as its last argument.
TEST_F(WrapperPanel, FileLabelOpensTheFileOnlyAfterYes) {
    std::vector<QStringList> launched;
    SetProgramLauncher([&](const QString& program, const QStringList& arguments) {
        launched.push_back(QStringList{program} + arguments);
        return true;
    });
    const std::string file = UserTemplates() + "cart.js";
    WriteFile(QString::fromStdString(file), "var a;");
    panel->LoadFromFile(file);
    for (int answer : {idNo, idYes}) {
        responder.answers = {answer};
        QTest::mouseClick(F().Lfile, Qt::LeftButton);
    }
    // Reset before the assertions, because a failing ASSERT leaves the test at once and the
    // launcher would keep a reference to a dead local list.
    SetProgramLauncher({});
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0].last().toStdString(), file);
    EXPECT_EQ(responder.messages.size(), 2u);
}

// SetText does not go on the undo list, so the button stays disabled until a placeholder is
// inserted. One undo removes the placeholder and leaves "code", and after that nothing is left to
// take back.
TEST_F(WrapperPanel, UndoTakesBackTheInsertionAndThenClearsTheList) {
    panel->LoadFromStream(nullptr);
    panel->SetText("code");
    EXPECT_FALSE(F().UndoButton->isEnabled());
    F().BInsImgG->click();
    EXPECT_EQ(Placeholders().size(), 1u);
    EXPECT_TRUE(F().UndoButton->isEnabled());
    F().UndoButton->click();
    EXPECT_TRUE(Placeholders().empty());
    EXPECT_EQ(Code(), Nul("code"));
    EXPECT_FALSE(F().UndoButton->isEnabled());
    EXPECT_FALSE(panel->HostForm()->OKWsetEdit->UndoList().CanUndo());
}

// isVisibleTo asks whether a control would show when the panel does, so each check depends on the
// flags set between the two and not on the window's own state.
TEST_F(WrapperPanel, KindAndSwitchesShowTheirControls) {
    EXPECT_TRUE(F().RefsPanel->isVisibleTo(panel.get()));
    EXPECT_FALSE(F().Bfondamentale->isVisibleTo(panel.get()));
    EXPECT_FALSE(F().PanelSiz->isVisibleTo(panel.get()));
    EXPECT_FALSE(F().BScerca->isVisibleTo(panel.get()));
    panel->SetCanInsDim(true);
    // The search button appears because a handler is set, so the handler goes through a setter
    // that can update the button.
    panel->SetOnSearchButton([](QObject*) {});
    EXPECT_TRUE(F().PanelSiz->isVisibleTo(panel.get()));
    EXPECT_TRUE(F().BScerca->isVisibleTo(panel.get()));
    panel->SetKind(wkEditor);
    EXPECT_FALSE(F().RefsPanel->isVisibleTo(panel.get()));
    EXPECT_TRUE(F().TemplatesPanel->isVisibleTo(panel.get()));
    panel->SetKind(wkPrototype);
    EXPECT_FALSE(F().TemplatesPanel->isVisibleTo(panel.get()));
    EXPECT_TRUE(F().PanelProt->isVisibleTo(panel.get()));
    // A menu entry is shown or hidden through its action; the menu widget itself is visible only
    // while it is open.
    EXPECT_FALSE(F().Inserisci1->menuAction()->isVisible());
}

}  // namespace
}  // namespace tavora
