// Text from other programs reaching the main window: pasted through the Edit
// menu and typed into the page, with characters the document's code page
// cannot hold and with tabs, and where the caret stands after a paste.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QStatusBar>
#include <QTest>
#include <string>

#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWframeSet.h"
#include "shell/uMainForm.h"
#include "tests/shell/ShellTestKit.h"

#include "tests/TestMain.h"

namespace tavora {
namespace {

class MainFormClipboard : public testkit::MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NE(Body(), nullptr);
        Body()->setFocus();
    }

    TOKWboxView* Body() { return form->FrameSet() ? form->FrameSet()->GetMainPageBox() : nullptr; }
    std::string Text() { return Body()->Paragraphs[std::size_t(Body()->FirstBodyIndex())]->Text; }
    void Paste(const QString& text) {
        QApplication::clipboard()->setText(text);
        form->Action("EditPaste")->trigger();
        QApplication::processEvents();
    }
};

TEST_F(MainFormClipboard, PastedCharactersOutsideTheCodePageAreCountedOncePerPaste) {
    struct Case {
        QString pasted;
        std::string text;     // what the page holds afterwards
        std::string message;  // "" for none
    } cases[] = {
        {QStringLiteral("caf\u00e9 \u20ac"), "caf\xe9 \x80", ""},  // all in code page 1252
        {QStringLiteral("\u03a9 and \u2192 and \U0001F600"), "? and ? and ?",
         "3 characters of the pasted text are not in the document's character set (code page 1252) and were "
         "replaced by \"?\"."},
        {QStringLiteral("x\u0416"), "x?",
         "1 character of the pasted text is not in the document's character set (code page 1252) and was "
         "replaced by \"?\"."},
    };
    for (const Case& c : cases) {
        Body()->SetSelection({Body()->FirstBodyIndex(), 0}, {Body()->FirstBodyIndex(), std::int32_t(Text().size())});
        responder.messages.clear();
        Paste(c.pasted);
        EXPECT_EQ(Text(), c.text);
        if (c.message.empty()) {
            EXPECT_TRUE(responder.messages.empty());
        } else {
            ASSERT_EQ(responder.messages.size(), 1u);
            EXPECT_EQ(responder.messages[0], c.message);
        }
    }
}

TEST_F(MainFormClipboard, PastedTabsBecomeBlanks) {
    Paste(QStringLiteral("a\tb\r\n\tc"));
    const std::int32_t first = Body()->FirstBodyIndex();
    EXPECT_EQ(Body()->Paragraphs[std::size_t(first)]->Text, "a        b");
    EXPECT_EQ(Body()->Paragraphs[std::size_t(first + 1)]->Text, "        c");
    EXPECT_TRUE(responder.messages.empty());
}

TEST_F(MainFormClipboard, TypingACharacterOutsideTheCodePageSaysWhyNothingAppeared) {
    QTest::keyClicks(Body(), "ab");
    QTest::sendKeyEvent(QTest::Click, Body(), Qt::Key_unknown, QStringLiteral("\u03a9"), Qt::NoModifier);
    EXPECT_EQ(Text(), "ab");
    EXPECT_EQ(
        form->statusBar()->currentMessage(),
        QStringLiteral("\"\u03a9\" is not in the document's character set (code page 1252) and cannot be typed."));
    EXPECT_TRUE(responder.messages.empty());  // typing beeps; it asks nothing
    QTest::keyClicks(Body(), "c");
    EXPECT_EQ(Text(), "abc");
}

// The paste selects what it inserted, the caret at its end; the next
// arrow key leaves the caret just after the pasted text.
TEST_F(MainFormClipboard, TheCaretEndsAfterThePastedText) {
    QTest::keyClicks(Body(), "<>");
    QTest::keyClick(Body(), Qt::Key_Left);
    Paste(QStringLiteral("mid"));
    EXPECT_EQ(Text(), "<mid>");
    EXPECT_EQ(Body()->Caret.CharIndex, 4);
    ASSERT_TRUE(Body()->HasSelection);
    EXPECT_EQ(Body()->SelStartPos().CharIndex, 1);
    EXPECT_EQ(Body()->SelEndPos().CharIndex, 4);
    QTest::keyClick(Body(), Qt::Key_Right);
    EXPECT_FALSE(Body()->SelectionShown && Body()->HasSelection);
    QTest::keyClicks(Body(), "!");
    EXPECT_EQ(Text(), "<mid!>");
}

}  // namespace
}  // namespace tavora

TAVORA_TEST_APPLICATION(QApplication);
