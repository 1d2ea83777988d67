// The format commands of the main window driven as a user drives them: type
// into the page, select with the keys, use the format and paragraph tool
// bars, and read back both the text and what the tool bars show.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QFontDialog>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/uOKWset.h"
#include "document/uOKWundo.h"
#include "editor/uOKWParaAttributes.h"
#include "editor/uOKWTextAttributes.h"
#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWframeSet.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/controls/Fontcomb.h"
#include "foundation/controls/RvRuler.h"
#include "foundation/controls/RvSpin.h"
#include "foundation/uRegOptions.h"
#include "platform/Desktop.h"
#include "platform/Messages.h"
#include "shell/uMainForm.h"
#include "shell/uStartup.h"
#include "tests/shell/ShellTestKit.h"

#include "tests/TestMain.h"

namespace tavora {
namespace {

class MainFormFormat : public testkit::MainWindowFixture {
protected:
    // The tool bars are driven in a window wider than the default.
    MainFormFormat() { windowSize = QSize(900, 600); }

    void SetUp() override {
        MainWindowFixture::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NE(Body(), nullptr);
    }
    void TearDown() override {
        // Tests install runners that capture their own locals.
        SetModalRunner({});
        MainWindowFixture::TearDown();
    }

    TOKWboxView* Body() { return form->FrameSet() ? form->FrameSet()->GetMainPageBox() : nullptr; }
    TOKWparag& Para() { return *Body()->Paragraphs[std::size_t(Body()->FirstBodyIndex())]; }
    int Steps() { return form->mainOKWset().UndoList().UndoCount(); }

    // Types the text into the page's body and selects it with the keys.
    void TypeAndSelect(const char* text) {
        TOKWboxView* body = Body();
        body->setFocus();
        QTest::keyClicks(body, text);
        QTest::keyClick(body, Qt::Key_Home);
        QTest::keyClick(body, Qt::Key_End, Qt::ShiftModifier);
        ASSERT_TRUE(body->HasSelection);
    }

    TFFontComboBox* FontName() { return static_cast<TFFontComboBox*>(form->ToolControl("FontName")); }
    TRvSpinEdit* FontSize() { return static_cast<TRvSpinEdit*>(form->ToolControl("FontSize")); }
    TFColorComboBox* FontColor() { return static_cast<TFColorComboBox*>(form->ToolControl("FontColor")); }
    QComboBox* ParStyle() { return static_cast<QComboBox*>(form->ToolControl("ParStyle")); }
};

TEST_F(MainFormFormat, AFontPickedFromTheListIsAppliedOnceAndEnterDoesNotRepeatIt) {
    TypeAndSelect("words");
    TFFontComboBox* box = FontName();
    ASSERT_GT(box->count(), 1);
    const int pick = box->currentIndex() == 0 ? 1 : 0;
    const int before = Steps();
    box->setCurrentIndex(pick);
    emit box->activated(pick);  // chosen from the dropped-down list
    EXPECT_EQ(Steps(), before + 1);
    EXPECT_EQ(Para().FontAt(2).Name, box->FontName().toStdString());
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(Steps(), before + 1);
    // The flag was one-shot: the next Enter applies what the box shows.
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(Para().FontAt(2).Name, box->FontName().toStdString());
}

TEST_F(MainFormFormat, TheSizeBoxAppliesAWholeNumberOfAtLeastOne) {
    const struct {
        const char* typed;
        int size;
    } cases[] = {{"abc", 1}, {"0", 1}, {"-4", 1}, {"14", 14}};
    TypeAndSelect("sized");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        FontSize()->setFocus();
        FontSize()->setText(c.typed);
        QTest::keyClick(FontSize(), Qt::Key_Return);
        EXPECT_EQ(Para().FontAt(1).Size, c.size);
        EXPECT_EQ(FontSize()->text(), QString::number(c.size));
    }
}

TEST_F(MainFormFormat, BoldFollowsTheFirstSelectedCharacter) {
    TOKWboxView* body = Body();
    body->setFocus();
    QTest::keyClicks(body, "ab");
    QTest::keyClick(body, Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(body, Qt::Key_B, Qt::ControlModifier);
    ASSERT_TRUE(Para().FontAt(1).Style & fsBold);
    ASSERT_FALSE(Para().FontAt(0).Style & fsBold);

    // "ab" selected: the first character is not bold, so the button is up
    // and a click makes the whole selection bold.
    body->ClearSelectionAndRepaint();
    QTest::keyClick(body, Qt::Key_End);
    QTest::keyClick(body, Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(body, Qt::Key_Left, Qt::ShiftModifier);
    QAction* bold = form->Action("BoldButton");
    EXPECT_FALSE(bold->isChecked());
    bold->trigger();
    EXPECT_TRUE(Para().FontAt(0).Style & fsBold);
    EXPECT_TRUE(Para().FontAt(1).Style & fsBold);
    EXPECT_TRUE(bold->isChecked());
    bold->trigger();
    EXPECT_FALSE(Para().FontAt(0).Style & fsBold);
    EXPECT_FALSE(Para().FontAt(1).Style & fsBold);
}

TEST_F(MainFormFormat, WithoutAnActiveTextBoxNoCommandChangesTheDocument) {
    TypeAndSelect("kept");
    const TMyFont font = Para().FontAt(1);
    const int steps = Steps();
    form->FrameSet()->SetActiveWidget(nullptr);
    bool dialogShown = false;
    SetModalRunner([&](QDialog&) {
        dialogShown = true;
        return int(QDialog::Accepted);
    });
    const std::vector<std::pair<const char*, std::function<void()>>> commands = {
        {"font dialog", [&] { form->Action("Carattere1")->trigger(); }},
        {"font name", [&] { form->FontNameClick(); }},
        {"colour", [&] { form->FontColorClick(); }},
        {"size",
         [&] {
             FontSize()->setText("30");
             form->FontSizeReturn();
         }},
        {"bold", [&] { form->Action("BoldButton")->trigger(); }},
        {"superscript", [&] { form->Action("ScriptSuper")->trigger(); }},
        {"center", [&] { form->Action("CenterAlign")->trigger(); }},
        {"bullets", [&] { form->Action("BulletsButton")->trigger(); }},
        {"indent", [&] { form->Action("AumentaRientroButton")->trigger(); }},
        {"reformat", [&] { form->Action("Riformatta1")->trigger(); }},
    };
    for (const auto& [name, run] : commands) {
        SCOPED_TRACE(name);
        form->FrameSet()->SetActiveWidget(nullptr);
        run();
        EXPECT_EQ(Steps(), steps);
        EXPECT_TRUE(Para().FontAt(1) == font);
        EXPECT_TRUE(form->Ready);
        EXPECT_TRUE(form->CommandReady);
    }
    EXPECT_FALSE(dialogShown);
}

TEST_F(MainFormFormat, AlignmentAndNumberingAreOneUndoStepEach) {
    TypeAndSelect("a paragraph");
    form->Action("CenterAlign")->trigger();
    EXPECT_EQ(Body()->GetParaAttributes()->GetAlignment(), 2);
    EXPECT_TRUE(form->Action("CenterAlign")->isChecked());
    EXPECT_FALSE(form->Action("LeftAlign")->isChecked());
    form->Action("NumberButton")->trigger();
    EXPECT_EQ(Body()->GetParaAttributes()->GetNumbering(), 6);
    EXPECT_TRUE(form->Action("NumberButton")->isChecked());
    // Bullets replace the numbers; the two buttons are never down together.
    form->Action("BulletsButton")->trigger();
    EXPECT_EQ(Body()->GetParaAttributes()->GetNumbering(), 10);
    EXPECT_FALSE(form->Action("NumberButton")->isChecked());

    form->Action("UndoButton")->trigger();
    EXPECT_EQ(Body()->GetParaAttributes()->GetNumbering(), 6);
    form->Action("UndoButton")->trigger();
    EXPECT_EQ(Body()->GetParaAttributes()->GetNumbering(), 0);
    form->Action("UndoButton")->trigger();
    EXPECT_EQ(Body()->GetParaAttributes()->GetAlignment(), 0);
}

TEST_F(MainFormFormat, ReduceIndentNeverGoesBelowZero) {
    TypeAndSelect("indented");
    TOKWParaAttributes* para = Body()->GetParaAttributes();
    para->SetUnit(umMillimeters);
    para->SetLeftIndent(5);
    form->Action("RiduciRientroButton")->trigger();
    EXPECT_FLOAT_EQ(Body()->GetParaAttributes()->GetLeftIndent(), 0.0f);
    form->Action("AumentaRientroButton")->trigger();
    form->Action("AumentaRientroButton")->trigger();
    EXPECT_NEAR(Body()->GetParaAttributes()->GetLeftIndent(), 20.0f, 0.5f);
    // The ruler shows the caret paragraph in its own unit.
    auto* ruler = form->findChild<TRvRuler*>("Ruler");
    ASSERT_NE(ruler, nullptr);
    EXPECT_NEAR(ruler->MargLeft(), 20.0f, 0.5f);
}

TEST_F(MainFormFormat, ARulerDragStoresWholeUnitsOfTheRuler) {
    TypeAndSelect("ruled");
    auto* ruler = form->findChild<TRvRuler*>("Ruler");
    ASSERT_NE(ruler, nullptr);
    const struct {
        TUnitOfMeasure unit;
        float dragged, stored;
    } cases[] = {{umMillimeters, 12.7f, 12.0f}, {umInches, 1.9f, 1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dragged);
        ruler->SetUnitOfMeasure(c.unit);
        ruler->SetIndent(0);
        ruler->SetMargLeft(c.dragged);
        ASSERT_TRUE(ruler->OnLeftChangedAfterMove);
        ruler->OnLeftChangedAfterMove(ruler);
        TOKWParaAttributes* para = Body()->GetParaAttributes();
        EXPECT_EQ(para->GetUnit(), c.unit);
        // The paragraph keeps its lengths in its own fine steps.
        EXPECT_NEAR(para->GetLeftIndent(), c.stored, 0.2f);
    }
}

TEST_F(MainFormFormat, TheToolBarsShowTheTextAtTheCaret) {
    TOKWboxView* body = Body();
    body->setFocus();
    QTest::keyClicks(body, "ab");
    // "b" becomes italic, 20 points, red, in another font.
    QTest::keyClick(body, Qt::Key_Left, Qt::ShiftModifier);
    form->Action("ItalicButton")->trigger();
    FontSize()->setText("20");
    QTest::keyClick(FontSize(), Qt::Key_Return);
    const int red = FontColor()->findText("Red");
    ASSERT_GE(red, 0);
    FontColor()->setCurrentIndex(red);
    emit FontColor()->activated(red);
    const int face = FontName()->findText("DejaVu Serif");
    ASSERT_GE(face, 0);
    FontName()->setCurrentIndex(face);
    emit FontName()->activated(face);
    form->Action("Justify")->trigger();
    const TMyFont a = Para().FontAt(0), b = Para().FontAt(1);
    ASSERT_EQ(b.Size, 20);
    ASSERT_TRUE(b.Style & fsItalic);
    ASSERT_EQ(b.Name, "DejaVu Serif");

    struct Expect {
        const char* where;
        std::function<void()> move;
        const TMyFont& font;
    };
    const Expect cases[] = {
        {"after b", [&] { QTest::keyClick(body, Qt::Key_End); }, b},
        {"after a", [&] { QTest::keyClick(body, Qt::Key_Left); }, a},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        c.move();
        EXPECT_EQ(form->Action("ItalicButton")->isChecked(), bool(c.font.Style & fsItalic));
        EXPECT_EQ(FontSize()->text(), QString::number(c.font.Size));
        EXPECT_EQ(FontColor()->ColorValue(), c.font.Color);
        // A font that is not installed shows no name.
        const int listed = FontName()->findText(QString::fromStdString(c.font.Name), Qt::MatchFixedString);
        EXPECT_EQ(FontName()->FontName(), listed < 0 ? QString() : FontName()->itemText(listed));
        EXPECT_TRUE(form->Action("Justify")->isChecked());
        EXPECT_EQ(ParStyle()->currentText().toStdString(), Body()->GetParaAttributes()->GetStyleName());
        EXPECT_FALSE(form->UpdatingTools);
    }
    EXPECT_NE(a.Color, b.Color);
    // No selection: nothing to copy or cut.
    EXPECT_FALSE(form->Action("EditCut")->isEnabled());
    QTest::keyClick(body, Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_TRUE(form->Action("EditCut")->isEnabled());
}

TEST_F(MainFormFormat, TheFontDialogAndSuperscriptChangeTheSelection) {
    TypeAndSelect("dialog");
    SetModalRunner([](QDialog& dialog) {
        auto& fonts = static_cast<QFontDialog&>(dialog);
        QFont font("DejaVu Sans");
        font.setPointSize(18);
        font.setBold(true);
        fonts.setCurrentFont(font);
        return int(QDialog::Accepted);
    });
    form->Action("Carattere1")->trigger();
    const TMyFont font = Para().FontAt(2);
    EXPECT_EQ(font.Size, 18);
    EXPECT_TRUE(font.Style & fsBold);
    EXPECT_EQ(font.Name, "DejaVu Sans");
    EXPECT_TRUE(form->Action("BoldButton")->isChecked());
    EXPECT_TRUE(form->CommandReady);
    form->Action("ScriptSuper")->trigger();
    EXPECT_EQ(Para().FontAt(2).Position, 2);
    form->Action("ScriptNormal")->trigger();
    EXPECT_EQ(Para().FontAt(2).Position, 0);
}

// Font... on text in a face this system lacks (Arial here) opens on the face
// that stands in for it, and OK applies only what the user changed: ticking
// Underline or Strikeout keeps the stored face name and every run's size.
TEST_F(MainFormFormat, TheFontDialogAppliesOnlyWhatTheUserChanged) {
    TypeAndSelect("dialog");
    TOKWTextAttributes* text = Body()->GetTextAttributes();
    text->SetName("Arial");
    text->SetSize(13);
    TOKWboxView* body = Body();
    QTest::keyClick(body, Qt::Key_Home);
    for (int i = 0; i < 3; ++i) QTest::keyClick(body, Qt::Key_Right, Qt::ShiftModifier);
    text->SetSize(20);
    QTest::keyClick(body, Qt::Key_Home);
    QTest::keyClick(body, Qt::Key_End, Qt::ShiftModifier);
    const std::string stand = QFontInfo(QFont(QStringLiteral("Arial"))).family().toStdString();
    for (const char* box : {"&Underline", "Stri&keout"}) {
        SCOPED_TRACE(box);
        std::string opened;
        int ticked = 0;
        SetModalRunner([&](QDialog& dialog) {
            opened = static_cast<QFontDialog&>(dialog).currentFont().family().toStdString();
            for (QCheckBox* check : dialog.findChildren<QCheckBox*>())
                if (check->text() == QLatin1String(box)) {
                    check->click();
                    ++ticked;
                }
            return int(QDialog::Accepted);
        });
        form->Action("Carattere1")->trigger();
        ASSERT_EQ(ticked, 1);
        EXPECT_EQ(opened, stand);
        for (int at : {1, 4}) {
            const TMyFont font = Para().FontAt(at);
            EXPECT_EQ(font.Name, "Arial") << at;
            EXPECT_EQ(font.Size, at < 3 ? 20 : 13) << at;
        }
    }
    for (int at : {1, 4}) {
        EXPECT_TRUE(Para().FontAt(at).Style & fsUnderline) << at;
        EXPECT_TRUE(Para().FontAt(at).Style & fsStrikeOut) << at;
        EXPECT_FALSE(Para().FontAt(at).Style & fsBold) << at;
    }
}

// The colour box's custom entry asks the colour dialog, preset to the box's
// colour; the colour chosen is the box's, a cancelled dialog keeps the old.
TEST_F(MainFormFormat, TheCustomFontColourComesFromTheColourDialog) {
    TFColorComboBox* box = FontColor();
    ASSERT_NE(box, nullptr);
    const TColor start = box->ColorValue();
    const QColor chosen(0x12, 0x34, 0x56);
    for (bool accept : {false, true}) {
        SCOPED_TRACE(accept);
        QColor preset;
        bool readyMeanwhile = true;
        SetModalRunner([&](QDialog& d) {
            auto* dialog = qobject_cast<QColorDialog*>(&d);
            if (!dialog) return int(QDialog::Rejected);
            preset = dialog->currentColor();
            readyMeanwhile = form->Ready;
            dialog->setCurrentColor(chosen);
            return int(accept ? QDialog::Accepted : QDialog::Rejected);
        });
        emit box->activated(TFColorComboBox::CustomIndex);
        SetModalRunner({});
        EXPECT_EQ(preset, QColor(int(start & 0xFF), int((start >> 8) & 0xFF), int((start >> 16) & 0xFF)));
        EXPECT_FALSE(readyMeanwhile);
        EXPECT_TRUE(form->Ready);
        EXPECT_EQ(box->ColorValue(), accept ? TColor(0x563412) : start);
    }
}

}  // namespace
}  // namespace tavora

TAVORA_TEST_APPLICATION(QApplication);
