// The text boxes' clipboard with the converters installed as at start: a
// copy puts our RTF and plain text on the clipboard, a paste of text goes
// through the text converter, and a rich paste reads the RTF with its
// formatting, tables and pictures.
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "convert/widgets/uPasteConverters.h"
#include "document/uOKWrecord.h"
#include "document/uOKWrefs.h"
#include "document/uOKWset.h"
#include "document/uOKWtagscan.h"
#include "document/uOKWstatus.h"
#include "editor/uOKWTextAttributes.h"
#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWpage.h"
#include "editor/widgets/uOKWvisu.h"
#include "editor/widgets/uZadTable.h"
#include "foundation/u3Units.h"
#include "foundation/uRvClipboard.h"
#include "platform/Clock.h"
#include "platform/Messages.h"
#include "tests/document/DocumentTestKit.h"
#include "tests/editor/EditorTestKit.h"

#include "tests/TestMain.h"

namespace tavora {
namespace {

// Splits at whitespace of every kind and joins the words by one blank, so "A\tB\n C" becomes "A B
// C" and blank input gives "". Comparisons made with it see words and their order, not the layout.
std::string Words(const std::string& text) {
    std::istringstream in(text);
    std::string word, out;
    while (in >> word) out += (out.empty() ? "" : " ") + word;
    return out;
}

// The words unrtf reads after its header block.
std::string UnrtfWords(const QByteArray& rtf) {
    // The folder and the file in it are deleted when this goes out of scope, after the output has
    // been read.
    QTemporaryDir dir;
    const QString file = dir.path() + "/clip.rtf";
    // The stream is a temporary that closes at the end of this statement, so the bytes are on disk
    // before unrtf opens the file.
    std::ofstream(file.toStdString(), std::ios::binary).write(rtf.constData(), rtf.size());
    QProcess p;
    p.setWorkingDirectory(dir.path());
    p.start("unrtf", {"--text", file});
    // Waits up to two minutes; a program that can't be started also ends here with false. The
    // checks are EXPECT because ASSERT can't be used in a function that returns a value.
    EXPECT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QByteArray all = p.readAllStandardOutput();
    std::string out(all.constData(), std::size_t(all.size()));
    const std::size_t mark = out.find("-----------------\n");
    EXPECT_NE(mark, std::string::npos) << out;
    // Skips the 17 dashes and the line end found above, 18 characters. Without that mark the whole
    // output is returned, after the failure already recorded.
    return Words(mark == std::string::npos ? out : out.substr(mark + 18));
}

// Shows one page of a document in a real window, with the converters installed. The responder,
// clock and visual factory are set through global functions, so each test sets them up and
// withdraws them again.
class ClipboardConverters : public ::testing::Test {
public:
    void SetUp() override {
        SetMessageResponder(&responder);
        SetClock(&clock);
        ScreenPixelsPerInch = 96;
        // Only tables get a control here. Tests that need pictures, links or anchors to show
        // replace this factory before they call Show.
        SetVisualFactory([](TOKWoggetto& o, TControlHost& host) -> std::unique_ptr<TObjectControl> {
            return o.Kind() == tabellaHtml ? CreateTableVisual(o, host) : nullptr;
        });
        InstallPasteConverters();
        frameSet = std::make_unique<TUndoFrameSet>(set);
        window.resize(640, 480);
    }
    // The page closes first, while the factory, clock and responder it may call are still in
    // place. The pointers to the fixture's own clock and responder are then cleared, before those
    // members die.
    void TearDown() override {
        if (page) page->Close();
        page.reset();
        RemovePasteConverters();
        SetVisualFactory(nullptr);
        SetClock(nullptr);
        SetMessageResponder(nullptr);
    }

    // Adds the tagged text to the document as a new page and opens it. The returned body belongs
    // to the page, so the reference holds until TearDown or another Show replaces that page.
    TOKWboxView& Show(const std::string& tagged) {
        TOKWtesto* text = testkit::AddPage(set, tagged);
        page = std::make_unique<TOKWpage>(&window, &set, &measurer);
        page->SetUndoFrameSet(frameSet.get());
        // Read only here, ahead of Open, so a test has to set frames before it calls Show.
        if (frames) page->FrameSet = frames;
        page->setGeometry(0, 0, 600, 440);
        window.show();
        page->Open(text);
        page->show();
        QApplication::processEvents();
        // Focus is asked for once the show events have been handled, and the second round of
        // events delivers the focus change itself.
        page->Body->setFocus();
        QApplication::processEvents();
        return *page->Body;
    }

    // A 2 x 2 table with the cells "A", "B", "C", "D" at the caret of the body.
    void InsertTable(TOKWboxView& body) {
        auto obj = std::make_unique<TOKWoggetto>();
        obj->SetKind(tabellaHtml);
        obj->SetHypertext(&set);
        obj->Release();
        obj->InitNew();
        obj->Rec().Set<rec::table::Rows>(2);
        obj->Rec().Set<rec::table::Columns>(2);
        obj->Rec().Set<rec::table::Border>(1);
        // Two columns of 50 percent each. A mode takes one byte and a width two, so column 1 has
        // its mode at offset 1 and its width at offset 2 of their arrays.
        for (int c = 0; c < 2; ++c) {
            obj->Rec().SetByte(rec::table::WidthModesOffset + std::size_t(c), TZadTable::ckPercent);
            obj->Rec().SetAt<std::int16_t>(rec::table::ColumnWidthsOffset + 2 * std::size_t(c), 50);
        }
        TOKWoggetto* table = obj.release();  // the page's working text adopts it
        body.GetTextAttributes()->InsertObject(table, false);
        // The control has to exist as soon as InsertObject returns, since the cells are reached
        // through it.
        auto* visual = dynamic_cast<TZadTable*>(table->Visual());
        // A failure here leaves only this helper; the calling test runs on.
        ASSERT_NE(visual, nullptr);
        const char* texts[] = {"A", "B", "C", "D"};
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 2; ++c) {
                auto* cell = static_cast<TOKWboxView*>(visual->CellAt(r, c));
                cell->setFocus();
                QApplication::processEvents();
                // The cells are filled by key events, as a user would type. The index runs row by
                // row: row 1, column 0 gives 2, the "C".
                QTest::keyClicks(cell, texts[r * 2 + c]);
            }
        // Gives the focus back to the page's text, which otherwise would stay with the last cell.
        body.setFocus();
        QApplication::processEvents();
    }

    testkit::RecordingResponder responder;
    ManualClock clock;
    TFixedTextMeasurer measurer;
    Environment env = testkit::TestEnv();
    TOKWset set{&env};
    std::unique_ptr<TUndoFrameSet> frameSet;
    IBoxFrameSet* frames = nullptr;  // the page's objects get visuals only in a frame set
    QWidget window;
    // Declared last and so destroyed first. It is a child of window and must go before it, or the
    // window would delete it as well.
    std::unique_ptr<TOKWpage> page;
};

TEST_F(ClipboardConverters, CopyPutsOurRtfAndPlainTextOnTheClipboard) {
    TOKWboxView& body = Show("<Z S0 >plain <Y y1 >bold<Y y0 > end<Z S0 >after");
    // "plain bold end" has 14 characters, as tags don't count, so this empty selection puts the
    // caret at the end of the first paragraph.
    body.SetSelectionAndRepaint({0, 14}, {0, 14});
    InsertTable(body);
    ASSERT_GE(body.Paragraphs.size(), 3u);
    const int last = int(body.Paragraphs.size()) - 1;
    ASSERT_EQ(body.Paragraphs[std::size_t(last)]->Text, "after");
    // From the start of the text to behind the five letters of "after", so the table lies wholly
    // inside the selection.
    body.SetSelectionAndRepaint({0, 0}, {last, 5});
    body.CopyToClipboard();

    const QMimeData* mime = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(mime->hasFormat(RtfClipFormat));
    const QByteArray rtf = mime->data(RtfClipFormat);
    // The bold word is bold and the table is a table of RTF, not just text.
    EXPECT_TRUE(rtf.contains("\\b ") || rtf.contains("\\b\\")) << rtf.toStdString();
    EXPECT_TRUE(rtf.contains("\\cell")) << rtf.toStdString();
    EXPECT_TRUE(rtf.contains("\\row")) << rtf.toStdString();
    // An independent reader has to find the same words in the same order, cells included.
    EXPECT_EQ(UnrtfWords(rtf), "plain bold end A B C D after");

    // The text converter's plain text: cells by TAB, rows by line ends, and
    // no zero byte at its end.
    const std::string plain = mime->text().toStdString();
    // This would pass with blanks between the cells too, hence the separate searches for TABs
    // below.
    EXPECT_EQ(Words(plain), "plain bold end A B C D after");
    EXPECT_NE(plain.find("A\tB"), std::string::npos) << plain;
    EXPECT_NE(plain.find("C\tD"), std::string::npos) << plain;
    // The string keeps its full length, zero bytes included, so the search would find one at the
    // very end.
    EXPECT_EQ(plain.find('\0'), std::string::npos);
}

TEST_F(ClipboardConverters, PlainPasteGoesThroughTheTextConverter) {
    // The brackets show where the paste lands: the caret goes between them, and each must end up
    // on its own side of the pasted text.
    TOKWboxView& body = Show("<Z S0 >[]");
    // A TAB as eight blanks, markup characters as text, one warning with the
    // count of characters the code page lacks.
    auto* mime = new QMimeData;
    mime->setText(QString::fromUtf8("a\tb<c>\n\u0101 \u20ac \u0103"));
    // The clipboard takes ownership of the data, so the test doesn't delete it.
    QApplication::clipboard()->setMimeData(mime);
    body.SetSelectionAndRepaint({0, 1}, {0, 1});
    body.PasteFromClipboard();
    ASSERT_EQ(body.Paragraphs.size(), 2u);
    EXPECT_EQ(body.Paragraphs[0]->Text, "[a        b<c>");
    // The text is held in single bytes: the euro sign has a place in the code page, 0x80, while
    // the two letters with marks have none and become question marks. Those are the 2 characters
    // of the warning.
    EXPECT_EQ(body.Paragraphs[1]->Text, "? \x80 ?]");
    ASSERT_EQ(responder.messages.size(), 1u);
    EXPECT_NE(responder.messages[0].find("2 characters"), std::string::npos) << responder.messages[0];
    EXPECT_EQ(set.UndoList().UndoCaptions().front(), "Clipboard insertion");
}

TEST_F(ClipboardConverters, RichPasteReadsTheRtfWithTableAndPicture) {
    // Pictures show as fixed-size inline controls here.
    SetVisualFactory([](TOKWoggetto& o, TControlHost& host) -> std::unique_ptr<TObjectControl> {
        if (o.Kind() == tabellaHtml) return CreateTableVisual(o, host);
        auto* page = dynamic_cast<TTextPage*>(&host);
        if (!page) return nullptr;
        return std::make_unique<testkit::RegisteredVisual>(o, *page, 30, 12);
    });
    TOKWboxView& body = Show("<Z S0 >[]");
    // Another program offers rich text and plain text: the rich text wins.
    const std::string rtf =
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red255\\green0\\blue0;}\r\n"
        "\\pard x {\\b bold}\\par"
        "\\trowd\\clcfpat1\\cellx1500\\cellx3000\\intbl A\\cell B\\cell\\row"
        "\\trowd\\cellx1500\\cellx3000\\intbl C\\cell D\\cell\\row"
        "\\pard pic {\\pict\\wmetafile8\\picw300\\pich300 }\\par}";
    auto* mime = new QMimeData;
    mime->setData(RtfClipFormat, QByteArray::fromStdString(rtf));
    mime->setText("plain text instead");
    QApplication::clipboard()->setMimeData(mime);
    // Taken before the paste, to show below that the pasted table isn't counted in the document
    // yet.
    const std::int32_t tables = set.Count(tabellaHtml);
    body.SetSelectionAndRepaint({0, 1}, {0, 1});
    body.PasteFromClipboard();
    EXPECT_TRUE(responder.messages.empty());
    EXPECT_EQ(set.UndoList().UndoCaptions().front(), "Clipboard insertion");
    ASSERT_GE(body.Paragraphs.size(), 3u);
    EXPECT_EQ(body.Paragraphs[0]->Text, "[x bold");
    // In "[x bold" the bold word covers positions 3 to 6, so 4 lies inside it and 1 is the plain
    // x.
    EXPECT_TRUE(body.Paragraphs[0]->FontAt(4).Style & fsBold);
    EXPECT_FALSE(body.Paragraphs[0]->FontAt(1).Style & fsBold);
    // The table came as a table of the page, with its cells.
    TZadTable* table = nullptr;
    TOKWoggetto* picture = nullptr;
    for (const auto& para : body.Paragraphs)
        for (TOKWoggetto* object : para->Objects) {
            // Entries of the object list can be null.
            if (!object) continue;
            if (object->Kind() == tabellaHtml) table = dynamic_cast<TZadTable*>(object->Visual());
            if (object->Kind() == immagineNew) picture = object;
        }
    ASSERT_NE(table, nullptr);
    // Opposite corners, A and D, show that both rows and columns came in the right order.
    EXPECT_EQ(static_cast<TOKWboxView*>(table->CellAt(0, 0))->Paragraphs[0]->Text, "A");
    EXPECT_EQ(static_cast<TOKWboxView*>(table->CellAt(1, 1))->Paragraphs[0]->Text, "D");
    EXPECT_EQ(set.Count(tabellaHtml), tables);  // the page's own until it is saved
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->Rec().Get<rec::pimg::Width>(), 100);  // no data: the placeholder
    // The closing bracket has moved behind all that was pasted. An empty last paragraph would make
    // substr throw, as size() - 1 wraps around.
    EXPECT_EQ(body.Paragraphs.back()->Text.substr(body.Paragraphs.back()->Text.size() - 1), "]");
}

TEST_F(ClipboardConverters, PastedLinksToBookmarksJumpToTheirAnchorsAfterThoseOfThePage) {
    SetVisualFactory(MakePageObjectControl);
    IBoxFrameSet frameSetOfThePage;
    frames = &frameSetOfThePage;
    // The page has anchors 0 and 1 and a link to anchor 1.
    const auto anchor = [&](std::int32_t number) {
        // The tag refers to the object's id; the anchor number stands in its record and is what
        // links name. The two are independent.
        auto* a = testkit::Add(set, shortObj, "");
        a->SetStatus(status::small::Anchor);
        a->Rec().Set<rec::small::Reference>(number);
        return MakeRefTag(std::uint32_t(a->GetId()));
    };
    auto* link = testkit::Add(set, speclink, "");
    link->Rec().Set<rec::slink::Action>(status::slink::ShowPage);
    link->Rec().Set<rec::slink::Anchor>(1);
    link->Rec().Set<rec::slink::Target>(-1);
    link->Rec().Set<rec::slink::OpenMode>(6);
    TOKWboxView& body = Show("<Z S0 >" + anchor(0) + "top " + MakeRefTag(std::uint32_t(link->GetId())) +
                             "down<%> []<Z S0 >" + anchor(1) + "end");
    // Painting places the anchors on the page.
    const auto paint = [&] {
        body.repaint();
        QApplication::processEvents();
    };
    paint();
    // This also makes sure that the page's own anchors are known before the paste, as the pasted
    // one has to be numbered after them.
    ASSERT_EQ(page->Anchors.size(), 2u);
    // A bookmark after the link to it, as in a contents list.
    auto* mime = new QMimeData;
    mime->setData(RtfClipFormat, QByteArray::fromStdString("{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \\\\l \"b\"}"
                                                           "{\\fldrslt back}}\\par {\\*\\bkmkstart b}Here\\par}"));
    QApplication::clipboard()->setMimeData(mime);
    // Searched rather than counted, because the anchor and link objects take up positions in the
    // text as well.
    const int at = int(body.Paragraphs[0]->Text.find('[')) + 1;
    body.SetSelectionAndRepaint({0, at}, {0, at});
    body.PasteFromClipboard();
    EXPECT_TRUE(responder.messages.empty());
    paint();

    std::vector<std::int32_t> numbers;
    for (IAnchorPanel* a : page->Anchors) numbers.push_back(a->AnchorNumber());
    // Sorted, so that only the numbers count and not the order of the panels. The pasted anchor
    // has to take 2: with 0 or 1 it would clash with an anchor of the page.
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(numbers, (std::vector<std::int32_t>{0, 1, 2}));
    // Each link, the page's and the pasted one, jumps to its own anchor.
    struct Jump {
        // The words of a link, and words from the paragraph its anchor stands in.
        std::string from, to;
    } jumps[] = {{"down", "end"}, {"back", "Here"}};
    TOKWtesto* text = body.WorkingText();
    ASSERT_NE(text, nullptr);
    for (const Jump& j : jumps) {
        SCOPED_TRACE(j.from);
        // Stays -1 if no paragraph holds the words. LinkRangeAt returns the id of the link at that
        // position; the range it also reports isn't used.
        std::int32_t id = -1;
        for (const auto& para : body.Paragraphs) {
            const std::size_t at = para->Text.find(j.from);
            int start = 0, stop = 0;
            if (at != std::string::npos) id = para->LinkRangeAt(int(at), start, stop);
        }
        ASSERT_TRUE(IsLocalId(id));
        // The low 24 bits of a local id are the index into the working text's own objects. The
        // bound is checked before the index is used.
        ASSERT_LT(std::size_t(id & 0xFFFFFF), text->LocalObjects.size());
        const TOKWoggetto& jump = *text->LocalObjects[std::size_t(id & 0xFFFFFF)];
        ASSERT_EQ(jump.Kind(), speclink);
        EXPECT_EQ(jump.Rec().Get<rec::slink::Target>(), -1);
        // The jump moves the caret, so the caret's paragraph tells where the link led: "down" to
        // "end", "back" to "Here".
        ASSERT_TRUE(page->GoToAnchor(jump.Rec().Get<rec::slink::Anchor>()));
        const std::int32_t p = body.Caret.ParaIndex;
        ASSERT_GE(p, 0);
        EXPECT_NE(body.Paragraphs[std::size_t(p)]->Text.find(j.to), std::string::npos)
            << body.Paragraphs[std::size_t(p)]->Text;
    }
}

TEST_F(ClipboardConverters, CopyOfOurOwnTextStillPastesInOurFormat) {
    TOKWboxView& body = Show("<Z S0 >plain <Y y1 >bold<Y y0 > end");
    body.SetSelectionAndRepaint({0, 0}, {0, 14});
    body.CopyToClipboard();
    // An empty selection at the end, so that the paste adds to the text instead of replacing the
    // copied part.
    body.SetSelectionAndRepaint({0, 14}, {0, 14});
    body.PasteFromClipboard();
    EXPECT_EQ(body.Paragraphs[0]->Text, "plain bold endplain bold end");
    // The second copy starts at 14 and its bold word covers 20 to 23, so 21 shows that the
    // formatting came along.
    EXPECT_TRUE(body.Paragraphs[0]->FontAt(21).Style & fsBold);
}

}  // namespace
}  // namespace tavora

// Widgets and the clipboard work only with a QApplication in place.
TAVORA_TEST_APPLICATION(QApplication);
