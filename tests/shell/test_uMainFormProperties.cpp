// The property commands of the main window: a header page chosen in the page
// properties shows once the editor has reloaded the page, and an edit
// password set in the hypertext options is asked for when the saved
// document is opened again.
#include <gtest/gtest.h>

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QApplication>
#include <QScreen>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <functional>
#include <QPushButton>
#include <QTest>

#include "dialogs/u3opzHyp.h"
#include "dialogs/uDialogHost.h"
#include "dialogs/widgets/u3CollegaF.h"
#include "dialogs/widgets/u3album.h"
#include "dialogs/widgets/u3cancellaF.h"
#include "dialogs/widgets/u3opzHypF.h"
#include "dialogs/widgets/u3propTestoF.h"
#include "dialogs/widgets/u3stiliF.h"
#include "document/uOKWheader.h"
#include "document/uOKWrecord.h"
#include "document/uOKWstatus.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "document/uOKWundo.h"
#include "document/widgets/uOKWListView.h"
#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWfields.h"
#include "editor/widgets/uOKWframeSet.h"
#include "editor/widgets/uOKWpage.h"
#include "editor/widgets/uOKWvisu.h"
#include "foundation/controls/DialogsNew.h"
#include "shell/uMainForm.h"
#include "tests/shell/ShellTestKit.h"

#include "tests/TestMain.h"

namespace tavora {
namespace {

class MainFormProperties : public testkit::MainWindowFixture {
protected:
    void SetUp() override {
        InstallPageObjectFactory();
        testkit::MainWindowFixture::SetUp();
    }
    void TearDown() override {
        SetModalRunner({});
        testkit::MainWindowFixture::TearDown();
    }
    TOKWpage* Shown() { return form->FrameSet()->GetShownPages().front(); }
    // A page of the hypertext with the given paragraphs.
    TOKWtesto* AddPage(const std::string& name, const std::vector<std::string>& lines) {
        TOKWset& set = form->mainOKWset();
        auto* page = new TOKWtesto;
        page->SetKind(testoHtml);
        page->SetHypertext(&set);
        page->Release();
        page->InitNew();
        page->SetName(name);
        std::string text;
        for (const std::string& line : lines) text += "<Z S0 >" + line;
        page->SetMainBlock(std::make_unique<TMemoryStream>(text + '\0'));
        page->Register(-1);
        return page;
    }
    // The editor in edit mode, its window active so that keys reach the page.
    TOKWCustomFrameSet* Editing() {
        TOKWCustomFrameSet* frameSet = form->FrameSet();
        if (frameSet->IsReadOnly()) form->Action("EditButton")->trigger();
        form->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
        return frameSet;
    }
    static std::vector<std::string> Lines(const TOKWbox* box) {
        std::vector<std::string> lines;
        if (box)
            for (const auto& p : box->Paragraphs) lines.push_back(p->Text);
        return lines;
    }
    static void Settle() {
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    }
};

TEST_F(MainFormProperties, AChosenHeaderPageShowsAfterTheReload) {
    TOKWset& set = form->mainOKWset();
    auto* header = new TOKWtesto;
    header->SetKind(testoHtml);
    header->SetHypertext(&set);
    header->Release();
    header->InitNew();
    header->SetName("Header");
    header->SetMainBlock(std::make_unique<TMemoryStream>(std::string("<Z S0 >Top line") + '\0'));
    header->Register(-1);
    ASSERT_TRUE(Shown()->WorkText);
    EXPECT_EQ(Shown()->WorkText->HeaderCopy(), nullptr);
    const std::int32_t before = Shown()->WorkText->Rec().Get<rec::page::HeaderPage>();

    SetModalRunner([header](QDialog& d) {
        if (auto* chooser = dynamic_cast<TFCollega*>(&d)) {
            chooser->ChosenObject = header;
            return int(QDialog::Accepted);
        }
        auto* dialog = dynamic_cast<TFpropTesto*>(&d);
        if (!dialog) return int(QDialog::Rejected);
        d.show();
        QApplication::processEvents();
        EXPECT_EQ(dialog->ActiveTab(), TFpropTesto::tabHeader);
        // The window no wider than the screen, the page buttons at its right
        // inside it.
        EXPECT_LE(d.width(), d.screen()->availableGeometry().width());
        for (QWidget* button : {static_cast<QWidget*>(dialog->Bhead), static_cast<QWidget*>(dialog->Bfoot)})
            EXPECT_TRUE(d.rect().contains(QRect(button->mapTo(&d, QPoint(0, 0)), button->size())));
        dialog->BheadClick(false);
        dialog->BOkClick();
        return d.result();
    });
    form->Action("FormatHeaderFooter")->trigger();
    SetModalRunner({});
    // The reload is queued: nothing changes until the events run.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    ASSERT_TRUE(Shown()->WorkText);
    EXPECT_EQ(Shown()->WorkText->Rec().Get<rec::page::HeaderPage>(), header->GetId());
    EXPECT_NE(Shown()->WorkText->HeaderCopy(), nullptr);

    // The change is one undo step, which takes the header away again; a
    // redo brings it back.
    TOKWundoList& undo = set.UndoList();
    ASSERT_FALSE(undo.UndoCaptions().empty());
    EXPECT_EQ(undo.UndoCaptions().front(), "Header and footer");
    ASSERT_TRUE(form->Action("EditUndo")->isEnabled());
    form->Action("EditUndo")->trigger();
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    ASSERT_TRUE(Shown()->WorkText);
    EXPECT_EQ(Shown()->WorkText->Rec().Get<rec::page::HeaderPage>(), before);
    EXPECT_EQ(Shown()->WorkText->HeaderCopy(), nullptr);
    undo.RedoStep();
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    ASSERT_TRUE(Shown()->WorkText);
    EXPECT_EQ(Shown()->WorkText->Rec().Get<rec::page::HeaderPage>(), header->GetId());
    EXPECT_NE(Shown()->WorkText->HeaderCopy(), nullptr);
}

// Choosing the hypertext's header page takes the editor off its page while
// every page is marked changed, and Ok shows the page again with the new
// header: the page comes back as the user left it, caret in the typed words
// and "P modified" shown; its undo steps stay, and with more or fewer header
// lines they move with the text: undo takes away exactly the typed words and
// redo brings them back, the header untouched.
TEST_F(MainFormProperties, ChoosingTheHypertextHeaderKeepsThePageAsTheUserLeftIt) {
    TOKWset& set = form->mainOKWset();
    auto headerPage = [&set](const char* line) {
        auto* header = new TOKWtesto;
        header->SetKind(testoHtml);
        header->SetHypertext(&set);
        header->Release();
        header->InitNew();
        header->SetName(line);
        header->SetMainBlock(std::make_unique<TMemoryStream>(std::string("<Z S0 >") + line + '\0'));
        header->Register(-1);
        return header;
    };
    TOKWtesto* first = headerPage("Top line");
    TOKWtesto* second = headerPage("Other top");
    TOKWCustomFrameSet* frameSet = form->FrameSet();
    if (frameSet->IsReadOnly()) form->Action("EditButton")->trigger();
    const std::int32_t page = frameSet->MainPageNumber();
    ASSERT_GE(page, 0);
    const struct {
        bool ok;
        TOKWtesto* before;  // the header when the typing starts
        TOKWtesto* chosen;
    } cases[] = {
        {false, nullptr, first},
        {true, first, second},
        {true, nullptr, first},
        {true, first, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.ok ? "Ok " : "Cancel ") + (c.before ? c.before->GetName() : "none") + " to " +
                     (c.chosen ? c.chosen->GetName() : "none"));
        set.Header().SetI32(hdr::HeaderPage, c.before ? c.before->Index() : -1);
        frameSet->SetMainPageNumber(-1);
        frameSet->SetMainPageNumber(page);
        form->SetModified(false);
        // Keys reach the page once the window is active again after a dialog.
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        TOKWboxView* body = frameSet->GetMainPageBox();
        ASSERT_NE(body, nullptr);
        body->setFocus();
        QTest::keyClicks(body, "typed ");
        const std::string typed = body->Paragraphs[std::size_t(body->FirstBodyIndex())]->Text;
        ASSERT_EQ(typed.rfind("typed ", 0), 0u);
        const std::int32_t caretPara = body->Caret.ParaIndex - body->FirstBodyIndex();
        const std::int32_t caretChar = body->Caret.CharIndex;
        ASSERT_TRUE(frameSet->Modified());
        ASSERT_TRUE(set.UndoList().CanUndo());

        TOKWtesto* chosen = c.chosen;
        const bool ok = c.ok;
        SetModalRunner([chosen, ok](QDialog& d) {
            if (auto* chooser = dynamic_cast<TFCollega*>(&d)) {
                chooser->ChosenObject = chosen;
                return int(QDialog::Accepted);
            }
            auto* dialog = dynamic_cast<TFopzHyp*>(&d);
            if (!dialog) return int(QDialog::Rejected);
            d.show();
            QApplication::processEvents();
            dialog->Tabs->setCurrentWidget(dialog->TSglobali);
            if (chosen)
                dialog->Bintest->click();
            else
                dialog->BNoHeader->click();
            EXPECT_EQ(dialog->Page(TFopzHyp::prHeader), chosen);
            if (ok)
                dialog->BOkClick();
            else
                dialog->BCancel->click();
            return d.result();
        });
        form->Action("HypertextProperties")->trigger();
        SetModalRunner({});
        for (int i = 0; i < 5; ++i) QApplication::processEvents();

        body = frameSet->GetMainPageBox();
        ASSERT_NE(body, nullptr);
        const TOKWtesto* shownHeader = c.ok ? c.chosen : c.before;
        EXPECT_EQ(body->FirstBodyIndex(), shownHeader ? 1 : 0);
        if (shownHeader) EXPECT_EQ(body->Paragraphs[0]->Text, shownHeader->GetName());
        EXPECT_EQ(body->Paragraphs[std::size_t(body->FirstBodyIndex())]->Text, typed);
        EXPECT_EQ(body->Caret.ParaIndex - body->FirstBodyIndex(), caretPara);
        EXPECT_EQ(body->Caret.CharIndex, caretChar);
        EXPECT_TRUE(frameSet->Modified());
        EXPECT_TRUE(form->IsModified());

        // Undo takes exactly the typed words away; redo brings them back.
        const std::string untyped = typed.substr(std::string("typed ").size());
        ASSERT_TRUE(form->Action("EditUndo")->isEnabled());
        form->UndoButtonClick();
        body = frameSet->GetMainPageBox();
        ASSERT_NE(body, nullptr);
        if (shownHeader) EXPECT_EQ(body->Paragraphs[0]->Text, shownHeader->GetName());
        EXPECT_EQ(body->Paragraphs[std::size_t(body->FirstBodyIndex())]->Text, untyped);
        ASSERT_TRUE(set.UndoList().CanRedo());
        set.UndoList().RedoStep();
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        body = frameSet->GetMainPageBox();
        ASSERT_NE(body, nullptr);
        if (shownHeader) EXPECT_EQ(body->Paragraphs[0]->Text, shownHeader->GetName());
        EXPECT_EQ(body->Paragraphs[std::size_t(body->FirstBodyIndex())]->Text, typed);
    }
}

// Deleting another page (a plain one, or the page that gives the open page
// its header) keeps the words typed on the open page undoable: undo takes
// them away exactly, redo brings them back.
TEST_F(MainFormProperties, DeletingAnotherPageKeepsTheOpenPagesUndoSteps) {
    TOKWset& set = form->mainOKWset();
    TOKWCustomFrameSet* frameSet = form->FrameSet();
    if (frameSet->IsReadOnly()) form->Action("EditButton")->trigger();
    const std::int32_t page = frameSet->MainPageNumber();
    ASSERT_GE(page, 0);
    for (const bool header : {false, true}) {
        SCOPED_TRACE(header ? "the header page" : "a plain page");
        auto* other = new TOKWtesto;
        other->SetKind(testoHtml);
        other->SetHypertext(&set);
        other->Release();
        other->InitNew();
        other->SetName("Other");
        other->SetMainBlock(std::make_unique<TMemoryStream>(std::string("<Z S0 >Other") + '\0'));
        other->Register(-1);
        ASSERT_NE(other->Index(), page);
        set.Header().SetI32(hdr::HeaderPage, header ? other->GetId() : -1);
        frameSet->SetMainPageNumber(-1);
        frameSet->SetMainPageNumber(page);
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        TOKWboxView* body = frameSet->GetMainPageBox();
        ASSERT_NE(body, nullptr);
        ASSERT_EQ(body->FirstBodyIndex(), header ? 1 : 0);
        body->setFocus();
        QTest::keyClicks(body, "kept ");
        const std::string typed = body->Paragraphs[std::size_t(body->FirstBodyIndex())]->Text;
        ASSERT_EQ(typed.rfind("kept ", 0), 0u);

        SetModalRunner([](QDialog& dialog) {
            auto* window = qobject_cast<TFCancella*>(&dialog);
            if (!window) return int(QDialog::Rejected);
            window->show();
            testkit::WaitUntil([&] { return !window->Searching(); });
            window->BOkClick();
            return window->result();
        });
        DialogHost().DeleteObjectsDialog({other}, false);
        SetModalRunner({});
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        ASSERT_TRUE(other->IsFree());

        ASSERT_EQ(frameSet->MainPageNumber(), page);
        body = frameSet->GetMainPageBox();
        ASSERT_NE(body, nullptr);
        ASSERT_EQ(body->FirstBodyIndex(), 0);
        EXPECT_EQ(body->Paragraphs[0]->Text, typed);
        ASSERT_TRUE(form->Action("EditUndo")->isEnabled());
        form->UndoButtonClick();
        body = frameSet->GetMainPageBox();
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(body->Paragraphs[0]->Text, typed.substr(std::string("kept ").size()));
        ASSERT_TRUE(set.UndoList().CanRedo());
        set.UndoList().RedoStep();
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        body = frameSet->GetMainPageBox();
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(body->Paragraphs[0]->Text, typed);
    }
}

// A frameset with a page of its own in its right frame: choosing the
// hypertext's header gives every page a header line, and the steps typed in
// the right frame move with that page's text as the main page's do. Undo
// takes exactly the typed words away, redo brings them back.
TEST_F(MainFormProperties, AHypertextHeaderMovesTheStepsOfAPageInAFrame) {
    TOKWset& set = form->mainOKWset();
    TOKWtesto* header = AddPage("Top line", {"Top line"});
    TOKWtesto* right = AddPage("Right", {"Right one", "Right two"});
    TOKWCustomFrameSet* frameSet = Editing();
    const std::int32_t page = frameSet->MainPageNumber();
    ASSERT_GE(page, 0);
    ASSERT_TRUE(frameSet->RootFrame()->Split(1, 200));
    frameSet->RootFrame()->ChildFrames()[1]->ShowPage(right);
    const std::int32_t map = frameSet->StoreFrameMap();
    ASSERT_GE(map, 0);
    set.GetObjectAt(testoHtml, page)->Rec().Set<rec::page::FrameMap>(map);
    frameSet->SetMainPageNumber(-1);
    frameSet->SetMainPageNumber(page);
    form->SetModified(false);
    // The frame's page, by its text: committing a page gives its slot a new object.
    auto rightBox = [&]() -> TOKWboxView* {
        for (TOKWpage* shown : frameSet->GetShownPages())
            if (shown && shown->Body)
                for (const std::string& line : Lines(shown->Body))
                    if (line == "Right one") return shown->Body;
        return nullptr;
    };
    TOKWboxView* box = rightBox();
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(Lines(box), (std::vector<std::string>{"Right one", "Right two"}));
    box->setFocus();
    box->SetSelectionAndRepaint({1, 0}, {1, 0});
    QTest::keyClicks(box, "typed ");
    ASSERT_EQ(Lines(box), (std::vector<std::string>{"Right one", "typed Right two"}));

    SetModalRunner([header](QDialog& d) {
        if (auto* chooser = dynamic_cast<TFCollega*>(&d)) {
            chooser->ChosenObject = header;
            return int(QDialog::Accepted);
        }
        auto* dialog = dynamic_cast<TFopzHyp*>(&d);
        if (!dialog) return int(QDialog::Rejected);
        d.show();
        QApplication::processEvents();
        dialog->Tabs->setCurrentWidget(dialog->TSglobali);
        dialog->Bintest->click();
        dialog->BOkClick();
        return d.result();
    });
    form->Action("HypertextProperties")->trigger();
    SetModalRunner({});
    Settle();

    box = rightBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(Lines(box), (std::vector<std::string>{"Top line", "Right one", "typed Right two"}));
    EXPECT_EQ(box->Caret.ParaIndex, 2);
    EXPECT_EQ(box->Caret.CharIndex, 6);
    ASSERT_TRUE(form->Action("EditUndo")->isEnabled());
    form->UndoButtonClick();
    box = rightBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(Lines(box), (std::vector<std::string>{"Top line", "Right one", "Right two"}));
    set.UndoList().RedoStep();
    Settle();
    box = rightBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(Lines(box), (std::vector<std::string>{"Top line", "Right one", "typed Right two"}));
}

// Undoing a header or footer change of the page properties shows the page
// again as the user left it: the caret where it was, "P modified", and the
// words typed before the change still undoable, exactly; redo goes forward
// again through both steps.
TEST_F(MainFormProperties, UndoingAHeaderOrFooterChangeKeepsTheStepsBeforeIt) {
    TOKWset& set = form->mainOKWset();
    TOKWtesto* top = AddPage("Top", {"Top line"});
    TOKWtesto* bottom = AddPage("Bottom", {"Bottom line"});
    const struct {
        const char* what;
        bool footer;
        int choice;  // the radio: 0 none, 1 the hypertext's, 2 the page chosen
    } cases[] = {{"footer none", true, 0}, {"header chosen", false, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        set.Header().SetI32(hdr::HeaderPage, -1);
        set.Header().SetI32(hdr::FooterPage, bottom->Index());
        TOKWCustomFrameSet* frameSet = Editing();
        const std::int32_t page = frameSet->MainPageNumber();
        ASSERT_GE(page, 0);
        frameSet->SetMainPageNumber(-1);
        TOKWoggetto* shownPage = set.GetObjectAt(testoHtml, page);
        shownPage->Rec().Set<rec::page::HeaderPage>(-1);
        shownPage->Rec().Set<rec::page::FooterPage>(-1);
        frameSet->SetMainPageNumber(page);
        set.UndoList().Clear();
        form->SetModified(false);
        TOKWboxView* body = frameSet->GetMainPageBox();
        ASSERT_NE(body, nullptr);
        const std::vector<std::string> before = Lines(body);
        ASSERT_EQ(before.back(), "Bottom line");
        body->setFocus();
        QTest::keyClicks(body, "typed ");
        const std::vector<std::string> typed = Lines(body);
        const TTextPos caret = body->Caret;

        SetModalRunner([&c, top](QDialog& d) {
            if (auto* chooser = dynamic_cast<TFCollega*>(&d)) {
                chooser->ChosenObject = top;
                return int(QDialog::Accepted);
            }
            auto* dialog = dynamic_cast<TFpropTesto*>(&d);
            if (!dialog) return int(QDialog::Rejected);
            d.show();
            QApplication::processEvents();
            if (c.choice == 2)
                dialog->BheadClick(c.footer);
            else
                (c.footer ? dialog->RGfoot : dialog->RGhead)->button(c.choice)->click();
            dialog->BOkClick();
            return d.result();
        });
        form->Action("FormatHeaderFooter")->trigger();
        SetModalRunner({});
        Settle();
        body = frameSet->GetMainPageBox();
        ASSERT_NE(body, nullptr);
        ASSERT_NE(Lines(body), typed);
        ASSERT_EQ(set.UndoList().UndoCaptions().front(), "Header and footer");

        // The change goes; the page is as it was before it.
        form->UndoButtonClick();
        Settle();
        body = frameSet->GetMainPageBox();
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(Lines(body), typed);
        EXPECT_EQ(body->Caret.ParaIndex, caret.ParaIndex);
        EXPECT_EQ(body->Caret.CharIndex, caret.CharIndex);
        EXPECT_EQ(form->PanelText(2), "P modified");
        // The typing goes next, and nothing else.
        ASSERT_TRUE(form->Action("EditUndo")->isEnabled());
        form->UndoButtonClick();
        Settle();
        body = frameSet->GetMainPageBox();
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(Lines(body), before);
        // Redo brings back the typing, then the change.
        ASSERT_EQ(set.UndoList().RedoCount(), 2);
        set.UndoList().RedoStep();
        Settle();
        EXPECT_EQ(Lines(frameSet->GetMainPageBox()), typed);
        set.UndoList().RedoStep();
        Settle();
        body = frameSet->GetMainPageBox();
        ASSERT_NE(body, nullptr);
        EXPECT_NE(Lines(body), typed);
        EXPECT_EQ(Lines(body)[std::size_t(body->FirstBodyIndex())], typed[std::size_t(c.footer ? 0 : 0)]);
    }
}

// A style merge cannot be undone, and nor can what was typed before it: once
// the style step that Ok records is undone, Undo is off, and Ctrl+Z neither
// takes the caret away nor the keys that follow.
TEST_F(MainFormProperties, AfterAStyleMergeTheKeysStillReachThePage) {
    TOKWset& set = form->mainOKWset();
    TOKWCustomFrameSet* frameSet = Editing();
    const std::int32_t page = frameSet->MainPageNumber();
    ASSERT_GE(page, 0);
    auto* quote = set.NewObjectOfKind(stileParagrafo).release();
    quote->SetName("Quote");
    quote->Register(-1);
    frameSet->SetMainPageNumber(-1);
    set.GetObjectAt(testoHtml, page)
        ->SetMainBlock(std::make_unique<TMemoryStream>("<Z S" + std::to_string(quote->Index()) + " >quoted" +
                                                       std::string(1, '\0')));
    frameSet->SetMainPageNumber(page);
    TOKWboxView* body = frameSet->GetMainPageBox();
    ASSERT_NE(body, nullptr);
    body->setFocus();
    body->SetSelectionAndRepaint({0, 6}, {0, 6});
    QTest::keyClicks(body, " text");
    ASSERT_TRUE(form->Action("EditUndo")->isEnabled());

    responder.answers = {idYes};
    SetModalRunner([quote](QDialog& d) {
        if (auto* combo = d.findChild<QComboBox*>("ValueCombo")) {
            combo->setCurrentText("[no style]");
            return int(QDialog::Accepted);
        }
        auto* styles = dynamic_cast<TFstili*>(&d);
        if (!styles) return int(QDialog::Rejected);
        d.show();
        QApplication::processEvents();
        styles->OKWstili->SelectObject(quote->GetId());
        styles->BCancClick();
        styles->BOk->click();
        return d.result();
    });
    form->Action("FormatStyles")->trigger();
    SetModalRunner({});
    Settle();
    ASSERT_EQ(set.GetStyleByName("Quote"), nullptr);
    body = frameSet->GetMainPageBox();
    ASSERT_NE(body, nullptr);
    ASSERT_EQ(Lines(body), (std::vector<std::string>{"quoted text"}));

    // Ok recorded the style it kept as a step of its own: it is the only one.
    for (int undo = 0; undo < 2; ++undo) {
        form->UndoButtonClick();
        Settle();
        body = frameSet->GetMainPageBox();
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(Lines(body), (std::vector<std::string>{"quoted text"}));
        EXPECT_EQ(body->Caret.CharIndex, 11);
        EXPECT_FALSE(form->Action("EditUndo")->isEnabled());
    }
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : form.get();
    QTest::keyClicks(target, "QQQ");
    EXPECT_EQ(Lines(frameSet->GetMainPageBox()), (std::vector<std::string>{"quoted textQQQ"}));
}

// Closing the images and files album leaves the caret where the user left
// it, and the next key lands there.
TEST_F(MainFormProperties, TheAlbumLeavesTheCaretWhereItWas) {
    TOKWCustomFrameSet* frameSet = Editing();
    TOKWboxView* body = frameSet->GetMainPageBox();
    ASSERT_NE(body, nullptr);
    body->setFocus();
    QTest::keyClicks(body, "abcdefgh");
    ASSERT_EQ(body->Caret.CharIndex, 8);
    int opened = 0;
    SetModalRunner([&opened](QDialog& d) {
        auto* album = dynamic_cast<TFalbum*>(&d);
        if (!album) return int(QDialog::Rejected);
        ++opened;
        d.show();
        QApplication::processEvents();
        album->findChild<QPushButton*>("BCancel")->click();
        return d.result();
    });
    form->Action("HypertextAlbum")->trigger();
    SetModalRunner({});
    Settle();
    ASSERT_EQ(opened, 1);
    body = frameSet->GetMainPageBox();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->Caret.ParaIndex, body->FirstBodyIndex());
    EXPECT_EQ(body->Caret.CharIndex, 8);
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    Settle();
    EXPECT_EQ(QApplication::focusWidget(), body);
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : form.get();
    QTest::keyClick(target, Qt::Key_X);
    EXPECT_EQ(Lines(frameSet->GetMainPageBox())[std::size_t(body->FirstBodyIndex())].substr(0, 9), "abcdefghx");
}

// Ok in the styles window gives the keys back to the page's text box, as
// it had them before: the next key lands in the text.
TEST_F(MainFormProperties, TheStylesWindowGivesTheFocusBackToTheText) {
    TOKWCustomFrameSet* frameSet = form->FrameSet();
    if (frameSet->IsReadOnly()) form->Action("EditButton")->trigger();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    TOKWboxView* body = frameSet->GetMainPageBox();
    ASSERT_NE(body, nullptr);
    body->setFocus();
    QTest::keyClicks(body, "ab");
    ASSERT_EQ(QApplication::focusWidget(), body);
    int opened = 0;
    SetModalRunner([&opened](QDialog& d) {
        auto* styles = dynamic_cast<TFstili*>(&d);
        if (!styles) return int(QDialog::Rejected);
        ++opened;
        d.show();
        d.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
        styles->BOk->click();
        return d.result();
    });
    form->Action("FormatStyles")->trigger();
    SetModalRunner({});
    ASSERT_EQ(opened, 1);
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
    body = frameSet->GetMainPageBox();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), body);
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : form.get();
    QTest::keyClick(target, Qt::Key_C);
    EXPECT_EQ(body->Paragraphs[std::size_t(body->FirstBodyIndex())]->Text, "abc");
}

TEST_F(MainFormProperties, APasswordSetInTheOptionsIsAskedOnReopening) {
    SetModalRunner([](QDialog& d) {
        auto* dialog = dynamic_cast<TFopzHyp*>(&d);
        if (!dialog) return int(QDialog::Rejected);
        d.show();
        QApplication::processEvents();
        dialog->Epass->setText("secret");
        dialog->BOkClick();
        return d.result();
    });
    form->Action("HypertextProperties")->trigger();
    SetModalRunner({});
    saveAs = (data.path() + "/locked.okw").toStdString();
    form->Action("FileSaveAs")->trigger();
    ASSERT_EQ(form->FileName, saveAs);

    ASSERT_TRUE(form->LoadDocument(saveAs, false));
    EXPECT_FALSE(form->EditorModeEntered);
    int asked = 0;
    SetModalRunner([&asked](QDialog& d) {
        ++asked;
        auto* edit = d.findChild<QLineEdit*>("ValueEdit");
        if (!edit) return int(QDialog::Rejected);
        edit->setText("secret");
        return int(QDialog::Accepted);
    });
    form->Action("EditButton")->trigger();
    SetModalRunner({});
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(form->Action("EditButton")->isChecked());
}

// A password with the hypertext's own letters opens it again: the question
// turns what is typed into the same bytes the options window stored. What the
// user's own code page would make of it does not.
TEST_F(MainFormProperties, APasswordInTheHypertextsLettersOpensIt) {
    form->mainOKWset().SetFontCharSet(238);  // East europe
    const QString password = QString::fromUtf8("\u0159eka");
    SetModalRunner([&password](QDialog& d) {
        auto* dialog = dynamic_cast<TFopzHyp*>(&d);
        if (!dialog) return int(QDialog::Rejected);
        d.show();
        QApplication::processEvents();
        dialog->Epass->setText(password);
        dialog->BOkClick();
        return d.result();
    });
    form->Action("HypertextProperties")->trigger();
    SetModalRunner({});
    saveAs = (data.path() + "/zamek.okw").toStdString();
    form->Action("FileSaveAs")->trigger();
    ASSERT_EQ(form->FileName, saveAs);
    ASSERT_TRUE(form->LoadDocument(saveAs, false));
    ASSERT_FALSE(form->EditorModeEntered);

    for (const auto& [typed, granted] : {std::pair{"\u00F8eka", false}, std::pair{"\u0159eka", true}}) {
        SCOPED_TRACE(typed);
        responder.messages.clear();
        SetModalRunner([typed = typed](QDialog& d) {
            auto* edit = d.findChild<QLineEdit*>("ValueEdit");
            if (!edit) return int(QDialog::Rejected);
            edit->setText(QString::fromUtf8(typed));
            return int(QDialog::Accepted);
        });
        form->Action("EditButton")->trigger();
        SetModalRunner({});
        EXPECT_EQ(form->Action("EditButton")->isChecked(), granted);
        EXPECT_EQ(responder.messages, granted ? std::vector<std::string>{} : std::vector<std::string>{"Password KO!"});
    }

    // Cyrillic chosen in the options, saved and opened again: the password
    // still opens it, and the word its bytes read as now does not.
    SetModalRunner([](QDialog& d) {
        auto* dialog = dynamic_cast<TFopzHyp*>(&d);
        if (!dialog) return int(QDialog::Rejected);
        d.show();
        QApplication::processEvents();
        dialog->CBchar->setCurrentIndex(CharsetRowOf(204));
        dialog->BOkClick();
        return d.result();
    });
    form->Action("HypertextProperties")->trigger();
    SetModalRunner({});
    ASSERT_EQ(form->mainOKWset().GetFontCharSet(), 204);
    form->Action("FileSave")->trigger();
    ASSERT_TRUE(form->LoadDocument(saveAs, false));
    for (const auto& [typed, granted] : {std::pair{"\u0448eka", false}, std::pair{"\u0159eka", true}}) {
        SCOPED_TRACE(typed);
        responder.messages.clear();
        SetModalRunner([typed = typed](QDialog& d) {
            auto* edit = d.findChild<QLineEdit*>("ValueEdit");
            if (!edit) return int(QDialog::Rejected);
            edit->setText(QString::fromUtf8(typed));
            return int(QDialog::Accepted);
        });
        form->Action("EditButton")->trigger();
        SetModalRunner({});
        EXPECT_EQ(form->Action("EditButton")->isChecked(), granted);
    }
}

// A charset chosen in the options shows at once in the page's own controls:
// a text area, an edit box and a list read their same bytes in the new set.
TEST_F(MainFormProperties, TheFieldsOfThePageShowTheNewCharsetAtOnce) {
    TOKWset& set = form->mainOKWset();
    set.SetFontCharSet(238);
    const std::string czech =
        "\xF8"
        "eka";  // "\u0159eka" in 1250, "\u0448eka" in 1251
    const auto field = [&](std::uint8_t status, const std::function<void(TOKWoggetto&)>& fill) {
        auto o = std::make_unique<TOKWoggetto>();
        o->SetKind(inputStat);
        o->SetHypertext(&set);
        o->Release();
        o->InitNew();
        o->SetStatus(status);
        for (std::size_t at = rec::field::Columns::offset; at <= rec::field::Multiple::offset; ++at)
            o->Rec().SetByte(at, 0);
        o->Rec().SetStr<rec::field::Name>("f");
        o->Rec().SetStr<rec::field::Value>("");
        o->Rec().Set<rec::field::InitialValue>(1);
        fill(*o);
        TOKWoggetto* r = o.release();
        r->Register(-1);
        char tag[16];
        std::snprintf(tag, sizeof tag, "<$%08X>", unsigned(r->GetId()));
        return std::string(tag);
    };
    const std::string tags =
        field(status::field::TextArea,
              [&](TOKWoggetto& o) { o.SetMainBlock(std::make_unique<TMemoryStream>(czech + "\r\n")); }) +
        field(status::field::Edit, [&](TOKWoggetto& o) { o.Rec().SetStr<rec::field::Value>(czech); }) +
        field(status::field::Combo,
              [&](TOKWoggetto& o) { o.SetMainBlock(std::make_unique<TMemoryStream>(czech + "\nv\n1\n")); });
    TOKWtesto* page = AddPage("Fields", {tags});
    form->FrameSet()->SetMainPageNumber(page->Index());
    QApplication::processEvents();
    const auto shown = [&] {
        QStringList texts;
        for (auto* memo : form->FrameSet()->findChildren<TZadMemo*>()) texts << memo->Inner()->toPlainText();
        for (auto* edit : form->FrameSet()->findChildren<TZadEdit*>()) texts << edit->Inner()->text();
        for (auto* combo : form->FrameSet()->findChildren<TZadComboBox*>()) texts << combo->FList->currentText();
        return texts;
    };
    const QString before = QString::fromUtf8("\u0159eka"), after = QString::fromUtf8("\u0448eka");
    ASSERT_EQ(shown(), (QStringList{before, before, before}));
    SetModalRunner([](QDialog& d) {
        auto* dialog = dynamic_cast<TFopzHyp*>(&d);
        if (!dialog) return int(QDialog::Rejected);
        d.show();
        QApplication::processEvents();
        dialog->CBchar->setCurrentIndex(CharsetRowOf(204));
        dialog->BOkClick();
        return d.result();
    });
    form->Action("HypertextProperties")->trigger();
    SetModalRunner({});
    QApplication::processEvents();
    EXPECT_EQ(shown(), (QStringList{after, after, after}));
}

}  // namespace
}  // namespace tavora
TAVORA_TEST_APPLICATION(QApplication);
