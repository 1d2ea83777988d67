// The style editor: the stored record after edits, units, the undo step,
// new names, deleting by merging, and the import and restyle windows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QColorDialog>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <cstring>

#include "dialogs/widgets/u3impStiliF.h"
#include "dialogs/widgets/u3stiliF.h"
#include "document/uOKWrecord.h"
#include "document/uOKWundo.h"
#include "document/widgets/uOKWListView.h"
#include "editor/widgets/uOKWstyleView.h"
#include "foundation/u3Units.h"
#include "foundation/uMsgDir.h"
#include "platform/Clock.h"
#include "tests/ItemEditorKit.h"
#include "tests/TestMain.h"
#include "tests/dialogs/widgets/TextToolsKit.h"

namespace tavora {
namespace {

// Fixture with two extra paragraph styles, each in use by one page. A page names its style by
// index in the paragraph head, so "<Z S2 >" is text in the style whose Index() is 2. Tests read
// that head to see which style a page ended up with.
class StyleEditor : public testkit::TextToolsFixture {
protected:
    void SetUp() override {
        TextToolsFixture::SetUp();
        body = testkit::Add<TOKWoggetto>(set, stileParagrafo, "Body");
        // A stored string is a length byte followed by its characters. With room for 32 of them
        // the font name fills offsets 39 to 71, and the font size follows at 72.
        body->Rec().SetStrAt(39, 32, "A");
        quote = testkit::Add<TOKWoggetto>(set, stileParagrafo, "Quote");
        quote->Rec().SetAt<std::int16_t>(72, 9);
        // The first page is written in "Quote", the second in "Body".
        first->SetMainBlock(std::make_unique<TMemoryStream>("<Z S" + std::to_string(quote->Index()) +
                                                            " >One two three" + std::string(1, '\0')));
        second->SetMainBlock(std::make_unique<TMemoryStream>("<Z S" + std::to_string(body->Index()) + " >Four five" +
                                                             std::string(1, '\0')));
    }
    // The fields are filled in before show(), because the window prepares itself from them as it
    // appears. A null style is allowed: in list mode the window then picks one, in ModifyStyle it
    // reports an error.
    std::unique_ptr<TFstili> Open(TStyleEditMode mode, TOKWoggetto* style, TOKWoggetto* example = nullptr) {
        auto d = std::make_unique<TFstili>();
        d->Mode = mode;
        d->StileDaMod = style;
        d->StileEsempio = example;
        d->show();
        return d;
    }
    // Queues the answer to a colour dialog, so it has to be called before the click that opens
    // one. If another kind of dialog turns up, the answer is Rejected and no colour is set.
    void AnswerColour(QColor colour) {
        runs.push_back([colour](QDialog& d) {
            auto* c = dynamic_cast<QColorDialog*>(&d);
            if (!c) return int(QDialog::Rejected);
            c->setCurrentColor(colour);
            return int(QDialog::Accepted);
        });
    }
    std::string Text(TOKWoggetto* page) { return page->MainBlock() ? page->MainBlock()->Bytes() : std::string(); }
    TOKWoggetto *body = nullptr, *quote = nullptr;
};

TEST_F(StyleEditor, EditsReachTheStoredRecordInPixels) {
    // The pixel values expected below hold only at 96 pixels per inch; at another resolution the
    // rest of the test would mean nothing.
    ASSERT_EQ(ScreenPixelsPerInch, 96);
    // A copy of the record as it was before the edits. Only the fields edited are patched in it,
    // so the comparison at the end also catches a byte that changed without being asked to.
    TObjectRecord expected = body->Rec();
    auto d = Open(TStyleEditMode::ModifyStyle, body);
    d->Enome->setText("Body text");
    d->FontName->setCurrentText("DejaVu Sans");
    QTest::keyClick(d->FontName->lineEdit(), Qt::Key_Return);
    d->FontSize->setValue(14);
    AnswerColour(QColor(0x11, 0x22, 0x33));
    d->FontColor->click();
    d->BoldButton->click();
    d->UndButton->click();
    AnswerColour(QColor(0x44, 0x55, 0x66));
    d->LinkColor->click();
    d->ItalicLink->click();
    d->RightAlign->click();
    // The unit is chosen before the lengths are typed, since a typed number is read in the current
    // unit: 0.5 inches is 48 pixels, 0.25 is 24 and -0.125 is -12.
    d->RGmis->button(2)->click();  // inches
    d->SEsx->setValue(0.5);
    d->SEdx->setValue(0.25);
    d->SEmargtop->setValue(0.1);  // 9.6 px
    d->SEmargb->setValue(0.05);   // 4.8 px
    d->SEindent->setValue(-0.125);
    // The box has to be off first, so that the next click turns it on and takes the line height
    // from the font size set above: 14 * 96 / 72 = 18.67, stored as 19.
    if (d->CBint->isChecked()) d->CBint->click();
    d->CBint->click();  // 14 pt: 18.67 px
    d->RGnumb->button(1)->click();
    // Looking at the lengths in every other unit changes none of them.
    for (int unit : {0, 1, 3, 4, 5, 2}) d->RGmis->button(unit)->click();
    d->BOkClick();
    EXPECT_EQ(d->result(), 1);

    // The expected bytes, written at the stored offsets.
    auto str = [&](std::size_t at, const char* s) {
        // Writes the length byte and the characters, with no terminating zero. Bytes after the new
        // text keep their old values, so the stored record must leave them alone too.
        expected.bytes[at] = std::uint8_t(std::strlen(s));
        std::memcpy(&expected.bytes[at + 1], s, std::strlen(s));
    };
    // Low byte first, in two's complement: -12 becomes F4 FF.
    auto i16 = [&](std::size_t at, int v) {
        expected.bytes[at] = std::uint8_t(v & 0xFF);
        expected.bytes[at + 1] = std::uint8_t((v >> 8) & 0xFF);
    };
    // Low byte first as well. The colour 0x332211 is stored as 11 22 33 00, which puts red first,
    // so the QColor(0x11, 0x22, 0x33) chosen above appears here with its parts reversed.
    auto i32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) expected.bytes[at + i] = std::uint8_t(v >> (8 * i));
    };
    str(5, "Body text");
    str(39, "DejaVu Sans");
    i16(72, 14);
    i32(74, 0x332211);
    // The buttons toggle bits, 1 for bold and 4 for underline. Flipping them in the copy gives the
    // right result whatever the style started with.
    expected.bytes[78] = std::uint8_t(expected.bytes[78] ^ (1 | 4));
    i32(81, 0x665544);
    expected.bytes[85] = std::uint8_t(expected.bytes[85] ^ 2);  // italic toggled
    // From here on lengths are whole pixels rounded to the nearest: 9.6 gives 10 at offset 90 and
    // 4.8 gives 5 at offset 92.
    i16(86, 48);
    i16(88, 24);
    i16(90, 10);
    i16(92, 5);
    i16(94, 19);
    i16(96, -12);
    expected.bytes[98] = 2;
    expected.bytes[99] = 1;
    expected.bytes[100] = 10;
    // Compares byte by byte from the name at 5 to the last edited byte at 100, so a failure names
    // the exact offset. The bytes before 5 are not compared.
    for (std::size_t at = 5; at <= 100; ++at) EXPECT_EQ(body->Rec().bytes[at], expected.bytes[at]) << "offset " << at;

    // One undo step gives the style back as it was.
    ASSERT_GE(set.UndoList().UndoCount(), 1);
    // The caption carries the name the style had before the edit, not "Body text", which was typed
    // in the same session.
    EXPECT_EQ(set.UndoList().UndoCaptions().front(), "Modify style: Body");
}

// Lengths are kept in pixels and shown in the chosen unit, so changing the unit must never round a
// stored length. At offset 94, -32000 stands for a line height that is not fixed; the box CBint
// switches between that and a height taken from the font size.
TEST_F(StyleEditor, InterlineAndUnitSwitchesKeepTheLengths) {
    body->Rec().SetAt<std::int16_t>(72, 12);
    body->Rec().SetAt<std::int16_t>(86, 37);
    body->Rec().SetAt<std::int16_t>(94, -32000);
    auto d = Open(TStyleEditMode::ModifyStyle, body);
    TOKWoggetto& w = d->Working();
    EXPECT_FALSE(d->CBint->isChecked());
    EXPECT_FALSE(d->SElineh->isEnabled());
    EXPECT_FALSE(d->ModifiedFlag());  // filling the controls is no edit
    d->CBint->click();
    // 12 points at 96 pixels per inch: 12 * 96 / 72 = 16.
    EXPECT_EQ(w.Rec().At<std::int16_t>(94), 16);
    d->CBint->click();
    EXPECT_EQ(w.Rec().At<std::int16_t>(94), -32000);
    d->CBint->click();
    // Goes through every unit and ends on 0, centimetres, which the length typed below relies on.
    // The unit itself is stored, at byte 98.
    for (int unit : {0, 1, 2, 3, 4, 5, 0}) {
        d->RGmis->button(unit)->click();
        EXPECT_EQ(w.Rec().At<std::int16_t>(86), 37) << unit;
        EXPECT_EQ(w.Rec().At<std::int16_t>(94), 16) << unit;
        EXPECT_EQ(w.Rec().Byte(98), unit);
    }
    // Typing one length re-reads them all; the others come back unchanged.
    d->SEdx->setValue(1.0);  // centimetres
    // 1 cm is 96 / 2.54 = 37.8 pixels, stored as 38.
    EXPECT_EQ(w.Rec().At<std::int16_t>(88), 38);
    EXPECT_EQ(w.Rec().At<std::int16_t>(86), 37);
    EXPECT_EQ(w.Rec().At<std::int16_t>(94), 16);
}

// With no style given, the window chooses one itself and selects it in the list. OK must then
// write the edit into that style and not add another, hence the count taken before the window
// opens.
TEST_F(StyleEditor, ListModeWithoutAStyleWritesBackTheFirstListedStyle) {
    const std::int32_t styles = set.CountUsed(stileParagrafo);
    auto d = Open(TStyleEditMode::StyleList, nullptr);
    ASSERT_NE(d->StileDaMod, nullptr);
    TOKWoggetto* shown = d->StileDaMod;
    EXPECT_EQ(d->OKWstili->GetSelectedObject(), shown);
    d->FontSize->setValue(33);
    d->BOkClick();
    EXPECT_EQ(set.CountUsed(stileParagrafo), styles);
    EXPECT_EQ(shown->Rec().At<std::int16_t>(72), 33);
    // Looking the name up still leads to the same index, so the style was changed in place.
    EXPECT_EQ(set.FindStyle(shown->GetName()), shown->Index());
}

// Styles have only names: the list gives them its width, so a name is read
// whole instead of being cut to the header's width behind the icon.
TEST_F(StyleEditor, TheListShowsWholeStyleNames) {
    auto d = Open(TStyleEditMode::StyleList, nullptr);
    d->show();
    QApplication::processEvents();
    // Column 0 holds the name; the columns after it have nothing to show for a style and must be
    // hidden for the name to get their width.
    for (int column = 1; column < d->OKWstili->columnCount(); ++column)
        EXPECT_TRUE(d->OKWstili->isColumnHidden(column)) << column;
    QTreeWidgetItem* first = d->OKWstili->topLevelItem(0);
    ASSERT_NE(first, nullptr);
    // The column has to hold the text, measured in the list's own font, and the icon drawn in
    // front of it.
    EXPECT_GE(d->OKWstili->columnWidth(0),
              d->OKWstili->fontMetrics().horizontalAdvance(first->text(0)) + d->OKWstili->iconSize().width());
}

TEST_F(StyleEditor, SwitchingStylesWritesTheEditedOneWithAnUndoStep) {
    auto d = Open(TStyleEditMode::StyleList, body);
    d->FontSize->setValue(21);
    QTreeWidgetItem* row = nullptr;
    for (int i = 0; i < d->OKWstili->topLevelItemCount(); ++i)
        if (d->OKWstili->GetItemObject(d->OKWstili->topLevelItem(i)) == quote) row = d->OKWstili->topLevelItem(i);
    ASSERT_NE(row, nullptr);
    // A real click on the row, not a call to select it, so the switch runs through the list's own
    // mouse handling. visualItemRect gives viewport coordinates, which is why the viewport
    // receives the click.
    QTest::mouseClick(d->OKWstili->viewport(), Qt::LeftButton, {}, d->OKWstili->visualItemRect(row).center());
    EXPECT_EQ(body->Rec().At<std::int16_t>(72), 21);
    EXPECT_EQ(d->StileDaMod, quote);
    // The working copy was reloaded from "Quote", whose size is 9; the 21 typed for "Body" must
    // not carry over.
    EXPECT_EQ(d->Working().Rec().At<std::int16_t>(72), 9);
    ASSERT_GE(set.UndoList().UndoCount(), 1);
    EXPECT_EQ(set.UndoList().UndoCaptions().front(), "Modify style: Body");
    set.UndoList().Undo();
    // The style is looked up by name again, so the check does not depend on undo keeping the same
    // object behind the body pointer.
    EXPECT_NE(set.GetStyleByName("Body")->Rec().At<std::int16_t>(72), 21);
    // Cancel drops the working copy only.
    d->FontSize->setValue(44);
    d->BCancel->click();
    EXPECT_EQ(quote->Rec().At<std::int16_t>(72), 9);
}

TEST_F(StyleEditor, NewStylesAreNamedAndRegistered) {
    // Takes the first automatic name, so the window has to go on to the next number, "New style
    // 1".
    testkit::Add<TOKWoggetto>(set, stileParagrafo, "New style 0");
    auto d = Open(TStyleEditMode::StyleList, body);
    d->FontSize->setValue(17);
    d->BnuovoStileClick();
    TOKWoggetto* made = set.GetStyleByName("New style 1");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(d->StileDaMod, made);
    EXPECT_EQ(body->Rec().At<std::int16_t>(72), 17);  // the edit before is kept
    EXPECT_EQ(d->OKWstili->GetSelectedObject(), made);
}

// Names are compared without regard to case and a clash is settled by adding a number. A style
// does not clash with itself, so "Body" may become "body", while "QUOTE" clashes with "Quote" and
// is stored as "QUOTE 1".
TEST_F(StyleEditor, NamesTypedInTheOneStyleModes) {
    struct Case {
        TStyleEditMode mode;
        const char* typed;
        std::string stored;
    };
    // Eight characters more than a style name can hold; the name is cut to 32 and not refused.
    const std::string longName(40, 'x');
    const Case cases[] = {
        {TStyleEditMode::ModifyStyle, "body", "body"},      // case only: as typed
        {TStyleEditMode::ModifyStyle, "Quote", "Quote 1"},  // another style's name
        {TStyleEditMode::NewStyle, "Fresh", "Fresh"},
        {TStyleEditMode::NewStyle, "QUOTE", "QUOTE 1"},
        {TStyleEditMode::NewStyle, longName.c_str(), longName.substr(0, 32)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Declared before the window, so it is destroyed after it: the window holds only a plain
        // pointer to the example.
        std::unique_ptr<TOKWoggetto> example;
        if (c.mode == TStyleEditMode::NewStyle) {
            // The example is never registered in the hypertext. After OK, StileDaMod must point to
            // a registered style, which the checks below confirm.
            example = set.NewObjectOfKind(stileParagrafo);
            example->SetName("Untitled");
        }
        auto d = Open(c.mode, c.mode == TStyleEditMode::ModifyStyle ? body : nullptr, example.get());
        d->Enome->setText(c.typed);
        d->BOkClick();
        ASSERT_NE(d->StileDaMod, nullptr);
        EXPECT_EQ(d->StileDaMod->GetName(), c.stored);
        EXPECT_TRUE(d->StileDaMod->Registered());
        // Puts the name back for the next cases. If "Quote 1" stayed in use, the later "QUOTE"
        // could not become "QUOTE 1".
        if (c.mode == TStyleEditMode::ModifyStyle) body->SetName("Body");
    }
}

TEST_F(StyleEditor, OkWhileACaptionIsEditedEndsTheEditingOnly) {
    auto d = Open(TStyleEditMode::StyleList, body);
    QTreeWidgetItem* item = d->OKWstili->SelectedItem();
    ASSERT_NE(item, nullptr);
    d->OKWstili->editItem(item, 0);
    ASSERT_TRUE(d->OKWstili->IsEditing());
    // While a caption is being edited, the list's only line edit is the editor opened on the row;
    // the text is set but not confirmed.
    if (auto* editor = d->OKWstili->findChild<QLineEdit*>()) editor->setText("Renamed");
    d->BOk->click();
    EXPECT_TRUE(d->isVisible());
    EXPECT_FALSE(d->OKWstili->IsEditing());
    // The text left in the editor is dropped, so this first OK neither renames the style nor
    // closes the window. The second one closes it.
    EXPECT_EQ(body->GetName(), "Body");
    d->BOk->click();
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(d->result(), 1);
}

// A name typed in the list is the style's name, also for a style just made
// whose working copy still carries the name it was made with: switching to
// another style, merging into it by name and OK all keep the typed name.
TEST_F(StyleEditor, ANameTypedInTheListStaysTheStylesName) {
    // Renames the selected row through its editor. ASSERT_TRUE needs a function returning void and
    // leaves only this lambda, so after a failure the test itself goes on.
    const auto rename = [](TFstili& d, const char* name) {
        d.OKWstili->editItem(d.OKWstili->SelectedItem(), 0);
        ASSERT_TRUE(testkit::TypeIntoOpenEditor(*d.OKWstili, name));
    };
    auto d = Open(TStyleEditMode::StyleList, body);
    d->BnuovoStileClick();
    TOKWoggetto* made = d->StileDaMod;
    ASSERT_NE(made, nullptr);
    rename(*d, "SmallStyle");
    // Leaving the new style writes its working copy back, and that copy still has the automatic
    // name. The name typed in the list must win.
    d->OKWstili->SelectObject(quote->GetId());
    EXPECT_EQ(d->StileDaMod, quote);
    EXPECT_EQ(made->GetName(), "SmallStyle");
    // Both answers are queued before the delete: Yes to the question, then the typed name as the
    // style to merge "Quote" into.
    responder.answers.push_back(idYes);
    AnswerCombo("SmallStyle");
    d->BCancClick();
    EXPECT_EQ(set.GetStyleByName("Quote"), nullptr);
    EXPECT_EQ(set.GetStyleByName("SmallStyle"), made);
    for (const std::string& message : responder.messages) EXPECT_NE(message, "This style name doesn't exist");

    d->OKWstili->SelectObject(made->GetId());
    d->FontSize->setValue(15);
    // The rename comes after the size edit, while the working copy holds unsaved changes. OK has
    // to keep the new name and the size of 15 together.
    rename(*d, "Tiny");
    d->BOkClick();
    EXPECT_EQ(made->GetName(), "Tiny");
    EXPECT_EQ(made->Rec().At<std::int16_t>(72), 15);
}

// A new style's name opens for editing a moment after the style is made,
// unless the user renamed it, chose another style, or typed or clicked
// elsewhere in the window meanwhile: an editor opened then would take the
// keys and hold the window's OK.
TEST_F(StyleEditor, ANewStylesNameOpensForEditingUnlessTheUserMovedOn) {
    // The delay runs on this clock, so the test decides when it has passed and does not sleep.
    ManualClock clock;
    // Takes the clock out again even when an ASSERT leaves the test early. It is declared after
    // the clock and so destroyed first, which means the program never keeps a pointer to a dead
    // clock.
    struct ClockInstalled {
        explicit ClockInstalled(IClock* c) { SetClock(c); }
        ~ClockInstalled() { SetClock(nullptr); }
    } installed(&clock);
    const struct {
        const char* what;
        std::function<void(TFstili&)> meanwhile;
        bool opens;
    } cases[] = {
        {"nothing done", nullptr, true},
        {"renamed in the list",
         [](TFstili& d) {
             d.OKWstili->editItem(d.OKWstili->SelectedItem(), 0);
             ASSERT_TRUE(testkit::TypeIntoOpenEditor(*d.OKWstili, "Mine"));
         },
         false},
        {"another style chosen", [this](TFstili& d) { d.OKWstili->SelectObject(quote->GetId()); }, false},
        // The window moving its own focus (its example box takes it) is
        // not the user going on.
        {"the focus moved by the window", [](TFstili& d) { d.FontSize->setFocus(); }, true},
        {"typed in another field",
         [](TFstili& d) {
             d.FontSize->setFocus();
             QTest::keyClick(d.FontSize, Qt::Key_1);
         },
         false},
        {"clicked in another field", [](TFstili& d) { QTest::mouseClick(d.FontSize, Qt::LeftButton); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto d = Open(TStyleEditMode::StyleList, body);
        d->activateWindow();
        // The window needs to be active and have a focused widget before the style is made.
        // Otherwise keys, clicks and focus changes in the cases would not act as a user's do.
        testkit::WaitUntil([&] { return d->isActiveWindow() && QApplication::focusWidget(); });
        ASSERT_TRUE(d->isActiveWindow());
        d->BnuovoStileClick();
        TOKWoggetto* made = d->StileDaMod;
        ASSERT_NE(made, nullptr);
        if (c.meanwhile) c.meanwhile(*d);
        // Moves past the delay in one step; the events processed next let the editor open if it is
        // still going to.
        clock.Advance(1000);
        QApplication::processEvents();
        EXPECT_EQ(testkit::OpenItemEditor(*d->OKWstili) != nullptr, c.opens);
        if (c.opens) EXPECT_EQ(d->OKWstili->GetSelectedObject(), made);
    }
}

TEST_F(StyleEditor, ModeOneWithoutAStyleSaysSo) {
    auto d = Open(TStyleEditMode::ModifyStyle, nullptr);
    ASSERT_FALSE(responder.messages.empty());
    EXPECT_EQ(responder.messages.back(), "StileDaMod must not be undef");
}

// One way of deleting a style. The two routes differ when no replacement is named: through the
// list's own delete an empty name or Cancel merges into style 0, while through the button either
// one keeps the style. An empty quoteText means the first page must not change.
struct DeleteCase {
    const char* what;
    bool button;
    const char* style;         // the style deleted
    std::vector<int> answers;  // to "Are you sure?"
    const char* replacement;   // nullptr: Cancel
    const char* survivor;      // a style expected to stay ("" none)
    std::string quoteText;     // the first page's paragraph head after
    std::string error;
};

// The case's name, not its bytes, in test listings.
void PrintTo(const DeleteCase& c, std::ostream* os) { *os << c.what; }

class StyleDeletion : public StyleEditor, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(StyleDeletion, MergesOrChangesNothing) {
    const DeleteCase& c = GetParam();
    // The editor shows the page that does not use "Quote". Merging rewrites the other page, and
    // the page shown must still be the same one afterwards.
    ShowInEditor(second);
    const std::int32_t page = editor->MainPageNumber();
    // Taken before the deletion, since the quote pointer and its index cannot be relied on
    // afterwards.
    const std::string quoteHead = "<Z S" + std::to_string(quote->Index()) + " >";
    auto d = Open(TStyleEditMode::StyleList, quote);
    TOKWoggetto* target = set.GetStyleByName(c.style);
    ASSERT_NE(target, nullptr);
    for (int a : c.answers) responder.answers.push_back(a);
    // A replacement is asked for only after Yes, so nothing is queued for the case that answers
    // No.
    if (c.answers.empty() || c.answers.front() == idYes) AnswerCombo(c.replacement);
    if (c.button) {
        d->OKWstili->SelectObject(target->GetId());
        d->BCancClick();
    } else {
        d->OKWstiliDel(target);
    }
    EXPECT_EQ(editor->MainPageNumber(), page);
    if (!c.answers.empty()) {
        // Yes deletes for good: Enter answers No.
        ASSERT_FALSE(responder.messages.empty());
        EXPECT_EQ(responder.messages.front(), "Are you sure?\rYou will not undo.");
        EXPECT_EQ(responder.defaults.front(), idNo);
    }
    if (*c.survivor) {
        EXPECT_NE(set.GetStyleByName(c.survivor), nullptr);
    }
    const std::string head = c.quoteText.empty() ? quoteHead : c.quoteText;
    EXPECT_EQ(Text(first).substr(0, head.size()), head);
    if (!c.error.empty()) {
        ASSERT_FALSE(responder.messages.empty());
        EXPECT_EQ(responder.messages.back(), c.error);
    }
    // No queued dialog answer may be left over; one that is would mean that an expected dialog
    // never opened.
    EXPECT_TRUE(runs.empty());
}

// The first two cases delete the styles "[no style]" and "[no style intab]", which must stay even
// after Yes. "intoItself" types "quote" in lower case and must still be recognised as the style
// being deleted. In "intoBody" the head becomes "<Z S2 >", as "Body" was added before "Quote" and
// keeps its index when "Quote" goes.
INSTANTIATE_TEST_SUITE_P(
    Cases, StyleDeletion,
    ::testing::Values(
        DeleteCase{"default0", false, "[no style]", {idYes}, "Quote", "[no style]", "", ""},
        DeleteCase{"default1", true, "[no style intab]", {idYes}, "Quote", "[no style intab]", "", ""},
        DeleteCase{"emptyMergesIntoDefault", false, "Quote", {idYes}, "", "", "<Z S0 >", ""},
        DeleteCase{"cancelMergesIntoDefault", false, "Quote", {idYes}, nullptr, "", "<Z S0 >", ""},
        DeleteCase{"buttonEmptyKeeps", true, "Quote", {idYes}, "", "Quote", "", ""},
        DeleteCase{"buttonCancelKeeps", true, "Quote", {idYes}, nullptr, "Quote", "", ""},
        DeleteCase{"intoItself", false, "Quote", {idYes}, "quote", "Quote", "", ""},
        DeleteCase{"unknownName", true, "Quote", {idYes}, "Nothing", "Quote", "", "This style name doesn't exist"},
        DeleteCase{"noKeeps", false, "Quote", {idNo}, "", "Quote", "", ""},
        DeleteCase{"intoBody", true, "Quote", {idYes}, "Body", "Body", "<Z S2 >", ""}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(StyleEditor, MergingRewritesThePagesAndMarksTheHypertext) {
    auto d = Open(TStyleEditMode::StyleList, body);
    responder.answers.push_back(idYes);
    AnswerCombo("Body");
    d->OKWstili->SelectObject(quote->GetId());
    d->BCancClick();
    EXPECT_EQ(set.GetStyleByName("Quote"), nullptr);
    // Seven characters are a whole head such as "<Z S2 >", which holds as long as the index has a
    // single digit.
    EXPECT_EQ(Text(first).substr(0, 7), "<Z S" + std::to_string(body->Index()) + " >");
    EXPECT_TRUE(host.Modified);
    // After the merge the window goes on with the first style of the list, not with the style
    // merged into.
    EXPECT_EQ(d->StileDaMod, set.GetObjectAt(stileParagrafo, 0));
}

// ---- import ------------------------------------------------------------------------

class StyleImportWindow : public testkit::TextToolsFixture {
protected:
    // Saves another hypertext with one page and the given styles, each a name and a font size, and
    // returns its path. The file name is fixed, so a second call in the same test replaces the
    // first file. The save is checked with EXPECT because ASSERT cannot be used in a function that
    // returns a value.
    std::string Other(const std::vector<std::pair<std::string, int>>& styles) {
        TOKWset other;
        other.NewDocument();
        testkit::AddPage(other, "<Z S0 >x");
        for (const auto& [name, size] : styles)
            testkit::Add<TOKWoggetto>(other, stileParagrafo, name)->Rec().SetAt<std::int16_t>(72, std::int16_t(size));
        const std::string path = folder.path().toStdString() + "/other.okw";
        EXPECT_TRUE(other.SaveToFile(path, 2, TSaveMode::Copy));
        return path;
    }
    QTemporaryDir folder;
};

// Import compares looks before names. "Title" has size 20 like the existing "Heading" and is not
// added, while the imported "Heading" has size 30, so it differs from the one present and comes in
// as "Heading 1". One style is added in all.
TEST_F(StyleImportWindow, TickedStylesAreImportedOnce) {
    testkit::Add<TOKWoggetto>(set, stileParagrafo, "Heading")->Rec().SetAt<std::int16_t>(72, 20);
    const std::string file = Other({{"Title", 20}, {"Heading", 30}});
    TFimpStili d;
    d.show();
    d.EditFileAI->setText(QString::fromStdString(file));
    // Reads the file named in the edit box; the style panel and the tick buttons are of use only
    // after this.
    d.RefreshSource();
    EXPECT_TRUE(d.StylePanel->isVisible());
    EXPECT_FALSE(d.BOk->isEnabled());
    d.Btutti->click();
    EXPECT_TRUE(d.BOk->isEnabled());
    const std::int32_t before = set.CountUsed(stileParagrafo);
    d.BOkClick();
    EXPECT_EQ(d.result(), 1);
    EXPECT_EQ(set.GetStyleByName("Title"), nullptr);  // same look as "Heading"
    ASSERT_NE(set.GetStyleByName("Heading 1"), nullptr);
    EXPECT_EQ(set.GetStyleByName("Heading 1")->Rec().At<std::int16_t>(72), 30);
    EXPECT_EQ(set.CountUsed(stileParagrafo), before + 1);
}

TEST_F(StyleImportWindow, TheStyleEditorListsWhatWasImported) {
    TOKWoggetto* body = testkit::Add<TOKWoggetto>(set, stileParagrafo, "Body");
    const std::string file = Other({{"Imported", 31}});
    // The cancelled round has to come first: the confirmed one leaves "Imported" in the hypertext,
    // and a later cancelled round would find it there.
    for (const bool confirm : {false, true}) {
        SCOPED_TRACE(confirm);
        TFstili d;
        d.StileDaMod = body;
        d.show();
        // An edit not yet written back, there to show that refreshing the list after an import
        // does not reload the style.
        d.FontSize->setValue(15);
        runs.push_back([&](QDialog& dialog) {
            auto* import = dynamic_cast<TFimpStili*>(&dialog);
            if (!import || !confirm) return int(QDialog::Rejected);
            import->show();
            import->EditFileAI->setText(QString::fromStdString(file));
            import->RefreshSource();
            import->Btutti->click();
            import->BOkClick();
            return import->result();
        });
        d.BImportaStClick();
        EXPECT_TRUE(runs.empty());
        const TOKWoggetto* imported = set.GetStyleByName("Imported");
        EXPECT_EQ(imported != nullptr, confirm);
        bool listed = false;
        for (int i = 0; i < d.OKWstili->topLevelItemCount(); ++i)
            listed = listed || d.OKWstili->GetItemObject(d.OKWstili->topLevelItem(i)) == imported;
        // In the cancelled round the imported pointer is null, so this also requires that every
        // row of the list has a style behind it.
        EXPECT_EQ(listed, confirm);
        // The style being edited and its edit stay as they were.
        EXPECT_EQ(d.StileDaMod, body);
        EXPECT_EQ(d.Working().Rec().At<std::int16_t>(72), 15);
        EXPECT_TRUE(d.ModifiedFlag());
    }
}

TEST_F(StyleImportWindow, AFileThatIsNoHypertextHidesTheStyles) {
    const std::string file = Other({{"Title", 20}});
    TFimpStili d;
    d.show();
    d.EditFileAI->setText(QString::fromStdString(file));
    d.RefreshSource();
    d.Btutti->click();
    // A good file is loaded first, so that the hidden panel and disabled OK below are a real
    // change and not just how the window starts.
    ASSERT_TRUE(d.BOk->isEnabled());
    const std::string text = folder.path().toStdString() + "/notes.txt";
    QFile f(QString::fromStdString(text));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("plain");
    // Closing flushes the text to disk before the window reads the file.
    f.close();
    d.EditFileAI->setText(QString::fromStdString(text));
    d.RefreshSource();
    EXPECT_FALSE(d.StylePanel->isVisible());
    EXPECT_FALSE(d.BOk->isEnabled());
}

// The window reports its answer through result(): 1 for OK with modify ticked, 3 for OK with
// reformat or nothing ticked, and 2 for Cancel whatever is ticked.
TEST(StyleQuestion, AnswersAsResults) {
    struct Case {
        int tick;  // 0 none, 1 modify, 2 reformat
        bool ok;
        int result;
    };
    for (const Case c : {Case{1, true, 1}, Case{2, true, 3}, Case{0, true, 3}, Case{1, false, 2}}) {
        TFstileRif d;
        d.SetStyleName("Body");
        EXPECT_EQ(d.LabelStyle->text(), "Style \"Body\"");
        d.show();
        // Qt does not let the ticked button of an exclusive group be cleared by setChecked(false).
        // Taking this one out of the group makes the case with nothing ticked possible.
        d.RBmodify->setAutoExclusive(false);
        d.RBmodify->setChecked(c.tick == 1);
        d.RBreformat->setChecked(c.tick == 2);
        (c.ok ? d.BOk : d.BCancel)->click();
        EXPECT_EQ(d.result(), c.result) << c.tick;
    }
}

}  // namespace
}  // namespace tavora

// The application ends before the program's statics do.
TAVORA_TEST_APPLICATION(QApplication);
