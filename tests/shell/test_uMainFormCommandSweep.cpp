// Every command of the main window, run on a page holding a picture, a table
// and typed text, with each window it opens closed as soon as it shows and
// each question given the answer its box offers first: no command takes the
// page's undo steps away (one that edits adds its own, which one Ctrl+Z
// takes back), and the page stored after it holds what the editor shows.
// Commands that leave the page (another page, another document) are only
// run: leaving a page ends its history by design.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QTreeWidgetItem>
#include <QWidget>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "convert/widgets/u3printF.h"
#include "dialogs/widgets/u3immaginiF.h"
#include "dialogs/widgets/u3newTabF.h"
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
#include "platform/Desktop.h"
#include "shell/uMainForm.h"
#include "tests/convert/PrintTestKit.h"
#include "tests/shell/ShellTestKit.h"

#include "tests/TestMain.h"

TAVORA_TEST_APPLICATION(QApplication);

namespace tavora {
namespace {

// Commands that are the undo list's own (they change it on purpose) or end
// the program.
bool LeftOut(const QString& name) {
    return name.contains(QStringLiteral("Undo"), Qt::CaseInsensitive) ||
           name.contains(QStringLiteral("Redo"), Qt::CaseInsensitive) ||
           name.contains(QStringLiteral("Exit"), Qt::CaseInsensitive);
}

// Commands that leave the page on their way and come back to it: they are
// run but not checked, as leaving a page ends its history (the status line
// says so).
const struct {
    const char* name;
    const char* why;
} kLeaveThePage[] = {
    {"HypertextSpellCheck", "the spelling run shows every page in turn"},
};
bool LeavesThePage(const std::string& name) {
    return std::any_of(std::begin(kLeaveThePage), std::end(kLeaveThePage),
                       [&](const auto& known) { return name == known.name; });
}

class MainFormCommandSweep : public testkit::PageWindowFixture {
protected:
    void SetUp() override {
        SetProgramLauncher([](const QString&, const QStringList&) { return false; });
        PageWindowFixture::SetUp();
    }
    void TearDown() override {
        PageWindowFixture::TearDown();
        SetProgramLauncher({});
    }
    static void Settle() {
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    }
    TOKWCustomFrameSet* Frames() { return form->FrameSet(); }
    TOKWset& Set() { return form->mainOKWset(); }

    std::int32_t AddPage(const std::string& line) {
        auto* page = new TOKWtesto;
        page->SetKind(testoHtml);
        page->SetHypertext(&Set());
        page->Release();
        page->InitNew();
        page->SetName("Sweep");
        page->SetMainBlock(std::make_unique<TMemoryStream>("<Z S0 >" + line + '\0'));
        page->Register(-1);
        return page->Index();
    }
    // The page shown for editing with a picture, a 2 x 2 table and "zz"
    // typed at its end: three steps.
    void MakePage(std::int32_t page) {
        if (Frames()->IsReadOnly()) form->Action("EditButton")->trigger();
        Frames()->SetMainPageNumber(-1);
        Frames()->SetMainPageNumber(page);
        Settle();
        ASSERT_NE(Body(), nullptr);
        Set().UndoList().Clear();
        Body()->setFocus();
        Body()->SetSelectionAndRepaint({0, 0}, {0, 0});
        SetModalRunner([this](QDialog& dialog) {
            auto* chooser = qobject_cast<TFimmagini*>(&dialog);
            if (!chooser) return int(QDialog::Rejected);
            chooser->show();
            chooser->SelectDiskFile(picturePath);
            chooser->DiskList()->setFocus();
            if (QTreeWidgetItem* item = chooser->DiskList()->FindCaption("pic.gif")) item->setSelected(true);
            chooser->BOkClick();
            return chooser->result();
        });
        form->Action("Immagine1")->trigger();
        Settle();
        Body()->setFocus();
        Body()->SetSelectionAndRepaint({0, 0}, {0, 0});
        SetModalRunner([](QDialog& d) {
            auto* dialog = dynamic_cast<TFnewTab*>(&d);
            if (!dialog) return int(QDialog::Rejected);
            d.show();
            QApplication::processEvents();
            dialog->Erighe->SetValue(2);
            dialog->Ecolonne->SetValue(2);
            dialog->BOkClick();
            return d.result();
        });
        form->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
        Body()->setFocus();
        QApplication::processEvents();
        QTest::keyClick(Body(), Qt::Key_T, Qt::ControlModifier);
        SetModalRunner({});
        Settle();
        const std::int32_t last = Body()->LastBodyIndex();
        const auto end = std::int32_t(Body()->Paragraphs[std::size_t(last)]->Text.size());
        Body()->setFocus();
        Body()->SetSelectionAndRepaint({last, end}, {last, end});
        QTest::keyClicks(Body(), "zz");
        Settle();
    }
    // The body as the user sees it: texts, tables with their cells, pictures.
    static std::string Seen(TOKWbox* box) {
        std::string seen;
        if (!box) return seen;
        for (std::int32_t i = box->FirstBodyIndex(); i <= box->LastBodyIndex(); ++i) {
            const TOKWparag& p = *box->Paragraphs[std::size_t(i)];
            for (std::size_t c = 0; c < p.Text.size(); ++c) {
                TOKWoggetto* o = p.ObjectAt(int(c));
                if (!o) {
                    seen += p.Text[c];
                } else if (auto* table = dynamic_cast<TZadTable*>(o->Visual())) {
                    seen += "[table";
                    for (std::int32_t r = 0; r < table->RowCount(); ++r)
                        for (std::int32_t k = 0; k < table->ColumnCount(); ++k) seen += " " + Seen(table->CellAt(r, k));
                    seen += "]";
                } else {
                    seen += "[object " + std::to_string(int(o->Kind())) + "]";
                }
            }
            seen += "\n";
        }
        return seen;
    }

    std::string picturePath;
};

TEST_F(MainFormCommandSweep, NoCommandTakesAwayTheUndoStepsOfAPageWithObjects) {
    QImage picture(16, 12, QImage::Format_RGB32);
    picture.fill(Qt::red);
    picturePath = data.path().toStdString() + "/pic.gif";
    TGifImage::FromImage(picture, TColorReduction::Octree).SaveToFile(picturePath);

    // A printer for the print commands, whose print window goes through the
    // modal seam like any other.
    testkit::FakePrinters printers;
    std::set<std::string> printWindows;
    std::string running;
    const auto reject = [&](QDialog& dialog) {
        if (qobject_cast<TFprint*>(&dialog)) printWindows.insert(running);
        return int(QDialog::Rejected);
    };
    // Whatever a command opens is closed at once: windows run through the
    // modal seam are rejected, menus give no choice, and anything else that
    // comes up modal or as a pop-up is closed as soon as the events run.
    SetModalRunner(reject);
    SetMenuRunner([](QMenu&, const QPoint&) -> QAction* { return nullptr; });
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        if (QWidget* modal = QApplication::activeModalWidget()) {
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else
                modal->close();
        }
    });
    closer.start(0);

    std::vector<QAction*> commands;
    for (QAction* action : form->findChildren<QAction*>())
        if (!action->objectName().isEmpty() && !action->menu() && !action->isSeparator() &&
            action->property("tavoraFeature").isValid() && !LeftOut(action->objectName()))
            commands.push_back(action);
    ASSERT_GT(commands.size(), 100u);
    const std::set<QWidget*> windows = [] {
        const auto list = QApplication::topLevelWidgets();
        return std::set<QWidget*>(list.begin(), list.end());
    }();

    int checked = 0;
    for (QAction* action : commands) {
        const std::string name = action->objectName().toStdString();
        SCOPED_TRACE(name);
        const std::int32_t page = AddPage("alpha beta");
        SetModalRunner({});
        MakePage(page);
        SetModalRunner(reject);
        running = name;
        if (HasFatalFailure()) return;
        TOKWset* document = &Set();
        const std::string before = Seen(Body());
        const std::int32_t steps = Set().UndoList().UndoCount();
        ASSERT_EQ(steps, 3) << before;
        form->activateWindow();
        Body()->setFocus();
        if (!action->isEnabled()) continue;
        action->trigger();
        Settle();
        // Windows the command left open go before the next one.
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window != form.get() && window->isVisible() && !windows.count(window)) window->close();
        Settle();
        if (&Set() != document || !Frames() || Frames()->MainPageNumber() != page || !Body() || LeavesThePage(name))
            continue;
        ++checked;
        const std::string after = Seen(Body());
        const std::int32_t count = Set().UndoList().UndoCount();
        if (after == before) {
            EXPECT_GE(count, steps) << "the command took steps away";
        } else {
            EXPECT_GT(count, steps) << "the command changed the page without a step:\n" << before << after;
        }
        // What is stored is what is shown, and storing takes no step away.
        form->CommitPage();
        EXPECT_EQ(Set().UndoList().UndoCount(), count);
        const std::string stored = MainText(*Set().GetObjectAt(testoHtml, page));
        EXPECT_EQ(stored.find("<$FF"), std::string::npos) << stored;
        // One Ctrl+Z takes back the command's own step, or else the typing.
        if (count > 0) {
            form->UndoButtonClick();
            Settle();
            if (count == steps) {
                std::string untyped = before;
                untyped.erase(untyped.rfind("zz"), 2);
                EXPECT_EQ(Seen(Body()), untyped);
            } else if (after != before) {
                EXPECT_EQ(Seen(Body()), before);
            }
        }
    }
    EXPECT_GT(checked, 100);
    // The print commands reached their window (and were checked above).
    EXPECT_TRUE(printWindows.count("FilePrint"));
    EXPECT_TRUE(printWindows.count("PrintButton"));
    EXPECT_GE(printers.newPages + int(printers.Jobs().size()), 1) << "Print all printed nothing";
    closer.stop();
    SetModalRunner({});
    SetMenuRunner({});
}

}  // namespace
}  // namespace tavora
