// Undo on pages that a window takes off the editor and shows again (the
// hypertext's header, a page's footer, deleting another page) when they hold
// tables and pictures, and undo of deletions typed in a page set's frame.
// Every Ctrl+Z must bring back the state the page had before the step it
// takes off; a step that cannot do so must not be on the list.
#include <gtest/gtest.h>

#include <regex>
#include <type_traits>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

#include "dialogs/uDialogHost.h"
#include "dialogs/widgets/u3CollegaF.h"
#include "dialogs/widgets/u3cancellaF.h"
#include "dialogs/widgets/u3immaginiF.h"
#include "dialogs/widgets/u3newTabF.h"
#include "dialogs/widgets/u3opzHypF.h"
#include "dialogs/widgets/u3propTestoF.h"
#include "document/uOKWheader.h"
#include "document/uOKWrecord.h"
#include "document/uOKWrefs.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "document/uOKWundo.h"
#include "editor/uOKWparag.h"
#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWframeSet.h"
#include "editor/widgets/uOKWpage.h"
#include "editor/widgets/uOKWvisu.h"
#include "editor/widgets/uZadTable.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/controls/RvSpin.h"
#include "foundation/controls/uflview.h"
#include "foundation/uAImage.h"
#include "foundation/uRegOptions.h"
#include "platform/Desktop.h"
#include "shell/uMainForm.h"
#include "tests/shell/ShellTestKit.h"

#include "tests/TestMain.h"

TAVORA_TEST_APPLICATION(QApplication);

namespace tavora {
namespace {

class MainFormUndoPages : public testkit::MainWindowFixture {
public:
    void SetUp() override {
        InstallPageObjectFactory();
        testkit::MainWindowFixture::SetUp();
    }
    void TearDown() override {
        SetModalRunner({});
        testkit::MainWindowFixture::TearDown();
    }
    TOKWCustomFrameSet* FrameSet() { return form->FrameSet(); }
    TOKWboxView* Body() { return FrameSet()->GetMainPageBox(); }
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
    // Shows the page in the editor, in edit mode, the window active.
    void ShowForEditing(std::int32_t page) {
        TOKWCustomFrameSet* frameSet = FrameSet();
        if (frameSet->IsReadOnly()) form->Action("EditButton")->trigger();
        frameSet->SetMainPageNumber(-1);
        frameSet->SetMainPageNumber(page);
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        ASSERT_NE(Body(), nullptr);
        Body()->setFocus();
    }
    void Trigger(const char* action) { form->Action(action)->trigger(); }
    // Save as (the first time), then Save.
    void SaveTwice() {
        saveAs = (data.path() + "/undo.okw").toStdString();
        Trigger("FileSaveAs");
        Trigger("FileSave");
    }
    static void Settle() {
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    }
    // Ctrl+T in `box`: a table of rows x cols.
    void InsertTable(TOKWboxView* box, int rows, int cols) {
        SetModalRunner([rows, cols](QDialog& d) {
            auto* dialog = dynamic_cast<TFnewTab*>(&d);
            if (!dialog) return int(QDialog::Rejected);
            d.show();
            QApplication::processEvents();
            dialog->Erighe->SetValue(rows);
            dialog->Ecolonne->SetValue(cols);
            dialog->BOkClick();
            return d.result();
        });
        form->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
        box->setFocus();
        QApplication::processEvents();
        const TOKWbackup* newest = form->mainOKWset().UndoList().NewestUndo();
        QTest::keyClick(box, Qt::Key_T, Qt::ControlModifier);
        SetModalRunner({});
        Settle();
        // A key that went to another window inserts nothing: the steps the
        // test then takes back would not be the ones it counts on.
        EXPECT_NE(form->mainOKWset().UndoList().NewestUndo(), newest) << "no table inserted";
    }
    // Closes every window but the main one.
    void CloseOtherWindows() {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window != form.get() && window->isVisible()) window->close();
        Settle();
        for (QWidget* window : QApplication::topLevelWidgets())
            EXPECT_TRUE(window == form.get() || !window->isVisible()) << window->metaObject()->className();
    }
    // A GIF in the data folder, inserted at the caret through the picture window.
    void InsertPicture() {
        QImage picture(16, 12, QImage::Format_RGB32);
        picture.fill(Qt::red);
        const std::string path = data.path().toStdString() + "/pic.gif";
        TGifImage::FromImage(picture, TColorReduction::Octree).SaveToFile(path);
        SetModalRunner([path](QDialog& dialog) {
            auto* chooser = qobject_cast<TFimmagini*>(&dialog);
            if (!chooser) return int(QDialog::Rejected);
            chooser->show();
            chooser->SelectDiskFile(path);
            chooser->DiskList()->setFocus();
            if (QTreeWidgetItem* item = chooser->DiskList()->FindCaption("pic.gif")) item->setSelected(true);
            chooser->BOkClick();
            return chooser->result();
        });
        const TOKWbackup* newest = form->mainOKWset().UndoList().NewestUndo();
        form->Action("Immagine1")->trigger();
        SetModalRunner({});
        Settle();
        EXPECT_NE(form->mainOKWset().UndoList().NewestUndo(), newest) << "no picture inserted";
    }
    static TZadTable* TableIn(const TOKWparag& p) {
        for (TOKWoggetto* o : p.Objects)
            if (o && o->Kind() == tabellaHtml) return dynamic_cast<TZadTable*>(o->Visual());
        return nullptr;
    }
    // What the user sees of the page body (header and footer lines left out):
    // each paragraph's text with its tables (their cells' texts) and pictures.
    static std::vector<std::string> Seen(TOKWbox* box) {
        std::vector<std::string> seen;
        if (!box) return seen;
        for (std::int32_t i = box->FirstBodyIndex(); i <= box->LastBodyIndex(); ++i) {
            const TOKWparag& p = *box->Paragraphs[std::size_t(i)];
            std::string line;
            for (std::size_t c = 0; c < p.Text.size(); ++c) {
                TOKWoggetto* o = p.ObjectAt(int(c));
                if (!o) {
                    line += p.Text[c];
                } else if (o->Kind() == immagineNew) {
                    line += "[picture]";
                } else if (auto* table = dynamic_cast<TZadTable*>(o->Visual())) {
                    line += "[table";
                    for (std::int32_t r = 0; r < table->RowCount(); ++r)
                        for (std::int32_t k = 0; k < table->ColumnCount(); ++k)
                            for (const std::string& cell : Seen(table->CellAt(r, k))) line += " " + cell;
                    line += "]";
                } else {
                    line += "[object]";
                }
            }
            seen.push_back(line);
        }
        return seen;
    }
};

// The page [1x1 table] / [picture]"beta light" / "gamma table alpha bread":
// one edit, then a window that puts the page aside and shows it again, then
// Ctrl+Z to the end. Each Ctrl+Z gives back the page as it was before the
// step it takes off, and the list holds no step that would not: whatever is
// left of it after the window runs back through states the page had.
TEST_F(MainFormUndoPages, UndoAfterAWindowShowsAPageWithATableAgainGivesBackStatesItHad) {
    TOKWset& set = form->mainOKWset();
    // By index: a save reads the document back and makes every page anew.
    const std::int32_t top = AddPage("Top", {"Top line"})->Index();
    const std::int32_t bottom = AddPage("Bottom", {"Bottom line"})->Index();
    const struct {
        const char* what;
        std::function<void(MainFormUndoPages&)> edit;
    } edits[] = {
        {"typing at the table",
         [](MainFormUndoPages& t) {
             t.Body()->SetSelectionAndRepaint({0, 0}, {0, 0});
             QTest::keyClicks(t.Body(), "zz");
         }},
        {"Enter at the table",
         [](MainFormUndoPages& t) {
             t.Body()->SetSelectionAndRepaint({0, 0}, {0, 0});
             QTest::keyClick(t.Body(), Qt::Key_Return);
         }},
        {"typing in the cell",
         [](MainFormUndoPages& t) {
             TZadTable* table = TableIn(*t.Body()->Paragraphs[0]);
             ASSERT_NE(table, nullptr);
             TOKWboxView* cell = table->Cell(0, 0);
             cell->setFocus();
             t.FrameSet()->SetActiveWidget(cell);
             QTest::keyClicks(cell, "home");
         }},
        {"deleting the picture",
         [](MainFormUndoPages& t) {
             t.Body()->SetSelectionAndRepaint({1, 0}, {1, 0});
             QTest::keyClick(t.Body(), Qt::Key_Delete);
         }},
    };
    const struct {
        const char* what;
        std::function<void(MainFormUndoPages&, TOKWtesto* other)> run;
    } windows[] = {
        {"hypertext header",
         [&set, top](MainFormUndoPages& t, TOKWtesto*) {
             SetModalRunner([&set, top](QDialog& d) {
                 if (auto* chooser = dynamic_cast<TFCollega*>(&d)) {
                     chooser->ChosenObject = set.GetObjectAt(testoHtml, top);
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
             t.Trigger("HypertextProperties");
             EXPECT_EQ(set.Header().I32(hdr::HeaderPage), top) << "the header was set";
         }},
        {"page footer",
         [&set, bottom](MainFormUndoPages& t, TOKWtesto*) {
             SetModalRunner([&set, bottom](QDialog& d) {
                 if (auto* chooser = dynamic_cast<TFCollega*>(&d)) {
                     chooser->ChosenObject = set.GetObjectAt(testoHtml, bottom);
                     return int(QDialog::Accepted);
                 }
                 auto* dialog = dynamic_cast<TFpropTesto*>(&d);
                 if (!dialog) return int(QDialog::Rejected);
                 d.show();
                 QApplication::processEvents();
                 dialog->BheadClick(true);
                 dialog->BOkClick();
                 return d.result();
             });
             t.Trigger("FormatHeaderFooter");
             // The page is stored with its new footer once the window is gone.
             Settle();
             const TOKWoggetto* shown = set.GetObjectAt(testoHtml, t.FrameSet()->MainPageNumber());
             ASSERT_NE(shown, nullptr);
             EXPECT_EQ(shown->Rec().Get<rec::page::FooterPage>(), MakeObjectId(testoHtml, bottom))
                 << "the footer was set";
         }},
        {"deleting another page",
         [](MainFormUndoPages&, TOKWtesto* other) {
             SetModalRunner([](QDialog& dialog) {
                 auto* window = qobject_cast<TFCancella*>(&dialog);
                 if (!window) return int(QDialog::Rejected);
                 window->show();
                 testkit::WaitUntil([&] { return !window->Searching(); });
                 window->BOkClick();
                 return window->result();
             });
             DialogHost().DeleteObjectsDialog({other}, false);
         }},
        {"saving", [](MainFormUndoPages& t, TOKWtesto*) { t.SaveTwice(); }},
    };
    int run = 0;
    // The page built afresh, the edit made, the window run (none: the
    // control run), then Ctrl+Z to the end: the states the body went through,
    // the one after the window first, a Ctrl+Z that left the body as it was
    // (the window's own step) not counted.
    const auto undone = [&](const auto& e, const auto* w) {
        std::vector<std::vector<std::string>> states;
        set.Header().SetI32(hdr::HeaderPage, -1);
        set.Header().SetI32(hdr::FooterPage, -1);
        const std::int32_t page =
            AddPage("Page" + std::to_string(run), {"beta light", "gamma table alpha bread"})->Index();
        TOKWtesto* other = AddPage("Other" + std::to_string(run++), {"other"});
        ShowForEditing(page);
        Body()->SetSelectionAndRepaint({0, 0}, {0, 0});
        InsertPicture();
        Body()->SetSelectionAndRepaint({0, 0}, {0, 0});
        InsertTable(Body(), 1, 1);
        EXPECT_EQ(Seen(Body()),
                  (std::vector<std::string>{"[table ]", "[picture]beta light", "gamma table alpha bread"}));
        set.UndoList().Clear();
        form->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
        const std::vector<std::string> start = Seen(Body());
        e.edit(*this);
        Settle();
        const std::vector<std::string> edited = Seen(Body());
        EXPECT_NE(edited, start);
        if (w) {
            w->run(*this, other);
            SetModalRunner({});
            Settle();
            EXPECT_EQ(FrameSet()->MainPageNumber(), page);
            EXPECT_EQ(Seen(Body()), edited) << "the window left the body as it was";
        }
        states.push_back(Seen(Body()));
        for (int guard = 0; guard < 20 && form->Action("EditUndo")->isEnabled(); ++guard) {
            form->UndoButtonClick();
            Settle();
            if (Seen(Body()) != states.back()) states.push_back(Seen(Body()));
        }
        if (!w) EXPECT_EQ(states.back(), start) << "the control run undoes to the start";
        return states;
    };
    for (const auto& e : edits) {
        SCOPED_TRACE(e.what);
        const auto control = undone(e, static_cast<const std::remove_cvref_t<decltype(windows[0])>*>(nullptr));
        if (HasFailure()) return;
        for (const auto& w : windows) {
            SCOPED_TRACE(w.what);
            const auto states = undone(e, &w);
            // Steps may have gone with the window (the oldest ones, whole);
            // those left bring back exactly the states of the control run.
            ASSERT_LE(states.size(), control.size());
            for (std::size_t k = 0; k < states.size(); ++k) EXPECT_EQ(states[k], control[k]) << "Ctrl+Z " << k;
        }
    }
}

// Delete, then BackSpace twice (the second joins the paragraph to the one
// before it) in paragraph 2 of a page, reached by a click from another
// frame: each Ctrl+Z gives back the text as it stood before its step, as on
// a page without frames.
TEST_F(MainFormUndoPages, UndoingAJoinTypedInAFrameGivesBackTheParagraph) {
    TOKWset& set = form->mainOKWset();
    for (const bool frames : {false, true}) {
        SCOPED_TRACE(frames ? "in a frame" : "without frames");
        TOKWtesto* text = AddPage("Text", {"alpha one", "abjde mistaek light", "omega"});
        if (!frames) {
            ShowForEditing(text->Index());
        } else {
            // The page set: another page on the left, the text on the right.
            TOKWtesto* left = AddPage("Left", {"Left one", "Left two"});
            const std::int32_t main = AddPage("Set", {"set"})->Index();
            ShowForEditing(main);
            ASSERT_TRUE(FrameSet()->RootFrame()->Split(1, 200));
            FrameSet()->RootFrame()->ChildFrames()[0]->ShowPage(left);
            FrameSet()->RootFrame()->ChildFrames()[1]->ShowPage(text);
            const std::int32_t map = FrameSet()->StoreFrameMap();
            ASSERT_GE(map, 0);
            set.GetObjectAt(testoHtml, main)->Rec().Set<rec::page::FrameMap>(map);
            FrameSet()->SetMainPageNumber(-1);
            FrameSet()->SetMainPageNumber(main);
            Settle();
        }
        auto boxWith = [&](const std::string& first) -> TOKWboxView* {
            for (TOKWpage* shown : FrameSet()->GetShownPages())
                if (shown && shown->Body && !shown->Body->Paragraphs.empty() &&
                    shown->Body->Paragraphs[std::size_t(shown->Body->FirstBodyIndex())]->Text == first)
                    return shown->Body;
            return nullptr;
        };
        TOKWboxView* box = boxWith("alpha one");
        ASSERT_NE(box, nullptr);
        const std::vector<std::string> before = Seen(box);
        set.UndoList().Clear();
        auto clickAt = [](TOKWboxView* target, TParaCharPos at) {
            const TTextPos pos = target->ResolvePos(at);
            QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(pos.X + 1, pos.Top + std::max(pos.Height, 2) / 2));
            Settle();
        };
        if (frames) {
            TOKWboxView* other = boxWith("Left one");
            ASSERT_NE(other, nullptr);
            ASSERT_NE(other, box);
            clickAt(other, {1, 3});
        }
        clickAt(box, {1, 1});
        ASSERT_EQ(box->Caret.ParaIndex, 1);
        ASSERT_EQ(box->Caret.CharIndex, 1);
        QTest::keyClick(box, Qt::Key_Delete);
        QTest::keyClick(box, Qt::Key_Backspace);
        const std::vector<std::string> deleted = Seen(box);
        ASSERT_EQ(deleted[1], "jde mistaek light");
        QTest::keyClick(box, Qt::Key_Backspace);
        ASSERT_EQ(Seen(box)[0], "alpha onejde mistaek light");

        ASSERT_TRUE(form->Action("EditUndo")->isEnabled());
        form->UndoButtonClick();
        Settle();
        EXPECT_EQ(Seen(box), deleted);
        while (form->Action("EditUndo")->isEnabled()) {
            form->UndoButtonClick();
            Settle();
        }
        EXPECT_EQ(Seen(box), before);
    }
}

// A page holding a picture, a table and typed text, then a command that
// stores the shown page, done or with its window closed: no step goes, the
// page stored is the one shown, and Ctrl+Z takes back the typing, the table
// and the picture in turn, each giving back the page as it was.
TEST_F(MainFormUndoPages, StoringThePageKeepsTheStepsOfItsPicturesAndTables) {
    TOKWset& set = form->mainOKWset();
    // "" stores the page itself; the others are commands whose windows are
    // closed as soon as they open.
    const char* const commands[] = {"", "HypertextAlbum", "FileAllPages", "HypertextDeletePages", "FileAddPage",
                                    "InsertNewPage", "HypertextLinkDiagram",
                                    // An export that runs to its end: the page stays shown while it runs.
                                    "PreviewCurrentPage", "PublishCurrentPage",
                                    // A template written: a copy, the document as it was.
                                    "FileSaveTemplate"};
    saveAs = data.path().toStdString() + "/template.okw";
    SetProgramLauncher([](const QString&, const QStringList&) { return false; });
    WriteOptionString("wizOk", "1");
    int run = 0;
    for (const char* command : commands) {
        SCOPED_TRACE(*command ? command : "CommitPage");
        const std::int32_t page = AddPage("Page" + std::to_string(run++), {"alpha beta"})->Index();
        ShowForEditing(page);
        set.UndoList().Clear();
        std::vector<std::vector<std::string>> states{Seen(Body())};
        Body()->SetSelectionAndRepaint({0, 0}, {0, 0});
        InsertPicture();
        states.push_back(Seen(Body()));
        Body()->SetSelectionAndRepaint({0, 0}, {0, 0});
        InsertTable(Body(), 2, 2);
        states.push_back(Seen(Body()));
        const std::int32_t last = Body()->LastBodyIndex();
        const std::int32_t end = std::int32_t(Body()->Paragraphs[std::size_t(last)]->Text.size());
        Body()->setFocus();
        Body()->SetSelectionAndRepaint({last, end}, {last, end});
        QTest::keyClicks(Body(), "zz");
        states.push_back(Seen(Body()));
        ASSERT_EQ(states.back().back(), "[picture]alpha betazz");
        const std::int32_t steps = set.UndoList().UndoCount();

        if (*command) {
            SetModalRunner([](QDialog&) { return int(QDialog::Rejected); });
            Trigger(command);
            SetModalRunner({});
        } else {
            form->CommitPage();
        }
        Settle();
        // A window the command left open (the link explorer) comes to the
        // front by itself a moment after it opened: left open, it would take
        // the keys of a later page's Ctrl+T.
        CloseOtherWindows();
        ASSERT_EQ(FrameSet()->MainPageNumber(), page);
        EXPECT_EQ(set.UndoList().UndoCount(), steps);
        EXPECT_EQ(Seen(Body()), states.back());
        // The page was stored where a command stores it, with its objects
        // registered (no working numbers left in the text).
        if (!*command) {
            auto* stored = dynamic_cast<TOKWtesto*>(set.GetObjectAt(testoHtml, page));
            ASSERT_NE(stored, nullptr);
            const std::string text = MainText(*stored);
            EXPECT_NE(text.find("zz"), std::string::npos) << text;
            EXPECT_EQ(text.find("<$FF"), std::string::npos) << text;
            EXPECT_EQ(text.find("<$6F"), std::string::npos) << text;
        }
        for (std::size_t k = states.size() - 1; k > 0; --k) {
            ASSERT_TRUE(form->Action("EditUndo")->isEnabled()) << "Ctrl+Z " << k;
            form->UndoButtonClick();
            Settle();
            EXPECT_EQ(Seen(Body()), states[k - 1]) << "Ctrl+Z " << states.size() - k;
        }
        // What is stored from the page now is what it shows.
        form->CommitPage();
        auto* stored = dynamic_cast<TOKWtesto*>(set.GetObjectAt(testoHtml, page));
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(MainText(*stored).find("zz"), std::string::npos) << MainText(*stored);
    }
    SetProgramLauncher({});
}

// A save reads the document back from its file and shows its pages anew:
// the undo steps go, and the status line says so, as it does when a page
// is left. A save with no steps to lose says nothing.
TEST_F(MainFormUndoPages, ASaveSaysThatItClearedTheUndoSteps) {
    TOKWset& set = form->mainOKWset();
    const std::int32_t page = AddPage("Page", {"alpha"})->Index();
    ShowForEditing(page);
    set.UndoList().Clear();
    const QString told = QStringLiteral("Saving clears the undo steps.");
    saveAs = (data.path() + "/cleared.okw").toStdString();
    for (const char* command : {"FileSaveAs", "FileSave"}) {
        SCOPED_TRACE(command);
        ShowForEditing(page);
        QTest::keyClicks(Body(), "zz");
        Settle();
        ASSERT_TRUE(set.UndoList().CanUndo());
        form->statusBar()->clearMessage();
        Trigger(command);
        Settle();
        EXPECT_FALSE(form->mainOKWset().UndoList().CanUndo());
        EXPECT_FALSE(form->Action("EditUndo")->isEnabled());
        EXPECT_EQ(form->statusBar()->currentMessage(), told);
        form->statusBar()->clearMessage();
        Trigger("FileSave");
        Settle();
        EXPECT_EQ(form->statusBar()->currentMessage(), QString()) << "nothing left to clear";
    }
}

// Leaving a page ends its undo history (its controls go, and the steps name
// them): the status line says so the first time, not at every page after.
TEST_F(MainFormUndoPages, LeavingAPageSaysOnceThatItsStepsWent) {
    TOKWset& set = form->mainOKWset();
    const std::int32_t page = AddPage("Page", {"alpha"})->Index();
    const std::int32_t other = AddPage("Other", {"other"})->Index();
    const QString told = QStringLiteral("Leaving a page clears its undo steps.");
    ShowForEditing(page);
    set.UndoList().Clear();
    // A page without steps leaves nothing to tell.
    form->statusBar()->clearMessage();
    FrameSet()->SetMainPageNumber(other);
    Settle();
    EXPECT_EQ(form->statusBar()->currentMessage(), QString());
    for (int time = 0; time < 2; ++time) {
        SCOPED_TRACE(time);
        ShowForEditing(page);
        QTest::keyClicks(Body(), "zz");
        Settle();
        ASSERT_TRUE(set.UndoList().CanUndo());
        form->statusBar()->clearMessage();
        FrameSet()->SetMainPageNumber(other);
        Settle();
        EXPECT_FALSE(set.UndoList().CanUndo());
        EXPECT_FALSE(form->Action("EditUndo")->isEnabled());
        EXPECT_EQ(form->statusBar()->currentMessage(), time == 0 ? told : QString());
    }
}

// What is stored from the page shown is the page: shown again after the
// editor went elsewhere, it is what it was, and storing it twice (objects
// registered anew each time) leaves no objects of the first behind.
TEST_F(MainFormUndoPages, APageStoredWhileShownIsShownAgainAsItWas) {
    TOKWset& set = form->mainOKWset();
    const std::int32_t page = AddPage("Page", {"alpha beta", "gamma"})->Index();
    const std::int32_t other = AddPage("Other", {"other"})->Index();
    ShowForEditing(page);
    Body()->SetSelectionAndRepaint({1, 0}, {1, 0});
    InsertPicture();
    Body()->SetSelectionAndRepaint({0, 0}, {0, 0});
    InsertTable(Body(), 2, 2);
    TZadTable* table = TableIn(*Body()->Paragraphs[0]);
    ASSERT_NE(table, nullptr);
    TOKWboxView* cell = table->Cell(1, 1);
    cell->setFocus();
    FrameSet()->SetActiveWidget(cell);
    QTest::keyClicks(cell, "cell");
    Settle();
    const std::vector<std::string> shown = Seen(Body());
    const auto objects = [&set] {
        int count = 0;
        for (const TOggettiHel kind : {tabellaHtml, immagineNew})
            for (std::int32_t i = 0; i < set.Count(kind); ++i)
                if (TOKWoggetto* o = set.GetObjectAt(kind, i); o && !o->IsFree()) ++count;
        return count;
    };
    form->CommitPage();
    const int stored = objects();
    EXPECT_EQ(stored, 2);
    QTest::keyClicks(cell, "x");
    form->CommitPage();
    EXPECT_EQ(objects(), stored);
    QTest::keyClick(cell, Qt::Key_Backspace);
    form->CommitPage();
    EXPECT_EQ(Seen(Body()), shown);
    FrameSet()->SetMainPageNumber(other);
    FrameSet()->SetMainPageNumber(page);
    Settle();
    EXPECT_EQ(Seen(Body()), shown);
}

// A page with a table and a picture whose text is read again (a header
// chosen for the hypertext): its steps cannot stay, and the status line
// says so. The caret goes on with its text: typed keys land at the end of
// the last body line, not in the header's copy, whether the header lines
// come or go.
TEST_F(MainFormUndoPages, AHeaderChangeKeepsTheCaretInTheBodyAndTellsOfStepsThatWent) {
    TOKWset& set = form->mainOKWset();
    TOKWtesto* top = AddPage("Top", {"Top line", "Top two"});
    TOKWtesto* bottom = AddPage("Bottom", {"Bottom line"});
    const std::int32_t page = AddPage("Page", {"alpha beta", "gamma"})->Index();
    set.Header().SetI32(hdr::HeaderPage, -1);
    set.Header().SetI32(hdr::FooterPage, bottom->Index());
    ShowForEditing(page);
    Body()->SetSelectionAndRepaint({Body()->FirstBodyIndex(), 0}, {Body()->FirstBodyIndex(), 0});
    InsertPicture();
    Body()->SetSelectionAndRepaint({Body()->FirstBodyIndex(), 0}, {Body()->FirstBodyIndex(), 0});
    InsertTable(Body(), 1, 1);
    const auto header = [&](TOKWtesto* chosen) {
        SetModalRunner([chosen](QDialog& d) {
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
            dialog->BOkClick();
            return d.result();
        });
        Trigger("HypertextProperties");
        SetModalRunner({});
        Settle();
    };
    for (TOKWtesto* chosen : {top, static_cast<TOKWtesto*>(nullptr)}) {
        SCOPED_TRACE(chosen ? "header lines come" : "header lines go");
        const std::int32_t last = Body()->LastBodyIndex();
        const std::int32_t end = std::int32_t(Body()->Paragraphs[std::size_t(last)]->Text.size());
        Body()->setFocus();
        Body()->SetSelectionAndRepaint({last, end}, {last, end});
        QTest::keyClicks(Body(), "k");
        const std::vector<std::string> before = Seen(Body());
        form->statusBar()->clearMessage();
        ASSERT_TRUE(form->Action("EditUndo")->isEnabled());
        header(chosen);
        ASSERT_EQ(FrameSet()->MainPageNumber(), page);
        EXPECT_EQ(Body()->FirstBodyIndex(), chosen ? 2 : 0);
        EXPECT_EQ(Seen(Body()), before) << "no paragraph gained or lost";
        EXPECT_EQ(form->statusBar()->currentMessage(),
                  QStringLiteral("The page was read again: its undo steps were cleared."));
        QTest::keyClicks(Body(), "K");
        std::vector<std::string> typed = before;
        typed.back() += "K";
        EXPECT_EQ(Seen(Body()), typed);
        EXPECT_EQ(Body()->Paragraphs[std::size_t(Body()->LastBodyIndex() + 1)]->Text, "Bottom line");
        form->CommitPage();
        static const std::regex tag("<[^>]*>");
        const std::string stored = std::regex_replace(MainText(*set.GetObjectAt(testoHtml, page)), tag, "");
        EXPECT_NE(stored.find(typed.back()), std::string::npos) << stored;
    }
}

// Keys, a paste and an insertion with the caret left in a copied header or
// footer line go to the nearest body place; a caret in the body stays.
TEST_F(MainFormUndoPages, CopiedHeaderAndFooterLinesTakeNoKeys) {
    TOKWset& set = form->mainOKWset();
    TOKWtesto* top = AddPage("Top", {"Top line"});
    TOKWtesto* bottom = AddPage("Bottom", {"Bottom line"});
    set.Header().SetI32(hdr::HeaderPage, top->Index());
    set.Header().SetI32(hdr::FooterPage, bottom->Index());
    const struct {
        const char* what;
        TParaCharPos at;  // in a box of header, "one", "two", footer
        std::vector<std::string> body;
    } cases[] = {
        {"in the header", {0, 3}, {"Xone", "two"}},
        {"in the footer", {3, 2}, {"one", "twoX"}},
        {"in the body", {2, 1}, {"one", "tXwo"}},
    };
    int run = 0;
    for (const auto& c : cases) {
        for (const char* how : {"key", "paste"}) {
            SCOPED_TRACE(std::string(c.what) + " " + how);
            const std::int32_t page = AddPage("Page" + std::to_string(run++), {"one", "two"})->Index();
            ShowForEditing(page);
            ASSERT_EQ(Body()->HeaderCount, 1);
            ASSERT_EQ(Body()->FooterCount, 1);
            Body()->SetSelectionAndRepaint(c.at, c.at);
            if (std::string(how) == "key") {
                QTest::keyClicks(Body(), "X");
            } else {
                QApplication::clipboard()->setText("X");
                Body()->PasteFromClipboard();
            }
            Settle();
            EXPECT_EQ(Seen(Body()), c.body);
            EXPECT_EQ(Body()->Paragraphs[0]->Text, "Top line");
            EXPECT_EQ(Body()->Paragraphs[3]->Text, "Bottom line");
        }
    }
}

// Delete row or column, then Ctrl+Z, over a 4 x 4 table whose cell C2 holds
// "C2" and ends with a nested table: the page stored after the undo is the
// page stored before, byte for byte (the objects' numbers aside); Add row
// then Ctrl+Z as well.
TEST_F(MainFormUndoPages, UndoingARowOrColumnChangeGivesBackACellEndingWithATable) {
    TOKWset& set = form->mainOKWset();
    static const std::regex objectNumber("<\\$[0-9A-Fa-f]{8}>");
    int run = 0;
    for (const char* command : {"TableDeleteRow", "TableDeleteColumn", "TableAddRow"}) {
        SCOPED_TRACE(command);
        const std::int32_t page = AddPage("Page" + std::to_string(run++), {"alpha"})->Index();
        ShowForEditing(page);
        Body()->SetSelectionAndRepaint({0, 0}, {0, 0});
        InsertTable(Body(), 4, 4);
        TZadTable* table = TableIn(*Body()->Paragraphs[0]);
        ASSERT_NE(table, nullptr);
        for (std::int32_t r = 0; r < 4; ++r)
            for (std::int32_t c = 0; c < 4; ++c) {
                TOKWboxView* cell = table->Cell(r, c);
                cell->setFocus();
                FrameSet()->SetActiveWidget(cell);
                QTest::keyClicks(cell, QString(QChar('A' + c)) + QString::number(r + 1));
            }
        TOKWboxView* c2 = table->Cell(1, 2);
        InsertTable(c2, 2, 2);
        TZadTable* nested = nullptr;
        for (const auto& para : c2->Paragraphs)
            if (TZadTable* t = TableIn(*para)) nested = t;
        ASSERT_NE(nested, nullptr);
        TOKWboxView* n4 = nested->Cell(1, 1);
        n4->setFocus();
        FrameSet()->SetActiveWidget(n4);
        QTest::keyClicks(n4, "n4");
        Settle();
        ASSERT_TRUE(FrameSet()->GetShownPages().front()->Body->IsTableParagraph(0));
        ASSERT_TRUE(c2->IsTableParagraph(c2->LastBodyIndex())) << "C2 ends with its table";
        const auto stored = [&] {
            form->CommitPage();
            return std::regex_replace(MainText(*set.GetObjectAt(testoHtml, page)), objectNumber, "<$>");
        };
        const std::string before = stored();
        ASSERT_NE(before.find("n4<T><T>"), std::string::npos) << before;

        TOKWboxView* b2 = table->Cell(1, 1);
        b2->setFocus();
        FrameSet()->SetActiveWidget(b2);
        Trigger(command);
        Settle();
        EXPECT_NE(stored(), before);
        form->UndoButtonClick();
        Settle();
        EXPECT_EQ(stored(), before);
    }
}

}  // namespace
}  // namespace tavora
