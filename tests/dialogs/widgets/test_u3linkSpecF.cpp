// The special-link editor run standalone: the fake host for the main window,
// a frameset over the open hypertext for its editor, a manual clock and
// scripted answers for the questions and the link dialog.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "dialogs/widgets/u3CollegaF.h"
#include "dialogs/widgets/u3datiFinestra.h"
#include "dialogs/widgets/u3linkSpecF.h"
#include "dialogs/widgets/uRadioGroup.h"
#include "document/uOKWrecord.h"
#include "document/uOKWtesto.h"
#include "document/widgets/uOKWListView.h"
#include "document/uOKWstatus.h"
#include "editor/uOKWTextAttributes.h"
#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWframe.h"
#include "editor/widgets/uOKWframeSet.h"
#include "editor/widgets/uOKWvisu.h"
#include "editor/widgets/uOKWpage.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/controls/RvSpin.h"
#include "foundation/uRegOptions.h"
#include "foundation/uRvTimer.h"
#include "platform/Clock.h"
#include "platform/Messages.h"
#include "platform/Streams.h"
#include "tests/dialogs/FakeDialogHost.h"
#include "tests/dialogs/widgets/WrapperCodeKit.h"
#include "tests/document/DocumentTestKit.h"
#include "tests/TestMain.h"

namespace tavora {
namespace {

// Answers the program's messages in place of a user. It keeps the text of every message and takes
// the scripted answers in order, falling back to the default answer of the message's kind when
// none are left.
class ScriptedAnswers : public IMessageResponder {
public:
    int Answer(const MessageRequest& request) override {
        messages.push_back(request.text);
        // Relies on the order of MessageKind: kinds from YesNo on take a scripted answer. A plain
        // notice is recorded but uses none up, so the answers stay in step with the questions.
        if (!answers.empty() && request.kind >= MessageKind::YesNo) {
            const int a = answers.front();
            answers.erase(answers.begin());
            return a;
        }
        return DefaultAnswer(request.kind);
    }
    std::vector<std::string> messages;
    std::vector<int> answers;
};

std::string Golden(const char* folder, const char* name) {
    // The tests folder from this folder's data folder (which need not exist).
    const std::string data = TAVORA_TEST_DATA;
    // Cuts the data path at its last "/dialogs/", so "/x/tests/dialogs/widgets/data" gives
    // "/x/tests". Binary mode keeps the CR LF pairs for the byte comparisons. A file that cannot
    // be opened yields an empty string and no error.
    std::ifstream in(data.substr(0, data.rfind("/dialogs/")) + "/" + folder + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The id as eight upper-case hex digits, the form the page text uses for object references: 26
// gives "0000001A". Eight digits and the terminator just fill the buffer.
std::string Hex8(std::int32_t id) {
    char b[9];
    std::snprintf(b, sizeof b, "%08X", unsigned(id));
    return b;
}

// Runs the window without the main program. SetUp puts the message responder, clock and host in
// place globally, ShowPage builds the page and its editor, and Open shows the window on them. The
// tests then call the window's handlers directly and read the link's record. Modal dialogs go to
// the runner a test installs.
class SpecialLinkEditor : public ::testing::Test {
protected:
    void SetUp() override {
        // Must come before the option store is reopened, so that the store reads the temporary
        // folder and not the user's settings.
        qputenv("TAVORA_CONFIG_DIR", config.path().toLocal8Bit());
        ReopenOptionStore();
        SetMessageResponder(&responder);
        SetClock(&clock);
        SharedTimer().SetEnabled(true);
        InstallPageObjectFactory();  // anchors get their placeholders on the page
        set.NewDocument();
        host.Set = &set;
        SetDialogHost(&host);
    }
    void TearDown() override {
        // The window goes first, while the host, the editor and the set it works on still exist.
        // The globals are reset next because they point to members of this fixture, which are
        // about to be destroyed.
        dialog.reset();
        SetModalRunner({});
        SetDialogHost(nullptr);
        // Empties the editor before it is destroyed, with the document still alive.
        if (editor) editor->Clear();
        editor.reset();
        SetClock(nullptr);
        SetMessageResponder(nullptr);
        qunsetenv("TAVORA_CONFIG_DIR");
        // Reopened once the variable is gone, so the store no longer refers to the temporary
        // folder when that is removed.
        ReopenOptionStore();
    }
    // A page with `anchors` anchors (numbers 1, 2, ...) shown in the editor.
    void ShowPage(int anchors) {
        // The page is made empty first; its text can be written only when the anchors exist and
        // their ids are known.
        TOKWtesto* page = testkit::AddPage(set, "");
        std::string text = "<Z S0 >Some words to link";
        for (int i = 1; i <= anchors; ++i) {
            TOKWoggetto* anchor = testkit::Add(set, shortObj, "");
            anchor->SetStatus(status::small::Anchor);
            // The anchor's number, by which links refer to it. It is separate from the object id
            // that goes into the text.
            anchor->Rec().Set<rec::small::Reference>(i);
            // Places the anchor in the text by its id, for example "<$0000001A>".
            text += "<$" + Hex8(anchor->GetId()) + ">";
        }
        // Appends a zero byte to the text. It is built as a string of one character because adding
        // the literal "\0" would add nothing.
        page->SetMainBlock(std::make_unique<TMemoryStream>(text + std::string(1, '\0')));
        pageId = page->Index();
        set.GetObjectAt(testoHtml, pageId)->SetName("Linked page");
        editor = std::make_unique<TOKWCustomFrameSet>();
        editor->SetLinkedOKWset(&set);
        editor->resize(500, 400);
        editor->show();
        // The editor needs its document before it can show a page, hence the order of these calls.
        editor->SetMainPageNumber(pageId);
        // The window under test finds the editor through the host.
        host.EditorView = editor.get();
    }
    // Shows the window without a modal loop, so the test keeps control and can call its handlers.
    // Mode and LinkObject are set before show(). The previous window is destroyed here, and a
    // reference returned by an earlier call is then dead.
    TFLinkSpec& Open(TLinkSpecMode mode, TOKWoggetto* link = nullptr) {
        dialog = std::make_unique<TFLinkSpec>();
        dialog->Mode = mode;
        dialog->LinkObject = link;
        dialog->show();
        return *dialog;
    }
    // A link that shows a page but has no anchor and no target yet, -1 meaning none in both
    // fields. OpenMode is left for the test to set where it matters.
    TOKWoggetto* NewLink() {
        TOKWoggetto* link = testkit::Add(set, speclink, "");
        link->Rec().Set<rec::slink::Action>(status::slink::ShowPage);
        link->Rec().Set<rec::slink::Anchor>(-1);
        link->Rec().Set<rec::slink::Target>(-1);
        return link;
    }
    static std::string Block(TOKWoggetto& link) { return link.MainBlock() ? link.MainBlock()->Bytes() : "<none>"; }

    QTemporaryDir config;
    ScriptedAnswers responder;
    ManualClock clock;
    // Declared before the editor and the window, so it outlives both, since members are destroyed
    // in reverse order.
    TOKWset set;
    std::int32_t pageId = -1;
    std::unique_ptr<TOKWCustomFrameSet> editor;
    testkit::FakeDialogHost host;
    std::unique_ptr<TFLinkSpec> dialog;
};

TEST_F(SpecialLinkEditor, NewLinksStartOnAnchorOrCart) {
    ShowPage(0);
    {
        TFLinkSpec& d = Open(TLinkSpecMode::NewLink);
        // A new link starts on the anchor tab even when the page has no anchors. OK is then
        // disabled, and the note on the tab carries a warning.
        EXPECT_EQ(d.ActiveTab(), lsAnchor);
        EXPECT_FALSE(d.PageHasAnchors);
        EXPECT_FALSE(d.BOk->isEnabled());
        EXPECT_TRUE(d.LabelAnchorNote->text().contains("warning"));
        // The auto-import tab is for links that already hold such a path, so a new link does not
        // offer it.
        EXPECT_FALSE(d.TabShown(lsAutoImport));
        EXPECT_TRUE(d.TabShown(lsClose));
        // The caption of the tab is padded with spaces; the top line and the hint below show the
        // same words without them.
        EXPECT_EQ(d.TabCaption(lsPopup), "        Independent window or Popup");
        EXPECT_EQ(d.windowTitle(), "Special links:");
        EXPECT_TRUE(d.Eproductcode->text().startsWith("id"));
        d.SetActiveTab(lsNormal);
        // OK depends on the active tab: "Normal" needs no anchor, so it is enabled again.
        EXPECT_TRUE(d.BOk->isEnabled());
        EXPECT_TRUE(d.PanelTarget->isVisible());
        EXPECT_FALSE(d.BscegliPag->isVisible());  // chosen after OK
        // Tracking a tab names it in the top line; its hint goes after 500 ms.
        d.TrackTab(lsPopup);
        EXPECT_EQ(d.LabelTab->text(), "(Independent window or Popup)");
        EXPECT_EQ(d.toolTip(), "Independent window or Popup");
        // The time is moved by hand, so the hint's end is checked without waiting.
        clock.Advance(500);
        EXPECT_EQ(d.toolTip(), "");
        d.BAnnullaClick();
    }
    {
        TFLinkSpec& d = Open(TLinkSpecMode::NewCartLink);
        EXPECT_EQ(d.ActiveTab(), lsCart);
        d.BAnnullaClick();
    }
}

// One table from tab and choice to the written record, each edited in place
// and reopened on its tab.
TEST_F(SpecialLinkEditor, EveryTabWritesItsRecordAndReopensOnIt) {
    ShowPage(2);
    TDatiFinRec popup;
    popup.left = 10;
    popup.top = 20;
    popup.width = 640;
    popup.height = 480;
    popup.screenX = 5;
    popup.screenY = -7;
    popup.dependent = popup.resizable = popup.scrollbars = popup.status = 1;
    // The cases share one link and run in order, each starting from the record the one before
    // left. That is why the later rows expect values they do not set: the "anchor" case writes
    // jump 6 and anchor 2, and both stay through the cart and plugin cases until "close main"
    // writes -2 as the anchor. Moving or removing a row changes what the rows after it must
    // expect.
    const struct {
        const char* name;
        TSpecialLinkTab tab;
        // The item chosen in the tab's radio group; used for the normal, popup and other tabs, and
        // 0 elsewhere.
        int choice;
        // Runs after the common reset below, so what it sets is what OK sees. It may be null when
        // the tab and the choice are enough.
        std::function<void(TFLinkSpec&)> fill;
        std::uint8_t action, jump;
        std::int32_t anchor;
        std::uint8_t frameset;
        // The record holds 19 characters of the name here: "main_frame_with_a_long_name" is stored
        // as "main_frame_with_a_l".
        std::string windowName;
        std::string block;
    } cases[] = {
        // Only "Anchor" and "Close window" write the anchor field; the other
        // kinds keep what the link held.
        {"normal", lsNormal, 0, nullptr, 1, 5, -1, 0, "", "<none>"},
        {"replace", lsNormal, 1, [](TFLinkSpec& d) { d.RGappare->SetItemIndex(1); }, 1, 0, -1, 1, "", "<none>"},
        {"new browser", lsNormal, 2, nullptr, 1, 3, -1, 0, "", "<none>"},
        {"popup", lsPopup, 1,
         [](TFLinkSpec& d) {
             // The block written must be the same bytes as the settings loaded. The name is kept
             // apart in the record: the next case stores another name with an identical block.
             TMemoryStream s(Golden("document/golden/windowsettings", "popup.fin"));
             d.WindowData->LoadFromStream(&s);
             d.WindowData->SetNome("pop1");
         },
         1, 4, -1, 0, "pop1", Golden("document/golden/windowsettings", "popup.fin")},
        // The panel shows the record stored by the case before.
        {"mouse-over", lsPopup, 2, [](TFLinkSpec& d) { d.WindowData->SetNome("tip"); }, 1, 7, -1, 0, "tip",
         Golden("document/golden/windowsettings", "popup.fin")},
        {"frame", lsFrame, 0, [](TFLinkSpec& d) { d.EditNome->setText("main_frame_with_a_long_name"); }, 1, 1, -1, 0,
         "main_frame_with_a_l", "<none>"},
        {"anchor", lsAnchor, 0, [](TFLinkSpec& d) { d.Eancora->SetValue(2); }, 1, 6, 2, 0, "", "<none>"},
        {"show cart", lsOther, 5, nullptr, 11, 6, 2, 0, "", "<none>"},
        {"print frame", lsOther, 4, [](TFLinkSpec& d) { d.Eframeprint->setText("left"); }, 9, 6, 2, 0, "left",
         "<none>"},
        {"cart", lsCart, 0,
         [](TFLinkSpec& d) {
             // The apostrophes in the currency and the description test the escaping; the reopened
             // window shows the one in the description as "&#180;".
             d.Eproductcode->setText("id42");
             d.Eproductprice->setText("12.50");
             d.Ecurrency->setText("'$");
             d.Edesc->setText("Joe's mug");
         },
         7, 6, 2, 0, "", Golden("dialogs/golden/speclink", "cart.txt")},
        {"plugin with head", lsPlugin, 0,
         [](TFLinkSpec& d) {
             d.EpluginID->setText("map-plugin");
             // Has a line break inside and empty lines at the end, so the stored form of both is
             // compared with the expected file.
             d.MemoLink->setPlainText("<a href=\"x\">\nlink</a>\n\n");
             d.MemoHead->setPlainText("<script src=\"m.js\"></script>");
         },
         10, 6, 2, 0, "", Golden("dialogs/golden/speclink", "plugin.txt")},
        {"plugin without head", lsPlugin, 0,
         [](TFLinkSpec& d) {
             d.EpluginID->setText("map-plugin");
             d.MemoLink->setPlainText("<a>");
             // An empty head is a case of its own, with its own expected file.
             d.MemoHead->setPlainText("");
         },
         10, 6, 2, 0, "", Golden("dialogs/golden/speclink", "plugin_nohead.txt")},
        {"close main", lsClose, 0,
         [](TFLinkSpec& d) {
             d.Echiudif->setEditText("pop1");
             // Closing the main window is recorded as -2 in the anchor field, which the ticked box
             // is read back from.
             d.CBmain->setChecked(true);
         },
         2, 6, -2, 0, "pop1", "<none>"},
    };
    TOKWoggetto* link = NewLink();
    // Starts the link on another way of opening than the first case expects, so the 5 of "normal"
    // has to be written by the window.
    link->Rec().Set<rec::slink::OpenMode>(6);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            TFLinkSpec& d = Open(TLinkSpecMode::EditLink, link);
            d.SetActiveTab(c.tab);
            if (c.tab == lsNormal) d.RGnormal->SetItemIndex(c.choice);
            if (c.tab == lsPopup) d.RGpopup->SetItemIndex(c.choice);
            if (c.tab == lsOther) d.RGvarie->SetItemIndex(c.choice);
            // The window was filled from the link as the last case left it. The name and the frame
            // choice are cleared so that they do not leak into this case.
            d.EditNome->clear();
            d.RGappare->SetItemIndex(0);
            if (c.fill) c.fill(d);
            d.BOkClick();
            EXPECT_EQ(d.result(), QDialog::Accepted);
            // Editing works on the link given and does not replace it with a new object.
            EXPECT_EQ(d.ResultLink(), link);
        }
        const TObjectRecord& r = link->Rec();
        EXPECT_EQ(r.Get<rec::slink::Action>(), c.action);
        EXPECT_EQ(r.Get<rec::slink::OpenMode>(), c.jump);
        EXPECT_EQ(r.Get<rec::slink::Anchor>(), c.anchor);
        EXPECT_EQ(r.Get<rec::slink::TargetKind>(), c.frameset);
        EXPECT_EQ(r.GetStr<rec::slink::WindowName>(), c.windowName);
        EXPECT_EQ(Block(*link), c.block);
        // The streamed text is evaluated only when the check fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(responder.messages.empty()) << responder.messages.front();
        // Reopened, the link shows on its tab with its choice.
        TFLinkSpec& again = Open(TLinkSpecMode::EditLink, link);
        EXPECT_EQ(again.windowTitle(), "Special links: properties");
        EXPECT_EQ(again.ActiveTab(), c.tab);
        if (c.tab == lsNormal) EXPECT_EQ(again.RGnormal->ItemIndex(), c.choice);
        if (c.tab == lsPopup) {
            EXPECT_EQ(again.RGpopup->ItemIndex(), c.choice);
            EXPECT_EQ(again.WindowData->Nome(), c.windowName);
            std::unique_ptr<TMemoryStream> shown;
            again.WindowData->SaveToStream(shown);
            // Saves the panel's settings again to check that reading and writing the block loses
            // nothing.
            EXPECT_EQ(shown->Bytes(), c.block);
        }
        if (c.tab == lsOther) EXPECT_EQ(again.RGvarie->ItemIndex(), c.choice);
        if (c.tab == lsClose) EXPECT_TRUE(again.CBmain->isChecked());
        if (c.tab == lsCart) EXPECT_EQ(again.Edesc->text(), "Joe&#180;s mug");
        if (c.tab == lsPlugin) EXPECT_EQ(again.EpluginID->text(), "map-plugin");
        // Cancelled, so looking at the link leaves it as the next case expects it.
        again.BAnnullaClick();
    }
    // An auto-import path opens on its own tab, shown only then.
    link->Rec().Set<rec::slink::Action>(status::slink::AutoImport);
    // For this action the main block holds the path itself, which the tab shows as plain text.
    link->SetMainBlock(std::make_unique<TMemoryStream>("pages/other.htm"));
    TFLinkSpec& imported = Open(TLinkSpecMode::EditLink, link);
    EXPECT_TRUE(imported.TabShown(lsAutoImport));
    EXPECT_EQ(imported.ActiveTab(), lsAutoImport);
    EXPECT_EQ(imported.EditHt->text(), "pages/other.htm");
}

TEST_F(SpecialLinkEditor, CancelChangesNothing) {
    ShowPage(1);
    TOKWoggetto* link = NewLink();
    link->Rec().Set<rec::slink::OpenMode>(5);
    link->SetSecondBlock(std::make_unique<TMemoryStream>("class=\"x\""));
    // A copy, not a reference; otherwise the comparison below would compare the record with
    // itself.
    const TObjectRecord before = link->Rec();
    TFLinkSpec& d = Open(TLinkSpecMode::EditLink, link);
    // Moving to another tab is itself an edit in the window. It must reach neither the record nor
    // the main block until OK.
    d.SetActiveTab(lsCart);
    d.BAnnullaClick();
    EXPECT_EQ(d.result(), QDialog::Rejected);
    EXPECT_TRUE(link->Rec() == before);
    EXPECT_FALSE(link->HasMainBlock());
    // OK keeps the HTML attributes as stored.
    Open(TLinkSpecMode::EditLink, link).BOkClick();
    // The second block holds the link's HTML attributes, and OK on the window's other settings
    // must carry it through.
    EXPECT_EQ(link->SecondBlock()->Bytes(), "class=\"x\"");
}

TEST_F(SpecialLinkEditor, TheHtmlPageShowsTheStoredCodeAndStoresOnlyAnEdit) {
    struct Case {
        const char* stored;  // nullptr: the link has no second block
        const char* typed;   // nullptr: OK without edits
        const char* after;   // the code the link holds after OK
    };
    // Covers a block left alone, a block edited, no block left alone and no block edited. In the
    // third case OK must not create an empty block.
    const Case cases[] = {
        {"class=\"x\" !RefI:ffffffff", nullptr, "class=\"x\" !RefI:ffffffff"},
        {"class=\"x\"", "id=\"y\"\r\ntitle=\"z\"", "id=\"y\"\r\ntitle=\"z\""},
        {nullptr, nullptr, "<none>"},
        {nullptr, "rel=\"next\"", "rel=\"next\""},
    };
    ShowPage(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.stored ? c.stored : "(none)") + " / " + (c.typed ? c.typed : "(no edit)"));
        TOKWoggetto* link = NewLink();
        link->Rec().Set<rec::slink::OpenMode>(5);
        if (c.stored) link->SetSecondBlock(testkit::WrapperStream(c.stored));
        // The raw bytes, taken before the window opens, for the stricter check at the end of the
        // round.
        const std::string before = link->SecondBlock() ? link->SecondBlock()->Bytes() : "<none>";
        TFLinkSpec& d = Open(TLinkSpecMode::EditLink, link);
        EXPECT_EQ(testkit::PanelCode(*d.CodePanel), c.stored ? c.stored : "");
        if (c.typed) testkit::TypeCode(*d.CodePanel, c.typed);
        d.BOkClick();
        ASSERT_EQ(d.result(), QDialog::Accepted);
        EXPECT_EQ(testkit::WrapperCode(link->SecondBlock()), c.after);
        if (!c.typed) {
            // Without an edit the block must be the same byte for byte, not just hold the same
            // code.
            EXPECT_EQ(link->SecondBlock() ? link->SecondBlock()->Bytes() : "<none>", before);
        }
    }
}

TEST_F(SpecialLinkEditor, IdentifierQuestionComesFirstAndNoKeepsTheWindowOpen) {
    ShowPage(1);
    TOKWoggetto* link = NewLink();
    // No comes first because it must leave the link as it was, so the same link can serve for Yes.
    for (const int answer : {idNo, idYes}) {
        SCOPED_TRACE(answer);
        responder.messages.clear();
        responder.answers = {answer};
        TFLinkSpec& d = Open(TLinkSpecMode::EditLink, link);
        d.SetActiveTab(lsCart);
        d.Eproductcode->setText("my code");
        // The box turns red as soon as the code has a space, before OK is pressed.
        EXPECT_TRUE(d.Eproductcode->styleSheet().contains("red"));
        d.BOkClick();
        ASSERT_EQ(responder.messages.size(), 1u);
        EXPECT_NE(responder.messages[0].find("identifier using spaces"), std::string::npos);
        // 0 is the result of a dialog that has not been accepted.
        EXPECT_EQ(d.result(), answer == idYes ? QDialog::Accepted : 0);
        // After No the action is still 1, showing a page; after Yes it is 7, the cart item.
        EXPECT_EQ(link->Rec().Get<rec::slink::Action>(), answer == idYes ? 7 : 1);
    }
    // The space became an underscore. The first nine bytes are the seven of "my_code" and the CR
    // LF that ends the line.
    EXPECT_EQ(Block(*link).substr(0, 9), "my_code\r\n");
}

TEST_F(SpecialLinkEditor, AMissingWindowNameFlashesTheBoxOnTheClock) {
    ShowPage(1);
    TOKWoggetto* link = NewLink();
    const TObjectRecord before = link->Rec();
    TFLinkSpec& d = Open(TLinkSpecMode::EditLink, link);
    d.SetActiveTab(lsPopup);
    // An independent window needs a name, so OK must refuse and point to the empty box.
    d.WindowData->SetNome("");
    d.BOkClick();
    EXPECT_EQ(responder.messages, std::vector<std::string>{"You must supply a name for the frame or window"});
    EXPECT_EQ(d.result(), 0);
    EXPECT_TRUE(d.WindowData->Enome->styleSheet().contains("red"));
    // The flash changes every 300 ms: red at once, plain at 300, red again at 600, and over at 900
    // with the style sheet empty.
    clock.Advance(300);
    EXPECT_FALSE(d.WindowData->Enome->styleSheet().contains("red"));
    clock.Advance(300);
    EXPECT_TRUE(d.WindowData->Enome->styleSheet().contains("red"));
    clock.Advance(300);
    EXPECT_EQ(d.WindowData->Enome->styleSheet(), "");
    EXPECT_FALSE(d.Flashing());
    // Well past the end of the flash, to show that its timer has stopped and does not colour the
    // box again.
    clock.Advance(3000);
    EXPECT_EQ(d.WindowData->Enome->styleSheet(), "");
    EXPECT_TRUE(link->Rec() == before);
}

// A frame name that scripts cannot use is asked for before anything is
// applied; Cancel goes back to the window with the link as it was.
TEST_F(SpecialLinkEditor, TheWindowNameIsAskedBeforeApplying) {
    ShowPage(1);
    TOKWoggetto* link = NewLink();
    std::vector<std::string> typed;
    // Types the queued names into the input box, one for each time it opens. With the queue empty
    // the box is cancelled, which is what the first OK below meets.
    SetModalRunner([&](QDialog& box) {
        auto* edit = box.findChild<QLineEdit*>("ValueEdit");
        if (!edit || typed.empty()) return int(QDialog::Rejected);
        edit->setText(QString::fromStdString(typed.front()));
        typed.erase(typed.begin());
        return int(QDialog::Accepted);
    });
    const TObjectRecord before = link->Rec();
    TFLinkSpec& d = Open(TLinkSpecMode::EditLink, link);
    d.SetActiveTab(lsFrame);
    // A name that starts with a digit and has a space in it cannot serve as an identifier in a
    // script.
    d.EditNome->setText("2nd frame");
    responder.answers = {idYes, idYes};
    d.BOkClick();  // the input box is cancelled at once
    EXPECT_EQ(d.result(), 0);
    // Needed beside the result, because QDialog::Rejected is also 0; only this shows that the
    // window stayed open.
    EXPECT_TRUE(d.isVisible());
    EXPECT_TRUE(link->Rec() == before);

    // The first two names are refused and the box opens again each time. The queue being empty at
    // the end proves that all three were asked for.
    typed = {"still bad", "", "right"};
    d.BOkClick();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_TRUE(typed.empty());
    // 1 is the way of opening that belongs to a named frame.
    EXPECT_EQ(link->Rec().Get<rec::slink::OpenMode>(), 1);
    EXPECT_EQ(link->Rec().GetStr<rec::slink::WindowName>(), "right");
}

TEST_F(SpecialLinkEditor, TargetPageAndVisualEditGoThroughTheLinkDialog) {
    ShowPage(2);
    const std::int32_t other = testkit::AddPage(set, "<Z S0 >Elsewhere")->Index();
    set.GetObjectAt(testoHtml, other)->SetName("Elsewhere");
    TOKWoggetto* link = NewLink();
    link->Rec().Set<rec::slink::OpenMode>(5);
    link->Rec().Set<rec::slink::Target>(pageId);
    std::vector<TCollegaMode> modes;
    // What the user does in the link dialog. Each step below sets it before the click that opens
    // the dialog.
    std::function<void(TFCollega&)> user;
    SetModalRunner([&](QDialog& dialog) {
        auto* links = dynamic_cast<TFCollega*>(&dialog);
        if (!links) return int(QDialog::Rejected);
        modes.push_back(links->Mode);
        // Does what running the dialog would do before the user acts: shows it and selects its
        // starting object.
        links->show();
        links->SelectStartObject();
        user(*links);
        return links->result();
    });
    TFLinkSpec& d = Open(TLinkSpecMode::EditLink, link);
    EXPECT_EQ(d.LabelTarget->text(), "(Linked page)");
    EXPECT_EQ(d.ActiveTab(), lsNormal);

    user = [&](TFCollega& links) {
        EXPECT_EQ(links.OKWListViewPag->GetSelectedId(), pageId);  // the present target
        links.SelectPage(other);
        links.BOkClick();
    };
    d.BscegliPagClick(false);
    // The choice is written to the link at once, before OK is pressed in the special-link window.
    EXPECT_EQ(link->Rec().Get<rec::slink::Target>(), other);
    EXPECT_EQ(d.LabelTarget->text(), "(Elsewhere)");
    EXPECT_EQ(host.GoMenuPages, std::vector<std::int32_t>{other});

    user = [&](TFCollega& links) {
        links.TakeAnchor(2);
        links.BOkClick();
    };
    // true asks for an anchor to be pointed out in the page being edited; false, as above, asks
    // for a page. The modes recorded show which dialog each one opened.
    d.BscegliPagClick(true);
    EXPECT_EQ(modes, (std::vector<TCollegaMode>{TCollegaMode::EditLink, TCollegaMode::ChooseAnchor}));
    // An anchor chosen this way is in the same page, so the page chosen before must be cleared
    // from the link.
    EXPECT_EQ(link->Rec().Get<rec::slink::Target>(), -1);
    EXPECT_EQ(link->Rec().Get<rec::slink::Anchor>(), 2);
    EXPECT_EQ(d.Eancora->Value(), 2);

    // Cancelled, nothing changes.
    user = [&](TFCollega& links) { links.BCancelClick(); };
    d.BscegliPagClick(false);
    EXPECT_EQ(link->Rec().Get<rec::slink::Anchor>(), 2);
    EXPECT_EQ(link->Rec().Get<rec::slink::Target>(), -1);
}

// A click on an anchor in the link dialog's preview chooses it: for a link
// to an anchor of the page being edited ("Anchor") and for a link to a
// page at one of its anchors ("Normal"), the link made carries the anchor
// clicked.
TEST_F(SpecialLinkEditor, AnAnchorClickedInThePreviewIsTheLinksAnchor) {
    ShowPage(2);
    TOKWboxView* box = editor->GetMainPageBox();
    ASSERT_NE(box, nullptr);
    struct Case {
        TSpecialLinkTab tab;
        TCollegaMode mode;
        std::int32_t target;  // of the link made; pageId stands for the page
    } cases[] = {
        {lsAnchor, TCollegaMode::ChooseAnchor, -1},
        {lsNormal, TCollegaMode::NewSpecialLink, pageId},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.tab));
        // Set at the end of the runner, so a link dialog that did not open, or gave up early, is
        // caught below.
        bool clicked = false;
        SetModalRunner([&](QDialog& dialog) {
            auto* links = dynamic_cast<TFCollega*>(&dialog);
            if (!links) return int(QDialog::Rejected);
            EXPECT_EQ(links->Mode, c.mode);
            links->show();
            links->SelectStartObject();
            // When choosing an anchor the dialog already shows the page being edited; for a new
            // link the page must be picked first.
            if (c.mode != TCollegaMode::ChooseAnchor) links->SelectPage(pageId);
            // The preview lays out its page through events, and the anchor's panel has no usable
            // place before that.
            QApplication::processEvents();
            // The second anchor's place in the preview that shows the page.
            TZadBelPanel* second = nullptr;
            // The dialog has two preview views, and the hidden one may hold panels too. Only a
            // visible panel can take the click.
            for (TOKWCustomFrameSet* preview : {links->Preview, links->PreviewTmp}) {
                if (preview->isHidden()) continue;
                for (TZadBelPanel* panel : preview->findChildren<TZadBelPanel*>())
                    if (panel->IsAnchor() && panel->isVisible() &&
                        panel->Object()->Rec().Get<rec::small::Reference>() == 2)
                        second = panel;
            }
            EXPECT_NE(second, nullptr);
            if (!second) return int(QDialog::Rejected);
            // A real mouse event a few pixels inside the panel, so the whole path from the preview
            // to the dialog is tested.
            QTest::mouseClick(second, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
            // Waits for the number to arrive; if it does not, the check that follows reports the
            // value found.
            testkit::WaitUntil([&] { return links->EditAncor->Value() == 2; });
            EXPECT_EQ(links->EditAncor->Value(), 2);
            EXPECT_TRUE(links->BOk->isEnabled());
            clicked = true;
            links->BOkClick();
            return links->result();
        });
        box->FocusAtStart();
        // Selects the first four characters, "Some", so that the new link has text to be attached
        // to.
        box->SetSelection({0, 0}, {0, 4});
        editor->SetActiveControl(box);
        TFLinkSpec& d = Open(TLinkSpecMode::NewLink);
        d.SetActiveTab(c.tab);
        d.BOkClick();
        EXPECT_TRUE(clicked);
        // The attributes give the link of the current selection, so the same text is selected
        // again after the window has done its work.
        box->SetSelection({0, 0}, {0, 4});
        TOKWTextAttributes* attributes = editor->GetTextAttributes();
        TOKWoggetto* link = attributes ? attributes->GetLink() : nullptr;
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(link->Rec().Get<rec::slink::Anchor>(), 2);
        const std::int32_t target = link->Rec().Get<rec::slink::Target>();
        if (c.target < 0) {
            EXPECT_EQ(target, -1);
        } else {
            // The target made for a page is a reference to be resolved by the working copy, so it
            // is turned into a page object before its index is compared.
            TOKWoggetto* page = box->WorkingText() ? box->WorkingText()->GetObjectByRef(target) : nullptr;
            ASSERT_NE(page, nullptr);
            EXPECT_EQ(page->Index(), c.target);
        }
        dialog.reset();
    }
}

// A new link is attached to the selection, or dropped when nothing takes it.
TEST_F(SpecialLinkEditor, NewLinksGoToTheSelectionOrAreDropped) {
    ShowPage(0);
    TOKWboxView* box = editor->GetMainPageBox();
    ASSERT_NE(box, nullptr);
    auto select = [&] {
        box->FocusAtStart();
        box->SetSelection({0, 0}, {0, 4});
        editor->SetActiveControl(box);
    };
    // Selects the text again before asking, so the answer does not depend on where the window left
    // the caret.
    auto linkOnSelection = [&]() -> TOKWoggetto* {
        select();
        TOKWTextAttributes* attributes = editor->GetTextAttributes();
        return attributes ? attributes->GetLink() : nullptr;
    };
    int linkDialogs = 0;
    SetModalRunner([&](QDialog& dialog) {
        auto* links = dynamic_cast<TFCollega*>(&dialog);
        if (!links) return int(QDialog::Rejected);
        ++linkDialogs;
        EXPECT_EQ(links->Mode, TCollegaMode::NewSpecialLink);
        links->BCancelClick();
        return links->result();
    });
    // "Normal" asks the link dialog for the target; cancelled, the new link
    // is attached to nothing and goes.
    select();
    {
        TFLinkSpec& d = Open(TLinkSpecMode::NewLink);
        d.SetActiveTab(lsNormal);
        d.BOkClick();
        // The window itself was confirmed; only the link dialog after it was cancelled. The
        // dropped link therefore shows as a null ResultLink, not as a rejected window.
        EXPECT_EQ(d.result(), QDialog::Accepted);
        EXPECT_EQ(d.ResultLink(), nullptr);
    }
    EXPECT_EQ(linkDialogs, 1);
    EXPECT_EQ(linkOnSelection(), nullptr);
    // The host is told once to switch its link button back for the link that was dropped. The cart
    // link below is kept, and the count stays at 1.
    EXPECT_EQ(host.LinkButtonToggles, 1);

    // A cart item is linked to the selection at once.
    {
        TFLinkSpec& d = Open(TLinkSpecMode::NewCartLink);
        d.Eproductcode->setText("mug");
        d.BOkClick();
        ASSERT_NE(d.ResultLink(), nullptr);
    }
    // A cart item has no target page, so the link dialog does not open a second time.
    EXPECT_EQ(linkDialogs, 1);
    EXPECT_EQ(host.LinkButtonToggles, 1);
    TOKWoggetto* link = linkOnSelection();
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->Kind(), speclink);
    EXPECT_EQ(link->Rec().Get<rec::slink::Action>(), 7);
    // Reads the stored block back through the program's own reader.
    EXPECT_EQ(ReadCartItem(Block(*link)).code, "mug");
}

// The frame tab previews the editor's frames: a click names a frame, the
// page's own frame is named after the page, "-> Select" finds a frame.
TEST_F(SpecialLinkEditor, TheFramePreviewNamesAndSelectsFrames) {
    ShowPage(0);
    const std::string data = TAVORA_TEST_DATA;
    std::ifstream in(data.substr(0, data.rfind("/dialogs/")) + "/editor/golden/frames/nested.frm", std::ios::binary);
    TMemoryStream layout{std::string(std::istreambuf_iterator<char>(in), {})};
    // Fatal on failure, since the frames used below come from this layout.
    ASSERT_TRUE(editor->LoadLayout(layout, false));
    TFLinkSpec& d = Open(TLinkSpecMode::NewLink);
    d.SetActiveTab(lsFrame);
    TOKWFrame* root = d.InsiemeCorniciFrame->RootFrame();
    ASSERT_NE(root, nullptr);
    // Checked before the children are indexed.
    ASSERT_EQ(root->ChildFrames().size(), 2u);
    d.FrameClicked(root->ChildFrames()[0]);
    EXPECT_EQ(d.EditNome->text(), "left");
    d.FrameClicked(root);
    // The root stands for the page's own frame, and its name is "Pag" and the page number: page 3
    // gives "Pag3".
    EXPECT_EQ(d.EditNome->text(), "Pag" + QString::number(editor->MainPageNumber()));
    // Enter in the frame box finds the frame and does not confirm.
    d.EditNome->setText("body");
    d.EditNome->setFocus();
    // A real key press, because what is tested is where the key goes: to the box, which looks up
    // the frame, and not to OK.
    QTest::keyClick(d.EditNome, Qt::Key_Return);
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(d.result(), 0);
    ASSERT_NE(d.InsiemeCorniciFrame->SelectedFrame(), nullptr);
    EXPECT_EQ(d.InsiemeCorniciFrame->SelectedFrame()->FrameName(), "body");
    d.BAnnullaClick();
}

TEST_F(SpecialLinkEditor, CloseWindowOffersTheNamesOfWindowsInUse) {
    ShowPage(0);
    // Added in reverse order, so the sorted list checked below cannot come from the order of
    // creation.
    for (const char* name : {"zeta", "alpha"}) {
        TOKWoggetto* l = NewLink();
        // 4 is the way of opening that uses an independent window, whose name can then be offered
        // for closing.
        l->Rec().Set<rec::slink::OpenMode>(4);
        l->Rec().SetStr<rec::slink::WindowName>(name);
    }
    TFLinkSpec& d = Open(TLinkSpecMode::NewLink);
    d.SetActiveTab(lsClose);
    d.EchiudifDropDown();
    d.EchiudifDropDown();  // filled once
    ASSERT_EQ(d.Echiudif->count(), 2);
    EXPECT_EQ(d.Echiudif->itemText(0), "alpha");
    EXPECT_EQ(d.Echiudif->itemText(1), "zeta");
    d.BAnnullaClick();
}

}  // namespace
}  // namespace tavora

// The windows tested are widgets, which need a QApplication to exist before the first of them is
// made; a QCoreApplication would not do.
TAVORA_TEST_APPLICATION(QApplication);
