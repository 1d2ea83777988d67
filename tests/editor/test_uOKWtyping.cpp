// Typing and deleting inside a paragraph edits it in place and breaks again
// only the lines the key reaches. Whatever the shortcut, the outcome must be
// what writing the paragraph out, reading it back and laying it all out
// gives: the same records, fonts, lines and paint keys, the same stored
// bytes, the same undo steps; and only lines that changed are repainted.
#include "EditorTestKit.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "document/uOKWrecord.h"
#include "editor/uOKWParaAttributes.h"
#include "editor/uOKWTextAttributes.h"
#include "editor/uOKWbackup.h"
#include "editor/uOKWbox.h"
#include "editor/uOKWpaste.h"
#include "editor/uTextMeasure.h"
#include "foundation/u3Units.h"
#include "platform/Messages.h"

namespace tavora {
namespace {

// Widths that depend on the character before (as kerning does), so that a
// character measured after the wrong neighbour shows.
class PairMeasurer : public TFixedTextMeasurer {
public:
    std::int32_t Advance(TFontId font, int previous, unsigned char ch) override {
        const std::int32_t base = TFixedTextMeasurer::Advance(font, previous, ch);
        if (previous == NoPreviousChar) return base + 3;
        return base + (previous + ch) % 3;
    }
};

class Typing : public ::testing::Test {
public:
    Typing() : frameSet(set) {
        SetMessageResponder(&responder);
        ScreenPixelsPerInch = 96;
        page.workingText = &text;
        frameSet.AddPage(page);
        box = std::make_unique<TOKWbox>(&measurer);
        box->Page = &page;
        box->Hypertext = &set;
        frameSet.Boxes.push_back(box.get());
    }
    ~Typing() override {
        box.reset();
        SetMessageResponder(nullptr);
    }

    void Load(const std::string& bytes, int width) {
        page.clientWidth = width;
        page.pageWidth = width + 17;
        TMemoryStream stream(bytes + '\0');
        box->LoadParagraphs(pkBody, &stream, nullptr, nullptr);
        box->SetBoundsRaw(0, 0, 0, 0);
        box->SetBounds(0, 0, width, 400);
        box->SetSelection({0, 0}, {0, 0});
    }
    std::string Body() {
        TMemoryStream out;
        box->WriteBodyText(out);
        return out.Bytes();
    }
    TOKWTextAttributes& T() { return *box->GetTextAttributes(); }
    void Type(TParaCharPos at, char c) {
        box->SetSelection(at, at);
        T().InsertChar(static_cast<unsigned char>(c));
        box->CaretRight();
    }
    void Backspace(TParaCharPos at) {
        box->SetSelection({at.Para, at.Char - 1}, at);
        T().DeleteSelection();
    }

    // Everything layout and painting read from a paragraph, with fonts by
    // value rather than by run slot.
    static std::string State(const TOKWparag& p) {
        std::ostringstream out;
        out << p.Text << "|top=" << p.Top << " bottom=" << p.Bottom << "\n";
        for (std::size_t i = 0; i < p.Chars.size(); ++i) {
            const TCharRec& r = p.Chars[i];
            const bool runStarts =
                r.RunIndex >= 0 && r.RunIndex < std::int32_t(p.Runs.size()) && p.Runs[std::size_t(r.RunIndex)];
            const TMyFont f = p.FontAt(int(i));
            out << i << ": w=" << r.Width << " dw=" << r.DrawWidth << " h=" << r.Height << " a=" << r.Ascent
                << " link=" << r.LinkId << " obj=" << r.ObjIndex << (runStarts ? " run" : "") << " font=" << f.Name
                << "/" << f.Size << "/" << int(f.Style) << "/" << f.Color << "\n";
        }
        out << testkit::DumpLines(p);
        for (const TLaidLine& l : p.LaidLines) out << "laid " << l.Top << " " << l.Height << " " << l.Key << "\n";
        return out.str();
    }
    // The paragraph as reading it back and laying it all out makes it.
    std::string Reference(std::int32_t k) {
        box->RereadParagraphs(k, k);
        box->LayoutParagraphs(k, k);
        return State(*box->Paragraphs[std::size_t(k)]);
    }

    testkit::RecordingResponder responder;
    TOKWset set;
    TUndoFrameSet frameSet;
    PairMeasurer measurer;
    TTextPage page;
    TOKWtesto text;
    std::unique_ptr<TOKWbox> box;
};

struct EditCase {
    const char* name;
    std::string text;
    int width;
    std::vector<int> positions;  // caret places tried, each on a fresh copy
};

const std::string kWords =
    "lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor "
    "incididunt ut labore et dolore magna aliqua";

TEST_F(Typing, KeysInPlaceGiveWhatReadingBackAndFullLayoutGive) {
    const EditCase cases[] = {
        {"plain wrapped text", "<Z S0 >" + kWords, 160, {0, 1, 5, 6, 17, 40, 80, 124}},
        {"bold run and link",
         "<Z S0 >lorem <Y y1 >ipsum dolor<Y >sit <$01000002>amet consec<%>tetur adipiscing elit sed",
         120,
         {0, 6, 7, 17, 18, 22, 23, 34, 35, 55}},
        {"justified", "<Z S0 A3 >" + kWords, 150, {3, 11, 12, 30, 60, 100}},
        {"right aligned", "<Z S0 A1 >" + kWords, 150, {3, 12, 60}},
        {"centred", "<Z S0 A2 >" + kWords, 150, {3, 12, 60}},
        {"word longer than the line",
         "<Z S0 >ab abcdefghijklmnopqrstuvwxyz cd ef gh ij kl mn",
         90,
         {2, 3, 10, 30, 31, 40}},
        {"lines narrower than a letter", "<Z S0 >abc def ghi", 8, {1, 4, 5, 9}},
        {"first-line and left indents", "<Z S0 I30 l12 >" + kWords, 170, {2, 20, 50}},
        {"a single bold letter", "<Z S0 ><Y y1 >a", 100, {0, 1}},
        {"empty", "<Z S0 >", 100, {0}},
    };
    for (const EditCase& c : cases) {
        for (int at : c.positions) {
            for (char key : {'x', ' ', '\b'}) {
                SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(at) + " key " +
                             (key == '\b' ? "bs" : std::string(1, key)));
                Load(c.text, c.width);
                // A second key in the same place tries the state the first left.
                for (int round = 0; round < 2; ++round) {
                    if (key == '\b') {
                        if (at - round <= 0) break;
                        Backspace({0, at - round});
                    } else {
                        Type({0, at + round}, key);
                    }
                    const std::string inPlace = State(*box->Paragraphs[0]);
                    EXPECT_EQ(inPlace, Reference(0));
                }
            }
        }
    }
}

// A replacement (one place of a Replace all) leaves the paragraph as reading
// it back and laying it all out would, whether it went in place or not
// (what goes holds the start of a run of its own), for every length.
TEST_F(Typing, ReplacingGivesWhatReadingBackAndFullLayoutGive) {
    const EditCase cases[] = {
        {"plain wrapped text", "<Z S0 >" + kWords, 160, {0, 5, 17, 40, 80, 120}},
        {"bold run and link",
         "<Z S0 >lorem <Y y1 >ipsum dolor<Y >sit <$01000002>amet consec<%>tetur adipiscing elit sed",
         120,
         {0, 4, 6, 16, 18, 21, 23, 33, 52}},
        {"justified", "<Z S0 A3 >" + kWords, 150, {3, 12, 60, 100}},
        {"word longer than the line", "<Z S0 >ab abcdefghijklmnopqrstuvwxyz cd ef gh ij kl mn", 90, {0, 3, 10, 31}},
    };
    for (const EditCase& c : cases)
        for (int at : c.positions)
            for (const char* with : {"", "x", "xyz", "a longer replacement"}) {
                SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(at) + " with '" + with + "'");
                Load(c.text, c.width);
                const int end = std::min(at + 3, int(box->Paragraphs[0]->Text.size()));
                if (end <= at) continue;
                std::string expected = box->Paragraphs[0]->Text;
                expected.replace(std::size_t(at), std::size_t(end - at), with);
                box->SetSelection({0, at}, {0, end});
                ASSERT_TRUE(T().ReplaceSelection(with));
                EXPECT_EQ(box->Paragraphs[0]->Text, expected);
                const std::string after = State(*box->Paragraphs[0]);
                EXPECT_EQ(after, Reference(0));
            }
}

// A Replace all in one long paragraph: each place re-lays only the lines it
// reaches and moves the rest; after a run of places that shorten, keep and
// lengthen the text the paragraph is as a full layout makes it, and every
// line that moved or changed was painted again.
TEST_F(Typing, ManyReplacementsInOneParagraphEndAsAFullLayout) {
    Load("<Z S0 >" + kWords + " " + kWords + " " + kWords, 160);
    ASSERT_GT(box->Paragraphs[0]->Lines.size(), 8u);
    const char* withs[] = {"", "oo", "x", "a much longer piece", "o"};
    int replaced = 0;
    for (std::size_t from = 0;; ++replaced) {
        const TOKWparag& p = *box->Paragraphs[0];
        const std::size_t at = p.Text.find('o', from);
        if (at == std::string::npos) break;
        const std::vector<TLaidLine> before = p.LaidLines;
        box->TakeInvalid();
        const std::string with = withs[replaced % 5];
        box->SetSelection({0, int(at)}, {0, int(at) + 1});
        ASSERT_TRUE(T().ReplaceSelection(with));
        from = at + with.size();
        const QRect dirty = box->TakeInvalid();
        // The lines cover the text as it is now, one after the other.
        int expect = 0;
        for (const TOKWline& line : p.Lines) {
            EXPECT_EQ(line.First, expect) << "place " << replaced;
            expect += line.Count;
        }
        EXPECT_EQ(expect, int(p.Text.size())) << "place " << replaced;
        // Every line that is not where and as it was is in the repaint.
        for (std::size_t k = 0; k < p.LaidLines.size(); ++k) {
            const TLaidLine& now = p.LaidLines[k];
            if (k < before.size() && before[k].Top == now.Top && before[k].Height == now.Height &&
                before[k].Key == now.Key)
                continue;
            EXPECT_TRUE(dirty.contains(QPoint(5, now.Top + now.Height / 2))) << "place " << replaced << " line " << k;
        }
        for (std::size_t k = p.LaidLines.size(); k < before.size(); ++k)
            EXPECT_TRUE(dirty.contains(QPoint(5, before[k].Top + before[k].Height / 2))) << "gone line " << k;
    }
    EXPECT_GT(replaced, 20);
    const std::string inPlace = State(*box->Paragraphs[0]);
    EXPECT_EQ(inPlace, Reference(0));
}

TEST_F(Typing, DroppedSpellMarksRepaintTheirLines) {
    Load("<Z S0 >" + kWords, 160);
    TOKWparag& p = *box->Paragraphs[0];
    p.SpellMarker.assign(p.Text.size());
    p.SpellMarker.mark(100, 10);
    box->LayoutParagraphs(0, 0);
    box->TakeInvalid();
    Type({0, 2}, 'x');
    const std::string inPlace = State(*box->Paragraphs[0]);
    const QRect dirty = box->TakeInvalid();
    const TOKWparag& q = *box->Paragraphs[0];
    // The marked line (character 100) is painted again without its marks.
    std::int32_t markedTop = -1;
    for (std::size_t k = 0; k < q.Lines.size(); ++k)
        if (q.Lines[k].First <= 101 && 101 < q.Lines[k].First + q.Lines[k].Count) markedTop = q.LaidLines[k].Top;
    ASSERT_GE(markedTop, 0);
    EXPECT_TRUE(dirty.contains(QPoint(5, markedTop + 1)));
    EXPECT_EQ(inPlace, Reference(0));
}

TEST_F(Typing, AKeyRepaintsOnlyTheLinesItChanged) {
    Load("<Z S0 >" + kWords, 160);
    const TOKWparag& p = *box->Paragraphs[0];
    ASSERT_GT(p.Lines.size(), 5u);
    const TOKWline second = p.Lines[1];
    box->TakeInvalid();
    // A letter at the end of the second line that still fits there.
    Type({0, second.First + 2}, 'x');
    ASSERT_EQ(p.Lines[1].First, second.First);
    const QRect dirty = box->TakeInvalid();
    EXPECT_FALSE(dirty.isEmpty());
    EXPECT_LT(dirty.bottom(), p.LaidLines[3].Top) << "lines below the change stay as painted";
    EXPECT_GE(dirty.bottom(), p.LaidLines[1].Top);
}

TEST_F(Typing, TypedAndDeletedTextSavesAndUndoesToTheSameBytes) {
    const std::string original = "<Z S0 >lorem <Y y1 >ipsum<Y > dolor <$01000002>sit<%> amet consectetur<Z S0 >second";
    Load(original, 120);
    set.UndoList().Clear();
    // A run of letters, Enter, more letters, then Backspace over part of it.
    int at = 8;
    for (char c : std::string("abc d")) Type({0, at++}, c);
    T().InsertParagraphBreak();
    for (char c : std::string("ef")) {
        T().InsertChar(static_cast<unsigned char>(c));
        box->CaretRight();
    }
    const TParaCharPos caret{box->Caret.ParaIndex, box->Caret.CharIndex};
    Backspace(caret);
    Backspace({caret.Para, caret.Char - 1});
    const std::string typed = Body();
    EXPECT_EQ(
        typed,
        "<Z S0 >lorem <Y y1 >ipabc d<Z S0 y1 ><Y y1 >sum<Y y0 > dolor <$01000002>sit<%> amet consectetur<Z S0 >second");
    // Both halves of the split, typed in since, match a full layout.
    for (std::int32_t k = 0; k < 2; ++k) {
        const std::string inPlace = State(*box->Paragraphs[std::size_t(k)]);
        EXPECT_EQ(inPlace, Reference(k)) << "paragraph " << k;
    }
    while (set.UndoList().CanUndo()) ASSERT_NE(set.UndoList().UndoStep(), nullptr);
    EXPECT_EQ(Body(), original);
    while (set.UndoList().CanRedo()) ASSERT_NE(set.UndoList().RedoStep(), nullptr);
    EXPECT_EQ(Body(), typed);
}

// Whoever selects text while a run of typed or deleted characters goes on (a
// search, a dialog) ends the run: the next key replaces the selection in a
// step of its own, and undoing every step gives the text back.
TEST_F(Typing, ASelectionMadeDuringARunEndsTheRun) {
    const std::string original = "<Z S0 >Alpha beta gamma<Z S0 >Second line here";
    struct Case {
        const char* name;
        bool deleting;   // a run of Delete keys instead of typed letters
        bool announced;  // selected through the box's setter, not its fields
        const char* after;
    } cases[] = {
        {"typing, the setter", false, true, "Second XY here"},
        {"typing, the fields", false, false, "Second XY here"},
        {"deleting, the setter", true, true, "Second  here"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load(original, 400);
        set.UndoList().Clear();
        box->SetSelection({0, 5}, {0, 5});
        for (char ch : std::string("ab")) {
            if (c.deleting) {
                // As the Delete key takes the character after the caret.
                box->SetSelectionInRun({0, 5}, {0, 6});
                T().DeleteSelection();
            } else {
                T().InsertChar(static_cast<unsigned char>(ch));
                box->CaretRight();
            }
        }
        // "line" in the second paragraph.
        if (c.announced) {
            box->SetSelection({1, 7}, {1, 11});
        } else {
            box->Caret = box->ResolvePos({1, 7});
            box->SelAnchor = box->Caret;
            box->SelEnd = box->ResolvePos({1, 11});
            box->HasSelection = box->SelectionShown = true;
        }
        if (c.deleting) {
            T().DeleteSelection();
        } else {
            for (char ch : std::string("XY")) {
                T().InsertChar(static_cast<unsigned char>(ch));
                box->CaretRight();
            }
        }
        EXPECT_EQ(box->Paragraphs[1]->Text, c.after);
        while (set.UndoList().CanUndo()) ASSERT_NE(set.UndoList().UndoStep(), nullptr);
        EXPECT_EQ(Body(), original);
    }
}

// A run goes on only where its last key left the caret. The caret put
// elsewhere without the box hearing of it (an arrow key crossing out of a
// table cell sets it so, as does a frame set placing it) ends the run: the
// keys there make a step of their own, and undoing gives back each state.
TEST_F(Typing, ARunEndsWhereverTheCaretLeftItsPlace) {
    const std::string original = "<Z S0 >Alpha beta gamma<Z S0 >Second line here";
    struct Case {
        const char* name;
        bool deleting;           // Delete (BackSpace with `back`) instead of typed letters
        bool back;               // BackSpace: the character before the caret
        TParaCharPos elsewhere;  // where the caret is put between the two runs
        bool oneStep;            // the second run goes on with the first
    } cases[] = {
        {"typing, another paragraph", false, false, {1, 3}, false},
        {"typing, the same paragraph", false, false, {0, 1}, false},
        {"typing, where the run left it", false, false, {0, 7}, true},
        {"Delete, another paragraph", true, false, {1, 3}, false},
        {"Delete, the same paragraph", true, false, {0, 12}, false},
        {"Delete, where the run left it", true, false, {0, 5}, true},
        {"BackSpace, another paragraph", true, true, {1, 3}, false},
        {"BackSpace, where the run left it", true, true, {0, 3}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load(original, 400);
        set.UndoList().Clear();
        std::vector<std::string> states{Body()};
        const auto keys = [&] {
            for (int k = 0; k < 2; ++k) {
                if (!c.deleting) {
                    T().InsertChar('x');
                    box->CaretRight();
                    continue;
                }
                // As the keys select what they take without ending the run.
                const TParaCharPos caret{box->Caret.ParaIndex, box->Caret.CharIndex};
                if (c.back)
                    box->SetSelectionInRun({caret.Para, caret.Char - 1}, caret);
                else
                    box->SetSelectionInRun(caret, {caret.Para, caret.Char + 1});
                T().DeleteSelection();
            }
        };
        box->SetSelection({0, 5}, {0, 5});
        keys();
        states.push_back(Body());
        box->Caret = box->ResolvePos(c.elsewhere);
        box->SelAnchor = box->SelEnd = box->Caret;
        keys();
        states.push_back(Body());
        EXPECT_EQ(set.UndoList().UndoCount(), c.oneStep ? 1 : 2);
        for (int k = 1; k >= (c.oneStep ? 1 : 0); --k) {
            ASSERT_NE(set.UndoList().UndoStep(), nullptr);
            EXPECT_EQ(Body(), states[std::size_t(c.oneStep ? k - 1 : k)]) << "after undoing down to state " << k;
        }
        EXPECT_EQ(Body(), original);
    }
}

// A command that records a step of its own (the styles window, an indent,
// a list, a click area) ends the run of typed or deleted characters before
// it: the keys after the command make a new step, and undoing goes back
// through each state the page had, one step at a time.
TEST_F(Typing, ACommandWithAStepOfItsOwnEndsTheRun) {
    TOKWoggetto* style = set.GetObjectAt(stileParagrafo, 0);
    ASSERT_NE(style, nullptr);
    struct Case {
        const char* name;
        bool deleting;  // Delete keys around the command instead of typed letters
        std::function<void()> command;
    };
    const Case cases[] = {
        {"styles window", false,
         [&] {
             TogBackup::Create(*style, bmUndo, "Modify style: Normal");
             style->Rec().Set<rec::style::Size>(std::int16_t(style->Rec().Get<rec::style::Size>() + 4));
         }},
        {"increase indent", false,
         [&] {
             TOKWParaAttributes& para = *box->GetParaAttributes();
             para.SetLeftIndent(para.GetLeftIndent() + 10.0f);
         }},
        {"numbered list", false, [&] { box->GetParaAttributes()->SetNumbering(6); }},
        {"bullets", false, [&] { box->GetParaAttributes()->SetNumbering(10); }},
        {"bullets between deletions", true, [&] { box->GetParaAttributes()->SetNumbering(10); }},
    };
    const auto state = [&] {
        const TOKWparag& p = *box->Paragraphs[0];
        return Body() + " | size " + std::to_string(style->Rec().Get<rec::style::Size>()) + " numbering " +
               std::to_string(p.Style.GetNumbering()) + " left " + std::to_string(p.Style.GetLeftIndent());
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load("<Z S0 >Alpha beta gamma", 400);
        set.UndoList().Clear();
        // Three keys, the command, three keys; the caret stays where it was.
        const auto keys = [&](const char* typed) {
            for (const char* k = typed; *k; ++k) {
                if (c.deleting) {
                    box->SetSelectionInRun({0, 5}, {0, 6});
                    T().DeleteSelection();
                } else {
                    T().InsertChar(static_cast<unsigned char>(*k));
                    box->CaretRight();
                }
            }
        };
        std::vector<std::string> states{state()};
        box->SetSelection({0, 5}, {0, 5});
        keys(" ab");
        states.push_back(state());
        c.command();
        states.push_back(state());
        keys("xyz");
        ASSERT_EQ(set.UndoList().UndoCount(), 3);
        for (int k = 2; k >= 0; --k) {
            ASSERT_NE(set.UndoList().UndoStep(), nullptr);
            EXPECT_EQ(state(), states[std::size_t(k)]) << "after undoing down to state " << k;
        }
    }
}

// Typing, Enter, a paste or an inserted paragraph over a selection records
// the deleted selection and then what went in its place. When the undo list
// frees its oldest steps for its depth, it frees such a command whole: left
// alone as the oldest step, the second half would undo to a page with the
// selection gone and nothing in its place, a state the page never had.
TEST_F(Typing, TheDepthFreesACommandsStepsTogether) {
    const std::string original = "<Z S0 >Alpha beta gamma<Z S0 >Second line here";
    std::string copied;
    {
        // "line" of the second paragraph, as a paste stream.
        Load(original, 400);
        box->SetSelection({1, 7}, {1, 11});
        TMemoryStream out;
        CopyToStream(*box, out, cmOutside);
        copied = out.Bytes();
    }
    struct Case {
        const char* name;
        std::function<void()> command;
    };
    const Case cases[] = {
        {"typing", [&] { T().InsertChar('X'); }},
        {"Enter", [&] { T().InsertParagraphBreak(); }},
        {"paste",
         [&] {
             TMemoryStream in(copied);
             PasteFromStream(*box, in, caption::ClipboardInsertion, false);
         }},
        {"text paragraph", [&] { T().InsertTextParagraph("(continue...)", -1); }},
    };
    for (const Case& c : cases)
        for (const bool bySetDepth : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (bySetDepth ? ", depth lowered" : ", steps pushed"));
            Load(original, 400);
            set.UndoList().Clear();
            set.UndoList().SetDepth(bySetDepth ? 50 : 2);
            std::vector<std::string> states{Body()};
            // "beta" replaced, then single letters typed at the end of the
            // last paragraph, each a step of its own; after each, undoing to
            // the end and redoing again.
            box->SetSelection({0, 6}, {0, 10});
            c.command();
            ASSERT_GE(set.UndoList().UndoCount(), 2);
            states.push_back(Body());
            for (int k = 0; k < (bySetDepth ? 1 : 3); ++k) {
                SCOPED_TRACE("letters typed after it: " + std::to_string(k + 1));
                const std::int32_t last = std::int32_t(box->Paragraphs.size()) - 1;
                Type({last, std::int32_t(box->Paragraphs[std::size_t(last)]->Text.size())}, char('p' + k));
                states.push_back(Body());
                if (bySetDepth) set.UndoList().SetDepth(2);
                while (set.UndoList().CanUndo()) ASSERT_NE(set.UndoList().UndoStep(), nullptr);
                const std::string undone = Body();
                EXPECT_NE(std::find(states.begin(), states.end(), undone), states.end())
                    << "undone to a state the page never had: " << undone;
                while (set.UndoList().CanRedo()) ASSERT_NE(set.UndoList().RedoStep(), nullptr);
                ASSERT_EQ(Body(), states.back());
            }
        }
}

}  // namespace
}  // namespace tavora
