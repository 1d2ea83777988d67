// The text box and page view driven as a user drives them: keys, mouse,
// wheel, clipboard, committing the page back, and a painted page.
#include <QApplication>
#include <QPaintEvent>
#include <QRegion>
#include <QScreen>
#include <QClipboard>
#include <QDir>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

#include "document/uOKWrecord.h"
#include "document/uOKWset.h"
#include "editor/uOKWTextAttributes.h"
#include "editor/uOKWpaste.h"
#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWpage.h"
#include "tests/editor/EditorTestKit.h"
#include "foundation/RvSpellEngine.h"
#include "foundation/RvSpellers.h"
#include "foundation/u3Units.h"
#include "foundation/uRvClipboard.h"
#include "platform/Clock.h"
#include "platform/Desktop.h"
#include "platform/Messages.h"
#include "tests/document/DocumentTestKit.h"

#include "tests/TestMain.h"

namespace tavora {
namespace {

class RecordingResponder : public IMessageResponder {
public:
    int Answer(const MessageRequest& request) override {
        messages.push_back(request.text);
        return DefaultAnswer(request.kind);
    }
    std::vector<std::string> messages;
};

struct FakeFrameSet : IBoxFrameSet {
    TRvSpellChecker* checker = nullptr;
    TRvSpellChecker* LinkedSpellChecker() override { return checker; }
    int activations = 0;
    std::vector<TOKWoggetto*> posted;
    void SetActiveControl(TOKWbox*) override { ++activations; }
    void PostLink(TOKWoggetto* link, TOKWbox*) override { posted.push_back(link); }
};

std::string Bytes(TOKWoggetto* text) {
    std::string b = text->MainBlock()->Bytes();
    while (!b.empty() && b.back() == '\0') b.pop_back();
    return b;
}

// A point inside character `ch` of the first line of paragraph `para`.
QPoint At(const TOKWbox& box, int para, int ch) {
    const TOKWparag& p = *box.Paragraphs[std::size_t(para)];
    const TOKWline& line = p.Lines[0];
    return QPoint(CharX(line, p, ch) + 3, p.ContentTop() + line.Top + 5);
}

class BoxView : public ::testing::Test {
public:
    void SetUp() override {
        SetMessageResponder(&responder);
        SetClock(&clock);
        ScreenPixelsPerInch = 96;
        frameSet = std::make_unique<TUndoFrameSet>(set);
        window.resize(420, 320);
    }
    void TearDown() override {
        pages.clear();
        SetClock(nullptr);
        SetMessageResponder(nullptr);
    }

    // A page view showing `tagged`, 400 x 300, focused in its window.
    // With realFonts the box measures with Qt's fonts, as the program does.
    TOKWpage& Show(const std::string& tagged, QRect where = QRect(0, 0, 400, 300), bool realFonts = false) {
        TOKWtesto* text = testkit::AddPage(set, tagged);
        texts.push_back(text);
        auto page = std::make_unique<TOKWpage>(&window, &set, realFonts ? nullptr : &measurer);
        page->FrameSet = &fs;
        page->SetUndoFrameSet(frameSet.get());
        page->setGeometry(where);
        window.show();
        page->Open(text);
        page->show();
        QApplication::processEvents();
        pages.push_back(std::move(page));
        TOKWpage& p = *pages.back();
        p.Body->setFocus();
        QApplication::processEvents();
        return p;
    }

    RecordingResponder responder;
    ManualClock clock;
    TFixedTextMeasurer measurer;
    Environment env = testkit::TestEnv();
    TOKWset set{&env};
    std::unique_ptr<TUndoFrameSet> frameSet;
    FakeFrameSet fs;
    QWidget window;
    std::vector<TOKWtesto*> texts;
    std::vector<std::unique_ptr<TOKWpage>> pages;
};

TEST_F(BoxView, TypingIsOneUndoStepAndCommitsTheExactText) {
    TOKWpage& page = Show("<Z S0 >");
    QTest::keyClicks(page.Body, "Hello");
    EXPECT_EQ(page.Body->Paragraphs[0]->Text, "Hello");
    EXPECT_EQ(set.UndoList().UndoCaptions(), std::vector<std::string>{"Text insertion"});
    // The caret stands after the text, drawn where the model placed it.
    EXPECT_EQ(page.Body->Caret.CharIndex, 5);
    EXPECT_TRUE(page.Body->CaretControl()->Shown());
    EXPECT_EQ(page.Body->CaretControl()->geometry().x(), page.Body->Caret.X);

    QTest::keyClick(page.Body, Qt::Key_Return);
    QTest::keyClicks(page.Body, "a<b");
    // The commit replaces the page object in its slot: keep the slot.
    const std::int32_t slot = texts[0]->Index();
    page.Commit();
    TOKWoggetto* committed = set.GetObjectAt(testoHtml, slot);
    ASSERT_NE(committed, nullptr);
    EXPECT_EQ(Bytes(committed), "<Z S0 >Hello<Z S0 >a&lt;b");
    EXPECT_TRUE(set.Modified);

    // A second commit writes nothing more.
    committed->MainBlock()->Assign("<Z S0 >kept");
    page.Commit();
    EXPECT_EQ(Bytes(committed), "<Z S0 >kept");
}

TEST_F(BoxView, APauseAfterTypingMarksMisspeltWords) {
    TRvSpellChecker checker;
    checker.UserDictionaryFolder = QDir::tempPath().toStdString();
    checker.OpenWith(std::make_unique<TFakeSpellEngine>(QStringList{"good", "words"}));
    fs.checker = &checker;
    TOKWpage& page = Show("<Z S0 >good words<Z S0 >");
    clock.Advance(3000);  // the check of the page just opened
    EXPECT_EQ(page.Body->Paragraphs[0]->SpellMarker.ToString(), std::string(10, ' '));
    // A mark the check would never set: kept only if nothing checks it again.
    page.Body->Paragraphs[0]->SpellMarker.mark(0, 3);
    page.Body->SetSelectionAndRepaint({1, 0}, {1, 0});
    QTest::keyClicks(page.Body, "good wrods");
    clock.Advance(1999);
    EXPECT_TRUE(page.Body->Paragraphs[1]->SpellMarker.empty());
    clock.Advance(3000);
    EXPECT_EQ(page.Body->Paragraphs[1]->SpellMarker.ToString(), "     !!!!!");
    // The paragraph nobody touched was not checked again.
    EXPECT_EQ(page.Body->Paragraphs[0]->SpellMarker.ToString(), "!!!       ");
    page.Close();
    fs.checker = nullptr;
}

TEST_F(BoxView, DoubleClickSelectsAWordWithItsTrailingBlank) {
    TOKWpage& page = Show("<Z S0 >one two three");
    // The double click is noted; the release that follows selects.
    QTest::mouseDClick(page.Body, Qt::LeftButton, Qt::NoModifier, At(*page.Body, 0, 5));
    QTest::mouseRelease(page.Body, Qt::LeftButton, Qt::NoModifier, At(*page.Body, 0, 5));
    ASSERT_TRUE(page.Body->HasSelection);
    EXPECT_EQ(page.Body->SelStartPos().CharIndex, 4);
    EXPECT_EQ(page.Body->SelEndPos().CharIndex, 8);
    EXPECT_EQ(SelectionPlainText(*page.Body), "two ");
}

TEST_F(BoxView, ADragStartsPastFourPixels) {
    TOKWpage& page = Show("<Z S0 >one two three");
    TOKWboxView& box = *page.Body;
    int drags = 0;
    SetDragStarter([&](TOKWboxView&) { ++drags; });
    const QPoint press = At(box, 0, 5);
    for (int distance : {4, 5}) {
        box.SetSelectionAndRepaint({0, 4}, {0, 7});
        box.MouseDown(Qt::LeftButton, Qt::NoModifier, press);
        ASSERT_TRUE(box.DragPending());
        box.MouseMove(Qt::NoModifier, press + QPoint(0, distance));
        EXPECT_EQ(drags, distance == 4 ? 0 : 1) << distance;
        box.MouseUp(Qt::LeftButton, Qt::NoModifier, press + QPoint(0, distance));
    }
    SetDragStarter(nullptr);
}

TEST_F(BoxView, DroppingTheSelectionMovesOrCopiesIt) {
    TOKWpage& page = Show("<Z S0 >one two three");
    TOKWboxView& box = *page.Body;
    const QPoint end = At(box, 0, 13) + QPoint(10, 0);
    const QPoint start = At(box, 0, 0) - QPoint(3, 0);
    // "one " dropped at the end: moved.
    box.SetSelectionAndRepaint({0, 0}, {0, 4});
    box.DragDropBox(&box, end, Qt::LeftButton, Qt::NoModifier);
    EXPECT_EQ(box.Paragraphs[0]->Text, "two threeone ");
    // Onto itself: nothing.
    box.SetSelectionAndRepaint({0, 0}, {0, 3});
    box.DragDropBox(&box, start, Qt::LeftButton, Qt::NoModifier);
    EXPECT_EQ(box.Paragraphs[0]->Text, "two threeone ");
    // With Ctrl held at the start: copied.
    box.SetSelectionAndRepaint({0, 0}, {0, 3});
    box.DragDropBox(&box, end, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(box.Paragraphs[0]->Text, "two threeone two");
}

TEST_F(BoxView, AMovedSelectionIsOneUndoStep) {
    auto texts = [](const TOKWbox& b) {
        std::string s;
        for (const auto& p : b.Paragraphs) s += p->Text + "|";
        return s;
    };
    struct Case {
        const char* name;
        bool otherBox;          // dropped into a second page
        TParaCharPos from, to;  // the selection
        int dropPara, dropChar;
        const char* moved;  // source, then target when another box
    };
    const Case cases[] = {
        {"word to the end", false, {0, 0}, {0, 4}, 0, 13, "two threeone |second|"},
        {"across paragraphs", false, {0, 8}, {1, 3}, 1, 6, "one two ondthree|sec|"},
        {"into another box", true, {0, 4}, {0, 8}, 0, 5, "one three|second|/othertwo |"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pages.clear();
        set.UndoList().Clear();
        TOKWpage& page = Show("<Z S0 >one two three<Z S0 >second");
        TOKWboxView& box = *page.Body;
        TOKWboxView* target = &box;
        if (c.otherBox) target = Show("<Z S0 >other", QRect(0, 300, 400, 300)).Body;
        auto state = [&] { return texts(box) + (target != &box ? "/" + texts(*target) : ""); };
        const std::string before = state();
        const int steps = set.UndoList().UndoCount();
        box.SetSelectionAndRepaint(c.from, c.to);
        target->DragDropBox(&box, At(*target, c.dropPara, c.dropChar) - QPoint(3, 0), Qt::LeftButton, Qt::NoModifier);
        EXPECT_EQ(state(), c.moved);
        EXPECT_EQ(set.UndoList().UndoCount(), steps + 1);
        set.UndoList().UndoStep();
        EXPECT_EQ(state(), before);
        set.UndoList().RedoStep();
        EXPECT_EQ(state(), c.moved);
    }
}

TEST_F(BoxView, TheWheelScrollsAHundredPixelsANotch) {
    std::string tagged;
    for (int i = 0; i < 60; ++i) tagged += "<Z S0 >line " + std::to_string(i);
    TOKWpage& page = Show(tagged);
    ASSERT_GT(page.VScrollRange(), 1000);
    auto wheel = [&](int delta) {
        QWheelEvent event(QPointF(50, 50), page.mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(page.viewport(), &event);
    };
    wheel(-120);
    EXPECT_EQ(page.VScrollPos(), 100);
    wheel(-240);  // one step however large the delta
    EXPECT_EQ(page.VScrollPos(), 300);
    wheel(-60);
    EXPECT_EQ(page.VScrollPos(), 300);  // half a notch waits for the other half
    wheel(-60);
    EXPECT_EQ(page.VScrollPos(), 400);
    wheel(120);
    EXPECT_EQ(page.VScrollPos(), 300);
    // The body box moves with the page and still covers the view, so what
    // scrolled into view is painted.
    EXPECT_EQ(page.Body->y(), -300);
    EXPECT_GE(page.Body->geometry().bottom(), page.ClientHeight());
}

// One paragraph of many lines, as a text file without line ends imports.
std::string OneLongParagraph(int words) {
    std::string tagged = "<Z S0 >";
    for (int i = 0; i < words; ++i) tagged += "word" + std::to_string(i % 10) + " ";
    return tagged + "end";
}

TEST_F(BoxView, ALongParagraphSetsTheScrollRangeOnceItIsLaidOut) {
    TOKWtesto* text = testkit::AddPage(set, OneLongParagraph(3000));
    TOKWpage page(&window, &set, &measurer);
    page.setGeometry(0, 0, 400, 300);
    window.show();
    // Each change of the range posts an event to the page until the next
    // round of the event loop: one per line queued up a long text's worth.
    int changes = 0;
    QObject::connect(page.verticalScrollBar(), &QScrollBar::rangeChanged, [&changes] { ++changes; });
    page.Open(text);
    ASSERT_NE(page.Body, nullptr);
    ASSERT_GT(page.Body->Paragraphs[0]->Lines.size(), 200u);
    EXPECT_LE(changes, 3);
    const std::int32_t height = page.Body->TextHeight();
    EXPECT_EQ(page.VScrollRange(), height);
    EXPECT_EQ(page.verticalScrollBar()->maximum(), height - page.ClientHeight());
    EXPECT_EQ(page.VScrollPos(), 0);
    EXPECT_GE(page.Body->Height(), height);

    // Lines typed at the end still reach the range and the body.
    page.show();
    page.Body->setFocus();
    QApplication::processEvents();
    QTest::keyClick(page.Body, Qt::Key_End, Qt::ControlModifier);
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(page.Body, Qt::Key_Return);
        QTest::keyClicks(page.Body, "more");
    }
    const std::int32_t grown = page.Body->TextHeight();
    EXPECT_GT(grown, height);
    EXPECT_EQ(page.VScrollRange(), grown);
    EXPECT_GE(page.Body->Height(), grown);
    EXPECT_EQ(page.verticalScrollBar()->maximum(), grown - page.ClientHeight());
}

TEST_F(BoxView, AnOpenedPageHoldsItsTextOnceAndCommitsItBack) {
    const std::string tagged = OneLongParagraph(2000) + "<Z S0 >second";
    struct Case {
        const char* name;
        std::string typed;  // at the start of the text
        std::string committed;
    };
    const Case cases[] = {
        {"unchanged", "", tagged},
        {"typed into", "New ", "<Z S0 >New " + tagged.substr(7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TOKWpage& page = Show(tagged);
        TOKWtesto* stored = texts.back();
        // The box holds the text; the working copy no longer does, the
        // stored page still does.
        ASSERT_NE(page.WorkText, stored);
        ASSERT_NE(page.WorkText->MainBlock(), nullptr);
        EXPECT_LT(page.WorkText->MainBlock()->Bytes().capacity(), 64u);
        EXPECT_EQ(Bytes(stored), tagged);
        ASSERT_EQ(page.Body->Paragraphs.size(), 2u);
        EXPECT_EQ(page.Body->Paragraphs[1]->Text, "second");

        QTest::keyClick(page.Body, Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClicks(page.Body, QString::fromStdString(c.typed));
        const std::int32_t slot = stored->Index();
        page.Commit();
        EXPECT_EQ(Bytes(set.GetObjectAt(testoHtml, slot)), c.committed);
        // Registered, it keeps its bytes from now on.
        EXPECT_FALSE(dynamic_cast<TOKWtesto*>(set.GetObjectAt(testoHtml, slot))->GivesTextToBox());

        // Opened again, the committed page reads the same.
        TOKWpage again(&window, &set, &measurer);
        again.setGeometry(0, 0, 400, 300);
        again.Open(dynamic_cast<TOKWtesto*>(set.GetObjectAt(testoHtml, slot)));
        ASSERT_NE(again.Body, nullptr);
        EXPECT_EQ(again.Body->Paragraphs[0]->Text, page.Body->Paragraphs[0]->Text);
        again.Close();
        page.Close();
    }
}

TEST_F(BoxView, ClosingAPageGivesItsMemoryBackToTheSystem) {
    // Many small paragraphs: their blocks come from the allocator's heap,
    // not from mappings of their own that go back as they are freed.
    std::string tagged;
    for (int i = 0; i < 20000; ++i) tagged += "<Z S0 >paragraph " + std::to_string(i);
    const long before = testkit::ResidentKb();
    ASSERT_GT(before, 0);
    TOKWpage& page = Show(tagged);
    // A block made while the page is open sits above the page's room in the
    // heap, as the rest of the program's do: the freed room is not at the
    // heap's end, which the allocator hands back on its own.
    auto above = std::make_unique<char[]>(100 * 1024);
    above[0] = 1;
    const long open = testkit::ResidentKb();
    const long grown = open - before;
    ASSERT_GT(grown, 8 * 1024) << "the page should take several MB";
    page.Close();
    const long closed = testkit::ResidentKb();
    EXPECT_LT(closed - before, grown / 2)
        << "before " << before << " KB, open " << open << " KB, closed " << closed << " KB";
}

TEST_F(BoxView, CopyAndPasteRoundTripTextAndRuns) {
    TOKWpage& page = Show("<Z S0 >plain <Y y1 >bold<Y y0 > end");
    TOKWboxView& box = *page.Body;
    box.SetSelectionAndRepaint({0, 0}, {0, 15});
    box.CopyToClipboard();
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(mime->hasFormat(ObjectsClipFormat));
    EXPECT_EQ(mime->text(), "plain bold end");

    box.SetSelectionAndRepaint({0, 15}, {0, 15});
    box.PasteFromClipboard();
    EXPECT_EQ(box.Paragraphs[0]->Text, "plain bold endplain bold end");
    // The bold run came along with the text.
    EXPECT_TRUE(box.Paragraphs[0]->FontAt(21).Style & fsBold);
    EXPECT_FALSE(box.Paragraphs[0]->FontAt(16).Style & fsBold);
    EXPECT_EQ(set.UndoList().UndoCaptions().front(), "Clipboard insertion");
}

TEST_F(BoxView, CopyAndPasteCarryAnInlineImage) {
    // Page images show as fixed-size inline controls here.
    SetVisualFactory([](TOKWoggetto& o, TControlHost& host) -> std::unique_ptr<TObjectControl> {
        auto* page = dynamic_cast<TTextPage*>(&host);
        if (!page) return nullptr;
        return std::make_unique<testkit::RegisteredVisual>(o, *page, 30, 12);
    });
    auto image = std::make_unique<TOKWoggetto>();
    image->SetKind(immagineNew);
    image->SetHypertext(&set);
    image->Release();
    image->InitNew();
    TOKWoggetto* registered = image.release();
    registered->Register(-1);
    char tag[16];
    std::snprintf(tag, sizeof tag, "<$%08X>", unsigned(registered->GetId()));
    TOKWpage& page = Show(std::string("<Z S0 >a") + tag + "b");
    TOKWboxView& box = *page.Body;
    ASSERT_EQ(box.Paragraphs[0]->Text.size(), 3u);
    TOKWoggetto* shown = box.Paragraphs[0]->ObjectAt(1);
    ASSERT_NE(shown, nullptr);

    box.SetSelectionAndRepaint({0, 0}, {0, 3});
    box.CopyToClipboard();
    box.SetSelectionAndRepaint({0, 3}, {0, 3});
    box.PasteFromClipboard();
    ASSERT_EQ(box.Paragraphs[0]->Text.size(), 6u);
    TOKWoggetto* pasted = box.Paragraphs[0]->ObjectAt(4);
    ASSERT_NE(pasted, nullptr);
    EXPECT_NE(pasted, shown);  // a copy of its own
    EXPECT_EQ(pasted->Kind(), immagineNew);

    // Committed, both references name registered page images.
    const std::int32_t slot = texts[0]->Index();
    page.Commit();
    const std::string committed = Bytes(set.GetObjectAt(testoHtml, slot));
    EXPECT_EQ(std::count(committed.begin(), committed.end(), '$'), 2) << committed;
    EXPECT_EQ(set.Count(immagineNew), 2);
    page.Close();
    // The committed images keep the stand-in visuals made for this page,
    // which refer to it: they go before the page does.
    for (std::int32_t i = 0; i < set.Count(immagineNew); ++i)
        if (TOKWoggetto* image = set.GetObjectAt(immagineNew, i)) image->FreeVisual();
    SetVisualFactory(nullptr);
}

TEST_F(BoxView, PlainTextFromOtherProgramsPastesParagraphByParagraph) {
    TOKWpage& page = Show("<Z S0 >[]");
    TOKWboxView& box = *page.Body;
    QApplication::clipboard()->setText(QString::fromUtf8("x<y\nsecond \u20ac"));
    box.SetSelectionAndRepaint({0, 1}, {0, 1});
    box.PasteFromClipboard();
    ASSERT_EQ(box.Paragraphs.size(), 2u);
    EXPECT_EQ(box.Paragraphs[0]->Text, "[x<y");
    EXPECT_EQ(box.Paragraphs[1]->Text, "second \x80]");  // the euro sign of code page 1252
}

TEST_F(BoxView, DeleteJoinsParagraphsButNotPastTheLastOne) {
    TOKWpage& page = Show("<Z S0 >ab<Z S0 >cd");
    TOKWboxView& box = *page.Body;
    box.SetSelectionAndRepaint({1, 2}, {1, 2});
    QTest::keyClick(&box, Qt::Key_Delete);
    EXPECT_EQ(box.Paragraphs.size(), 2u);
    box.SetSelectionAndRepaint({0, 2}, {0, 2});
    QTest::keyClick(&box, Qt::Key_Delete);
    ASSERT_EQ(box.Paragraphs.size(), 1u);
    EXPECT_EQ(box.Paragraphs[0]->Text, "abcd");
    QTest::keyClick(&box, Qt::Key_Backspace);
    EXPECT_EQ(box.Paragraphs[0]->Text, "acd");
}

TEST_F(BoxView, ShiftArrowsExtendAKeySelection) {
    TOKWpage& page = Show("<Z S0 >abcdef");
    TOKWboxView& box = *page.Body;
    box.SetSelectionAndRepaint({0, 1}, {0, 1});
    QTest::keyClick(&box, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(&box, Qt::Key_Right, Qt::ShiftModifier);
    ASSERT_TRUE(box.HasSelection);
    EXPECT_EQ(box.SelStartPos().CharIndex, 1);
    EXPECT_EQ(box.SelEndPos().CharIndex, 3);
    EXPECT_FALSE(box.CaretControl()->Shown());
    // Left without Shift collapses to the selection's start.
    QTest::keyClick(&box, Qt::Key_Left);
    EXPECT_FALSE(box.HasSelection);
    EXPECT_EQ(box.Caret.CharIndex, 1);
    EXPECT_TRUE(box.CaretControl()->Shown());
    // Home and End go to the line's ends even from a selection.
    box.SetSelectionAndRepaint({0, 4}, {0, 2});
    QTest::keyClick(&box, Qt::Key_Home);
    EXPECT_FALSE(box.HasSelection);
    EXPECT_EQ(box.Caret.CharIndex, 0);
    QTest::keyClick(&box, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(&box, Qt::Key_End);
    EXPECT_EQ(box.Caret.CharIndex, 6);
}

TEST_F(BoxView, AMovedCaretEndsAHiddenSelection) {
    TOKWpage& page = Show("<Z S0 >abcdef");
    TOKWboxView& box = *page.Body;
    box.SetSelectionAndRepaint({0, 1}, {0, 3});
    box.HideSelection();
    QTest::keyClick(&box, Qt::Key_Right);
    EXPECT_FALSE(box.HasSelection);
    QTest::keyClick(&box, Qt::Key_X);
    EXPECT_EQ(box.Paragraphs[0]->Text, "abxcdef");
}

TEST_F(BoxView, CharactersOutsideTheCodePageAreRefused) {
    TOKWpage& page = Show("<Z S0 >");
    TOKWboxView& box = *page.Body;
    QInputMethodEvent composed;
    composed.setCommitString(QString::fromUtf8("\u00e9\u0416\u20ac"));  // é, Cyrillic Zhe, euro
    QApplication::sendEvent(&box, &composed);
    EXPECT_EQ(box.Paragraphs[0]->Text, "\xe9\x80");
}

// A character set chosen for the hypertext while its page is open holds for
// the next key and the next paste: nothing waits for the page to be reopened.
TEST_F(BoxView, TypingAndPastingTakeACharacterSetChosenWhileThePageIsOpen) {
    TOKWpage& page = Show("<Z S0 >");
    TOKWboxView& box = *page.Body;
    auto type = [&](const char16_t* text) {
        QInputMethodEvent composed;
        composed.setCommitString(QString::fromUtf16(text));
        QApplication::sendEvent(&box, &composed);
    };
    set.SetFontCharSet(204);      // Cyrillic
    type(u"\u0416\u20ac\u00e9");  // Zhe, euro, e acute (not in the set: refused)
    EXPECT_EQ(box.Paragraphs[0]->Text, "\xC6\x88");
    QApplication::clipboard()->setText(QString::fromUtf16(u"\u0421\u0435\u043d"));
    box.PasteFromClipboard();
    EXPECT_EQ(box.Paragraphs[0]->Text, "\xC6\x88\xD1\xE5\xED");
    box.SetSelectionAndRepaint({0, 0}, {0, 2});
    box.CopyToClipboard();
    EXPECT_EQ(QApplication::clipboard()->text(), QString::fromUtf16(u"\u0416\u20ac"));
    set.SetFontCharSet(238);  // Central European
    box.SetSelectionAndRepaint({0, 5}, {0, 5});
    type(u"\u0159\u00e9");
    EXPECT_EQ(box.Paragraphs[0]->Text, "\xC6\x88\xD1\xE5\xED\xF8\xE9");
}

// A copy says which code page its text is in; a paste where the hypertext
// reads another converts it letter by letter and says what it could not hold.
// An older copy that says nothing goes in as its bytes.
TEST_F(BoxView, ACopyCarriesItsCodePageAndThePasteConvertsIt) {
    set.SetFontCharSet(238);  // East europe: 1250
    TOKWpage& page = Show(
        "<Z S0 >\xF8"
        "eka 5 \x80");  // "\u0159eka 5 \u20AC"
    TOKWboxView& box = *page.Body;
    box.SetSelectionAndRepaint({0, 0}, {0, 8});
    box.CopyToClipboard();
    EXPECT_EQ(ClipboardCodePage(), 1250);

    set.SetFontCharSet(204);  // Cyrillic: 1251 from here on
    box.SetSelectionAndRepaint({0, 8}, {0, 8});
    box.PasteFromClipboard();
    EXPECT_EQ(box.Paragraphs[0]->Text.substr(8), "?eka 5 \x88");
    EXPECT_EQ(responder.messages, std::vector<std::string>{UnmappedPasteMessage(1, 1251)});

    // Without the code page the bytes go in as they are.
    QMimeData* bare = new QMimeData;
    bare->setData(ObjectsClipFormat, QApplication::clipboard()->mimeData()->data(ObjectsClipFormat));
    QApplication::clipboard()->setMimeData(bare);
    EXPECT_EQ(ClipboardCodePage(), SameCodePage);
    box.SetSelectionAndRepaint({0, 16}, {0, 16});
    box.PasteFromClipboard();
    EXPECT_EQ(box.Paragraphs[0]->Text.substr(16),
              "\xF8"
              "eka 5 \x80");
}

// Text dragged from a hypertext of another code page comes in as its letters
// (the euro sign moves from 0x80 to 0x88), whether moved or copied; a letter
// the target cannot hold is counted and told.
TEST_F(BoxView, TextDraggedFromAnotherHypertextComesInAsItsLetters) {
    set.SetFontCharSet(204);  // Cyrillic: 1251
    Environment otherEnv = testkit::TestEnv();
    TOKWset other{&otherEnv};
    other.SetFontCharSet(238);  // East europe: 1250
    TUndoFrameSet otherUndo(other);
    struct Case {
        const char* name;
        Qt::KeyboardModifiers shift;
        const char* sourceAfter;
    };
    const Case cases[] = {
        {"moved", Qt::NoModifier, " 5"},
        {"copied", Qt::ControlModifier,
         "\xF8"
         "eka \x80 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pages.clear();
        responder.messages.clear();
        TOKWboxView& target = *Show("<Z S0 >x").Body;
        TOKWpage source(&window, &other, &measurer);
        source.FrameSet = &fs;
        source.SetUndoFrameSet(&otherUndo);
        source.setGeometry(0, 300, 400, 300);
        source.Open(testkit::AddPage(other,
                                     "<Z S0 >\xF8"
                                     "eka \x80 5"));  // "\u0159eka \u20AC 5"
        source.show();
        QApplication::processEvents();
        source.Body->SetSelectionAndRepaint({0, 0}, {0, 6});
        target.DragDropBox(source.Body, At(target, 0, 0) - QPoint(3, 0), Qt::LeftButton, c.shift);
        EXPECT_EQ(target.Paragraphs[0]->Text, "?eka \x88x");
        EXPECT_EQ(source.Body->Paragraphs[0]->Text, c.sourceAfter);
        EXPECT_EQ(responder.messages, std::vector<std::string>{UnmappedPasteMessage(1, 1251)});
    }
}

TEST_F(BoxView, ReadOnlyPageDownScrollsByThePageLessTwenty) {
    std::string tagged;
    for (int i = 0; i < 80; ++i) tagged += "<Z S0 >line " + std::to_string(i);
    TOKWpage& page = Show(tagged, QRect(0, 0, 400, 500 + 2 * 1 + 20));
    page.SetReadOnly(true);
    const int client = page.ClientHeight();
    page.Body->KeyDown(Qt::Key_PageDown, Qt::NoModifier);
    EXPECT_EQ(page.VScrollPos(), client - TOKWboxView::PageScrollMargin);
}

// A click on empty space of a read-only page only clicks; its menu opens for
// the right button alone.
TEST_F(BoxView, OnlyTheRightButtonOpensTheMenuOfAReadOnlyPage) {
    TOKWpage& page = Show("<Z S0 >text");
    page.SetReadOnly(true);
    TOKWboxView& box = *page.Body;
    QMenu menu;
    box.PopupMenu = &menu;
    int shown = 0;
    SetMenuRunner([&](QMenu& m, const QPoint&) {
        if (&m == &menu) ++shown;
        return nullptr;
    });
    const QPoint empty(200, 200);  // below the only line
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::MiddleButton, Qt::RightButton}) {
        shown = 0;
        box.MouseDown(button, Qt::NoModifier, empty);
        box.MouseUp(button, Qt::NoModifier, empty);
        EXPECT_EQ(shown, button == Qt::RightButton ? 1 : 0) << int(button);
    }
    SetMenuRunner(nullptr);
}

TEST_F(BoxView, OnlyTheFocusedBoxsCaretBlinks) {
    TOKWpage& first = Show("<Z S0 >first", QRect(0, 0, 200, 150));
    TOKWpage& second = Show("<Z S0 >second", QRect(200, 0, 200, 150));
    EXPECT_EQ(TOKWcursor::BlinkTimerCaret(), second.Body->CaretControl());
    std::string a, b;
    for (int i = 0; i < 4; ++i) {
        clock.Advance(TOKWcursor::BlinkMs);
        a += first.Body->CaretControl()->Drawn() ? '1' : '0';
        b += second.Body->CaretControl()->Drawn() ? '1' : '0';
    }
    EXPECT_EQ(a, "0000");
    EXPECT_EQ(b, "0101");
}

TEST_F(BoxView, SelectionStreamIsAHundredBytesAndRestores) {
    TOKWpage& page = Show("<Z S0 >abcdef<Z S0 >gh");
    TOKWboxView& box = *page.Body;
    box.SetSelectionAndRepaint({1, 1}, {0, 2});  // backwards: stored in text order
    TMemoryStream stream;
    box.SaveSelection(stream);
    EXPECT_EQ(stream.Size(), 100);
    box.ClearSelectionAndRepaint();
    stream.SetPosition(0);
    box.RestoreSelection(stream);
    ASSERT_TRUE(box.HasSelection);
    EXPECT_EQ(box.SelStartPos().ParaIndex, 0);
    EXPECT_EQ(box.SelStartPos().CharIndex, 2);
    EXPECT_EQ(box.SelEndPos().ParaIndex, 1);
}

// A page that closes takes its undo steps with it, each with every older
// step: the list stays a stack. The newer steps of another page stay.
TEST_F(BoxView, ClosingAPageTakesItsUndoStepsAndEveryOlderOne) {
    TOKWpage& first = Show("<Z S0 >", QRect(0, 0, 200, 150));
    QTest::keyClicks(first.Body, "ab");
    TOKWpage& second = Show("<Z S0 >", QRect(200, 0, 200, 150));
    QTest::keyClicks(second.Body, "cd");
    ASSERT_EQ(set.UndoList().UndoCount(), 2);
    first.Commit();
    first.Close();
    EXPECT_EQ(set.UndoList().UndoCount(), 1);
    set.UndoList().UndoStep();
    EXPECT_EQ(second.Body->Paragraphs[0]->Text, "");

    QTest::keyClicks(second.Body, "ef");
    TOKWpage& third = Show("<Z S0 >", QRect(0, 150, 200, 150));
    QTest::keyClicks(third.Body, "gh");
    ASSERT_EQ(set.UndoList().UndoCount(), 2);
    third.Commit();
    third.Close();
    EXPECT_EQ(set.UndoList().UndoCount(), 0);
}

TEST_F(BoxView, CommitIntoAReplacedSlotWarnsAndKeepsTheOtherPage) {
    TOKWpage& page = Show("<Z S0 >old");
    QTest::keyClicks(page.Body, "x");
    const std::int32_t slot = texts[0]->Index();
    // Meanwhile the slot went to another page.
    texts[0]->Release();
    TOKWtesto* other = testkit::AddPage(set, "<Z S0 >other");
    ASSERT_EQ(other->Index(), slot);
    page.Commit();
    EXPECT_EQ(Bytes(set.GetObjectAt(testoHtml, slot)), "<Z S0 >other");
    ASSERT_FALSE(responder.messages.empty());
    EXPECT_NE(responder.messages.back().find("not saved"), std::string::npos);
}

// Counts what a widget is asked to repaint.
class PaintRecorder : public QObject {
public:
    QRegion painted;
    int paints = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            painted += static_cast<QPaintEvent*>(event)->region();
            ++paints;
        }
        return QObject::eventFilter(watched, event);
    }
};

TEST_F(BoxView, TypingRepaintsOnlyChangedLinesAndTheWindowMatchesAFreshPaint) {
    std::string words;
    for (int i = 0; words.size() < 700; ++i)
        words += std::string(i % 3 ? "word" : "longerword") + std::to_string(i % 7) + " ";
    TOKWpage& page = Show("<Z S0 F\"DejaVu Sans\" s10 >" + words + "<Z S0 F\"DejaVu Sans\" s10 >second paragraph",
                          QRect(0, 0, 400, 300), true);
    TOKWboxView& box = *page.Body;
    ASSERT_GE(box.Paragraphs[0]->Lines.size(), 6u);
    // What the window shows (the backing store, painted bit by bit) against
    // the same window painted afresh.
    const auto screen = [&] {
        return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    };
    const auto fresh = [&] { return window.grab().toImage().convertToFormat(QImage::Format_RGB32); };
    const auto put = [&](int para, int ch) {
        box.SetSelectionAndRepaint({para, ch}, {para, ch});
        QApplication::processEvents();
    };
    struct Step {
        const char* name;
        int para, ch;
        std::function<void()> keys;
        bool fewLines;  // a change inside one line repaints a few lines, not the paragraph
    };
    const auto type = [&](const char* text) { return [&box, text] { QTest::keyClicks(&box, text); }; };
    const auto key = [&](Qt::Key k) { return [&box, k] { QTest::keyClick(&box, k); }; };
    const std::vector<Step> steps = {
        {"a letter on the first line", 0, 3, type("x"), true},
        {"a blank that lets a word wrap", 0, 20, type(" "), false},
        {"backspace", 0, 21, key(Qt::Key_Backspace), false},
        {"a long word that wraps lines below", 0, 30, type("Wwwwwwwwwwwwwwwwwwwwwwww"), false},
        {"delete at a line's end", 0, 60, key(Qt::Key_Delete), false},
        {"a new paragraph", 0, 100, key(Qt::Key_Return), false},
        {"joining it back", 1, 0, key(Qt::Key_Backspace), false},
        {"typing in the last paragraph", 1, 5, type("abc"), false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        put(std::min<int>(step.para, int(box.Paragraphs.size()) - 1), step.ch);
        ASSERT_TRUE(screen() == fresh());
        PaintRecorder recorder;
        box.installEventFilter(&recorder);
        step.keys();
        QApplication::processEvents();
        box.removeEventFilter(&recorder);
        EXPECT_GE(recorder.paints, 1);
        const QImage shown = screen(), whole = fresh();
        ASSERT_EQ(shown.size(), whole.size());
        EXPECT_TRUE(shown == whole);
        if (shown != whole) {
            QRect diff;
            for (int y = 0; y < shown.height(); ++y)
                for (int x = 0; x < shown.width(); ++x)
                    if (shown.pixel(x, y) != whole.pixel(x, y)) diff |= QRect(x, y, 1, 1);
            ADD_FAILURE() << "differs in " << diff.x() << "," << diff.y() << " " << diff.width() << "x" << diff.height()
                          << "; painted " << recorder.painted.boundingRect().y() << "+"
                          << recorder.painted.boundingRect().height();
        }
        if (step.fewLines) {
            const TOKWparag& p = *box.Paragraphs[std::size_t(step.para)];
            EXPECT_LT(recorder.painted.boundingRect().height(), (p.Bottom - p.Top) / 2);
        }
    }
}

TEST_F(BoxView, F2OpensOnlyWebAddressesAndPostsTheRest) {
    std::vector<QString> opened;
    SetProgramLauncher([&](const QString& program, const QStringList& args) {
        opened.push_back(args.isEmpty() ? program : args.back());
        return true;
    });
    TOKWpage& page = Show("<Z S0 >");
    TOKWboxView& box = *page.Body;
    struct Case {
        const char* address;
        bool direct;
        const char* opens;  // what the desktop is given when direct
    } cases[] = {{"HTTPS://example.org/", true, "HTTPS://example.org/"},
                 {"mailto:a@b.c", true, "mailto:a@b.c"},
                 {"mailto:a@b.c?subject=Hi&attach=/etc/passwd", true, "mailto:a@b.c?subject=Hi"},
                 {"file:///etc/passwd", false, ""},
                 {"javascript:alert(1)", false, ""},
                 {"www.example.org", false, ""},
                 {"run:tool", false, ""}};
    for (const Case& c : cases) {
        auto link = std::make_unique<TOKWoggetto>();
        link->SetKind(internetLink);
        link->SetHypertext(&set);
        link->Release();
        link->InitNew();
        link->Rec().SetStr<rec::link::Address>(c.address);
        TOKWoggetto* object = link.release();
        object->Register(-1);
        opened.clear();
        fs.posted.clear();
        box.Paragraphs[0]->Text = "L";
        box.Paragraphs[0]->Chars.assign(2, TCharRec());
        box.Paragraphs[0]->Chars.SetLinkId(0, object->GetId());
        box.Caret = box.ResolvePos(TParaCharPos{0, 0});
        box.KeyDown(Qt::Key_F2, Qt::NoModifier);
        ASSERT_EQ(opened.size(), c.direct ? 1u : 0u) << c.address;
        if (c.direct) EXPECT_EQ(opened[0].toStdString(), c.opens);
        ASSERT_EQ(fs.posted.size(), c.direct ? 0u : 1u) << c.address;
        if (!c.direct) EXPECT_EQ(fs.posted[0], object);
    }
    SetProgramLauncher(nullptr);
}

}  // namespace
}  // namespace tavora

TAVORA_TEST_APPLICATION(QApplication);
