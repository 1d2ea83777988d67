// The page commands of the main window, driven as a user drives them: the
// page-number box and "Page +1" / "Page -1" over a page table with deleted
// pages, "No header" and "No footer" against the hypertext's default, the
// frames view toggle, and select all.
#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QApplication>
#include <QMenu>
#include <QPalette>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dialogs/widgets/u3propCornF.h"
#include "document/uOKWheader.h"
#include "document/uOKWrecord.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWframe.h"
#include "editor/widgets/uOKWframeSet.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/controls/RvSpin.h"
#include "foundation/uDataFolders.h"
#include "foundation/uMsgDir.h"
#include "foundation/uRegOptions.h"
#include "platform/Desktop.h"
#include "platform/Messages.h"
#include "platform/Streams.h"
#include "shell/uMainForm.h"
#include "shell/uStartup.h"
#include "tests/document/DocumentTestKit.h"
#include "tests/shell/ShellTestKit.h"

#include "tests/TestMain.h"

namespace tavora {
namespace {

class MainFormPages : public testkit::MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        if (HasFatalFailure()) return;
        frameSet = form->FrameSet();
        box = form->PageNumberBox();
        ASSERT_NE(frameSet, nullptr);
        ASSERT_NE(box, nullptr);
        ASSERT_EQ(form->mainOKWset().Count(testoHtml), 1);  // the blank hypertext's page
    }

    // Pages 1 to `last` with the text "Page <n>"; the indices of those given
    // in `deleted` are then released, leaving free slots.
    void AddPages(int last, std::vector<int> deleted = {}) {
        TOKWset& set = form->mainOKWset();
        for (int i = 1; i <= last; ++i)
            ASSERT_EQ(testkit::AddPage(set, "<Z S0 >Page " + std::to_string(i))->Index(), i);
        for (int i : deleted) set.GetObjectAt(testoHtml, i)->Release();
    }
    // A page shown as link following shows it, with its number in the box.
    void Show(std::int32_t page) {
        frameSet->SetMainPageNumber(page);
        ASSERT_EQ(frameSet->MainPageNumber(), page);
        box->SetValue(page);
    }
    void Settle() {
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    }
    bool Red() const { return box->palette().color(QPalette::Text) == QColor(Qt::red); }
    TOKWboxView* Body() const { return frameSet->GetMainPageBox(); }
    TOKWtesto* Page(std::int32_t index) {
        return dynamic_cast<TOKWtesto*>(form->mainOKWset().GetObjectAt(testoHtml, index));
    }

    TOKWCustomFrameSet* frameSet = nullptr;
    TRvSpinEdit* box = nullptr;
};

// Pages 0 to 5 with 3 and 4 deleted, browsed by number and by steps.
TEST_F(MainFormPages, BrowsingSkipsDeletedPagesAndRefusesNumbersThatNameNoPage) {
    AddPages(5, {3, 4});
    enum How { Typed, Plus, Minus, Arrow };
    struct Case {
        const char* name;
        std::int32_t shown;
        How how;
        const char* typed;    // for Typed
        std::int32_t page;    // shown afterwards
        const char* boxText;  // in the box afterwards
        bool red;
    };
    const std::vector<Case> cases = {
        {"plus over deleted pages", 2, Plus, "", 5, "5", false},
        {"minus over deleted pages", 5, Minus, "", 2, "2", false},
        {"minus on the first page", 0, Minus, "", 0, "0", false},
        {"plus on the last page", 5, Plus, "", 5, "6", true},
        {"minus after running past the end", 5, Minus, "", 2, "2", false},
        {"typed page", 0, Typed, "1", 1, "1", false},
        {"typed free slot, skip ends at the table's end", 2, Typed, "4", 2, "4", true},
        {"typed free slot, skipped downwards", 5, Typed, "4", 2, "2", false},
        {"typed past the table", 2, Typed, "9", 2, "9", true},
        {"typed text", 2, Typed, "abc", 0, "0", false},
        {"typed negative", 2, Typed, "-3", 0, "0", false},
        {"arrow up over deleted pages", 2, Arrow, "", 5, "5", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before may have left the box red on purpose: that one
        // runs on from it, the others start from the page shown.
        if (std::string(c.name) != "minus after running past the end") Show(c.shown);
        switch (c.how) {
            case Typed:
                box->setText(QString::fromLatin1(c.typed));
                QTest::keyClick(box, Qt::Key_Return);
                break;
            case Plus: form->Action("PagePlus")->trigger(); break;
            case Minus: form->Action("PageMinus")->trigger(); break;
            case Arrow: box->UpClick(); break;
        }
        EXPECT_EQ(frameSet->MainPageNumber(), c.page);
        EXPECT_EQ(box->text().toStdString(), c.boxText);
        EXPECT_EQ(Red(), c.red);
        EXPECT_TRUE(form->CommandReady);
        EXPECT_TRUE(form->Ready);
        EXPECT_TRUE(box->isEnabled());
    }

    // Not while another command runs, nor in reader mode.
    Show(2);
    form->CommandReady = false;
    form->Action("PagePlus")->trigger();
    EXPECT_EQ(frameSet->MainPageNumber(), 2);
    form->CommandReady = true;
    form->Action("EditButton")->trigger();
    ASSERT_TRUE(frameSet->IsReadOnly());
    form->Pagina11Click(1);
    EXPECT_EQ(frameSet->MainPageNumber(), 2);
}

// The hypertext's default header and footer are page 2 and page 3; page 1
// uses them until "No header" / "No footer" turns them off for that page.
TEST_F(MainFormPages, NoHeaderAndNoFooterTurnOffTheDefaultForThePage) {
    AddPages(3);
    TOKWset& set = form->mainOKWset();
    set.Header().SetI32(hdr::HeaderPage, 2);
    set.Header().SetI32(hdr::FooterPage, 3);
    struct Case {
        const char* name;
        Qt::Key key;
        bool header;
    };
    for (const Case& c : {Case{"no header", Qt::Key_F3, true}, Case{"no footer", Qt::Key_F4, false}}) {
        SCOPED_TRACE(c.name);
        Show(1);
        TOKWboxView* body = Body();
        ASSERT_NE(body, nullptr);
        EXPECT_GT(c.header ? body->HeaderCount : body->FooterCount, 0);
        form->SetModified(false);
        ASSERT_FALSE(form->IsModified());
        body->setFocus();
        QTest::keyClick(body, c.key, Qt::ShiftModifier);
        Settle();  // the page is shown again

        ASSERT_EQ(frameSet->MainPageNumber(), 1);
        body = Body();
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(c.header ? body->HeaderCount : body->FooterCount, 0);
        // The page keeps "none" (-2), not "the document's" (-1).
        ASSERT_NE(Page(1), nullptr);
        EXPECT_EQ(c.header ? Page(1)->Rec().Get<rec::page::HeaderPage>() : Page(1)->Rec().Get<rec::page::FooterPage>(),
                  -2);
        EXPECT_TRUE(form->IsModified());
        // Other pages still follow the default.
        EXPECT_EQ(c.header ? Page(0)->Rec().Get<rec::page::HeaderPage>() : Page(0)->Rec().Get<rec::page::FooterPage>(),
                  -1);
    }
    EXPECT_TRUE(responder.messages.empty());
}

// The footer comes after the last body paragraph on the page shown when a
// file opens as on a page reached later, whether the text is shorter or
// taller than the window.
TEST_F(MainFormPages, TheFooterFollowsTheTextOnThePageShownAtOpening) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (int lines : {1, 60}) {
        SCOPED_TRACE(lines);
        std::string text;
        for (int i = 0; i < lines; ++i) text += "<Z S0 >Body line " + std::to_string(i);
        const std::string path = folder.filePath(QString("footer%1.okw").arg(lines)).toStdString();
        {
            TOKWset set;
            set.NewDocument();
            ASSERT_EQ(testkit::AddPage(set, text)->Index(), 0);
            testkit::AddPage(set, "<Z S0 >Second page");
            TOKWtesto* foot = testkit::AddPage(set, "<Z S0 >The footer");
            set.Header().SetI32(hdr::FooterPage, foot->Index());
            ASSERT_TRUE(set.SaveToFile(path));
        }
        form.reset();
        Start({"tavora", path});
        frameSet = form->FrameSet();
        box = form->PageNumberBox();
        ASSERT_EQ(frameSet->MainPageNumber(), 0);
        // Where the footer stands, in the box and on the screen.
        auto footerPlace = [&](TOKWboxView* body) -> std::int32_t {
            if (body->FooterCount <= 0) {
                ADD_FAILURE() << "no footer";
                return -1;
            }
            const TOKWparag& last = *body->Paragraphs[std::size_t(body->LastBodyIndex())];
            const TOKWparag& footer = *body->Paragraphs[std::size_t(body->LastBodyIndex() + 1)];
            EXPECT_EQ(footer.Text, "The footer");
            EXPECT_GT(footer.Top, last.Bottom);
            EXPECT_GE(body->height(), footer.Bottom + 1);
            return footer.Top;
        };
        Settle();
        TOKWboxView* body = Body();
        ASSERT_NE(body, nullptr);
        const std::int32_t atOpening = footerPlace(body);
        Show(1);
        Settle();
        Show(0);
        Settle();
        body = Body();
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(footerPlace(body), atOpening);
    }
}

TEST_F(MainFormPages, ShowFramesButtonAndItemAgreeWithTheEditor) {
    QAction* button = form->Action("NestedButton");
    QAction* item = form->Action("HypertextShowFrames");
    QAction* manager = form->Action("PropCorn");
    ASSERT_TRUE(button->isEnabled());
    ASSERT_TRUE(button->isChecked());
    ASSERT_TRUE(item->isChecked());
    ASSERT_TRUE(frameSet->ShowNested());
    Show(0);
    // Each control switches the view; the other follows, and the frameset
    // manager is offered only while frames are shown.
    for (QAction* control : {button, item, item, button}) {
        const bool before = frameSet->ShowNested();
        control->trigger();
        EXPECT_EQ(frameSet->ShowNested(), !before);
        EXPECT_EQ(button->isChecked(), !before);
        EXPECT_EQ(item->isChecked(), !before);
        EXPECT_EQ(manager->isVisible(), !before);
        EXPECT_EQ(frameSet->MainPageNumber(), 0);
        EXPECT_NE(Body(), nullptr);
    }
}

// The bars that split a page into frames are on the screen exactly while
// "Show frames" is down, whichever way it went; a frame set the view holds
// all the same (a layout loaded while the frames are off) is the page's and
// is kept by Ctrl+S, in the window and in the file.
TEST_F(MainFormPages, ShowFramesBarsFollowTheButtonAndAFrameSetIsAlwaysSaved) {
    QAction* button = form->Action("NestedButton");
    QAction* item = form->Action("HypertextShowFrames");
    Show(0);
    const auto barsShown = [this] {
        TOKWFrame* root = frameSet->RootFrame();
        return root && (root->TopBar()->isVisibleTo(frameSet) || root->LeftBar()->isVisibleTo(frameSet));
    };
    EXPECT_TRUE(barsShown());
    for (QAction* control : {button, button, item, item, button}) {
        control->trigger();
        Settle();
        EXPECT_EQ(barsShown(), button->isChecked());
        EXPECT_EQ(frameSet->ShowNested(), button->isChecked());
    }
    ASSERT_FALSE(button->isChecked());

    ASSERT_TRUE(frameSet->RootFrame()->Split(0, 120));
    ASSERT_TRUE(frameSet->HasFrames());
    QTemporaryDir folder;
    saveAs = folder.filePath("frames.okw").toStdString();
    form->Action("FileSave")->trigger();
    Settle();
    ASSERT_TRUE(QFile::exists(QString::fromStdString(saveAs)));
    EXPECT_NE(form->mainOKWset().GetPageFrameMap(0), nullptr);

    form.reset();
    Start({"tavora", saveAs});
    ASSERT_NE(form->FrameSet(), nullptr);
    ASSERT_NE(form->mainOKWset().GetPageFrameMap(0), nullptr);
    if (!form->Action("NestedButton")->isChecked()) form->Action("NestedButton")->trigger();
    form->FrameSet()->SetMainPageNumber(0);
    EXPECT_TRUE(form->FrameSet()->HasFrames());

    // Showing the frames or not is a view of the document, no edit of it.
    Settle();
    ASSERT_FALSE(form->IsModified());
    for (QAction* control : {form->Action("NestedButton"), form->Action("NestedButton"),
                             form->Action("HypertextShowFrames"), form->Action("HypertextShowFrames")}) {
        control->trigger();
        Settle();
        EXPECT_FALSE(form->mainOKWset().Modified);
        EXPECT_FALSE(form->IsModified());
    }
    EXPECT_NE(form->mainOKWset().GetPageFrameMap(0), nullptr);
}

TEST_F(MainFormPages, SelectAllSelectsTheBodyWithoutHeaderAndFooter) {
    TOKWset& set = form->mainOKWset();
    testkit::AddPage(set, "<Z S0 >Head");
    testkit::AddPage(set, "<Z S0 >First<Z S0 >Second part");
    testkit::AddPage(set, "<Z S0 >Foot");
    set.Header().SetI32(hdr::HeaderPage, 1);
    set.Header().SetI32(hdr::FooterPage, 3);
    Show(2);
    TOKWboxView* body = Body();
    ASSERT_NE(body, nullptr);
    ASSERT_GT(body->HeaderCount, 0);
    ASSERT_GT(body->FooterCount, 0);
    EXPECT_FALSE(form->Action("CopyButton")->isEnabled());
    QTest::keyClick(body, Qt::Key_F2, Qt::ControlModifier);

    ASSERT_TRUE(body->HasSelection);
    TParaCharPos start, end;
    body->GetSelStart(start);
    body->GetSelEnd(end);
    EXPECT_EQ(start, (TParaCharPos{body->FirstBodyIndex(), 0}));
    EXPECT_EQ(end.Para, body->LastBodyIndex());
    EXPECT_EQ(body->Paragraphs[std::size_t(end.Para)]->Text, "Second part");
    EXPECT_EQ(end.Char, 11);
    EXPECT_EQ(frameSet->ActiveControl(), body);
    // The tools follow the selection.
    EXPECT_TRUE(form->Action("CopyButton")->isEnabled());
}

// "Edit frame..." of the frame pop-up: the frames view goes off and the
// frame's page is shown alone, through link following (Back returns).
TEST_F(MainFormPages, EditFrameShowsTheFramesPageAloneWithoutFrames) {
    AddPages(2);
    Show(0);
    Show(2);
    ASSERT_TRUE(frameSet->ShowNested());
    ASSERT_NE(Body(), nullptr);
    frameSet->FocusBox(*Body());
    QAction* edit = form->Action("Editacornicedasola1");
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(form->PopupMenuCornice->actions().contains(edit));
    edit->trigger();
    Settle();
    EXPECT_FALSE(frameSet->ShowNested());
    EXPECT_FALSE(form->Action("NestedButton")->isChecked());
    EXPECT_FALSE(form->Action("HypertextShowFrames")->isChecked());
    EXPECT_EQ(frameSet->MainPageNumber(), 2);
    EXPECT_NE(Body(), nullptr);
}

// The page box and the steps do nothing while the editor is inside its own
// page change (a handler of that change moving the page again).
TEST_F(MainFormPages, BrowsingWaitsForThePageChangeToEnd) {
    AddPages(3);
    Show(1);
    auto previous = frameSet->OnPageChanged;
    int inside = 0;
    frameSet->OnPageChanged = [&](TOKWCustomFrameSet& sender) {
        if (previous) previous(sender);
        if (inside++ > 0) return;
        form->Pagina11Click(1);
        box->SetValue(3);
        form->GoToPageNumber();
    };
    frameSet->SetMainPageNumber(2);  // as a followed link changes it
    frameSet->OnPageChanged = previous;
    EXPECT_EQ(inside, 1);
    EXPECT_EQ(frameSet->MainPageNumber(), 2);
    EXPECT_TRUE(form->CommandReady);
}

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// "Save &frameset layout..." starts in the user's templates and writes the
// editor's layout there; a write that fails keeps the file it was to replace
// byte for byte and says so.
TEST_F(MainFormPages, AFramesetLayoutIsSavedWholeOrNotAtAll) {
    const std::string folder = UserDataFolder() + "FrameTemplates";
    const std::string target = folder + "/mine.frm";
    std::ofstream(target, std::ios::binary) << "old\r\nlayout";
    const std::string old = Slurp(target);
    QString startedIn;
    bool asksBeforeOverwriting = false;
    SetModalRunner([&](QDialog& d) {
        auto* chooser = qobject_cast<QFileDialog*>(&d);
        if (!chooser) return int(QDialog::Rejected);
        startedIn = chooser->directory().absolutePath();
        asksBeforeOverwriting = !chooser->testOption(QFileDialog::DontConfirmOverwrite);
        chooser->selectFile(QString::fromStdString(target));
        return int(QDialog::Accepted);
    });
    QAction* save = form->Action("SalvaDispCornici");
    ASSERT_NE(save, nullptr);
    ASSERT_TRUE(form->PopupMenuCornice->actions().contains(save));
    for (const char* step : {"create", "write", "rename"}) {
        SCOPED_TRACE(step);
        responder.messages.clear();
        SetFileStepSeam([step](const std::string& at, const std::string&) { return at == step ? ENOSPC : 0; });
        save->trigger();
        SetFileStepSeam(nullptr);
        EXPECT_EQ(Slurp(target), old);
        ASSERT_EQ(responder.messages.size(), 1u);
        EXPECT_NE(responder.messages[0].find("mine.frm"), std::string::npos);
        EXPECT_TRUE(form->Ready);
    }
    EXPECT_EQ(startedIn.toStdString(), folder);
    EXPECT_TRUE(asksBeforeOverwriting);
    EXPECT_EQ(QDir(QString::fromStdString(folder)).entryList(QDir::Files).size(), 1);  // no temporaries left

    responder.messages.clear();
    save->trigger();
    SetModalRunner({});
    TMemoryStream expected;
    frameSet->SaveLayout(expected, TLayoutPages::RegisteredOnly);
    EXPECT_EQ(Slurp(target), std::string(expected.Bytes()));
    EXPECT_TRUE(responder.messages.empty());

    // Cancelled: nothing written.
    std::ofstream(target, std::ios::binary) << "kept";
    SetModalRunner([](QDialog&) { return int(QDialog::Rejected); });
    save->trigger();
    SetModalRunner({});
    EXPECT_EQ(Slurp(target), "kept");
    EXPECT_TRUE(form->Ready);
}

// The frame pop-up's load asks first; only Yes opens the frameset dialog on
// its templates, and that dialog cancelled changes nothing.
TEST_F(MainFormPages, LoadingAFramesetLayoutFromThePopupAsksFirst) {
    QAction* load = form->Action("CaricaDispCorniciPopup");
    ASSERT_NE(load, nullptr);
    ASSERT_TRUE(form->PopupMenuCornice->actions().contains(load));
    TMemoryStream before;
    frameSet->SaveLayout(before, TLayoutPages::RegisteredOnly);
    for (const auto& [answer, opens] : {std::pair{idYes, true}, std::pair{idNo, false}}) {
        SCOPED_TRACE(answer);
        responder.messages.clear();
        responder.answers = {answer};
        bool opened = false, onTemplates = false;
        SetModalRunner([&](QDialog& d) {
            auto* dialog = dynamic_cast<TFpropCorn*>(&d);
            opened = true;
            onTemplates = dialog && dialog->StartOnTemplates;
            return int(QDialog::Rejected);
        });
        load->trigger();
        SetModalRunner({});
        ASSERT_EQ(responder.messages.size(), 1u);
        EXPECT_EQ(responder.messages[0], "Are you sure?");
        EXPECT_EQ(opened, opens);
        EXPECT_EQ(onTemplates, opens);
        TMemoryStream after;
        frameSet->SaveLayout(after, TLayoutPages::RegisteredOnly);
        EXPECT_EQ(std::string(after.Bytes()), std::string(before.Bytes()));
        EXPECT_TRUE(form->Ready);
    }
}

// The frame pop-up's insert entry, the quick special links and the plug-in
// links sit at their places; opening the entry lists the main "&Insert"
// items in their order and leaves them in the main menu too.
TEST_F(MainFormPages, TheFramePopupsInsertEntryListsTheInsertItemsInPlace) {
    QMenu* popup = form->PopupMenuCornice;
    QMenu* insert = form->Menu("Inserisci1");
    QMenu* entry = form->Menu("Inserisci2");
    ASSERT_NE(insert, nullptr);
    ASSERT_NE(entry, nullptr);
    const QList<QAction*> items = popup->actions();
    ASSERT_GT(items.size(), 10);
    EXPECT_EQ(items[1], entry->menuAction());
    EXPECT_EQ(items[9], form->Menu("Collegamentospecialevelocea1")->menuAction());
    EXPECT_EQ(items[10], form->Menu("Pluginlink1")->menuAction());
    EXPECT_EQ(entry->title(), insert->title());
    const QList<QAction*> main = insert->actions();
    ASSERT_FALSE(main.isEmpty());
    emit popup->aboutToShow();
    emit entry->aboutToShow();
    EXPECT_EQ(entry->actions(), main);
    emit insert->aboutToShow();
    EXPECT_EQ(insert->actions(), main);
    emit entry->aboutToShow();  // opened again: the same items, none twice
    EXPECT_EQ(entry->actions(), main);
}

}  // namespace
}  // namespace tavora

TAVORA_TEST_APPLICATION(QApplication);
