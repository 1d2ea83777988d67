// One session as a user works it, from the menus and keys of the main window:
// a picture, a table and a form field inserted, a style made by typing its
// name in the style box, a page of the hypertext pasted and found by search.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGuiApplication>
#include <QImage>
#include <QListWidget>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidgetItem>

#include <algorithm>
#include <string>
#include <vector>

#include "dialogs/widgets/u3CollegaF.h"
#include "dialogs/widgets/u3immaginiF.h"
#include "dialogs/widgets/u3inizioForm.h"
#include "dialogs/widgets/u3moduliF.h"
#include "dialogs/widgets/u3newTabF.h"
#include "dialogs/widgets/u3stiliF.h"
#include "dialogs/widgets/u3trovaF.h"
#include "document/uOKWset.h"
#include "document/uOKWundo.h"
#include "editor/uOKWParaAttributes.h"
#include "editor/uOKWTextAttributes.h"
#include "editor/uOKWparag.h"
#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWframeSet.h"
#include "editor/widgets/uOKWvisu.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/controls/RvSpin.h"
#include "foundation/controls/uflview.h"
#include "foundation/uAImage.h"
#include "foundation/uMsgDir.h"
#include "tests/document/DocumentTestKit.h"
#include "tests/shell/ShellTestKit.h"
#include "tests/TestMain.h"

namespace tavora {
namespace {

class MainFormWorkflow : public testkit::PageWindowFixture {
protected:
    MainFormWorkflow() { windowSize = QSize(1000, 700); }
    void Settle() {
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    }
    // The kinds of the objects standing in the page's body, in text order.
    int Count(TOggettiHel kind) {
        const std::vector<TOggettiHel> kinds = Kinds();
        return int(std::count(kinds.begin(), kinds.end(), kind));
    }
    std::vector<TOggettiHel> Kinds() {
        std::vector<TOggettiHel> kinds;
        for (const auto& p : Body()->Paragraphs)
            for (TOKWoggetto* o : p->Objects)
                if (o) kinds.push_back(o->Kind());
        return kinds;
    }
    std::string NewestStep() {
        const auto captions = form->mainOKWset().UndoList().UndoCaptions();
        return captions.empty() ? std::string() : captions.front();
    }
    // The body becomes the active control again (an inserted object was).
    void FocusBody() {
        form->activateWindow();
        form->FrameSet()->FocusBox(*Body());
        Body()->setFocus();
        Settle();
    }
    int Insertions() {
        const auto captions = form->mainOKWset().UndoList().UndoCaptions();
        return int(std::count(captions.begin(), captions.end(), std::string(caption::ObjectInsertion)));
    }
    int Steps() { return form->mainOKWset().UndoList().UndoCount(); }
    void Trigger(const char* name) {
        QAction* action = form->Action(name);
        ASSERT_NE(action, nullptr) << name;
        ASSERT_TRUE(action->isEnabled()) << name;
        action->trigger();
        Settle();
    }
};

// Every insert command whose window is cancelled: the window was there,
// nothing is inserted, no step is recorded and the window is ready again.
TEST_F(MainFormWorkflow, ACancelledInsertWindowInsertsNothing) {
    Body()->setFocus();
    QTest::keyClicks(Body(), "Text");
    const char* const commands[] = {
        "Immagine1",         "Tabella1",      "InsertFormStart", "InsertFloating", "InsertMultimedia",
        "InsertEmbed",       "InsertCustom",  "InsertFlash",     "InsertHtmlText", "InsertScriptText",
        "InsertAnnotations", "InsertWindows", "InsertSymbol",    "InsertContents",
    };
    for (const char* command : commands) {
        SCOPED_TRACE(command);
        int shown = 0;
        SetModalRunner([&](QDialog&) {
            ++shown;
            return int(QDialog::Rejected);
        });
        FocusBody();
        const int steps = Steps();
        const std::size_t objects = Kinds().size();
        Trigger(command);
        EXPECT_GE(shown, 1);
        EXPECT_EQ(Steps(), steps);
        EXPECT_EQ(Kinds().size(), objects);
        EXPECT_TRUE(form->Ready);
        EXPECT_TRUE(form->CommandReady);
    }
    std::string text;
    Body()->GetPlainText(text);
    EXPECT_EQ(text.substr(0, 4), "Text");
}

TEST_F(MainFormWorkflow, APageBuiltFromTheMenusAndAPastedPageFoundBySearch) {
    TOKWset& set = form->mainOKWset();
    const std::int32_t source = testkit::AddPage(set, "<Z S0 >A zebra crossing")->Index();
    Body()->setFocus();
    QTest::keyClicks(Body(), "Welcome ");

    // A picture from the disk through "&Image/map...".
    {
        QImage picture(30, 20, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        const std::string file = data.path().toStdString() + "/logo.gif";
        TGifImage::FromImage(picture, TColorReduction::Octree).SaveToFile(file);
        SetModalRunner([&](QDialog& dialog) {
            auto* chooser = qobject_cast<TFimmagini*>(&dialog);
            if (!chooser) return int(QDialog::Rejected);
            chooser->show();
            chooser->SelectDiskFile(file);
            chooser->ShowDiskPreview();
            chooser->BOkClick();
            return chooser->result();
        });
        const int before = Steps();
        Trigger("Immagine1");
        EXPECT_EQ(Steps(), before + 1);
        EXPECT_EQ(NewestStep(), caption::ObjectInsertion);
        EXPECT_EQ(Count(immagineNew), 1);
    }

    // A table with Ctrl+T.
    {
        SetModalRunner([](QDialog& d) {
            auto* dialog = dynamic_cast<TFnewTab*>(&d);
            if (!dialog) return int(QDialog::Rejected);
            d.show();
            QApplication::processEvents();
            dialog->Erighe->SetValue(2);
            dialog->BOkClick();
            return d.result();
        });
        const int before = Insertions();
        FocusBody();
        QTest::keyClick(Body(), Qt::Key_T, Qt::ControlModifier);
        Settle();
        // The table stands in a paragraph of its own: the breaks around it
        // are steps of their own, the table one more.
        EXPECT_EQ(Insertions(), before + 1);
        EXPECT_EQ(NewestStep(), caption::ObjectInsertion);
        EXPECT_EQ(Count(tabellaHtml), 1);
    }

    // A form field: Yes to the form start, which goes to the top of the body.
    {
        responder.answers = {idYes};
        SetModalRunner([](QDialog& dialog) {
            dialog.show();
            QApplication::processEvents();
            if (auto* start = dynamic_cast<TFinizioForm*>(&dialog)) {
                start->ActionTabs->setCurrentWidget(start->TSpost);
                start->Eazione->setText("/cgi-bin/register");
                start->BOkClick();
                return start->result();
            }
            if (auto* element = dynamic_cast<TFmoduli*>(&dialog)) {
                element->Ename->setText("name");
                element->BOkClick();
                return element->result();
            }
            return int(QDialog::Rejected);
        });
        FocusBody();
        QTest::keyClick(Body(), Qt::Key_End, Qt::ControlModifier);
        const int before = Insertions();
        Trigger("InsertFormElement");
        EXPECT_EQ(Insertions(), before + 2);  // the field and its form start
        const std::vector<TOggettiHel> kinds = Kinds();
        ASSERT_FALSE(kinds.empty());
        EXPECT_EQ(kinds.front(), inizioForm);
        EXPECT_EQ(std::count(kinds.begin(), kinds.end(), inputStat), 1);
    }

    // A style made by typing its name in the style box.
    {
        SetModalRunner([](QDialog& d) {
            auto* styles = dynamic_cast<TFstili*>(&d);
            if (!styles) return int(QDialog::Rejected);
            d.show();
            EXPECT_EQ(styles->Enome->text(), "Headline");
            styles->BOkClick();
            return styles->result();
        });
        FocusBody();
        QTest::keyClick(Body(), Qt::Key_Home, Qt::ControlModifier);
        auto* box = static_cast<QComboBox*>(form->ToolControl("ParStyle"));
        box->setEditText("Headline");
        QTest::keyClick(box, Qt::Key_Return);
        Settle();
        ASSERT_NE(set.GetStyleByName("Headline"), nullptr);
        EXPECT_EQ(Body()->GetParaAttributes()->GetStyleName(), "Headline");
        EXPECT_NE(box->findText("Headline"), -1);
    }

    // The other page pasted at the end of this one.
    {
        SetModalRunner([&](QDialog& dialog) {
            auto* links = dynamic_cast<TFCollega*>(&dialog);
            if (!links) return int(QDialog::Rejected);
            links->show();
            EXPECT_EQ(links->Mode, TCollegaMode::PastePage);
            links->SelectPage(source);
            links->BOkClick();
            return links->result();
        });
        FocusBody();
        QTest::keyClick(Body(), Qt::Key_End, Qt::ControlModifier);
        Trigger("Incollapaginada1");
        std::string text;
        Body()->GetPlainText(text);
        EXPECT_NE(text.find("zebra"), std::string::npos) << text;
    }
    SetModalRunner({});

    // "&Search...", the word, "Search again in page": found in this page.
    FocusBody();
    QTest::keyClick(Body(), Qt::Key_Home, Qt::ControlModifier);
    Trigger("SearchFind");
    TFcerca* search = form->SearchWindow();
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->Tabs->currentWidget(), search->TSparola);
    search->Eterm1->setCurrentText("zebra");
    Trigger("SearchAgainPage");
    TOKWboxView* found = form->FrameSet()->GetActiveBox();
    ASSERT_NE(found, nullptr);
    ASSERT_TRUE(found->HasSelection);
    TParaCharPos s, e;
    found->GetSelStart(s);
    found->GetSelEnd(e);
    EXPECT_EQ(found->Paragraphs[std::size_t(s.Para)]->Text.substr(std::size_t(s.Char), std::size_t(e.Char - s.Char)),
              "zebra");
    EXPECT_TRUE(form->Ready);
    EXPECT_TRUE(form->CommandReady);
    search->hide();
    testkit::KeepPicture(*form, "main_window_workflow.png");
}

}  // namespace
}  // namespace tavora

TAVORA_TEST_APPLICATION(QApplication);
