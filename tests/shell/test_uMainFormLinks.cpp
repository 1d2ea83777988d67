// Following links as a reader: pages and the history, program links through
// the question, named, new and pop-up reader windows, the link-to-file
// window and the presentation viewer.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QPointer>
#include <QSlider>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/uDialogHost.h"
#include "dialogs/widgets/u3linkplugin.h"
#include "document/uOKWlinkPlugin.h"
#include "document/uOKWrecord.h"
#include "document/uOKWset.h"
#include "document/uOKWstatus.h"
#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWframe.h"
#include "editor/widgets/uOKWframeSet.h"
#include "editor/widgets/uOKWpage.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/uLinkPolicy.h"
#include "foundation/uRegOptions.h"
#include "platform/Clock.h"
#include "platform/Desktop.h"
#include "platform/Streams.h"
#include "shell/u3FilesF.h"
#include "shell/u3demoF.h"
#include "shell/u3separatoF.h"
#include "shell/uLinkLaunch.h"
#include "shell/uMainForm.h"
#include "tests/document/DocumentTestKit.h"
#include "tests/shell/ShellTestKit.h"

#include "tests/TestMain.h"

namespace tavora {
namespace {

void Settle() {
    for (int i = 0; i < 6; ++i) QApplication::processEvents();
}

std::string Record22(int left, int top, int width, int height, bool fullScreen, bool resizable, bool toolBar) {
    std::string r(22, '\0');
    auto put = [&](int at, int v) {
        r[std::size_t(at)] = char(v & 0xff);
        r[std::size_t(at + 1)] = char((v >> 8) & 0xff);
    };
    put(0, left);
    put(2, top);
    put(4, width);
    put(6, height);
    r[15] = char(fullScreen);
    r[18] = char(resizable);
    r[20] = 1;
    r[21] = char(toolBar);
    return r;
}

class MainFormLinks : public testkit::MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        ForgetLinkApprovals();
        site = data.path().toStdString() + "/site";
        ::mkdir(site.c_str(), 0700);
        std::ofstream(site + "/tool") << "#!/bin/sh\nexit 0\n";
        ::chmod((site + "/tool").c_str(), 0700);
        TOKWset& set = form->mainOKWset();
        set.OKWFileName = site + "/shop.okw";
        pa = testkit::AddPage(set, "<Z S0 >Page A")->Index();
        pb = testkit::AddPage(set, "<Z S0 >Page B")->Index();
        pc = testkit::AddPage(set, "<Z S0 >Page C")->Index();
        fs = form->FrameSet();
        // A reader: pages are shown, never written back.
        fs->SetReadOnly(true);
        fs->SetMainPageNumber(pa);
        Settle();
        SetProgramLauncher([this](const QString& program, const QStringList& arguments) {
            launched.push_back(QStringList{program} + arguments);
            return true;
        });
    }
    void TearDown() override {
        SetProgramLauncher(nullptr);
        SetModalRunner({});
        std::vector<QPointer<TFseparato>> readers;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* reader = qobject_cast<TFseparato*>(w)) readers.emplace_back(reader);
        for (const QPointer<TFseparato>& reader : readers) delete reader.data();
        MainWindowFixture::TearDown();
    }
    TOKWoggetto* WebLink(const std::string& address) {
        auto* link = testkit::Add(form->mainOKWset(), internetLink, "link");
        link->Rec().SetStr<rec::link::Address>(address);
        return link;
    }
    TOKWoggetto* SpecialLink(TOKWoggetto* target, std::uint8_t windowKind, const std::string& name,
                             const std::string& block = {}) {
        auto* link = testkit::Add(form->mainOKWset(), speclink, "special");
        link->Rec().Set<rec::slink::Action>(status::slink::ShowPage);
        link->Rec().Set<rec::slink::Anchor>(-1);
        link->Rec().Set<rec::slink::Target>(target->GetId());
        link->Rec().Set<rec::slink::TargetKind>(0);
        link->Rec().Set<rec::slink::OpenMode>(windowKind);
        link->Rec().SetStr<rec::slink::WindowName>(name);
        if (!block.empty()) link->SetMainBlock(std::make_unique<TMemoryStream>(block));
        return link;
    }
    void Click(TOKWoggetto* link) {
        form->EditorDoLink(*fs, fs->GetMainPageBox(), link);
        Settle();
    }
    std::vector<TFseparato*> Readers() { return form->ReaderWindows(); }

    TOKWoggetto* Page(std::int32_t number) { return form->mainOKWset().GetObjectAt(testoHtml, number); }
    std::string site;
    std::int32_t pa = -1, pb = -1, pc = -1;
    TOKWCustomFrameSet* fs = nullptr;
    std::vector<QStringList> launched;
};

TEST_F(MainFormLinks, PageLinksFillTheHistoryAndTheGoToMenu) {
    QComboBox* history = form->HistoryCombo();
    ASSERT_NE(history, nullptr);
    Click(Page(pb));
    Click(Page(pc));
    EXPECT_EQ(fs->MainPageNumber(), pc);
    const int entries = history->count();
    ASSERT_GE(entries, 3);
    EXPECT_EQ(history->currentText().toStdString(), "ondix://" + site + "/shop.okw|" + std::to_string(pc));
    EXPECT_FALSE(form->Action("Bseguente")->isEnabled());

    form->BPrecedenteClick();
    EXPECT_EQ(fs->MainPageNumber(), pb);
    EXPECT_TRUE(form->Action("Bseguente")->isEnabled());
    form->BseguenteClick();
    EXPECT_EQ(fs->MainPageNumber(), pc);
    EXPECT_EQ(history->count(), entries);  // moving in the history adds nothing

    // Back twice, then a new link: inserted after the current entry, the
    // later ones kept.
    form->BPrecedenteClick();
    form->BPrecedenteClick();
    EXPECT_EQ(fs->MainPageNumber(), pa);
    Click(Page(pc));
    EXPECT_EQ(history->count(), entries + 1);
    EXPECT_EQ(history->currentIndex(), entries - 2);

    // The go-to-page menu lists the pages shown, newest first after the marker.
    QMenu* go = form->Menu("GoToPage");
    ASSERT_NE(go, nullptr);
    QStringList captions;
    for (QAction* item : go->actions())
        if (item->property("tavoraGoPage").isValid()) captions << item->text();
    EXPECT_TRUE(captions.contains(QString("Page (@%1)").arg(pb))) << captions.join("|").toStdString();
    QAction* toB = nullptr;
    for (QAction* item : go->actions())
        if (item->property("tavoraGoPage").toInt() == pb && item->property("tavoraGoPage").isValid()) toB = item;
    ASSERT_NE(toB, nullptr);
    toB->trigger();
    EXPECT_EQ(fs->MainPageNumber(), pb);
}

// A reader follows a menu link into the frame "content" of a frameset page;
// Back shows the frameset with its earlier page in that frame (it showed the
// page before the frameset), Forward the link's page again.
TEST_F(MainFormLinks, BackAfterALinkInAFrameShowsTheFramesetAsItWas) {
    const std::int32_t pf = testkit::AddPage(form->mainOKWset(), "<Z S0 >Welcome")->Index();
    // The frameset page, made as the user makes it: "menu" at the left shows
    // page A, "content" the page itself.
    fs->SetReadOnly(false);
    fs->SetSaveOnExit(true);
    fs->SetMainPageNumber(pf);
    ASSERT_TRUE(fs->RootFrame()->Split(1, 100));
    TOKWFrame* menu = fs->RootFrame()->ChildFrames()[0];
    menu->Record.SetName("menu");
    menu->ShowPage(static_cast<TOKWtesto*>(Page(pa)));
    fs->RootFrame()->ChildFrames()[1]->Record.SetName("content");
    fs->SetMainPageNumber(pa);
    fs->SetSaveOnExit(false);
    fs->SetReadOnly(true);
    Settle();
    // The text a frame of a view shows, a "|" after each paragraph.
    auto textIn = [](TOKWCustomFrameSet& view, const char* frame) {
        TOKWFrame* f = view.FindFrameByName(frame);
        std::string s;
        if (f && f->Page() && f->Page()->Body)
            for (auto& p : f->Page()->Body->Paragraphs) s += p->Text + "|";
        return s;
    };
    auto text = [&](const char* frame) { return textIn(*fs, frame); };

    Click(Page(pf));
    ASSERT_TRUE(fs->HasFrames());
    ASSERT_EQ(text("content"), "Welcome|");
    ASSERT_EQ(text("menu"), "Page A|");
    TOKWoggetto* toC = SpecialLink(Page(pc), 1, "content");
    form->EditorDoLink(*fs, fs->FindFrameByName("menu")->Page()->Body, toC);
    Settle();
    ASSERT_EQ(fs->MainPageNumber(), pf);
    ASSERT_EQ(text("content"), "Page C|");

    QComboBox* history = form->HistoryCombo();
    const int entries = history->count();
    form->BPrecedenteClick();
    EXPECT_EQ(fs->MainPageNumber(), pf);
    EXPECT_EQ(text("content"), "Welcome|");
    EXPECT_EQ(text("menu"), "Page A|");
    form->BseguenteClick();
    EXPECT_EQ(fs->MainPageNumber(), pf);
    EXPECT_EQ(text("content"), "Page C|");
    EXPECT_EQ(history->count(), entries);  // moving in the history adds nothing
    form->BPrecedenteClick();
    form->BPrecedenteClick();
    EXPECT_EQ(fs->MainPageNumber(), pa);
    EXPECT_FALSE(fs->HasFrames());

    // A page link from inside the frameset is a step too.
    Click(Page(pf));
    form->EditorDoLink(*fs, fs->FindFrameByName("menu")->Page()->Body, toC);
    Settle();
    Click(Page(pb));
    EXPECT_EQ(fs->MainPageNumber(), pb);
    form->BPrecedenteClick();
    EXPECT_EQ(fs->MainPageNumber(), pf);
    EXPECT_EQ(text("content"), "Page C|");

    // A reader window keeps its own history the same way.
    Click(Page(pa));
    TOKWoggetto* toSide = SpecialLink(Page(pf), 2, "side");
    toSide->Rec().Set<rec::slink::TargetKind>(1);  // the page with its frames
    Click(toSide);
    ASSERT_EQ(Readers().size(), 1u);
    TFseparato* reader = Readers()[0];
    auto inReader = [&] { return textIn(*reader->Preview, "content"); };
    ASSERT_EQ(inReader(), "Welcome|");
    form->OpenInTargetWindow("content", Page(pc), -1, 0);
    Settle();
    ASSERT_EQ(inReader(), "Page C|");
    reader->BPrecedente->trigger();
    EXPECT_EQ(reader->Preview->MainPageNumber(), pf);
    EXPECT_EQ(inReader(), "Welcome|");
}

// Typed in the menu frame in the editor, then a menu link clicked in the
// reader: Yes stores the page and follows the link, and nobody is asked about
// that page again; No follows without storing it; a store that fails says so
// and the link is not followed.
TEST_F(MainFormLinks, TheSaveQuestionBeforeALinkStoresThePageThenFollows) {
    struct Case {
        const char* name;
        int answer;
        bool storeFails;
        bool follows;
    };
    const Case cases[] = {
        {"yes", idYes, false, true},
        {"no", idNo, false, true},
        {"yes, the store fails", idYes, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::int32_t pm = testkit::AddPage(form->mainOKWset(), "<Z S0 >Menu")->Index();
        const std::int32_t pf = testkit::AddPage(form->mainOKWset(), "<Z S0 >Welcome")->Index();
        form->Action("EditButton")->setChecked(true);
        form->EditButtonClick();
        fs->SetSaveOnExit(true);
        fs->SetMainPageNumber(pf);
        ASSERT_TRUE(fs->RootFrame()->Split(1, 100));
        TOKWFrame* menu = fs->RootFrame()->ChildFrames()[0];
        menu->Record.SetName("menu");
        menu->ShowPage(static_cast<TOKWtesto*>(Page(pm)));
        fs->RootFrame()->ChildFrames()[1]->Record.SetName("content");
        fs->SetMainPageNumber(pa);
        fs->SetMainPageNumber(pf);
        Settle();
        auto text = [&](const char* frame) {
            TOKWFrame* f = fs->FindFrameByName(frame);
            return f && f->Page() && f->Page()->Body
                       ? f->Page()->Body->Paragraphs[std::size_t(f->Page()->Body->FirstBodyIndex())]->Text
                       : std::string();
        };
        TOKWboxView* body = fs->FindFrameByName("menu")->Page()->Body;
        body->setFocus();
        QTest::keyClick(body, Qt::Key_End);
        QTest::keyClicks(body, "x");
        ASSERT_EQ(text("menu"), "Menux");
        ASSERT_TRUE(fs->Modified());
        form->Action("EditButton")->setChecked(false);
        form->EditButtonClick();
        ASSERT_TRUE(fs->IsReadOnly());
        fs->ShowPageFailed = c.storeFails;

        TOKWoggetto* toC = SpecialLink(Page(pc), 1, "content");
        responder.messages.clear();
        responder.answers = {c.answer};
        form->EditorDoLink(*fs, fs->FindFrameByName("menu")->Page()->Body, toC);
        Settle();
        ASSERT_FALSE(responder.messages.empty());
        EXPECT_EQ(responder.messages.front(), "Save modifications to current page?");
        EXPECT_EQ(fs->MainPageNumber(), pf);
        EXPECT_EQ(text("content"), c.follows ? "Page C" : "Welcome");
        EXPECT_EQ(text("menu"), "Menux");  // the edit is kept whatever the answer
        if (c.storeFails)
            EXPECT_EQ(responder.messages.back(), "The page could not be stored: the page was not shown completely");
        else
            EXPECT_EQ(responder.messages.size(), 1u);
        fs->ShowPageFailed = false;
        EXPECT_TRUE(form->IsModified());  // the document still waits to be saved

        // A stored page is not asked about again; one the store failed on is.
        responder.messages.clear();
        responder.answers = {idNo};
        form->EditorDoLink(*fs, fs->FindFrameByName("menu")->Page()->Body, SpecialLink(Page(pb), 1, "content"));
        Settle();
        if (c.answer == idYes) EXPECT_EQ(responder.messages.size(), c.storeFails ? 1u : 0u);
        EXPECT_EQ(text("content"), "Page B");
        // Stored after Yes; declined with No (the reader's pages are never
        // written back otherwise).
        fs->SetMainPageNumber(pm);
        TOKWboxView* stored = fs->GetMainPageBox();
        EXPECT_EQ(stored->Paragraphs[std::size_t(stored->FirstBodyIndex())]->Text,
                  c.answer == idYes && !c.storeFails ? "Menux" : "Menu");
        fs->SetMainPageNumber(pa);
        fs->ClearModified();
    }
}

TEST_F(MainFormLinks, ProgramLinksRunOnlyAfterYesAndOnlyInsideTheFolder) {
    TOKWoggetto* run = WebLink("run:tool");
    responder.answers = {idNo};
    Click(run);
    EXPECT_TRUE(launched.empty());
    ASSERT_EQ(responder.messages.size(), 1u);
    EXPECT_NE(responder.messages[0].find(site + "/tool"), std::string::npos);
    EXPECT_NE(responder.messages[0].find(site + "/shop.okw"), std::string::npos);

    responder.answers = {idYes};
    Click(run);
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0], QStringList{QString::fromStdString(site + "/tool")});
    // Yes holds for the same program and document.
    responder.messages.clear();
    Click(run);
    EXPECT_EQ(launched.size(), 2u);
    EXPECT_TRUE(responder.messages.empty());

    // Refused without a question: an absolute path, a name leaving the folder.
    for (const char* text : {"run:/usr/bin/xterm", "run:../site/../../tool", "RUN:tool"}) {
        responder.messages.clear();
        responder.answers = {idYes};
        Click(WebLink(text));
        EXPECT_EQ(launched.size(), 2u) << text;
        ASSERT_EQ(responder.messages.size(), 1u) << text;
        EXPECT_EQ(responder.answers.size(), 1u) << text;  // no question was asked
    }

    // Web addresses open at once.
    responder.messages.clear();
    Click(WebLink("HTTPS://example.org/"));
    ASSERT_EQ(launched.size(), 3u);
    EXPECT_EQ(launched[2].back(), "HTTPS://example.org/");
    EXPECT_TRUE(responder.messages.empty());
}

// A link is document text (code page 1252 here): the program it names is
// started under the file system's spelling of the name, and the question
// shows the name in the user's code page.
TEST_F(MainFormLinks, AProgramLinkOutsideAsciiStartsTheProgramItNames) {
    const std::string program = site + "/t\xC3\xA9l\xC3\xA9";  // as the file system spells it
    std::ofstream(program) << "#!/bin/sh\nexit 0\n";
    ::chmod(program.c_str(), 0700);
    responder.answers = {idYes};
    Click(WebLink("run:t\xE9l\xE9"));
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0], QStringList{QString::fromStdString(site) + QString::fromUtf8("/t\u00E9l\u00E9")});
    ASSERT_EQ(responder.messages.size(), 1u);
    EXPECT_NE(responder.messages[0].find(site + "/t\xE9l\xE9"), std::string::npos) << responder.messages[0];
}

// A mail link reaches the mail program without attachment fields; "prog:"
// names only a program of the program options, any other key is refused
// before a question.
TEST_F(MainFormLinks, MailAndKeyedProgramLinksKeepToWhatTheUserSetUp) {
    Click(WebLink("mailto:a@example.org?subject=Hi&attach=/etc/passwd"));
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0], (QStringList{"xdg-open", "mailto:a@example.org?subject=Hi"}));
    EXPECT_TRUE(responder.messages.empty());

    WriteProgramString("anything", "shell", "sh");
    WriteProgramString("Browser\\0", "appPath", "/usr/bin/viewer");
    launched.clear();
    responder.answers = {idYes};
    Click(WebLink("prog:\\SOFTWARE\\KQ\\TavoraE\\anything\\shell?-c id"));
    EXPECT_TRUE(launched.empty());
    ASSERT_EQ(responder.messages.size(), 1u);
    EXPECT_EQ(responder.messages[0].rfind("A link may only start a program set in the program options", 0), 0u);
    EXPECT_EQ(responder.answers.size(), 1u);  // no question was asked

    responder.messages.clear();
    Click(WebLink("prog:\\SOFTWARE\\KQ\\TavoraE\\Browser\\0\\appPath?page"));
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0].mid(0, 2), (QStringList{"/usr/bin/viewer", "page"}));
    ASSERT_EQ(responder.messages.size(), 1u);
    EXPECT_NE(responder.messages[0].find("/usr/bin/viewer"), std::string::npos);
}

// "Test!" of the link windows goes through the same policy as a click: a web
// address opens once, a program link asks and runs nothing on No.
TEST_F(MainFormLinks, TestButtonsOfLinkWindowsFollowThePolicy) {
    DialogHost().TestLinkText("https://example.org/a");
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0].back(), "https://example.org/a");
    EXPECT_TRUE(responder.messages.empty());

    responder.answers = {idNo};
    DialogHost().TestLinkText("run:tool");
    EXPECT_EQ(launched.size(), 1u);
    ASSERT_EQ(responder.messages.size(), 1u);
    EXPECT_NE(responder.messages[0].find(site + "/tool"), std::string::npos);
}

// A followed plug-in link shows which plug-in handles it and its link text.
TEST_F(MainFormLinks, PluginLinksShowThePluginWindow) {
    TOKWoggetto* link = SpecialLink(Page(pb), 0, "", LinkPluginText("map", "<a>\r\nb</a>", ""));
    link->Rec().Set<rec::slink::Action>(status::slink::Plugin);
    std::string shown;
    SetModalRunner([&](QDialog& dialog) {
        if (auto* viewer = qobject_cast<TFlinkPlugin*>(&dialog))
            shown = viewer->PluginName() + "|" + viewer->LinkText();
        return int(QDialog::Rejected);
    });
    Click(link);
    EXPECT_EQ(shown, "map|<a>b</a>");
    EXPECT_TRUE(responder.messages.empty());
}

// A link to a place of another page opens that page at the place, though
// the page was never shown and the place's control is not laid out yet.
TEST_F(MainFormLinks, ALinkToAPlaceOfAnotherPageOpensItThere) {
    InstallPageObjectFactory();  // the anchors' controls, as the program has them
    TOKWset& set = form->mainOKWset();
    TOKWoggetto* place = testkit::Add(set, shortObj, "");
    place->SetStatus(status::small::Anchor);
    place->Rec().Set<rec::small::Reference>(3);
    char ref[16];
    std::snprintf(ref, sizeof ref, "<$%08X>", unsigned(place->GetId()));
    std::string text;
    for (int i = 0; i < 60; ++i) text += "<Z S0 >Line " + std::to_string(i) + (i == 50 ? ref : "");
    TOKWoggetto* long_ = testkit::AddPage(set, text);
    const auto shownAt = [](TOKWCustomFrameSet& view) {
        TOKWboxView* box = view.GetMainPageBox();
        TParaCharPos at{-2, 0};
        if (box) box->GetSelStart(at);
        return at.Para;
    };
    TOKWoggetto* link = SpecialLink(long_, 5, "");
    link->Rec().Set<rec::slink::Anchor>(3);
    Click(link);
    EXPECT_EQ(fs->MainPageNumber(), long_->Index());
    EXPECT_EQ(shownAt(*fs), 50);
}

TEST_F(MainFormLinks, ReaderWindowsByNameNewAndPopup) {
    fs->SetReadOnly(true);
    const std::string fixed = Record22(-20000, -20000, 420, 300, false, false, true);
    Click(SpecialLink(Page(pb), 2, "side", fixed));
    ASSERT_EQ(Readers().size(), 1u);
    TFseparato* side = Readers()[0];
    EXPECT_EQ(side->GetWindowName(), "side");
    EXPECT_EQ(side->Preview->MainPageNumber(), pb);
    EXPECT_EQ(side->minimumSize(), QSize(420, 300));  // not resizable: fixed size
    EXPECT_EQ(side->maximumSize(), QSize(420, 300));
    EXPECT_FALSE(side->PanelTools->isVisibleTo(side));  // a named window shows no tool panel
    // The same name, another letter case: the same window shows the next target.
    Click(SpecialLink(Page(pc), 2, "SIDE", fixed));
    ASSERT_EQ(Readers().size(), 1u);
    EXPECT_EQ(side->Preview->MainPageNumber(), pc);
    testkit::KeepPicture(*side, "reader_window.png");

    // "<<<new" always opens another window.
    Click(SpecialLink(Page(pa), 3, ""));
    Click(SpecialLink(Page(pa), 3, ""));
    EXPECT_EQ(Readers().size(), 3u);

    // A pop-up near the click, frameless, gone once it loses the focus.
    // Looked at before any event runs: a window manager may move the focus at once.
    form->EditorDoLink(*fs, fs->GetMainPageBox(),
                       SpecialLink(Page(pb), 4, "", Record22(-20000, -20000, 300, 200, false, true, false)));
    TFseparato* popup = nullptr;
    for (TFseparato* w : Readers())
        if (w->WindowKind == TReaderWindowKind::Popup) popup = w;
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(popup->FrontStepsLeft(), 2);
    QPointer<TFseparato> held = popup;
    testkit::KeepPicture(*popup, "reader_popup.png");
    if (qEnvironmentVariableIsSet("TAVORA_HOLD_FOR_SCREENSHOT") && held) {
        held->move(300, 250);
        held->raise();
        QTest::qWait(4000);  // the screen is taken meanwhile
    }
    if (held) {
        held->activateWindow();
        // The pop-up may close and be freed while the events run: wait on the
        // guarded pointer, never on the widget itself.
        testkit::WaitUntil([&] { return !held || held->isActiveWindow(); });
    }
    form->activateWindow();
    testkit::WaitUntil([&] { return form->isActiveWindow(); });
    Settle();
    EXPECT_EQ(Readers().size(), 3u);

    // Close links: by name, and never the main window.
    auto* closeSide = SpecialLink(Page(pa), 0, "side");
    closeSide->Rec().Set<rec::slink::Action>(status::slink::CloseWindow);
    Click(closeSide);
    EXPECT_EQ(Readers().size(), 2u);
    auto* closeMain = SpecialLink(Page(pa), 0, "x");
    closeMain->Rec().Set<rec::slink::Action>(status::slink::CloseWindow);
    closeMain->Rec().Set<rec::slink::Anchor>(-2);
    responder.messages.clear();
    Click(closeMain);
    ASSERT_EQ(responder.messages.size(), 1u);
    EXPECT_EQ(responder.messages[0], "Close window: Reader program");
    EXPECT_TRUE(form->isVisible());
}

// Window and page names are the document's bytes: shown through its code
// page, and a name given back or matched again stays byte for byte.
TEST_F(MainFormLinks, ReaderWindowNamesAndTitlesKeepTheDocumentsCodePage) {
    const std::string fixed = Record22(-20000, -20000, 420, 300, false, false, true);
    const struct {
        const char* window;
        const char* again;  // the same name in another letter case
        const char* page;
        const char16_t* title;
    } rows[] = {
        {"\xc9tape 2", "\xc9TAPE 2", "Caf\xe9", u"Caf\u00e9; Window:\"\u00c9tape 2\""},
        {"caf\xe9", "CAF\xe9", "\xc9tape 2", u"\u00c9tape 2; Window:\"caf\u00e9\""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.window);
        Page(pb)->SetName(row.page);
        Click(SpecialLink(Page(pb), 2, row.window, fixed));
        ASSERT_EQ(Readers().size(), 1u);
        TFseparato* reader = Readers()[0];
        EXPECT_EQ(reader->GetWindowName(), row.window);
        EXPECT_EQ(reader->windowTitle(), QString::fromUtf16(row.title));
        Click(SpecialLink(Page(pc), 2, row.again, fixed));
        ASSERT_EQ(Readers().size(), 1u);
        EXPECT_EQ(reader->Preview->MainPageNumber(), pc);
        delete reader;
        Settle();
    }
}

TEST_F(MainFormLinks, WindowSettingsRecord) {
    form->resize(700, 500);
    struct Row {
        const char* name;
        std::string record;  // "" for none
        QSize size;
        bool fixed, maximised, toolBar;
        QPoint pos;  // before the window was placed: (33, 44)
    } rows[] = {
        {"no record: the main window's size, all bars", "", {700, 500}, false, false, true, {33, 44}},
        {"size given, position not",
         Record22(-20000, 5, 400, 300, false, true, false),
         {400, 300},
         false,
         false,
         false,
         {33, 44}},
        {"size not given", Record22(10, 20, -20000, 99, false, true, true), {700, 500}, false, false, true, {10, 20}},
        {"not resizable", Record22(-20000, 0, 410, 310, false, false, true), {410, 310}, true, false, true, {33, 44}},
        {"full screen whatever the rest",
         Record22(10, 10, 300, 200, true, true, true),
         {0, 0},
         false,
         true,
         true,
         {0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TFseparato w(*form);
        w.move(33, 44);
        TMemoryStream block(row.record);
        w.ApplyWindowSettings(row.record.empty() ? nullptr : &block, "named");
        EXPECT_EQ(w.GetWindowName(), "named");
        EXPECT_EQ(bool(w.windowState() & Qt::WindowMaximized), row.maximised);
        if (!row.maximised) EXPECT_EQ(w.size(), row.size);
        EXPECT_EQ(w.minimumSize() == w.maximumSize(), row.fixed);
        EXPECT_EQ(w.ToolbarFile->isVisibleTo(&w), row.toolBar);
        EXPECT_EQ(w.pos(), row.pos);
    }
}

TEST_F(MainFormLinks, SpecialLinksInEditModeStayInTheEditor) {
    fs->SetReadOnly(false);
    Click(SpecialLink(Page(pc), 2, "side"));
    EXPECT_TRUE(Readers().empty());
    EXPECT_EQ(fs->MainPageNumber(), pc);
}

// The reader and the presentation follow special links alike but for what
// each window does for itself: the reader turns pages from any click and takes
// cart, plug-in and keyword links (saying so when one is missing); the
// presentation turns pages only from a text box and leaves those links alone.
TEST_F(MainFormLinks, ReaderAndPresentationDifferOnlyInTheirOwnLinks) {
    Page(pa)->Rec().Set<rec::page::BrowseNumber>(1);
    Page(pb)->Rec().Set<rec::page::BrowseNumber>(2);
    std::string seen;
    form->ShowCart = [&](TOKWoggetto* link) { seen += link ? "cart+" : "cart"; };
    form->ShowLinkPlugin = [&](TOKWoggetto*) { seen += "plugin"; };
    form->KeywordSearch = nullptr;
    const auto follow = [&](TOKWCustomFrameSet& view, std::uint8_t action) {
        view.SetMainPageNumber(pa);
        seen.clear();
        responder.messages.clear();
        TOKWoggetto* link = SpecialLink(Page(pb), 0, "");
        link->Rec().Set<rec::slink::Action>(action);
        view.OnDoLink(view, &view, link);
        Settle();
        for (const std::string& message : responder.messages) seen += message;
        if (view.MainPageNumber() == pb) seen += "next page";
        return seen;
    };
    const struct {
        std::uint8_t action;
        const char* reader;
        const char* presentation;
    } rows[] = {
        {7, "cart+", ""},     {11, "cart", ""}, {10, "plugin", ""}, {3, "Undefined or unsupported.", ""},
        {5, "next page", ""},
    };
    TFseparato reader(*form);
    TFdemo demo(*form);
    demo.Preview->SetLinkedOKWset(&form->mainOKWset());
    for (const auto& row : rows) {
        SCOPED_TRACE(int(row.action));
        EXPECT_EQ(follow(*reader.Preview, row.action), row.reader);
        EXPECT_EQ(follow(*demo.Preview, row.action), row.presentation);
    }
}

TEST(ReaderWindow, PopupPlacementKeepsThePopupOnTheScreen) {
    const QSize screen(1000, 800);
    struct Row {
        QPoint click;
        QSize size;
        QRect expected;
    } rows[] = {
        {{400, 300}, {200, 100}, {350, 300, 200, 100}},
        {{30, 300}, {200, 100}, {30, 300, 200, 100}},    // near the left edge: not moved left
        {{950, 300}, {200, 100}, {800, 300, 200, 100}},  // right edge
        {{400, 750}, {200, 100}, {350, 640, 200, 100}},  // bottom: above the click
        {{400, 300}, {200, 900}, {350, 0, 200, 800}},    // taller than the screen
    };
    for (const Row& row : rows) EXPECT_EQ(PopupPlacement(row.click, row.size, screen), row.expected);
}

class LinkToFile : public MainFormLinks {
protected:
    TOKWoggetto* FileLink(const std::string& name, const std::string& content, std::uint8_t runWithoutAsking) {
        auto* link = testkit::Add(form->mainOKWset(), genLink, name);
        link->Rec().SetStr<rec::file::ArchiveName>(name);
        link->Rec().SetByte(84, runWithoutAsking);
        link->SetMainBlock(std::make_unique<TMemoryStream>(content));
        return link;
    }
    int shown = 0;
    void SetUp() override {
        MainFormLinks::SetUp();
        SetModalRunner([this](QDialog& dialog) {
            if (dynamic_cast<TFFiles*>(&dialog)) ++shown;
            return int(QDialog::Rejected);
        });
    }
};

TEST_F(LinkToFile, OnlyDocumentsOpenWithoutTheQuestion) {
    struct Row {
        const char* name;
        std::string content;
        bool opened;
    } rows[] = {
        {"report.pdf", "%PDF-1.4\n", true},
        {"setup.sh", "#!/bin/sh\nrm -rf ~\n", false},
        {"app.desktop", "[Desktop Entry]\nExec=xterm\n", false},
        {"notes.txt", "#!/bin/sh\n", false},  // the content decides, not the name
        {"photo.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\1\0\0\0\1\x08\x06\0\0\0", 29), true},
        {"page.html", "<html><body><script>alert(1)</script></body></html>\n", false},
        {"drawing.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" onload=\"alert(1)\"/>\n", false},
        {"print.ps", "%!PS-Adobe-3.0\n", false},
        {"start.jnlp", "<?xml version=\"1.0\"?><jnlp spec=\"1.0\"></jnlp>\n", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        launched.clear();
        shown = 0;
        TOKWoggetto* link = FileLink(row.name, row.content, 1);
        Click(link);
        EXPECT_EQ(launched.size(), row.opened ? 1u : 0u);
        EXPECT_EQ(shown, row.opened ? 0 : 1);
        const std::string file = link->ExternalFileName;
        ASSERT_FALSE(file.empty());
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0111, 0u);
        if (row.opened) {
            // Following it again opens the same copy: extracted once.
            Click(link);
            ASSERT_EQ(launched.size(), 2u);
            EXPECT_EQ(launched[0].back(), launched[1].back());
            EXPECT_EQ(launched[0].back().toStdString(), file);
        }
    }
}

TEST_F(LinkToFile, AskedByExtensionAndExecuteRefusesPrograms) {
    TOKWoggetto* pdf = FileLink("a.pdf", "%PDF-1.4\n", 0);
    Click(pdf);
    EXPECT_EQ(shown, 1);  // no setting for the extension: the window asks
    EXPECT_TRUE(launched.empty());

    TFFiles files;
    files.LinkObject = FileLink("b.sh", "#!/bin/sh\n", 0);
    responder.messages.clear();
    files.BeseguiClick();
    EXPECT_TRUE(launched.empty());
    ASSERT_EQ(responder.messages.size(), 1u);

    WriteProgramString("ext\\.pdf", "comp", "2");
    Click(FileLink("c.pdf", "%PDF-1.4\n", 0));
    EXPECT_EQ(launched.size(), 1u);
}

// The file window's "Save" and a "save:" link's copy never write over a file
// the user made read-only: the message names the file and the reason, and
// the file stays as it was; a free name is written.
TEST_F(LinkToFile, SavedCopiesNeverWriteOverAReadOnlyFile) {
    std::ofstream(site + "/notes.txt") << "notes";
    const std::string locked = data.path().toStdString() + "/locked.txt";
    const std::string fresh = data.path().toStdString() + "/fresh.txt";
    std::ofstream(locked) << "previous";
    ASSERT_EQ(::chmod(locked.c_str(), 0444), 0);
    const auto Slurp = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    std::string target;
    const struct {
        const char* how;
        std::function<void()> save;
        std::string written;
    } rows[] = {
        {"file window",
         [&] {
             TFFiles files;
             files.LinkObject = FileLink("a.pdf", "%PDF-1.4\n", 0);
             files.ChooseSaveFile = [&](std::string& name) {
                 name = target;
                 return true;
             };
             files.BsalvaClick();
         },
         "%PDF-1.4\n"},
        {"save: link",
         [&] {
             SetLinkSaveChooser([&](std::string& name) {
                 name = target;
                 return true;
             });
             responder.answers = {idYes};
             LaunchLinkText("save:notes.txt", nullptr, &form->mainOKWset(), nullptr);
             SetLinkSaveChooser(nullptr);
         },
         "notes"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.how);
        responder.messages.clear();
        target = locked;
        row.save();
        ASSERT_FALSE(responder.messages.empty());
        EXPECT_EQ(responder.messages.back(), "Error writing file " + locked + ": " + std::strerror(EACCES));
        EXPECT_EQ(Slurp(locked), "previous");
        struct stat st {};
        ASSERT_EQ(::stat(locked.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0444u);
        responder.messages.clear();
        target = fresh;
        row.save();
        EXPECT_EQ(Slurp(fresh), row.written);
        ::unlink(fresh.c_str());
    }
}

// A name a document gives is cleaned before it is proposed for a copy: the
// user who takes the proposal gets a file without line feeds or control
// characters in its name.
TEST_F(LinkToFile, ProposedNamesOfCopiesHoldNoControlCharacters) {
    const std::string folder = data.path().toStdString() + "/copies";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const struct {
        std::string archived;
        std::string proposed;
    } names[] = {
        {"a\nb\x01"
         "c.txt",
         "abc.txt"},
        {"\r\tnotes\x7f.pdf", "notes.pdf"},
        {"sub\\x\ny.txt", "xy.txt"},
    };
    for (const auto& name : names) {
        SCOPED_TRACE(name.proposed);
        std::string seen;
        TFFiles files;
        files.LinkObject = FileLink(name.archived, "copy", 0);
        files.ChooseSaveFile = [&](std::string& chosen) {
            seen = chosen;
            chosen = folder + "/" + chosen;
            return true;
        };
        files.BsalvaClick();
        EXPECT_EQ(seen, name.proposed);
        std::ifstream in(folder + "/" + name.proposed);
        EXPECT_TRUE(in.good());
    }
    // A "save:" link naming such a file is refused before any name is proposed.
    const std::string odd =
        "r\x01"
        "eport.txt";
    std::ofstream(site + "/" + odd) << "report";
    bool asked = false;
    SetLinkSaveChooser([&](std::string&) { return asked = true; });
    responder.answers = {idYes};
    LaunchLinkText("save:" + odd, nullptr, &form->mainOKWset(), nullptr);
    SetLinkSaveChooser(nullptr);
    EXPECT_FALSE(asked);
}

TEST_F(LinkToFile, TheArchivedNameIsShownThroughTheDocumentsCodePage) {
    const struct {
        const char* archived;
        const char16_t* shown;
    } rows[] = {{"Caf\xe9.pdf", u"Caf\u00e9.pdf"}, {"\xc9tape 2.pdf", u"\u00c9tape 2.pdf"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.archived);
        TFFiles files;
        files.LinkObject = FileLink(row.archived, "%PDF-1.4\n", 0);
        files.Run();
        EXPECT_EQ(files.LabelFile->text(), QString::fromUtf16(row.shown));
    }
}

TEST(ShellError, Messages) {
    testkit::ScriptedResponder responder;
    SetMessageResponder(&responder);
    const struct {
        int code;
        const char* text;
    } rows[] = {
        {2, "Error in file opening: a.pdf"},
        {5, "Access Denied: a.pdf"},
        {8, "8 Error on a.pdf"},
        {31, "It seems the viewer for the file is not present. File: a.pdf"},
        {33, ""},
    };
    for (const auto& row : rows) {
        responder.messages.clear();
        ShowShellError(row.code, "/tmp/x/a.pdf");
        if (*row.text) {
            ASSERT_EQ(responder.messages.size(), 1u);
            EXPECT_EQ(responder.messages[0], row.text);
        } else {
            EXPECT_TRUE(responder.messages.empty());
        }
    }
    SetMessageResponder(nullptr);
}

TEST_F(MainFormLinks, PresentationSpeedPauseAndItsName) {
    ManualClock clock;
    SetClock(&clock);
    TOKWset& set = form->mainOKWset();
    Page(pa)->Rec().Set<rec::page::SlidePage>(Page(pb)->GetId());
    Page(pa)->Rec().Set<rec::page::SlideInterval>(1);
    ASSERT_TRUE(set.SaveToFile(site + "/demo.okw"));
    {
        TFdemo demo(*form);
        demo.LinkDocument(site + "/demo.okw");
        demo.Preview->SetMainPageNumber(pa);
        EXPECT_EQ(demo.Preview->DelayUnit, 1000);  // the slider has not moved yet
        demo.SpeedSlider->setValue(4000);
        EXPECT_EQ(demo.Preview->DelayUnit, 250);
        demo.SpeedSlider->setValue(250);
        EXPECT_EQ(demo.Preview->DelayUnit, 4000);
        demo.Bpause->click();
        EXPECT_TRUE(PresentationPaused);
        demo.Bplay->click();
        EXPECT_FALSE(PresentationPaused);
        EXPECT_EQ(demo.FindTargetFrame("DemoWindow"), demo.Preview);
        EXPECT_EQ(demo.FindTargetFrame("demowindow"), nullptr);
    }
    EXPECT_FALSE(PresentationPaused);
    SetClock(nullptr);
}

}  // namespace
}  // namespace tavora

TAVORA_TEST_APPLICATION(QApplication);
