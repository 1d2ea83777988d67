// Undo on pages that a window takes off the editor and shows again (the
// hypertext's header, a page's footer, deleting another page) when they hold
// tables and pictures, and undo of deletions typed in a page set's frame.
// Every Ctrl+Z must bring back the state the page had before the step it
// takes off; a step that cannot do so must not be on the list.
#include <gtest/gtest.h>

#include <type_traits>

#include <QAction>
#include <QApplication>
#include <QPushButton>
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
        QTest::keyClick(box, Qt::Key_T, Qt::ControlModifier);
        SetModalRunner({});
        Settle();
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
        form->Action("Immagine1")->trigger();
        SetModalRunner({});
        Settle();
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
    TOKWtesto* top = AddPage("Top", {"Top line"});
    TOKWtesto* bottom = AddPage("Bottom", {"Bottom line"});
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
         [top](MainFormUndoPages& t, TOKWtesto*) {
             SetModalRunner([top](QDialog& d) {
                 if (auto* chooser = dynamic_cast<TFCollega*>(&d)) {
                     chooser->ChosenObject = top;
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
         }},
        {"page footer",
         [bottom](MainFormUndoPages& t, TOKWtesto*) {
             SetModalRunner([bottom](QDialog& d) {
                 if (auto* chooser = dynamic_cast<TFCollega*>(&d)) {
                     chooser->ChosenObject = bottom;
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

}  // namespace
}  // namespace tavora
