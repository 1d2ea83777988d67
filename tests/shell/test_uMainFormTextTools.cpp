// The style, keyword and summary commands of the main window driven as a
// user drives them, their windows answered through the modal runner.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QSet>
#include <QTest>
#include <filesystem>

#include "dialogs/widgets/u3impStiliF.h"
#include "dialogs/widgets/u3index.h"
#include "dialogs/widgets/u3keywordsF.h"
#include "dialogs/widgets/u3stiliF.h"
#include "document/uOKWheader.h"
#include "document/uOKWrecord.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "document/uOKWundo.h"
#include "document/widgets/uOKWListView.h"
#include "editor/uOKWParaAttributes.h"
#include "editor/uOKWTextAttributes.h"
#include "editor/uOKWparag.h"
#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWframeSet.h"
#include "foundation/controls/DialogsNew.h"
#include "tests/document/DocumentTestKit.h"
#include "tests/shell/ShellTestKit.h"

#include "tests/TestMain.h"

namespace tavora {
namespace {

// Every test here follows one path: a runner is installed, a command is triggered on the form, and
// the runner is handed the dialog in place of a blocking modal loop. The runner finds the dialog's
// real type, fills it in, presses one of its buttons and returns the dialog's own result to the
// command. The checks then read the document, the editor and the tool controls.
class MainFormTextTools : public testkit::MainWindowFixture {
protected:
    // Set in the constructor because gtest calls SetUp after construction, so the size is already
    // in place when the base fixture's SetUp runs.
    MainFormTextTools() { windowSize = QSize(900, 600); }
    void SetUp() override {
        MainWindowFixture::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone. Without this test,
        // Body() would go on to use a form that may never have been made.
        if (HasFatalFailure()) return;
        ASSERT_NE(Body(), nullptr);
    }
    void TearDown() override {
        // The runners capture locals of the test body by reference, and those are gone by now. The
        // runner is dropped before the base tears down, so a dialog opened during that work cannot
        // reach them.
        SetModalRunner({});
        MainWindowFixture::TearDown();
    }
    // Null while the form has no frame set. The box is asked for again on each call rather than
    // kept, so it stays right when a test restarts the form or changes page.
    TOKWboxView* Body() { return form->FrameSet() ? form->FrameSet()->GetMainPageBox() : nullptr; }
    // Sends real key events, so the text passes through the editor's own input handling at the
    // current caret. The box takes the focus first, as a user's click would give it.
    void Type(const char* text) {
        Body()->setFocus();
        QTest::keyClicks(Body(), text);
    }
    // Unlike Body(), this needs a frame set to exist.
    std::int32_t Shown() { return form->FrameSet()->MainPageNumber(); }
};

// The tools are found by name on every caret move; one found once is the one
// found again, and one freed or renamed is looked for afresh.
TEST_F(MainFormTextTools, ActionsAreFoundByNameWhateverBecomesOfThem) {
    ASSERT_NE(form->Action("NumberButton"), nullptr);
    // Asking twice checks that a repeated lookup gives the same object as the first.
    EXPECT_EQ(form->Action("NumberButton"), form->Action("NumberButton"));
    EXPECT_EQ(form->Action("NoSuchTool"), nullptr);
    auto* first = new QAction(form.get());
    first->setObjectName("LateTool");
    EXPECT_EQ(form->Action("LateTool"), first);
    // Once the action is deleted the lookup has to answer null. A remembered pointer returned
    // unchecked would dangle here.
    delete first;
    EXPECT_EQ(form->Action("LateTool"), nullptr);
    auto* second = new QAction(form.get());
    second->setObjectName("LateTool");
    EXPECT_EQ(form->Action("LateTool"), second);
    // Here the object stays alive and just its name changes, so checking that a remembered action
    // still exists is not enough; its name must still match too.
    second->setObjectName("Renamed");
    EXPECT_EQ(form->Action("LateTool"), nullptr);
    EXPECT_EQ(form->Action("Renamed"), second);
    delete second;
}

TEST_F(MainFormTextTools, AStyleChangedThroughEitherStyleCommandReformatsTheBox) {
    Type("words in a paragraph");
    // Both passes edit this same style, so the name read here serves to find its record and its
    // entry in the combo afterwards.
    const std::string name = Body()->GetParaAttributes()->GetStyleName();
    struct Case {
        const char* action;
        TStyleEditMode mode;
        int size;  // larger each time, so the paragraph grows each time
    };
    // The passes share one document: the second starts from the paragraph as size 40 left it, so
    // 60 has to make it taller again.
    for (const Case& c : {Case{"FormatStyles", TStyleEditMode::StyleList, 40},
                          Case{"Stileparagrafo1", TStyleEditMode::ModifyStyle, 60}}) {
        SCOPED_TRACE(c.action);
        TOKWparag& para = *Body()->Paragraphs[std::size_t(Body()->FirstBodyIndex())];
        // The height is stored as a number before the command runs. Afterwards the paragraph is
        // looked up afresh instead of through the earlier reference, which a new layout need not
        // keep valid.
        const std::int32_t heightBefore = para.Bottom - para.Top;
        int opened = 0;
        SetModalRunner([&](QDialog& d) {
            auto* styles = dynamic_cast<TFstili*>(&d);
            // An unexpected dialog is turned away instead of being left waiting; the test then
            // fails on the count of opened windows.
            if (!styles) return int(QDialog::Rejected);
            d.show();  // as a modal run shows it
            ++opened;
            EXPECT_EQ(styles->Mode, c.mode);
            styles->FontSize->setValue(c.size);
            styles->BOkClick();
            // The result is read after the OK handler has run, so the command sees what the dialog
            // itself decided and not an answer made up by the test.
            return styles->result();
        });
        Body()->setFocus();
        form->Action(c.action)->trigger();
        ASSERT_EQ(opened, 1);
        TOKWoggetto* style = form->mainOKWset().GetStyleByName(name);
        ASSERT_NE(style, nullptr);
        // The size is read straight from the style's record, as a 16-bit value at offset 72, so
        // the check covers what is stored and not merely what the dialog displayed.
        EXPECT_EQ(style->Rec().At<std::int16_t>(72), c.size);
        // Laid out again at once, not when the page is next shown.
        TOKWparag& after = *Body()->Paragraphs[std::size_t(Body()->FirstBodyIndex())];
        EXPECT_GT(after.Bottom - after.Top, heightBefore);
        auto* box = static_cast<QComboBox*>(form->ToolControl("ParStyle"));
        EXPECT_EQ(box->currentText().toStdString(), name);
        // The entry for making a new style must still be there after the combo is refreshed. Byte
        // A7 is the section sign in Latin-1 and not valid UTF-8 by itself, hence fromLatin1.
        EXPECT_NE(box->findText(QString::fromLatin1("\xA7 Custom / +")), -1);
    }
}

TEST_F(MainFormTextTools, ANameNoStyleHasTypedInTheStyleBoxMakesThatStyle) {
    Type("text");
    int opened = 0;
    SetModalRunner([&](QDialog& d) {
        auto* styles = dynamic_cast<TFstili*>(&d);
        if (!styles) return int(QDialog::Rejected);
        d.show();  // as a modal run shows it
        ++opened;
        EXPECT_EQ(styles->Mode, TStyleEditMode::NewStyle);
        EXPECT_EQ(styles->Enome->text(), "Fancy");
        styles->BOkClick();
        return styles->result();
    });
    auto* box = static_cast<QComboBox*>(form->ToolControl("ParStyle"));
    box->setEditText("Fancy");
    // Setting the edit text just places the words in the box; the Return key is what submits them
    // as a user would.
    QTest::keyClick(box, Qt::Key_Return);
    ASSERT_EQ(opened, 1);
    ASSERT_NE(form->mainOKWset().GetStyleByName("Fancy"), nullptr);
    EXPECT_EQ(Body()->GetParaAttributes()->GetStyleName(), "Fancy");
}

// A hypertext whose font character set is Cyrillic keeps its names in code
// page 1251: the style box and the style window read and write them so.
TEST_F(MainFormTextTools, AStyleNameTypedInAHypertextOfAnotherCharacterSetIsStoredInItsCodePage) {
    // The character set is changed before the combo is used, so both directions of the name's
    // conversion run under it.
    form->mainOKWset().SetFontCharSet(204);
    Type("text");
    const QString typed = QStringLiteral("\u0422\u0435\u043A\u0441\u0442");
    // The same five letters in code page 1251, where each of these code points less 0x350 gives
    // the byte: U+0422 becomes D2 and U+0435 becomes E5.
    const std::string bytes = "\xD2\xE5\xEA\xF1\xF2";
    QString shown;
    SetModalRunner([&](QDialog& d) {
        auto* styles = dynamic_cast<TFstili*>(&d);
        if (!styles) return int(QDialog::Rejected);
        d.show();
        shown = styles->Enome->text();
        styles->BOkClick();
        return styles->result();
    });
    auto* box = static_cast<QComboBox*>(form->ToolControl("ParStyle"));
    box->setEditText(typed);
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(shown, typed);
    // The document is searched by the stored bytes, while the combo below is searched by the
    // Unicode text; together they check writing and reading back.
    ASSERT_NE(form->mainOKWset().GetStyleByName(bytes), nullptr);
    EXPECT_EQ(Body()->GetParaAttributes()->GetStyleName(), bytes);
    EXPECT_NE(box->findText(typed), -1);
}

TEST_F(MainFormTextTools, ChoosingTheParagraphsOwnStyleAgainAsksWhatToDo) {
    struct Case {
        int answer;  // of the question: 1 modify the style, 3 reformat, 2 cancel
        bool styleBold, textBold;
    };
    // The text is bold and its style is not. Modifying moves the bold into the style and the text
    // stays bold, reformatting takes the bold off the text, and cancelling leaves both as they
    // were.
    for (const Case c : {Case{1, true, true}, Case{3, false, false}, Case{2, false, true}}) {
        SCOPED_TRACE(c.answer);
        // Each case starts the form again, because the first one makes the style bold and the
        // later ones expect it not to be.
        Start({"tavora"});
        Type("strong words");
        QTest::keyClick(Body(), Qt::Key_Home);
        // Home followed by Shift+End selects the whole typed line, so Ctrl+B makes the text bold
        // without touching the style.
        QTest::keyClick(Body(), Qt::Key_End, Qt::ShiftModifier);
        QTest::keyClick(Body(), Qt::Key_B, Qt::ControlModifier);
        const std::string name = Body()->GetParaAttributes()->GetStyleName();
        TOKWoggetto* style = form->mainOKWset().GetStyleByName(name);
        ASSERT_NE(style, nullptr);
        int asked = 0, edited = 0;
        // One runner answers two dialogs in turn: first the question, then, when the answer was to
        // modify, the style window that follows it. The two counters tell them apart.
        SetModalRunner([&](QDialog& d) {
            if (auto* question = dynamic_cast<TFstileRif*>(&d)) {
                ++asked;
                d.show();
                EXPECT_EQ(question->LabelStyle->text().toStdString(), "Style \"" + name + "\"");
                // Radio buttons under one parent are exclusive by default, and the checked one
                // ignores being unchecked. The call passing true therefore makes the choice, and
                // on cancel the buttons do not matter.
                question->RBmodify->setChecked(c.answer == 1);
                question->RBreformat->setChecked(c.answer == 3);
                (c.answer == 2 ? question->BCancel : question->BOk)->click();
                return question->result();
            }
            if (auto* styles = dynamic_cast<TFstili*>(&d)) {
                ++edited;
                d.show();
                EXPECT_EQ(styles->Mode, TStyleEditMode::ModifyStyle);
                // The window must be editing the very style object the paragraph uses, not another
                // of the same name.
                EXPECT_EQ(styles->StileDaMod, style);
                EXPECT_NE(styles->StileEsempio, nullptr);
                styles->BOkClick();
                return styles->result();
            }
            return int(QDialog::Rejected);
        });
        auto* box = static_cast<QComboBox*>(form->ToolControl("ParStyle"));
        const int index = box->findText(QString::fromLatin1(name.c_str()));
        ASSERT_GE(index, 0);
        box->setCurrentIndex(index);
        // Qt emits activated for a user's choice and not for setCurrentIndex, so the signal is
        // sent by hand. This matters most here, where the chosen entry may already be the current
        // one.
        emit box->activated(index);
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(edited, c.answer == 1 ? 1 : 0);
        // Bit 0 of byte 78 in the style's record is its bold flag.
        EXPECT_EQ((style->Rec().Byte(78) & 1) != 0, c.styleBold);
        QTest::keyClick(Body(), Qt::Key_Home);
        // Selecting the first character makes the attributes read next describe existing text
        // rather than what would be typed at a bare caret.
        QTest::keyClick(Body(), Qt::Key_Right, Qt::ShiftModifier);
        EXPECT_EQ((Body()->GetTextAttributes()->GetStyle() & fsBold) != 0, c.textBold);
        // The runner refers to this pass's counters and style, so it is removed before they go out
        // of scope and the next pass restarts the form.
        SetModalRunner({});
    }
}

TEST_F(MainFormTextTools, TheNewStyleEntryProposesUntitledAndCancelMakesNothing) {
    Type("text");
    const std::int32_t styles = form->mainOKWset().CountUsed(stileParagrafo);
    int opened = 0;
    SetModalRunner([&](QDialog& d) {
        auto* editor = dynamic_cast<TFstili*>(&d);
        if (!editor) return int(QDialog::Rejected);
        ++opened;
        d.show();
        EXPECT_EQ(editor->Mode, TStyleEditMode::NewStyle);
        EXPECT_EQ(editor->Enome->text(), "Untitled");
        // The window's own Cancel button is pressed, so its cancel handling runs too, instead of
        // the runner simply returning Rejected.
        editor->BCancel->click();
        return editor->result();
    });
    auto* box = static_cast<QComboBox*>(form->ToolControl("ParStyle"));
    const int index = box->findText(QString::fromLatin1("\xA7 Custom / +"));
    ASSERT_GE(index, 0);
    box->setCurrentIndex(index);
    emit box->activated(index);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(form->mainOKWset().CountUsed(stileParagrafo), styles);
}

// The name each way to a new style proposes, with the styles already there.
TEST_F(MainFormTextTools, NewStylesAreProposedAFreeName) {
    Type("text");
    std::string proposed;
    // Captured by reference, so the one runner accepts the styles made in preparation and cancels
    // the later windows once this is switched.
    bool accept = true;
    SetModalRunner([&](QDialog& d) {
        auto* editor = dynamic_cast<TFstili*>(&d);
        if (!editor) return int(QDialog::Rejected);
        d.show();
        proposed = editor->Enome->text().toStdString();
        if (accept)
            editor->BOkClick();
        else
            editor->BCancel->click();
        return editor->result();
    });
    // Styles the user made before: "New style 0", "New style 2", "Untitled".
    for (const char* name : {"New style 0", "New style 2", "Untitled"}) form->EditNewStyle(name, false);
    for (const char* name : {"New style 0", "New style 2", "Untitled"})
        ASSERT_NE(form->mainOKWset().GetStyleByName(name), nullptr) << name;

    // Cancelling from here on keeps a proposed name from becoming a style, which the last check
    // depends on.
    accept = false;
    form->Action("Nuovostile1")->trigger();
    // 0 and 2 are taken, so the gap at 1 is proposed. Counting the numbered styles would give 2,
    // which is in use, and going past the highest would give 3.
    EXPECT_EQ(proposed, "New style 1");

    // Emptied so that the name left from the first command cannot satisfy the checks if no window
    // opens this time.
    proposed.clear();
    auto* box = static_cast<QComboBox*>(form->ToolControl("ParStyle"));
    const int index = box->findText(QString::fromLatin1("\xA7 Custom / +"));
    ASSERT_GE(index, 0);
    box->setCurrentIndex(index);
    emit box->activated(index);
    EXPECT_FALSE(proposed.empty());
    // The exact name is left open: it must not be empty, must differ from the taken "Untitled" and
    // must belong to no existing style.
    EXPECT_NE(proposed, "Untitled");
    EXPECT_EQ(form->mainOKWset().GetStyleByName(proposed), nullptr) << proposed;
}

// Showing the style a dialog ended with must not pass for a user's choice in
// the combo, and must not do so by switching the window to help mode: a
// failure there would leave it in help mode, where closing asks nothing.
TEST_F(MainFormTextTools, ShowingTheNewStyleInTheComboIsNoChoiceAndNoHelpMode) {
    Type("text");
    SetModalRunner([&](QDialog& d) {
        auto* editor = dynamic_cast<TFstili*>(&d);
        if (!editor) return int(QDialog::Rejected);
        d.show();
        editor->BOkClick();
        return editor->result();
    });
    auto* box = static_cast<QComboBox*>(form->ToolControl("ParStyle"));
    int seen = 0;
    // The combo emits this signal while its text is being changed, inside EditNewStyle, which is
    // when the flags can be seen in their passing state. Looking afterwards would miss help mode
    // switched on and off again.
    const auto watch = QObject::connect(box, &QComboBox::currentTextChanged, box, [&](const QString& text) {
        if (text != "Shown") return;
        ++seen;
        EXPECT_FALSE(form->HelpMode);
        EXPECT_TRUE(form->UpdatingTools);
    });
    const int steps = form->mainOKWset().UndoList().UndoCount();
    form->EditNewStyle("Shown", false);
    // The watcher writes to a local counter, so it is cut off before later changes to the combo
    // can reach it.
    QObject::disconnect(watch);
    // Without this the flag checks inside the watcher could pass by never running. More than one
    // report is allowed.
    EXPECT_GE(seen, 1);
    EXPECT_FALSE(form->HelpMode);
    EXPECT_FALSE(form->UpdatingTools);
    EXPECT_EQ(box->currentText(), "Shown");
    // Not applied: the paragraph keeps its style, no step was recorded.
    EXPECT_NE(Body()->GetParaAttributes()->GetStyleName(), "Shown");
    EXPECT_EQ(form->mainOKWset().UndoList().UndoCount(), steps);
}

TEST_F(MainFormTextTools, AKeywordAddedIsFoundThroughThePagesList) {
    Type("a page with a keyword");
    const std::int32_t cover = Shown();
    TOKWtesto* other = testkit::AddPage(form->mainOKWset(), "<Z S0 >Another page");
    form->Action("HypertextKeywords")->trigger();
    TFKeywords* window = form->KeywordsWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->isVisible());
    window->NuovaParolaGlobaleClick();
    // Ends the name editing with the new keyword still called "New keyword", the text expected in
    // the page's list below.
    window->OKWListViewKW->StopEditing(false);
    window->AddKeyGloToPageClick();
    ASSERT_EQ(window->KeyList->count(), 1);
    EXPECT_EQ(window->KeyList->item(0)->text(), "New keyword");
    form->CommitPage();  // the page's keywords reach the document

    // Another page is shown first, so that arriving back at the cover proves the click in the
    // pages list did the moving.
    form->FrameSet()->SetMainPageNumber(other->Index());
    window->OKWListViewKWClick();
    // Of the two pages just the cover was given the keyword, so one entry is expected.
    ASSERT_EQ(window->OKWListViewPag->topLevelItemCount(), 1);
    window->OKWListViewPag->setCurrentItem(window->OKWListViewPag->topLevelItem(0));
    window->OKWListViewPagClick();
    EXPECT_EQ(Shown(), cover);
}

TEST_F(MainFormTextTools, TheKeywordsWindowFollowsALoadedDocument) {
    const std::string path = data.path().toStdString() + "/keyed.okw";
    {
        // The document is built and saved in its own scope, so it is destroyed before the form
        // loads the file.
        TOKWset other;
        other.NewDocument();
        TOKWoggetto* word = testkit::Add<TOKWoggetto>(other, keyword, "saved word");
        TOKWtesto* cover = testkit::AddPage(other, "<Z S0 >Cover");
        // All the slots are written: the first holds the keyword's index and the rest -1 for
        // empty. Slots are 4 bytes apart, so slot 2 lies 8 bytes past the offset.
        for (int s = 0; s < rec::page::KeywordSlots; ++s)
            cover->Rec().SetAt<std::int32_t>(rec::page::KeywordsOffset + 4 * s, s == 0 ? word->Index() : -1);
        other.Header().SetI32(hdr::CoverPage, cover->Index());
        ASSERT_TRUE(other.SaveToFile(path, 2, TSaveMode::Copy));
    }
    // The window is opened before the load, and its list is checked to be empty, so the entries
    // seen later must come from the loaded document.
    form->Action("HypertextKeywords")->trigger();
    TFKeywords* window = form->KeywordsWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->KeyList->count(), 0);
    ASSERT_TRUE(form->LoadDocument(path, false));
    ASSERT_EQ(window->KeyList->count(), 1);
    EXPECT_EQ(window->KeyList->item(0)->text(), "saved word");
    EXPECT_EQ(window->OKWListViewKW->topLevelItemCount(), 1);
}

TEST_F(MainFormTextTools, ASummaryIsInsertedAsLinkedParagraphs) {
    testkit::AddPage(form->mainOKWset(), "<Z S0 >Second")->SetName("Second");
    Type("Top");
    const std::size_t before = Body()->Paragraphs.size();
    // Cancelled, the summary adds nothing and records no step.
    const int steps = form->mainOKWset().UndoList().UndoCount();
    SetModalRunner([](QDialog&) { return int(QDialog::Rejected); });
    form->Action("InsertContents")->trigger();
    EXPECT_EQ(Body()->Paragraphs.size(), before);
    EXPECT_EQ(form->mainOKWset().UndoList().UndoCount(), steps);
    SetModalRunner([&](QDialog& d) {
        auto* summary = dynamic_cast<TFindice*>(&d);
        if (!summary) return int(QDialog::Rejected);
        d.show();  // as a modal run shows it
        summary->BokClick();
        return summary->result();
    });
    form->Action("InsertContents")->trigger();
    // Counts the paragraphs whose first character carries a link, -1 meaning none. Empty
    // paragraphs are passed over first, since front() on an empty container is undefined.
    auto linked = [&] {
        int count = 0;
        for (const auto& p : Body()->Paragraphs)
            if (!p->Chars.empty() && p->Chars.front().LinkId != -1) ++count;
        return count;
    };
    // The document has two pages, the cover and "Second", and the summary gives a linked paragraph
    // for each.
    EXPECT_EQ(linked(), 2);
    EXPECT_GE(Body()->Paragraphs.size(), before + 2);
    ASSERT_TRUE(form->mainOKWset().UndoList().CanUndo());
    EXPECT_EQ(form->mainOKWset().UndoList().UndoCaptions().front(), "Paragraph insertion");
    form->Action("UndoButton")->trigger();  // one step takes them all away
    EXPECT_EQ(linked(), 0);
}

TEST_F(MainFormTextTools, TheSymbolChosenIsInsertedAtTheCaret) {
    Type("ab");
    // Puts the caret between the two letters, at index 1, so an insertion at either end of the
    // text would show.
    QTest::keyClick(Body(), Qt::Key_Left);
    SetModalRunner([](QDialog&) { return int(QDialog::Rejected); });
    form->Action("InsertSymbol")->trigger();
    EXPECT_EQ(Body()->Paragraphs[std::size_t(Body()->FirstBodyIndex())]->Text, "ab");
    SetModalRunner([&](QDialog& d) {
        auto* symbols = dynamic_cast<TFInsSym*>(&d);
        if (!symbols) return int(QDialog::Rejected);
        d.show();  // as a modal run shows it
        // This cell gives the character 0xFF, the highest byte value and a negative one where char
        // is signed, so it also tests that the byte survives the insertion.
        symbols->SymbolGrid->setCurrentCell(6, 31);
        symbols->BOkClick();
        return symbols->result();
    });
    form->Action("InsertSymbol")->trigger();
    TOKWparag& para = *Body()->Paragraphs[std::size_t(Body()->FirstBodyIndex())];
    // The literal is split because a hex escape takes in all the hex digits that follow, and "b"
    // is one of them: joined, it would be read as a single escape FFB.
    EXPECT_EQ(para.Text,
              "a\xFF"
              "b");
    // The caret stood at 1 and moves past the one inserted character, to 2.
    EXPECT_EQ(Body()->Caret.CharIndex, 2);
}

TEST_F(MainFormTextTools, ScreenshotOfTheStyleEditor) {
    Type("A paragraph in its style");
    QPixmap shot;
    SetModalRunner([&](QDialog& d) {
        auto* styles = dynamic_cast<TFstili*>(&d);
        if (!styles) return int(QDialog::Rejected);
        // A fixed size keeps the picture comparable between runs and well above the width checked
        // below.
        d.resize(760, 520);
        d.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&d));
        styles->FontSize->setValue(18);
        // On a real display the window stays up a little for a desktop picture.
        const bool real = QGuiApplication::platformName() == "xcb";
        // The wait runs the event loop, giving the preview time to repaint with the new size
        // before the picture is taken.
        QTest::qWait(real ? 1500 : 200);
        // On xcb the screen area is grabbed with the window's frame around it; on other platforms
        // the dialog is drawn into a pixmap. Either way it happens before OK closes the window.
        shot = real ? d.screen()->grabWindow(0, d.frameGeometry().x(), d.frameGeometry().y(), d.frameGeometry().width(),
                                             d.frameGeometry().height())
                    : d.grab();
        styles->BOkClick();
        return styles->result();
    });
    form->Action("Stileparagrafo1")->trigger();
    const std::filesystem::path shots = testkit::ArtifactFolder().toStdString();
    ASSERT_TRUE(shot.save(QString::fromStdString((shots / "style_editor.png").string())));
    EXPECT_GT(shot.width(), 300);
    // The preview shows the sample: its area is not one flat colour.
    const QImage image = shot.toImage();
    QSet<QRgb> colours;
    // Every third pixel across and down the lower half is sampled, which is enough to tell drawn
    // text from a blank area. At least four different colours must turn up.
    for (int y = image.height() / 2; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3) colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 3);
}

}  // namespace
}  // namespace tavora

// The application ends before the program's statics do.
TAVORA_TEST_APPLICATION(QApplication);
