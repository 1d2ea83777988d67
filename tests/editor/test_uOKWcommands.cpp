// Editing commands on the box model with their undo steps: every command
// undone gives the text it started from and redone gives its result again;
// then the behaviour lists of the character, format and paragraph commands.
#include "EditorTestKit.h"
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/uOKWrecord.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "editor/uOKWParaAttributes.h"
#include "editor/uOKWTextAttributes.h"
#include "editor/uOKWbackup.h"
#include "editor/uOKWbox.h"
#include "editor/uOKWtagged.h"
#include "editor/uTextMeasure.h"
#include "foundation/u3Units.h"
#include "foundation/u3Utils.h"
#include "platform/Messages.h"

namespace tavora {
namespace {

using namespace std::string_literals;

using testkit::RecordingResponder;

// An inline page object registered in the page's control registry.
using TestVisual = testkit::RegisteredVisual;

// A table without cells of its own text (its reference stands bare in the
// editor's copies).
class TestTable : public TestVisual, public ITableCells {
public:
    using TestVisual::TestVisual;
    std::int32_t RowCount() const override { return 0; }
    std::int32_t ColumnCount() const override { return 0; }
    TOKWbox* CellAt(std::int32_t, std::int32_t) const override { return nullptr; }
    TOKWbox* HoldingBox() const override { return nullptr; }
    TOKWoggetto* TableObject() const override { return Object(); }
};

class Commands : public ::testing::Test {
public:
    Commands() : frameSet(set) {
        SetMessageResponder(&responder);
        ScreenPixelsPerInch = 96;
        page.workingText = &text;
        frameSet.AddPage(page);
        SetVisualFactory([this](TOKWoggetto& o, TControlHost&) -> std::unique_ptr<TObjectControl> {
            if (o.Kind() == tabellaHtml) return std::make_unique<TestTable>(o, page);
            return std::make_unique<TestVisual>(o, page);
        });
        box = std::make_unique<TOKWbox>(&measurer);
        box->Page = &page;
        box->Hypertext = &set;
        box->SetBoundsRaw(0, 0, 600, 400);
        frameSet.Boxes.push_back(box.get());
    }
    ~Commands() override {
        box.reset();
        page.keptObjects.clear();
        objects.clear();
        SetVisualFactory(nullptr);
        SetMessageResponder(nullptr);
    }

    // An inline object with its visual (control index = its registry place).
    TOKWoggetto& AddObject(TOggettiHel kind = immagineNew) {
        auto obj = std::make_unique<TOKWoggetto>();
        obj->SetKind(kind);
        obj->SetHypertext(&set);
        obj->CreateVisual(&host);
        objects.push_back(std::move(obj));
        return *objects.back();
    }
    // A new unregistered object for InsertObject (the page takes it) or a
    // local link (the page text takes it).
    TOKWoggetto* NewObject(TOggettiHel kind) {
        auto* obj = new TOKWoggetto();
        obj->SetKind(kind);
        obj->SetHypertext(&set);
        return obj;
    }
    static std::string Ref(std::int32_t index) { return "<$FF" + IntToHexLower(std::uint32_t(index), 6) + ">"; }

    void Load(const std::string& bytes) {
        TMemoryStream stream(bytes + '\0');
        box->LoadParagraphs(pkBody, &stream, nullptr, nullptr);
        box->SetSelection({0, 0}, {0, 0});
    }
    std::string Body() {
        TMemoryStream out;
        box->WriteBodyText(out);
        return out.Bytes();
    }
    void Select(TParaCharPos a, TParaCharPos b) { box->SetSelection(a, b); }
    // The character a Backspace or Delete key takes: selected within the run.
    void KeySelect(TParaCharPos a, TParaCharPos b) { box->SetSelectionInRun(a, b); }
    void Caret(std::int32_t para, std::int32_t ch) {
        box->SetSelection({para, ch}, {para, ch});
        if (auto* t = box->GetTextAttributes()) t->EndRuns();  // as a caret move does
    }
    TOKWTextAttributes& T() { return *box->GetTextAttributes(); }
    TOKWParaAttributes& P() { return *box->GetParaAttributes(); }
    TOKWundoList& Undo() { return set.UndoList(); }
    TOKWparag& Para(std::size_t i) { return *box->Paragraphs.at(i); }
    // A registered paragraph style named `name` with a font size of its own.
    TOKWoggetto& AddStyle(const std::string& name, std::int16_t size) {
        auto* style = new TOKWoggetto();
        style->SetHypertext(&set);
        style->SetKind(stileParagrafo);
        style->Release();
        style->InitNew();
        style->Rec().SetStr<rec::style::Name>(name);
        style->Rec().Set<rec::style::Size>(size);
        set.RegisterObject(stileParagrafo, -1, style);
        return *style;
    }

    RecordingResponder responder;
    TOKWset set;
    TUndoFrameSet frameSet;
    TFixedTextMeasurer measurer;
    TTextPage page;
    TOKWtesto text;
    TControlHost host;
    std::vector<std::unique_ptr<TOKWoggetto>> objects;
    std::unique_ptr<TOKWbox> box;
};

// ----------------------------------------------------- undo and redo of all

struct Case {
    const char* name;
    std::string text;       // tagged bytes before
    TParaCharPos from, to;  // selection (equal: the caret)
    std::function<void(Commands&)> command;
    std::string result;  // tagged bytes after ("" = not checked here)
};

class AllCommands : public Commands {
protected:
    void Check(const Case& c) {
        SCOPED_TRACE(c.name);
        Load(c.text);
        const std::string before = Body();
        Select(c.from, c.to);
        Undo().Clear();
        c.command(*this);
        const std::string after = Body();
        if (!c.result.empty()) {
            EXPECT_EQ(after, c.result);
        }
        EXPECT_NE(after, before);
        ASSERT_TRUE(Undo().CanUndo());
        while (Undo().CanUndo()) ASSERT_NE(Undo().UndoStep(), nullptr);
        EXPECT_EQ(Body(), before);
        while (Undo().CanRedo()) ASSERT_NE(Undo().RedoStep(), nullptr);
        EXPECT_EQ(Body(), after);
        while (Undo().CanUndo()) ASSERT_NE(Undo().UndoStep(), nullptr);
        EXPECT_EQ(Body(), before);
    }
};

TEST_F(AllCommands, UndoGivesTheTextBackAndRedoTheResult) {
    const std::string two = "<Z S0 >abc def<Z S0 >ghi";
    const std::string three = "<Z S0 >abc<Z S0 >def<Z S0 >ghi";
    const std::int32_t img = AddObject().GetControlIndex();
    const std::int32_t table = AddObject(tabellaHtml).GetControlIndex();
    const std::string withImage = "<Z S0 >ab" + Ref(img) + "cd";
    AddStyle("Quote", 14);
    const Case cases[] = {
        {"delete inside a paragraph",
         two,
         {0, 1},
         {0, 3},
         [](Commands& t) { t.T().DeleteSelection(); },
         "<Z S0 >a<Y > def<Z S0 >ghi"},
        {"delete across paragraphs joins them",
         three,
         {0, 1},
         {2, 1},
         [](Commands& t) { t.T().DeleteSelection(); },
         "<Z S0 >a<Y >hi"},
        {"delete from a paragraph start takes the last one's place",
         three,
         {0, 0},
         {1, 2},
         [](Commands& t) { t.T().DeleteSelection(); },
         "<Z S0 ><Y >f<Z S0 >ghi"},
        {"delete an inline object",
         withImage,
         {0, 2},
         {0, 3},
         [](Commands& t) { t.T().DeleteSelection(); },
         "<Z S0 >ab<Y >cd"},
        {"delete up to a table keeps it apart",
         "<Z S0 >ab<Z S0 >xy<Z S0 >" + Ref(table),
         {0, 1},
         {2, 0},
         [](Commands& t) { t.T().DeleteSelection(); },
         "<Z S0 >a<Z S0 ><Y >" + Ref(table)},
        {"replace by a shorter word",
         two,
         {0, 4},
         {0, 7},
         [](Commands& t) { t.T().ReplaceSelection("x"); },
         "<Z S0 >abc x<Z S0 >ghi"},
        {"replace by a longer word",
         two,
         {0, 0},
         {0, 3},
         [](Commands& t) { t.T().ReplaceSelection("abcde"); },
         "<Z S0 >abcde def<Z S0 >ghi"},
        {"paragraph break",
         two,
         {0, 3},
         {0, 3},
         [](Commands& t) { t.T().InsertParagraphBreak(); },
         "<Z S0 >abc<Z S0 > def<Z S0 >ghi"},
        {"paragraph break over a selection",
         two,
         {0, 1},
         {1, 1},
         [](Commands& t) { t.T().InsertParagraphBreak(); },
         "<Z S0 >a<Z S0 ><Y >hi"},
        {"typing",
         two,
         {1, 3},
         {1, 3},
         [](Commands& t) {
             for (char c : std::string("xyz")) {
                 t.T().InsertChar(static_cast<unsigned char>(c));
                 t.box->CaretRight();
             }
         },
         "<Z S0 >abc def<Z S0 >ghixyz"},
        {"typing over a selection",
         two,
         {0, 0},
         {0, 3},
         [](Commands& t) { t.T().InsertChar('Q'); },
         "<Z S0 >Q<Y > def<Z S0 >ghi"},
        {"an image into the text",
         two,
         {0, 3},
         {0, 3},
         [](Commands& t) { t.T().InsertObject(t.NewObject(immagineNew), false); },
         ""},
        {"a table into the middle of a paragraph",
         "<Z S0 >abcdef",
         {0, 3},
         {0, 3},
         [](Commands& t) { t.T().InsertObject(t.NewObject(tabellaHtml), false); },
         ""},
        {"a paragraph of text",
         two,
         {0, 2},
         {0, 2},
         [](Commands& t) { t.T().InsertTextParagraph("new", -1); },
         "<Z S0 >ab<Z S0 >new<Z S0 >c def<Z S0 >ghi"},
        {"a list of links",
         two,
         {1, 0},
         {1, 0},
         [](Commands& t) {
             t.T().InsertLinkList({{"1.first", nullptr}, {"2.second", nullptr}}, TLinkListTarget::WholePage, "");
         },
         ""},
        {"colour", two, {0, 4}, {0, 7}, [](Commands& t) { t.T().SetColor(0x0000FF); }, ""},
        {"colour over three paragraphs", three, {0, 1}, {2, 1}, [](Commands& t) { t.T().SetColor(0x0000FF); }, ""},
        {"font", two, {0, 0}, {0, 3}, [](Commands& t) { t.T().SetName("Courier"); }, ""},
        {"size", two, {0, 0}, {1, 2}, [](Commands& t) { t.T().SetSize(18); }, ""},
        {"style", two, {0, 1}, {0, 2}, [](Commands& t) { t.T().SetStyle(fsItalic); }, ""},
        {"style bits on and off", two, {0, 1}, {0, 5}, [](Commands& t) { t.T().ChangeStyle(fsBold, fsItalic); }, ""},
        {"position", two, {0, 1}, {0, 2}, [](Commands& t) { t.T().SetPosition(2); }, ""},
        {"link",
         two,
         {0, 4},
         {0, 7},
         [](Commands& t) { t.T().SetLink(t.NewObject(internetLink)); },
         "<Z S0 >abc <$6f000000>def<%><Z S0 >ghi"},
        {"alignment",
         two,
         {0, 1},
         {1, 1},
         [](Commands& t) { t.P().SetAlignment(2); },
         "<Z S0 A2 >abc def<Z S0 A2 >ghi"},
        {"numbering", two, {0, 1}, {0, 1}, [](Commands& t) { t.P().SetNumbering(6); }, ""},
        {"paragraph style", two, {1, 0}, {1, 0}, [](Commands& t) { t.P().SetStyle("Quote"); }, ""},
        {"line height", two, {0, 0}, {0, 0}, [](Commands& t) { t.P().SetLineHeight(30); }, ""},
        {"space before", two, {0, 0}, {0, 0}, [](Commands& t) { t.P().SetSpaceBefore(4); }, ""},
        {"space after", two, {0, 0}, {0, 0}, [](Commands& t) { t.P().SetSpaceAfter(5); }, ""},
        {"first-line indent", two, {0, 0}, {0, 0}, [](Commands& t) { t.P().SetFirstIndent(12); }, ""},
        {"left indent", two, {0, 0}, {1, 0}, [](Commands& t) { t.P().SetLeftIndent(20); }, ""},
        {"right indent", two, {0, 0}, {0, 0}, [](Commands& t) { t.P().SetRightIndent(9); }, ""},
        {"link colour", two, {0, 0}, {0, 0}, [](Commands& t) { t.P().SetLinkColor(0x00FF00); }, ""},
        {"link size", two, {0, 0}, {0, 0}, [](Commands& t) { t.P().SetLinkSize(16); }, ""},
        {"link style", two, {0, 0}, {0, 0}, [](Commands& t) { t.P().SetLinkStyle(fsBold | fsItalic); }, ""},
    };
    for (const Case& c : cases) Check(c);
}

// ------------------------------------------------ steps of typing and deleting

TEST_F(Commands, TypingAndDeletionRunsShareOneStep) {
    Load("<Z S0 >");
    for (char c : std::string("abc")) {
        T().InsertChar(static_cast<unsigned char>(c));
        box->CaretRight();
    }
    EXPECT_EQ(Undo().UndoCaptions(), (std::vector<std::string>{"Text insertion"}));
    Caret(0, 1);  // an arrow key ends the run
    T().InsertChar('x');
    EXPECT_EQ(Undo().UndoCount(), 2);
    EXPECT_EQ(Body(), "<Z S0 >axbc");

    // Three Backspace presses: one step.
    Undo().Clear();
    Caret(0, 4);
    for (int i = 0; i < 3; ++i) {
        KeySelect({0, box->Caret.CharIndex - 1}, {0, box->Caret.CharIndex});
        T().DeleteSelection();
    }
    EXPECT_EQ(Body(), "<Z S0 >a");
    EXPECT_EQ(Undo().UndoCaptions(), (std::vector<std::string>{"Selection deletion"}));
    Undo().UndoStep();
    EXPECT_EQ(Body(), "<Z S0 >axbc");
}

// Typing on a table's paragraph first breaks it; the word typed then is one
// step with that break, however many keys it takes, before or after the table.
TEST_F(Commands, AWordTypedAtATableIsOneCommandWithItsParagraphBreak) {
    const std::int32_t table = AddObject(tabellaHtml).GetControlIndex();
    const std::string text = "<Z S0 >ab<Z S0 >" + Ref(table) + "<Z S0 >cd";
    for (const std::int32_t at : {0, 1}) {
        SCOPED_TRACE(at);
        Load(text);
        Undo().Clear();
        Caret(1, at);
        for (char c : std::string(" xyz")) {
            T().InsertChar(static_cast<unsigned char>(c));
            box->CaretRight();
        }
        EXPECT_EQ(Undo().UndoCaptions(), (std::vector<std::string>{"Text insertion", "Paragraph insertion"}));
        Undo().UndoStep();
        Undo().UndoStep();
        EXPECT_FALSE(Undo().CanUndo());
        EXPECT_EQ(Body(), text);
    }
}

TEST_F(Commands, EachObjectDeletionIsAStepOfItsOwn) {
    const std::int32_t a = AddObject().GetControlIndex(), b = AddObject().GetControlIndex();
    Load("<Z S0 >x" + Ref(a) + Ref(b) + "y");
    for (int i = 0; i < 2; ++i) {
        Select({0, 1}, {0, 2});
        T().DeleteSelection();
    }
    EXPECT_EQ(Undo().UndoCaptions(), (std::vector<std::string>{"Object deletion", "Object deletion"}));
    EXPECT_EQ(page.undoIndices.Get(a), nullptr);  // freed with its visual
    Undo().UndoStep();
    Undo().UndoStep();
    EXPECT_EQ(Body(), "<Z S0 >x" + Ref(a) + Ref(b) + "y");
    EXPECT_NE(ObjectByUndoIndex(page.undoIndices, a), nullptr);
}

TEST_F(Commands, ABackspaceThatJoinsParagraphsStartsANewStep) {
    Load("<Z S0 >abc<Z S0 >def");
    const auto backspace = [this] {
        TParaCharPos c{box->Caret.ParaIndex, box->Caret.CharIndex};
        const TParaCharPos from =
            c.Char > 0 ? TParaCharPos{c.Para, c.Char - 1}
                       : TParaCharPos{c.Para - 1, std::int32_t(Para(std::size_t(c.Para - 1)).Text.size())};
        KeySelect(from, c);
        T().DeleteSelection();
    };
    Caret(1, 1);
    backspace();  // "d"
    backspace();  // the paragraph break: joins
    backspace();  // "c", in the same run as the join
    EXPECT_EQ(Body(), "<Z S0 >ab<Y >ef");
    EXPECT_EQ(Undo().UndoCount(), 2);
    Undo().UndoStep();
    EXPECT_EQ(Body(), "<Z S0 >abc<Z S0 ><Y >ef");
    Undo().UndoStep();
    EXPECT_EQ(Body(), "<Z S0 >abc<Z S0 >def");
}

// ------------------------------------------------------ characters inserted

TEST_F(Commands, SmartQuotes) {
    struct QuoteCase {
        std::string before;
        unsigned char typed;
        unsigned char expected;
    };
    const QuoteCase cases[] = {
        {"", '"', 0x93},  {"a", '"', 0x94},  {"\x94", '"', 0x93},  {"a ", '"', 0x93},
        {"", '\'', 0x91}, {"a", '\'', 0x92}, {"\x92", '\'', 0x91},
    };
    for (const QuoteCase& c : cases) {
        Load("<Z S0 >" + c.before);
        Caret(0, std::int32_t(c.before.size()));
        T().AutoEngQuote = true;
        T().InsertChar(c.typed);
        EXPECT_EQ(static_cast<unsigned char>(Para(0).Text.back()), c.expected) << c.before;
    }
    Load("<Z S0 >a");
    Caret(0, 1);
    T().AutoEngQuote = false;
    T().InsertChar('"');
    EXPECT_EQ(Para(0).Text, "a\"");
}

TEST_F(Commands, PendingFormatGoesToTheNextTypedCharacterOnly) {
    Load("<Z S0 >ab");
    Caret(0, 1);
    T().SetStyle(fsBold);
    T().SetSize(14);
    EXPECT_FALSE(Undo().CanUndo());
    EXPECT_EQ(T().GetSize(), 14);
    EXPECT_EQ(T().GetStyle(), fsBold);
    T().InsertChar('x');
    EXPECT_EQ(Body(), "<Z S0 >a<Y s14 y1 >x<Y >b");
    EXPECT_FALSE(T().HasPending());
}

// Italic switched off for the next character holds across Enter: at the end
// of the text the new paragraph takes it, inside the text the character typed
// after the break does; the text after the break keeps its own format.
TEST_F(Commands, PendingFormatOutlivesAParagraphBreak) {
    const struct {
        const char* where;
        std::int32_t at;
        std::string after;
    } cases[] = {{"at the end", 10, "<Z S0 >plain <Y y2 >ital<Z S0 >n"},
                 {"inside", 7, "<Z S0 >plain <Y y2 >i<Z S0 y2 ><Y y0 >n<Y y2 >tal"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        Load("<Z S0 >plain <Y y2 >ital");
        Caret(0, c.at);
        ASSERT_TRUE(T().GetStyle() & fsItalic);
        T().ChangeStyle(0, fsItalic);
        T().InsertParagraphBreak();
        EXPECT_FALSE(T().GetStyle() & fsItalic);
        T().InsertChar('n');
        EXPECT_FALSE(T().HasPending());
        EXPECT_EQ(Body(), c.after);

        // Undoing the break puts the caret back where italic was switched
        // off, and the choice with it.
        Load("<Z S0 >plain <Y y2 >ital");
        Caret(0, c.at);
        T().ChangeStyle(0, fsItalic);
        T().InsertParagraphBreak();
        ASSERT_NE(Undo().UndoStep(), nullptr);
        EXPECT_EQ(box->Caret.CharIndex, c.at);
        EXPECT_TRUE(T().HasPending());
        EXPECT_FALSE(T().GetStyle() & fsItalic);
        // Moving the caret away still lets the choice go.
        Caret(0, 1);
        EXPECT_FALSE(T().HasPending());
    }
}

TEST_F(Commands, ControlBytesNeverReachTheText) {
    Load("<Z S0 >abc");
    Select({0, 0}, {0, 1});
    T().ReplaceSelection("x\ty\r\n");
    EXPECT_EQ(Undo().UndoCaptions().front(), "Replace selection with: xy");
    Caret(0, 0);
    T().InsertChar('\t');
    T().InsertTextParagraph("p\x01q", -1);
    EXPECT_EQ(Body(), "<Z S0 ><Z S0 >pq<Z S0 >xybc");
}

TEST_F(Commands, SelectedTextJoinsParagraphsWithoutBreaks) {
    Load("<Z S0 >abc<Z S0 >def");
    Select({0, 2}, {1, 2});
    EXPECT_EQ(T().GetSelectedText(), "cde");
    Caret(0, 1);
    EXPECT_EQ(T().GetSelectedText(), "");
}

TEST_F(Commands, ReplacingAWordKeepsTheFormatAndLinkOfWhatRemains) {
    Load("<Z S0 >x <$01000002>wo<Y y1 >rd<%> y");
    Select({0, 2}, {0, 6});
    T().ReplaceSelection("ab");
    // The bold run went with "rd"; the text after it stays bold.
    EXPECT_EQ(Body(), "<Z S0 >x <$01000002>ab<Y y1 ><%> y");
    EXPECT_TRUE(box->HasSelection);
    EXPECT_EQ(box->SelStartPos().CharIndex, 2);
    EXPECT_EQ(box->SelEndPos().CharIndex, 4);

    Load("<Z S0 >one<Z S0 >two");
    Select({0, 1}, {1, 1});
    T().ReplaceSelection("z");
    EXPECT_EQ(responder.messages.back(),
              "This command is not available for words that do not lie wholly within one paragraph.");
    EXPECT_EQ(Body(), "<Z S0 >one<Z S0 >two");
}

TEST_F(Commands, ALinkListShowsTheObjectsIndentedByLevel) {
    auto* first = new TOKWoggetto();
    first->SetHypertext(&set);
    first->SetKind(internetLink);
    first->Rec().SetStr<rec::link::Address>("http://a.example/");
    set.RegisterObject(internetLink, -1, first);
    auto* second = new TOKWoggetto();
    second->SetHypertext(&set);
    second->SetKind(internetLink);
    second->Rec().SetStr<rec::link::Address>("http://b.example/");
    set.RegisterObject(internetLink, -1, second);

    Load("<Z S0 >end");
    Caret(0, 0);
    T().InsertLinkList({{"1.x", first}, {"2.y", second}}, TLinkListTarget::WholePage, "");
    ASSERT_EQ(box->Paragraphs.size(), 4u);
    EXPECT_EQ(Para(1).Text, first->GetName());
    EXPECT_EQ(Para(2).Text, second->GetName());
    EXPECT_EQ(Para(1).Chars.front().LinkId, first->GetId());
    EXPECT_EQ(Para(2).Chars.front().LinkId, second->GetId());
    EXPECT_EQ(Para(2).Style.GetLeftIndentPx() - Para(1).Style.GetLeftIndentPx(),
              std::lround(ConvertUnit(umMillimeters, umPixel, 10)));
    EXPECT_EQ(Undo().UndoCaptions(), (std::vector<std::string>{"Paragraph insertion", "Paragraph insertion"}));

    // Mode 2 links through a special link of the page text into a window.
    Load("<Z S0 >end");
    Caret(0, 0);
    T().InsertLinkList({{"1.x", first}}, TLinkListTarget::NamedFrame, "");
    const std::int32_t id = Para(1).Chars.front().LinkId;
    ASSERT_EQ(std::uint32_t(id) >> 24, 0x6Fu);
    TOKWoggetto* special = text.GetObjectByRef(id);
    ASSERT_NE(special, nullptr);
    EXPECT_EQ(special->Kind(), speclink);
    EXPECT_EQ(special->Rec().Get<rec::slink::Target>(), first->GetId());
    EXPECT_EQ(special->Rec().GetStr<rec::slink::WindowName>(), "ondix_default");
    EXPECT_EQ(special->Rec().Get<rec::slink::OpenMode>(), 1);

    // Mode 1: into the frame that shows the list.
    Load("<Z S0 >end");
    Caret(0, 0);
    T().InsertLinkList({{"1.x", first}}, TLinkListTarget::CurrentFrame, "");
    special = text.GetObjectByRef(Para(1).Chars.front().LinkId);
    ASSERT_NE(special, nullptr);
    EXPECT_EQ(special->Rec().Get<rec::slink::Target>(), first->GetId());
    EXPECT_EQ(special->Rec().Get<rec::slink::OpenMode>(), 0);
    EXPECT_EQ(special->Rec().Get<rec::slink::Anchor>(), -1);
}

TEST_F(Commands, FormStartBeforeTheSelection) {
    const std::int32_t form = AddObject(inizioForm).GetControlIndex();
    Load("<Z S0 >a<Z S0 >b" + Ref(form) + "c<Z S0 >d");
    Caret(2, 1);
    EXPECT_FALSE(T().NoFormStartBefore());
    Caret(1, 1);
    EXPECT_TRUE(T().NoFormStartBefore());
}

TEST_F(Commands, DeletingWithoutSelectionChangesNothing) {
    Load("<Z S0 >abc");
    Caret(0, 1);
    T().DeleteSelection();
    // Silently: the internal name of the case is no message for a user.
    EXPECT_TRUE(responder.messages.empty());
    EXPECT_FALSE(Undo().CanUndo());
    EXPECT_EQ(box->UpdateLockCount(), 0);
}

// ------------------------------------------------------- character format

TEST_F(Commands, FormatRunsAtTheSelectionEnds) {
    struct FormatCase {
        const char* name;
        std::string text;
        TParaCharPos from, to;
        std::function<void(TOKWTextAttributes&)> command;
        std::string result;
        std::string caption;
    };
    const FormatCase cases[] = {
        {"red middle word",
         "<Z S0 >abc def ghi",
         {0, 4},
         {0, 7},
         [](auto& t) { t.SetColor(0x0000FF); },
         "<Z S0 >abc <Y cFF0000 >def<Y > ghi",
         "Apply color Red"},
        {"the colour in effect makes no run",
         "<Z S0 >abc def ghi",
         {0, 4},
         {0, 7},
         [](auto& t) { t.SetColor(0); },
         "<Z S0 >abc def ghi",
         "Apply color Black"},
        {"two paragraphs and half of a third",
         "<Z S0 >abc<Z S0 >def<Z S0 >ghi",
         {0, 0},
         {2, 1},
         [](auto& t) { t.SetColor(0x0000FF); },
         "<Z S0 ><Y cFF0000 >abc<Z S0 cFF0000 >def<Z S0 cFF0000 >g<Y c000000 >hi",
         "Apply color Red"},
        {"bold over partly bold text",
         "<Z S0 >ab<Y y3 >cd<Y >ef",
         {0, 1},
         {0, 5},
         [](auto& t) { t.ChangeStyle(fsBold, 0); },
         "<Z S0 >a<Y y1 >b<Y y3 >cd<Y y1 >e<Y >f",
         "Apply font style: "},
        {"superscript",
         "<Z S0 >abc",
         {0, 1},
         {0, 2},
         [](auto& t) { t.SetPosition(2); },
         "<Z S0 >a<Y p2 >b<Y >c",
         "Apply font Superscript"},
        {"size",
         "<Z S0 >abc",
         {0, 0},
         {0, 1},
         [](auto& t) { t.SetSize(12); },
         "<Z S0 ><Y s12 >a<Y >bc",
         "Apply font size 12"},
        {"italic",
         "<Z S0 >abc",
         {0, 0},
         {0, 3},
         [](auto& t) { t.SetStyle(fsItalic | fsBold); },
         "<Z S0 ><Y y3 >abc",
         "Apply font style: Italic Bold "},
        {"no link",
         "<Z S0 >a<$01000002>bcd<%>e",
         {0, 1},
         {0, 4},
         [](auto& t) { t.SetLink(nullptr); },
         "<Z S0 >abcde",
         "Insert link "},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        Load(c.text);
        Undo().Clear();
        Select(c.from, c.to);
        c.command(T());
        EXPECT_EQ(Body(), c.result);
        EXPECT_EQ(Undo().UndoCaptions(), (std::vector<std::string>{c.caption}));
        EXPECT_EQ(box->UpdateLockCount(), 0);
    }
}

TEST_F(Commands, LinkNeedsASelection) {
    Load("<Z S0 >abc");
    Caret(0, 1);
    T().SetLink(nullptr);
    EXPECT_EQ(responder.messages, (std::vector<std::string>{"Selection must exists!"}));
    EXPECT_FALSE(Undo().CanUndo());
}

TEST_F(Commands, FontQuestionsReadTheCaretOrSelectionStart) {
    Load("<Z S0 >ab<Y cFF0000 s14 >cd");
    Caret(0, 3);
    EXPECT_EQ(T().GetColor(), 0x0000FFu);
    EXPECT_EQ(T().GetSize(), 14);
    Select({0, 0}, {0, 3});
    EXPECT_EQ(T().GetColor(), 0u);
    TMyFont font;
    std::int32_t link = 0;
    T().GetFontAt(font, link, fwSelEnd);
    EXPECT_EQ(font.Color, 0x0000FFu);
    EXPECT_EQ(link, -1);
    Select({0, 2}, {0, 3});
    EXPECT_TRUE(T().DiffersFromStyle("[no style]"));
    Caret(0, 1);
    EXPECT_FALSE(T().DiffersFromStyle("[no style]"));
}

// ------------------------------------------------------------ paragraphs

TEST_F(Commands, NumberingHangsInTenMillimetres) {
    Load("<Z S0 M1 l0 I0 >abc");
    P().SetNumbering(6);
    EXPECT_NEAR(P().GetFirstIndent(), -10, 0.2);
    EXPECT_NEAR(P().GetLeftIndent(), 10, 0.2);
    P().SetNumbering(10);
    EXPECT_NEAR(P().GetFirstIndent(), -10, 0.2);
    EXPECT_NEAR(P().GetLeftIndent(), 10, 0.2);
    P().SetNumbering(0);
    EXPECT_EQ(P().GetFirstIndent(), 0);
    EXPECT_EQ(P().GetLeftIndent(), 0);
    EXPECT_EQ(Undo().UndoCaptions(), (std::vector<std::string>{"Numbering 0", "Numbering 10", "Numbering 6"}));
}

TEST_F(Commands, OneLengthInEachParagraphsUnit) {
    Load("<Z S0 M0 >a<Z S0 M2 >b");
    Select({0, 0}, {1, 1});
    P().SetLeftIndent(1);
    EXPECT_EQ(Para(0).Style.GetLeftIndentPx(), 38);
    EXPECT_EQ(Para(1).Style.GetLeftIndentPx(), 96);
    EXPECT_EQ(Undo().UndoCaptions().front(), "Left margin 1");
    Undo().Clear();
    P().SetUnit(umPoints);
    EXPECT_FALSE(Undo().CanUndo());
    EXPECT_EQ(Para(1).Style.GetLeftIndentPx(), 96);
}

TEST_F(Commands, ReapplyingTheOwnStyleDropsCharacterFormat) {
    TOKWoggetto& quote = AddStyle("Quote", 14);
    Load("<Z S0 >a<Y y1 >b<Y y0 >c");
    P().SetStyle("[no style]");
    EXPECT_EQ(Body(), "<Z S0 >abc");
    Load("<Z S0 >a<Y y1 >b<Y y0 >c");
    P().SetStyle("Quote");
    EXPECT_EQ(Para(0).Style.StyleObj, &quote);
    EXPECT_NE(Body().find("y1"), std::string::npos);
    Undo().Clear();
    P().SetStyle("nobody");
    EXPECT_EQ(Undo().UndoCaptions(), (std::vector<std::string>{"Style nobody"}));
}

TEST_F(Commands, JustifiedParagraphsAreMeasuredAgainWhenAlignmentChanges) {
    Load("<Z S0 >a b");
    const TOKWparag* before = &Para(0);
    P().SetAlignment(3);
    EXPECT_EQ(&Para(0), before);
    P().SetAlignment(0);
    EXPECT_NE(&Para(0), before);
    EXPECT_EQ(Undo().UndoCaptions(), (std::vector<std::string>{"Align to left", "Justify"}));
    Undo().Clear();
    P().SetAlignment(7);
    EXPECT_FALSE(Undo().CanUndo());
    P().SetLinkStyle(fsBold);
    EXPECT_EQ(Undo().UndoCaptions().front(), "Link style: Bold ");
}

// ------------------------------------------------------- steps and chains

TEST_F(Commands, ADeletedTableComesBackAtItsIndex) {
    const std::int32_t table = AddObject(tabellaHtml).GetControlIndex();
    const std::string text = "<Z S0 >ab<Z S0 >" + Ref(table) + "<Z S0 >cd";
    Load(text);
    Select({0, 1}, {2, 1});
    T().DeleteSelection();
    EXPECT_EQ(page.undoIndices.Get(table), nullptr);
    objects.clear();  // nothing keeps the old object any more
    ASSERT_NE(Undo().UndoStep(), nullptr);
    EXPECT_EQ(Body(), text);
    TOKWoggetto* back = ObjectByUndoIndex(page.undoIndices, table);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Kind(), tabellaHtml);
    EXPECT_TRUE(box->IsTableParagraph(1));
}

TEST_F(Commands, AStepWhoseFrameSetWasClosedRestoresNothing) {
    Load("<Z S0 >abc");
    Caret(0, 3);
    T().InsertChar('d');
    set.LeaveFrameSet(frameSet.Index());
    EXPECT_EQ(Undo().UndoStep(), nullptr);
    EXPECT_EQ(responder.messages, (std::vector<std::string>{"Error in undo list chain!"}));
    EXPECT_EQ(Body(), "<Z S0 >abcd");
}

TEST_F(Commands, ABoxOutsideAnyFrameSetStillEdits) {
    TTextPage loose;
    box->Page = &loose;
    Load("<Z S0 >abc");
    Caret(0, 3);
    T().InsertChar('d');
    EXPECT_EQ(Body(), "<Z S0 >abcd");
    EXPECT_EQ(Undo().UndoStep(), nullptr);  // no chain: nothing to find
    box->Page = &page;
}

}  // namespace
}  // namespace tavora
