// The paste stream: copy and paste inside one hypertext and between two, the
// joining rules at both ends of the pasted text with undo, damaged streams,
// and the pictures a page image names only as a file.
#include "EditorTestKit.h"
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QGuiApplication>
#include <QImage>

#include "document/uOKWformOptions.h"
#include "document/uOKWrecord.h"
#include "document/uOKWrefs.h"
#include "document/uOKWset.h"
#include "document/uOKWstatus.h"
#include "document/uOKWtesto.h"
#include "document/uOKWwrapperStream.h"
#include "editor/uOKWbackup.h"
#include "editor/uOKWbox.h"
#include "editor/uOKWpaste.h"
#include "editor/uOKWtagged.h"
#include "editor/uTextMeasure.h"
#include "foundation/CodePage.h"
#include "foundation/u3Utils.h"
#include "platform/Messages.h"

namespace tavora {
namespace {

using namespace std::string_literals;

using testkit::RecordingResponder;

using TestPage = testkit::ControlPage;

// The mask keeps the low 24 bits, because an inline tag has room for six digits after "FF":
// control index 7 becomes "<$FF000007>".
std::string Hex6(std::int32_t v) { return IntToHexLower(std::uint32_t(v) & 0xFFFFFF, 6); }

// A new object made the way the program makes them.
std::unique_ptr<TOKWoggetto> NewObject(TOKWset& set, TOggettiHel kind) {
    auto obj = std::make_unique<TOKWoggetto>();
    obj->SetKind(kind);
    obj->SetHypertext(&set);
    obj->Release();
    // The object that comes back still has the 0xFF filler in each string of its record that was
    // not given a value. Tests that count letters must blank or set those strings first.
    obj->InitNew();
    return obj;
}

// One hypertext with a page being edited: its working text, its page view in
// a frame set (so that undo steps find the box) and its body text box.
struct World {
    // The page gets its set, measurer and working text before the box is made, since MakeBox hands
    // that page to the box and the tests load text into it straight away.
    World() {
        set.NewDocument();
        page.set = &set;
        page.measurer = &measurer;
        page.workingText = &text;
        text.SetHypertext(&set);
        frames.AddPage(page);
        box = MakeBox();
    }
    // The box points at the page, the set and the measurer. Resetting it in the destructor's body
    // ends it before the other members go, whatever order they are declared in.
    ~World() { box.reset(); }

    std::unique_ptr<TOKWbox> MakeBox() {
        auto b = std::make_unique<TOKWbox>(&measurer);
        b->Page = &page;
        b->Hypertext = &set;
        b->SetBoundsRaw(0, 0, 600, 400);
        return b;
    }
    static void Load(TOKWbox& b, const std::string& tagged) {
        // The loader reads up to a zero byte, which the callers leave out. It is added as a char,
        // because appending the literal "\0" would add nothing.
        TMemoryStream stream(tagged + '\0');
        b.LoadParagraphs(pkBody, &stream, nullptr, nullptr);
    }
    void Load(const std::string& tagged) { Load(*box, tagged); }
    // The body as tagged text, with styles, links and object tags in it. The tests compare it
    // before and after an action, so it shows more than a comparison of the plain texts would.
    std::string Body() const {
        TMemoryStream out;
        box->WriteBodyText(out);
        return out.Bytes();
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const auto& p : box->Paragraphs) texts.push_back(p->Text);
        return texts;
    }
    void Caret(std::int32_t para, std::int32_t ch) { box->SetSelection({para, ch}, {para, ch}); }

    // A registered picture holding `bytes`.
    TOKWoggetto* Picture(const std::string& bytes) {
        auto obj = NewObject(set, immagine);
        obj->SetMainBlock(std::make_unique<TMemoryStream>(bytes));
        obj->Rec().Set<rec::image::MainSize>(std::int32_t(bytes.size()));
        TOKWoggetto* raw = obj.get();
        // Registering puts the object into the set, which keeps it from then on, so the unique_ptr
        // has to let go afterwards or the object would be deleted twice. The raw pointer is taken
        // first because the caller still needs it.
        raw->Register(-1);
        obj.release();
        return raw;
    }
    // A registered paragraph style.
    TOKWoggetto* Style(const std::string& name, std::int16_t size) {
        auto obj = NewObject(set, stileParagrafo);
        obj->Rec().SetStr<rec::style::Name>(name);
        obj->Rec().Set<rec::style::Size>(size);
        TOKWoggetto* raw = obj.get();
        raw->Register(-1);
        obj.release();
        return raw;
    }
    // A local internet link of the page text; its reference id.
    std::int32_t Link(const std::string& address) {
        auto obj = NewObject(set, internetLink);
        obj->Rec().SetStr<rec::link::Address>(address);
        // Ownership passes to the page text, which appends the object to its LocalObjects. The id
        // that comes back is what a "<$........>" tag carries in eight hexadecimal digits.
        return obj.release()->IsContainedIn(&text);
    }
    // An inline object of the page: adopted by the text, with its visual.
    // Its reference tag.
    std::string Inline(std::unique_ptr<TOKWoggetto> obj, TOKWoggetto** made = nullptr) {
        // The order matters: the text adopts the object, then the object gets its visual on the
        // page through the factory the fixture installs, and only then is the control index read
        // that the tag must name.
        TOKWoggetto* raw = text.AdoptObject(std::move(obj));
        raw->CreateVisual(&page);
        if (made) *made = raw;
        return "<$FF" + Hex6(raw->GetControlIndex()) + ">";
    }
    std::string PageImage(std::int32_t picture, TOKWoggetto** made = nullptr) {
        auto obj = NewObject(set, immagineNew);
        obj->Rec().Set<rec::pimg::MainPicture>(picture);
        return Inline(std::move(obj), made);
    }
    std::string Table(int rows, int cols, TOKWoggetto** made = nullptr) {
        auto obj = NewObject(set, tabellaHtml);
        // Rows and columns are single bytes in the record, so a larger number than 255 would wrap
        // here.
        obj->Rec().Set<rec::table::Rows>(std::uint8_t(rows));
        obj->Rec().Set<rec::table::Columns>(std::uint8_t(cols));
        return Inline(std::move(obj), made);
    }
    std::array<std::int32_t, 3> SharedCounts() const {
        // The tests use the positions: [0] counts pictures, [1] click maps and [2] paragraph
        // styles.
        return {set.Count(immagine), set.Count(mappaClic), set.Count(stileParagrafo)};
    }
    // The selection of `source` as a paste stream.
    static std::string Copy(TOKWbox& source, TParaCharPos from, TParaCharPos to, TCopyMode mode = cmOutside) {
        // This changes the selection of the source box and leaves it changed. A test that copies
        // from and pastes into the same box has to set the caret after copying. The end position
        // is exclusive, so {0, 0} to {0, 2} copies two characters.
        source.SetSelection(from, to);
        TMemoryStream out;
        CopyToStream(source, out, mode);
        return out.Bytes();
    }
    // The text goes in at the selection the box has at this moment, so callers set the caret
    // first. It passes no source code page; tests that need one call PasteFromStream themselves.
    TPasteResult Paste(const std::string& bytes, bool takeStyle = false,
                       const std::string& cap = caption::ClipboardInsertion) {
        TMemoryStream in(bytes);
        return PasteFromStream(*box, in, cap, takeStyle);
    }

    TFixedTextMeasurer measurer;
    TOKWset set;
    TestPage page;
    TOKWtesto text;
    // The frame set is built from the hypertext, so "set" must stay declared above it: members are
    // initialised in the order of their declaration.
    TUndoFrameSet frames{set};
    std::unique_ptr<TOKWbox> box;
};

class Paste : public ::testing::Test {
protected:
    Paste() {
        if (!QGuiApplication::instance()) {
            // QGuiApplication keeps a reference to argc and the pointer to argv, so both must live
            // as long as it does. All of it is static, so one application serves the whole test
            // program and is made only if no other test has made one.
            static int argc = 1;
            static char name[] = "paste-tests";
            static char* argv[] = {name, nullptr};
            static QGuiApplication app(argc, argv);
        }
        SetMessageResponder(&responder);
        // Objects get their test controls from this factory, both those a test places with Inline
        // and those a paste creates. The factory is global, so it stays in force until the
        // destructor takes it away.
        SetVisualFactory([](TOKWoggetto& o, TControlHost& h) { return testkit::MakeRegisteredControl(o, h); });
    }
    ~Paste() override {
        SetVisualFactory(nullptr);
        // The responder is a member of this fixture while the pointer to it is global, so it must
        // be cleared before the fixture is gone.
        SetMessageResponder(nullptr);
    }
    RecordingResponder responder;
};

// ---------------------------------------------------------------------------

TEST_F(Paste, InsideOneHypertextRegistersNothingAndUndoRestores) {
    World w;
    TOKWoggetto* picture = w.Picture("GIF89a-picture");
    TOKWoggetto* heading = w.Style("Heading", 20);
    const std::int32_t link = w.Link("http://example.org/");
    TOKWoggetto* image = nullptr;
    const std::string imageTag = w.PageImage(picture->Index(), &image);
    // The link covers "cd" and the image takes one character, shown as a blank in Text. The first
    // paragraph therefore reads "abcdef gh" with the image at 6.
    w.Load("<Z S0 >ab<$" + IntToHexLower(std::uint32_t(link), 8) + ">cd<%>ef" + imageTag + "gh<Z S" +
           std::to_string(heading->Index()) + " >second");
    const std::string before = w.Body();
    const auto counts = w.SharedCounts();
    const std::size_t locals = w.text.LocalObjects.size();

    // This takes "bcdef gh" from the first paragraph and "sec" from the second, so the copy holds
    // one paragraph break, the whole link and the image.
    const std::string stream = World::Copy(*w.box, {0, 1}, {1, 3});
    TPasteContent parsed;
    TMemoryStream probe(stream);
    ASSERT_EQ(ParsePasteStream(probe, &w.set, parsed), TPasteParse::Ok);
    EXPECT_EQ(parsed.Links.size(), 1u);
    EXPECT_EQ(parsed.Shared.size(), 3u);  // the picture and both styles
    EXPECT_EQ(parsed.Inline.size(), 1u);
    EXPECT_EQ(parsed.ParagraphCount, 2);

    w.Caret(1, 6);
    const std::int32_t undoSteps = w.set.UndoList().UndoCount();
    const TPasteResult r = w.Paste(stream);
    ASSERT_TRUE(r.Pasted);
    EXPECT_EQ(r.Registered, 0);
    EXPECT_EQ(w.SharedCounts(), counts);
    // The caret stood behind "second", so the first pasted paragraph joins it and "sec" becomes a
    // new paragraph. Nothing followed the caret, so nothing is added behind "sec", and the range
    // ends at {2, 3}.
    EXPECT_EQ(w.Texts(), (std::vector<std::string>{"abcdef gh", "secondbcdef gh", "sec"}));
    EXPECT_EQ(r.Start, (TParaCharPos{1, 6}));
    EXPECT_EQ(r.End, (TParaCharPos{2, 3}));
    EXPECT_TRUE(w.box->HasSelection);

    // The image is a copy of its own showing the same picture; the link a new
    // local object of the page text that the pasted characters carry.
    const TOKWparag& pasted = *w.box->Paragraphs[1];
    // "second" takes six characters and the image is number 5 of "bcdef gh", so the copy of the
    // image stands at 6 + 5 = 11.
    TOKWoggetto* copy = pasted.ObjectAt(11);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, image);
    EXPECT_EQ(copy->Rec().Get<rec::pimg::MainPicture>(), picture->Index());
    ASSERT_EQ(w.text.LocalObjects.size(), locals + 1);
    // Character 7 is the "c" that began the link. New local objects go to the end of the list, so
    // the new link's number is the count from before the paste.
    EXPECT_EQ(pasted.Chars[7].LinkId, MakeLocalId(std::int32_t(locals)));
    EXPECT_EQ(w.text.LocalObjects.back()->Rec().GetStr<rec::link::Address>(), "http://example.org/");

    // Text, image and link together make one undo step, so a single UndoStep has to bring the
    // whole body back.
    EXPECT_EQ(w.set.UndoList().UndoCount(), undoSteps + 1);
    w.set.UndoList().UndoStep();
    EXPECT_EQ(w.Body(), before);
}

TEST_F(Paste, CopyInsideTheHypertextCarriesNoSharedObjects) {
    World w;
    TOKWoggetto* picture = w.Picture("picture bytes");
    TOKWoggetto* byFile = nullptr;
    w.Load("<Z S0 >a" + w.PageImage(picture->Index()) + w.PageImage(-1, &byFile) + "b");
    // The file name is set after loading and before copying, so it can reach the stream only from
    // the object itself.
    byFile->ExternalFileName = "/pictures/logo.png";

    TMemoryStream in(World::Copy(*w.box, {0, 0}, {0, 4}, cmInside));
    TPasteContent parsed;
    ASSERT_EQ(ParsePasteStream(in, &w.set, parsed), TPasteParse::Ok);
    // A copy made with cmInside stays in its hypertext, where the picture can be found by its
    // index, so the stream carries no picture and no style, just the two inline objects.
    EXPECT_TRUE(parsed.Shared.empty());
    ASSERT_EQ(parsed.Inline.size(), 2u);
    // The second image shows no picture of the set and is known by its file alone. The copy passes
    // that name on as an attribute of the inline object.
    EXPECT_EQ(parsed.Inline[1].Object->GetAttribute("externalfile"), "/pictures/logo.png");
}

TEST_F(Paste, BetweenHypertextsRegistersWhatIsMissingOnce) {
    World a, b;
    TOKWoggetto* picture = a.Picture("the picture");
    TOKWoggetto* heading = a.Style("Heading", 20);
    a.Load("<Z S" + std::to_string(heading->Index()) + " >x" + a.PageImage(picture->Index()) + "y");
    const std::string stream = World::Copy(*a.box, {0, 0}, {0, 3});

    // The picture copied from "a" has index 0 there as well. If the paste kept the old number, the
    // image would show this other picture, which the comparison of the bytes below would catch.
    b.Picture("another picture");  // takes index 0 there
    b.Load("<Z S0 >");
    const auto counts = b.SharedCounts();
    b.Caret(0, 0);
    TPasteResult r = b.Paste(stream);
    ASSERT_TRUE(r.Pasted);
    // The two are the picture and the Heading style, neither of which "b" holds yet.
    EXPECT_EQ(r.Registered, 2);
    EXPECT_TRUE(r.StylesAdded);
    EXPECT_EQ(b.set.Count(immagine), counts[0] + 1);
    EXPECT_EQ(b.set.Count(stileParagrafo), counts[2] + 1);

    const TOKWparag& para = *b.box->Paragraphs[0];
    ASSERT_NE(para.Style.StyleObj, nullptr);
    EXPECT_EQ(para.Style.StyleObj->Rec().GetStr<rec::style::Name>(), "Heading");
    // The paragraph must point at a style object that belongs to "b"; one still owned by "a" would
    // be left dangling when "a" goes away.
    EXPECT_EQ(para.Style.StyleObj->Hypertext(), &b.set);
    TOKWoggetto* image = para.ObjectAt(1);
    ASSERT_NE(image, nullptr);
    TOKWoggetto* shown = b.set.GetObjectAt(immagine, image->Rec().Get<rec::pimg::MainPicture>());
    ASSERT_NE(shown, nullptr);
    ASSERT_NE(shown->MainBlock(), nullptr);
    EXPECT_EQ(shown->MainBlock()->Bytes(), "the picture");

    // The second paste finds both.
    b.Caret(0, 0);
    r = b.Paste(stream);
    EXPECT_TRUE(r.Pasted);
    // The stream is the same, but its picture and its style are now recognised among the objects
    // the first paste registered, so the counts stay one above the start instead of two.
    EXPECT_EQ(r.Registered, 0);
    EXPECT_FALSE(r.StylesAdded);
    EXPECT_EQ(b.set.Count(immagine), counts[0] + 1);
    EXPECT_EQ(b.set.Count(stileParagrafo), counts[2] + 1);
}

// Text copied in a hypertext of another code page comes in as its letters:
// what the receiving page has goes in under its own byte, what it lacks is
// counted for the user and never shown as another letter the same byte means
// there. Without a source page the bytes go in as they are.
TEST_F(Paste, TextOfAnotherCodePageComesInAsItsLetters) {
    struct TCase {
        int from, to;          // font charsets: 238 East europe (1250), 204 Cyrillic (1251)
        int sourceCodePage;    // what the copy says
        const char* text;      // UTF-8 as the source shows it
        const char* expected;  // UTF-8 as the target shows it
        int unmapped;          // in the text and the style's name "Nadpis \u0159\u00E1dku" (two)
    };
    const TCase cases[] = {
        {238, 204, 1250, "\u0159eka 5 \u20AC", "?eka 5 \u20AC", 1 + 2},
        {204, 238, 1251, "\u0440\u0435\u043A\u0430 5 \u20AC", "???? 5 \u20AC", 4 + 2},
        {238, 238, 1250, "\u0159eka 5 \u20AC", "\u0159eka 5 \u20AC", 0},
        // An older copy that names no page: the target's own.
        {238, 238, SameCodePage, "\u0159eka", "\u0159eka", 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.text);
        World a, b;
        a.set.SetFontCharSet(c.from);
        b.set.SetFontCharSet(c.to);
        // The literal is split after \xE1 because a hexadecimal escape takes in each digit that
        // follows, and the "d" of "dku" is one. With 1251 as the source page the two bytes are
        // Cyrillic letters, which 1250 lacks as well, so the name counts two in both directions.
        TOKWoggetto* heading = a.Style(
            "Nadpis \xF8\xE1"
            "dku",
            20);  // bytes of 1250
        // The text is put into bytes of the source's own page, which follows from the charset set
        // above. Both pages use one byte for a letter, so the size of the string is also the
        // number of characters to copy.
        const std::string bytes = FromUnicode(QString::fromUtf8(c.text), a.box->TextCodePage());
        a.Load("<Z S" + std::to_string(heading->Index()) + " >" + bytes);
        const std::string stream = World::Copy(*a.box, {0, 0}, {0, std::int32_t(bytes.size())});

        b.Load("<Z S0 >");
        b.Caret(0, 0);
        TMemoryStream in(stream);
        // The code page is not part of the stream but is handed over beside it, so the paste is
        // called directly here instead of through World::Paste.
        const TPasteResult r = PasteFromStream(*b.box, in, caption::ClipboardInsertion, false, c.sourceCodePage);
        ASSERT_TRUE(r.Pasted);
        EXPECT_EQ(r.Unmapped, c.unmapped);
        EXPECT_EQ(ToUnicode(b.box->Paragraphs[0]->Text, b.box->TextCodePage()), QString::fromUtf8(c.expected));
        // The style that came with it is named in the target's letters too.
        if (c.from == c.to) {
            ASSERT_NE(b.box->Paragraphs[0]->Style.StyleObj, nullptr);
            EXPECT_EQ(b.box->Paragraphs[0]->Style.StyleObj->GetName(),
                      "Nadpis \xF8\xE1"
                      "dku");
        }
    }
}

// Every text an object keeps in itself, in its record or its blocks, comes
// in as its letters, counted with the rest: each object kind a copy carries
// (inline objects, the links of its text, the pictures it shows), each of its
// texts, both ways between a Czech and a Russian hypertext.
TEST_F(Paste, EveryTextOfEveryObjectComesInAsItsLetters) {
    // One text of an object: where it is put and read back, framing and all.
    struct TSlot {
        const char* what;
        std::function<void(TOKWoggetto&, const std::string&)> put;
        std::function<std::string(TOKWoggetto&)> get;
        int texts = 1;  // the text is held this many times
    };
    // The tag object is passed just for its type, which picks the record field that both lambdas
    // write and read.
    const auto field = [](auto tag, const char* what) {
        using F = decltype(tag);
        return TSlot{what, [](TOKWoggetto& o, const std::string& v) { o.Rec().SetStr<F>(v); },
                     [](TOKWoggetto& o) { return o.Rec().GetStr<F>(); }};
    };
    const auto attribute = [](const char* name) {
        return TSlot{name, [name](TOKWoggetto& o, const std::string& v) { o.SetAttribute(name, v); },
                     [name](TOKWoggetto& o) { return o.GetAttribute(name); }};
    };
    // The frame turns the bare text into the block format of the object kind. Reading gives the
    // whole block back, and "none" when there is no block, so a block lost in the paste shows as a
    // difference and not as an empty text.
    const auto main = [](const char* what, std::function<std::string(const std::string&)> frame, int texts = 1) {
        return TSlot{what,
                     [frame](TOKWoggetto& o, const std::string& v) {
                         o.SetMainBlock(std::make_unique<TMemoryStream>(frame(v)));
                     },
                     [](TOKWoggetto& o) { return o.MainBlock() ? o.MainBlock()->Bytes() : std::string("none"); },
                     texts};
    };
    const TSlot code{"code",
                     [](TOKWoggetto& o, const std::string& v) {
                         o.SetSecondBlock(std::make_unique<TMemoryStream>(MakeWrapperStream(v)));
                     },
                     [](TOKWoggetto& o) { return o.SecondBlock() ? o.SecondBlock()->Bytes() : std::string("none"); }};
    // This decides how the source page holds the object and where the pasted one is looked for: as
    // a character of the text, as a link around a character, or as the picture a page image shows.
    enum TCarried { AsInline, AsLink, AsPicture };
    struct TKind {
        const char* name;
        TCarried carried;
        TOggettiHel kind;
        std::uint8_t status;
        std::vector<TSlot> texts;
    };
    // The text is in the first option twice, once bare and once behind "v-", which is why the
    // slots using this block count two texts. The second option is plain ASCII and adds nothing to
    // the count.
    const auto options = [](const std::string& v) { return WriteFormOptions({{v, "v-" + v, "1"}, {"x", "x", ""}}); };
    const std::vector<TKind> kinds = {
        {"edit box",
         AsInline,
         inputStat,
         status::field::Edit,
         {field(rec::field::Name{}, "name"), field(rec::field::Value{}, "value"), attribute("title")}},
        {"text area", AsInline, inputStat, status::field::TextArea, {main("text", TextAreaBlock)}},
        {"list", AsInline, inputStat, status::field::List, {main("options", options, 2)}},
        {"combo list", AsInline, inputStat, status::field::Combo, {main("options", options, 2)}},
        {"server-side field",
         AsInline,
         inputDin,
         status::dyn::Memo,
         {field(rec::dyn::Name{}, "name"), field(rec::dyn::ServerFile{}, "file"), code}},
        {"button",
         AsInline,
         bottoneCGI,
         status::button::Submit,
         {field(rec::button::Name{}, "name"), field(rec::button::Caption{}, "caption"), attribute("title")}},
        {"page image", AsInline, immagineNew, 1, {field(rec::pimg::AltText{}, "alt"), attribute("title")}},
        {"form start",
         AsInline,
         inizioForm,
         status::form::Post,
         {TSlot{"action", [](TOKWoggetto& o, const std::string& v) { o.SetFormValues(v, o.FormEncoding()); },
                [](TOKWoggetto& o) { return o.FormAction(); }},
          TSlot{"encoding", [](TOKWoggetto& o, const std::string& v) { o.SetFormValues(o.FormAction(), v); },
                [](TOKWoggetto& o) { return o.FormEncoding(); }},
          attribute("name")}},
        {"component",
         AsInline,
         multiMedia,
         status::media::Instance,
         {main("property value", [](const std::string& v) { return "\x02\0\0\0"s + "nazev\r\n" + v + "\r\n"; }),
          attribute("title")}},
        {"embedded element", AsInline, multiMedia, status::media::Embedded, {code}},
        {"table", AsInline, tabellaHtml, 1, {attribute("summary")}},
        {"comment", AsInline, shortObj, status::small::Comment, {main("text", [](const std::string& v) { return v; })}},
        {"code snippet", AsInline, shortObj, status::small::HtmlCode, {code}},
        {"data block",
         AsInline,
         dbloc,
         1,
         {field(rec::db::Name{}, "name"),
          main("properties", [](const std::string& v) { return "nazev\r\n" + v + "\r\n"; })}},
        {"internet link",
         AsLink,
         internetLink,
         status::link::Http,
         {TSlot{"address", [](TOKWoggetto& o, const std::string& v) { o.SetLinkAddress("http://example.org/" + v); },
                [](TOKWoggetto& o) { return o.LinkAddress(); }}}},
        {"long internet link",  // past what the record holds: kept in the block
         AsLink,
         internetLink,
         status::link::Http,
         {TSlot{"address",
                [](TOKWoggetto& o, const std::string& v) {
                    // The fixed start of the address has 19 characters, and with the 130 letters
                    // there are 149 in front of the value. The letters to convert therefore stand
                    // at the very end of a text that is kept in the block.
                    o.SetLinkAddress("http://example.org/" + std::string(130, 'a') + v);
                },
                [](TOKWoggetto& o) { return o.LinkAddress(); }}}},
        {"special link",
         AsLink,
         speclink,
         status::slink::CartItem,
         {field(rec::slink::WindowName{}, "window"), main("article", [](const std::string& v) { return "art. " + v; }),
          attribute("title")}},
        {"picture",
         AsPicture,
         immagine,
         1,
         {field(rec::image::Name{}, "name"), field(rec::image::ArchiveName{}, "archive name")}},
    };
    struct TWay {
        int from, to, sourceCodePage;
        const char* text;
        const char* expected;
        int unmapped;
    };
    const TWay ways[] = {
        {204, 238, 1251, "\u0421\u044A\u0435\u0448\u044C 5", "????? 5", 5},
        {238, 204, 1250, "\u017Elu\u0165ou\u010Dk\u00FD \u0159eka", "?lu?ou?k? ?eka", 5},
        {238, 238, 1250, "\u0159eka \u20AC", "\u0159eka \u20AC", 0},
    };
    for (const TKind& kind : kinds) {
        for (const TWay& way : ways) {
            SCOPED_TRACE(std::string(kind.name) + " " + way.text);
            World a, b;
            a.set.SetFontCharSet(way.from);
            b.set.SetFontCharSet(way.to);
            // Both strings are bytes, but of different pages: the value as the source holds it and
            // the expected text as the target must hold it. They can be compared with records and
            // blocks directly.
            const std::string value = FromUnicode(QString::fromUtf8(way.text), a.box->TextCodePage());
            const std::string expected = FromUnicode(QString::fromUtf8(way.expected), b.box->TextCodePage());
            // Texts the test gives no value start empty (a new record holds
            // 0xFF bytes, which would count as letters).
            const auto blank = [](TOKWoggetto& o) {
                TObjectRecord& r = o.Rec();
                switch (o.Kind()) {
                    case inputStat:
                        r.SetStr<rec::field::Name>("");
                        r.SetStr<rec::field::Value>("");
                        break;
                    case inputDin:
                        r.SetStr<rec::dyn::Name>("");
                        r.SetStr<rec::dyn::ServerFile>("");
                        break;
                    case bottoneCGI:
                        r.SetStr<rec::button::Name>("");
                        r.SetStr<rec::button::Caption>("");
                        break;
                    case dbloc: r.SetStr<rec::db::Name>(""); break;
                    case immagineNew: r.SetStr<rec::pimg::AltText>(""); break;
                    case immagine:
                        r.SetStr<rec::image::Name>("");
                        r.SetStr<rec::image::ArchiveName>("");
                        break;
                    default: break;
                }
            };
            auto object = NewObject(a.set, kind.kind);
            object->SetStatus(kind.status);
            // Blanking comes before the slots are filled; the other way round it would wipe the
            // texts under test.
            blank(*object);
            if (kind.kind == tabellaHtml) {
                object->Rec().Set<rec::table::Rows>(1);
                object->Rec().Set<rec::table::Columns>(1);
            }
            // With -1 the image names no picture, and likewise the component below names no
            // medium, so no second object travels along whose texts would add to the count.
            if (kind.kind == immagineNew) object->Rec().Set<rec::pimg::MainPicture>(-1);
            if (kind.kind == multiMedia) object->Rec().Set<rec::media::Media>(-1);
            for (const TSlot& slot : kind.texts) slot.put(*object, value);
            switch (kind.carried) {
                case AsInline: a.Load("<Z S0 >" + a.Inline(std::move(object))); break;
                case AsLink:
                    // The tag needs the reference id, which exists only after the page text has
                    // taken the link over. The single "l" is the character that carries it, so
                    // copying one character is enough.
                    a.Load("<Z S0 ><$" + IntToHexLower(std::uint32_t(object.release()->IsContainedIn(&a.text)), 8) +
                           ">l<%>");
                    break;
                // A picture is not a character of the text. It gets into the copy as a shared
                // object because a page image shows it, and that page image is blanked too, so
                // that its alternative text counts nothing.
                case AsPicture: {
                    TOKWoggetto* picture = object.release();
                    picture->SetMainBlock(std::make_unique<TMemoryStream>("GIF89a-" + std::string(way.text)));
                    picture->Register(-1);
                    auto shown = NewObject(a.set, immagineNew);
                    blank(*shown);
                    shown->Rec().Set<rec::pimg::MainPicture>(picture->Index());
                    a.Load("<Z S0 >" + a.Inline(std::move(shown)));
                    break;
                }
            }
            // One character is the whole content in each of the three ways: the inline object, the
            // linked "l" or the page image.
            const std::string stream = World::Copy(*a.box, {0, 0}, {0, 1});

            b.Load("<Z S0 >");
            b.Caret(0, 0);
            TMemoryStream in(stream);
            const TPasteResult r = PasteFromStream(*b.box, in, caption::ClipboardInsertion, false, way.sourceCodePage);
            ASSERT_TRUE(r.Pasted);
            int texts = 0;
            for (const TSlot& slot : kind.texts) texts += slot.texts;
            // A lacking letter counts once for each text that holds it. The edit box has three
            // texts, so five lacking letters make 15, and the option list holds its one text
            // twice, which makes 10.
            EXPECT_EQ(r.Unmapped, way.unmapped * texts);
            TOKWoggetto* pasted = nullptr;
            switch (kind.carried) {
                case AsInline: pasted = b.box->Paragraphs[0]->ObjectAt(0); break;
                // New links are appended, so the pasted one is the last local object of the page
                // text.
                case AsLink: pasted = b.text.LocalObjects.empty() ? nullptr : b.text.LocalObjects.back(); break;
                case AsPicture:
                    if (TOKWoggetto* shown = b.box->Paragraphs[0]->ObjectAt(0))
                        pasted = b.set.GetObjectAt(immagine, shown->Rec().Get<rec::pimg::MainPicture>());
                    break;
            }
            ASSERT_NE(pasted, nullptr);
            ASSERT_EQ(pasted->Kind(), kind.kind);
            // What the same slots hold when given the expected text directly.
            auto reference = NewObject(b.set, kind.kind);
            reference->SetStatus(kind.status);
            for (const TSlot& slot : kind.texts) {
                // The pasted object and the reference are read by the same slot. For texts kept in
                // a block this compares the framing as well, which must fit the converted text and
                // not the original bytes.
                slot.put(*reference, expected);
                EXPECT_EQ(slot.get(*pasted), slot.get(*reference)) << slot.what;
            }
        }
    }
}

// Form elements as the program makes them (a new record's 0xFF filler in
// every string not given a value) pasted from a hypertext of another code
// page: only the strings that were set are converted, a string never set
// stays byte for byte (no "?" written into it), and the count is the
// letters the target lacks. A page carries its text and all three elements.
TEST_F(Paste, OnlyTheSetTextsOfAFormElementAreConvertedAndCounted) {
    enum TElement { TextArea, List, EditBox, WholePage };
    struct TWay {
        int from, to, sourceCodePage;
        const char* text;  // UTF-8
        int lacking;       // letters of `text` the target has no byte for
    };
    const TWay ways[] = {
        {238, 204, 1250, "\u0159", 1},
        {238, 204, 1250, "\u017Elu\u0165ou\u010Dk\u00FD k\u016F\u0148", 6},
        {204, 238, 1251, "\u0421\u044A\u0435\u0448\u044C 5", 5},
        {204, 0, 1251, "\u0449\u0438", 2},
        {238, 0, 1250, "\u0159\u00E1dek", 1},
        {238, 238, 1250, "\u0159eka", 0},
    };
    struct TMade {
        TOKWoggetto* source;
        std::function<std::string(const std::string&)> shown;  // what its text block holds for a text
    };
    for (const TElement element : {TextArea, List, EditBox, WholePage}) {
        for (const TWay& way : ways) {
            SCOPED_TRACE(std::to_string(int(element)) + " " + way.text + " " + std::to_string(way.to));
            World a, b;
            a.set.SetFontCharSet(way.from);
            b.set.SetFontCharSet(way.to);
            const std::string value = FromUnicode(QString::fromUtf8(way.text), a.box->TextCodePage());
            int unmappedToTarget = 0;
            const std::string expected =
                FromUnicode(QString::fromUtf8(way.text), b.box->TextCodePage(), '?', unmappedToTarget);
            // The number written in the table is first checked against the conversion itself, so a
            // wrong row stops here instead of looking like a wrong count of the paste.
            ASSERT_EQ(unmappedToTarget, way.lacking);

            std::vector<TOKWoggetto*> sources;
            int texts = 0;
            std::string line = "<Z S0 >";
            // Each call makes one form element, appends its tag to the line and adds its texts to
            // the count. The made objects are remembered in the order of the line, which lets the
            // loop at the end pair them with the pasted ones. The name "pole" is ASCII and counts
            // nothing.
            const auto add = [&](std::uint8_t status) {
                auto field = NewObject(a.set, inputStat);
                field->SetStatus(status);
                field->Rec().SetStr<rec::field::Name>("pole");
                switch (status) {
                    case status::field::TextArea:
                        field->SetMainBlock(std::make_unique<TMemoryStream>(TextAreaBlock(value)));
                        texts += 1;
                        break;
                    case status::field::List:
                        field->SetMainBlock(
                            std::make_unique<TMemoryStream>(WriteFormOptions({{value, "v-" + value, "1"}})));
                        texts += 2;
                        break;
                    default:
                        field->Rec().SetStr<rec::field::Value>(value);
                        texts += 1;
                        break;
                }
                TOKWoggetto* made = nullptr;
                line += a.Inline(std::move(field), &made);
                sources.push_back(made);
            };
            // The whole page holds the value in the text itself, once in the text area, twice in
            // the list and once in the edit box. That makes five texts, so six lacking letters are
            // reported as 30.
            if (element == WholePage) {
                line += value + " ";
                texts += 1;
            }
            if (element == TextArea || element == WholePage) add(status::field::TextArea);
            if (element == List || element == WholePage) add(status::field::List);
            if (element == EditBox || element == WholePage) add(status::field::Edit);
            a.Load(line);
            const std::string stream =
                World::Copy(*a.box, {0, 0}, {0, std::int32_t(a.box->Paragraphs[0]->Text.size())});

            b.Load("<Z S0 >");
            b.Caret(0, 0);
            TMemoryStream in(stream);
            const TPasteResult r = PasteFromStream(*b.box, in, caption::ClipboardInsertion, false, way.sourceCodePage);
            ASSERT_TRUE(r.Pasted);
            EXPECT_EQ(r.Unmapped, way.lacking * texts);

            std::vector<TOKWoggetto*> pasted;
            // Objects has null entries for characters that are not objects, so these are passed
            // over. What is left stands in text order, the same order as the sources.
            for (TOKWoggetto* o : b.box->Paragraphs[0]->Objects)
                if (o && o->Kind() == inputStat) pasted.push_back(o);
            ASSERT_EQ(pasted.size(), sources.size());
            for (std::size_t i = 0; i < pasted.size(); ++i) {
                TOKWoggetto& source = *sources[i];
                TOKWoggetto& copy = *pasted[i];
                ASSERT_EQ(copy.Status(), source.Status());
                EXPECT_EQ(copy.Rec().GetStr<rec::field::Name>(), "pole");
                // This reads the field's max + 1 bytes straight from the record. The claim is
                // about the filler bytes themselves, and reading the field as a string would not
                // show whether each of them was left alone.
                const auto valueBytes = [](TOKWoggetto& o) {
                    const auto& bytes = o.Rec().bytes;
                    return std::string(bytes.begin() + rec::field::Value::offset,
                                       bytes.begin() + rec::field::Value::offset + rec::field::Value::max + 1);
                };
                // Text area and list keep their text in the main block and never set the value
                // field, so the field must keep its filler and the block must hold the converted
                // text. The edit box is the reverse: its text is the value field.
                switch (source.Status()) {
                    case status::field::TextArea:
                    case status::field::List:
                        // Never set: the filler as it was.
                        EXPECT_EQ(std::uint8_t(valueBytes(source)[0]), 0xFF);
                        EXPECT_EQ(valueBytes(copy), valueBytes(source));
                        ASSERT_NE(copy.MainBlock(), nullptr);
                        EXPECT_EQ(copy.MainBlock()->Bytes(),
                                  source.Status() == status::field::TextArea
                                      ? TextAreaBlock(expected)
                                      : WriteFormOptions({{expected, "v-" + expected, "1"}}));
                        break;
                    default: EXPECT_EQ(copy.Rec().GetStr<rec::field::Value>(), expected); break;
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Damaged streams

void I32(std::string& out, std::int32_t v) {
    // The lowest byte goes first whatever the machine's own order is: 0x6F000000 is written as 00
    // 00 00 6F. Shifting the unsigned value keeps negative numbers such as -1 well defined.
    for (int i = 0; i < 4; ++i) out += char(std::uint32_t(v) >> (8 * i));
}

std::string StreamOf(TOKWoggetto& obj) {
    TMemoryStream out;
    obj.SaveToStream(out);
    return out.Bytes();
}

// A paste stream taken apart, so that a test can spoil one piece and leave the others intact. The
// order is version, links, shared objects, inline objects, paragraph count, tagged text and a
// closing zero byte. The defaults belong together: the text names the link by linkRef and the
// image by inlineIndex, so changing one of these without the text breaks the match.
struct Parts {
    std::int32_t version = 1;
    std::int32_t linkCount = 1, linkKind = internetLink, linkRef = 0x6F000000;
    std::string link;
    std::int32_t sharedCount = 1, sharedKind = immagine;
    std::string shared;
    std::int32_t inlineCount = 1, inlineKind = immagineNew, inlineIndex = 7;
    std::string inlineObject;
    std::int32_t paragraphs = 1;
    std::string text = "<Z S0 >x<$6f000000>y<%><$FF000007>";
    bool terminator = true;

    std::string Bytes() const {
        std::string s;
        I32(s, version);
        I32(s, linkCount);
        // An entry is written only for a count of exactly 1. Any other count stands alone, so 1000
        // promises entries the stream does not hold, and 0 gives a proper stream without links.
        if (linkCount == 1) {
            I32(s, linkKind);
            I32(s, linkRef);
            s += link;
        }
        I32(s, sharedCount);
        if (sharedCount == 1) {
            I32(s, sharedKind);
            s += shared;
        }
        I32(s, inlineCount);
        // Up to two entries are written, both with the same index and object, which is what the
        // case of the doubled index needs. A count of zero or below writes none.
        for (int i = 0; i < inlineCount && i < 2; ++i) {
            I32(s, inlineKind);
            I32(s, inlineIndex);
            s += inlineObject;
        }
        I32(s, paragraphs);
        s += text;
        if (terminator) s += '\0';
        return s;
    }
};

TEST_F(Paste, DamagedStreamsChangeNothing) {
    World source, w;
    Parts good;
    {
        TOKWoggetto* picture = source.Picture("pixels");
        auto link = NewObject(source.set, internetLink);
        link->Rec().SetStr<rec::link::Address>("http://example.org/");
        auto image = NewObject(source.set, immagineNew);
        image->Rec().Set<rec::pimg::MainPicture>(picture->Index());
        good.link = StreamOf(*link);
        good.shared = StreamOf(*picture);
        good.inlineObject = StreamOf(*image);
    }
    std::string style;
    {
        // A sound object stream of a kind that does not fit an entry announced as a picture, so
        // the reader has to compare the kind inside the stream with the one in front of it.
        auto s = NewObject(source.set, stileParagrafo);
        style = StreamOf(*s);
    }
    // An object stream whose main data runs past the stream.
    std::string cut = good.shared;
    {
        // The sum is the place of the four bytes that give the length of the main data. Writing 1
        // << 30 there claims a gigabyte behind a stream of far fewer bytes, so the reader must
        // compare the length with what is left before it uses it.
        const std::size_t sizeAt = 4 + 1 + ObjectRecordBytes + 4 + 0;
        const std::int32_t huge = 1 << 30;
        std::memcpy(cut.data() + sizeAt, &huge, 4);
    }

    const auto make = [&](auto change) {
        // Each case starts from a fresh copy of the good stream, so it differs from a stream that
        // is accepted by nothing but its own change.
        Parts p = good;
        change(p);
        return p.Bytes();
    };
    // The rows follow the order of the stream and show three outcomes. A version other than 1, or
    // too few bytes for one, is passed over silently. Damage in the link part gives
    // PasteInternalError, and damage from the shared objects onwards gives StreamReadError.
    const struct {
        const char* name;
        std::string bytes;
        const char* message;  // nullptr: ignored without a message
    } cases[] = {
        {"version 2", make([](Parts& p) { p.version = 2; }), nullptr},
        {"version 0", make([](Parts& p) { p.version = 0; }), nullptr},
        {"shorter than a version", "\x01\x00"s, nullptr},
        {"link count past the bytes", make([](Parts& p) { p.linkCount = 1000; }), PasteInternalError},
        {"negative link count", make([](Parts& p) { p.linkCount = -1; }), PasteInternalError},
        {"link entry of a picture", make([](Parts& p) { p.linkKind = immagine; }), PasteInternalError},
        {"link entry whose object is a picture", make([&](Parts& p) { p.link = good.shared; }), PasteInternalError},
        {"shared count past the bytes", make([](Parts& p) { p.sharedCount = 0x7FFFFFFF; }), StreamReadError},
        {"shared entry of a page image", make([&](Parts& p) {
             p.sharedKind = immagineNew;
             p.shared = good.inlineObject;
         }),
         StreamReadError},
        {"shared entry whose object is a style", make([&](Parts& p) { p.shared = style; }), StreamReadError},
        {"object stream cut short", make([&](Parts& p) { p.shared = cut; }), StreamReadError},
        {"inline entry of a page", make([](Parts& p) { p.inlineKind = testoHtml; }), StreamReadError},
        {"two inline entries, one index", make([](Parts& p) { p.inlineCount = 2; }), StreamReadError},
        {"negative control index", make([](Parts& p) { p.inlineIndex = -1; }), StreamReadError},
        {"control index past 24 bits", make([](Parts& p) { p.inlineIndex = 0x1000000; }), StreamReadError},
        {"no paragraphs", make([](Parts& p) { p.paragraphs = 0; }), StreamReadError},
        {"paragraph count past the bytes", make([](Parts& p) { p.paragraphs = 100000; }), StreamReadError},
        {"no closing zero byte", make([](Parts& p) { p.terminator = false; }), StreamReadError},
        {"text without a paragraph head", make([](Parts& p) { p.text = "plain"; }), StreamReadError},
    };
    // The good stream itself goes in.
    {
        // Without this check the cases below could be refused for a fault they all share. The
        // paste goes into a world of its own, so that "w" stays as it was loaded.
        World probe;
        probe.Load("<Z S0 >");
        probe.Caret(0, 0);
        EXPECT_TRUE(probe.Paste(good.Bytes()).Pasted);
    }

    w.Load("<Z S0 >abc<Z S0 >def");
    const std::string body = w.Body();
    const auto counts = w.SharedCounts();
    const std::size_t locals = w.text.LocalObjects.size();
    // The controls of the page are counted too, because a paste that makes its inline objects
    // before it finds the damage could leave their controls behind while the text looks unchanged.
    const std::int32_t controls = w.page.undoIndices.Count();
    const std::int32_t steps = w.set.UndoList().UndoCount();
    const auto unchanged = [&](const std::string& what) {
        EXPECT_EQ(w.Body(), body) << what;
        EXPECT_EQ(w.SharedCounts(), counts) << what;
        EXPECT_EQ(w.text.LocalObjects.size(), locals) << what;
        EXPECT_EQ(w.page.undoIndices.Count(), controls) << what;
        EXPECT_EQ(w.set.UndoList().UndoCount(), steps) << what;
    };
    for (const auto& c : cases) {
        // Messages pile up in the responder, so they are cleared for each case; otherwise the
        // exact comparison below would see those of the cases before it.
        responder.messages.clear();
        w.Caret(0, 1);
        const TPasteResult r = w.Paste(c.bytes);
        EXPECT_FALSE(r.Pasted) << c.name;
        // Refused goes together with a message. A stream that is merely ignored is neither pasted
        // nor refused.
        EXPECT_EQ(r.Refused, c.message != nullptr) << c.name;
        if (c.message)
            EXPECT_EQ(responder.messages, std::vector<std::string>{c.message}) << c.name;
        else
            EXPECT_TRUE(responder.messages.empty()) << c.name;
        unchanged(c.name);
    }

    // Every stream cut short anywhere lacks its closing byte or more.
    const std::string whole = good.Bytes();
    // The cuts begin at four bytes because anything shorter has no whole version number and is
    // ignored, not refused. The world is compared once after the loop, which is enough since a
    // change made by any cut would still be there.
    for (std::size_t length = 4; length < whole.size(); ++length) {
        const TPasteResult r = w.Paste(whole.substr(0, length));
        ASSERT_TRUE(r.Refused) << "cut at " << length;
    }
    unchanged("cut short");
}

TEST_F(Paste, ReferencesTheStreamDoesNotCarryNameNothing) {
    World w;
    TOKWoggetto* existing = nullptr;
    w.Load("<Z S0 >a" + w.PageImage(-1, &existing) + "b");
    // This index belongs to an image that is already on the receiving page. The stream below uses
    // it in its text but has no inline entry for it, so the tag must not be looked up among the
    // page's own controls.
    const std::int32_t index = existing->GetControlIndex();
    Parts p;
    p.linkCount = p.sharedCount = p.inlineCount = 0;
    p.paragraphs = 2;
    p.text = "<Z S0 >x<Z S0 >y<$FF" + Hex6(index) + ">z";
    w.Caret(0, 3);
    ASSERT_TRUE(w.Paste(p.Bytes()).Pasted);
    // The unknown tag still takes one character, shown as the blank between "y" and "z", but no
    // object stands behind it. The image that was there before stays where it was.
    EXPECT_EQ(w.Texts(), (std::vector<std::string>{"a bx", "y z"}));
    EXPECT_EQ(w.box->Paragraphs[0]->ObjectAt(1), existing);
    EXPECT_EQ(w.box->Paragraphs[1]->ObjectAt(1), nullptr);
}

// ---------------------------------------------------------------------------
// Joining the pasted text with the text around the caret; one undo restores.

TEST_F(Paste, JoinsAndStylesThenUndoRestores) {
    struct Case {
        const char* name;
        std::string source;     // tagged; "%H" the Heading style, "%T" a 1x2 table
        TParaCharPos from, to;  // the copied selection
        std::string target;
        TParaCharPos caret;
        bool takeStyle;
        std::vector<std::string> texts;  // afterwards
        std::vector<bool> heading;       // paragraphs in the Heading style
        TParaCharPos end;                // end of the selected pasted range
    };
    // A paragraph that already has text keeps its style unless takeStyle is set. With two
    // paragraphs the first joins the text before the caret and the last the text after it: "ne"
    // and "tw" put into "ab|cd" give "abne" and "twcd", and the range ends at {1, 2}, before "cd".
    // A table gets a paragraph to itself, so "ab|cd" is split around it, and in an empty paragraph
    // it is followed by an empty one.
    const Case cases[] = {
        {"other style into the middle",
         "<Z %H >XY",
         {0, 0},
         {0, 2},
         "<Z S0 >abcd",
         {0, 2},
         false,
         {"abXYcd"},
         {false},
         {0, 4}},
        {"the same with TakeStyle",
         "<Z %H >XY",
         {0, 0},
         {0, 2},
         "<Z S0 >abcd",
         {0, 2},
         true,
         {"abXYcd"},
         {true},
         {0, 4}},
        {"a first style into an empty paragraph",
         "<Z S1 >XY",
         {0, 0},
         {0, 2},
         "<Z %H >",
         {0, 0},
         false,
         {"XY"},
         {true},
         {0, 2}},
        {"Heading into an empty paragraph",
         "<Z %H >XY",
         {0, 0},
         {0, 2},
         "<Z S0 >",
         {0, 0},
         false,
         {"XY"},
         {true},
         {0, 2}},
        {"two paragraphs",
         "<Z S0 >one<Z S0 >two",
         {0, 1},
         {1, 2},
         "<Z S0 >abcd",
         {0, 2},
         false,
         {"abne", "twcd"},
         {false, false},
         {1, 2}},
        {"a table into the middle",
         "<Z S0 >%T",
         {0, 0},
         {0, 1},
         "<Z S0 >abcd",
         {0, 2},
         false,
         {"ab", " ", "cd"},
         {false, false, false},
         {1, 1}},
        {"a table into an empty paragraph",
         "<Z S0 >%T",
         {0, 0},
         {0, 1},
         "<Z S0 >",
         {0, 0},
         false,
         {" ", ""},
         {false, false},
         {0, 1}},
    };
    for (const Case& c : cases) {
        World w;
        TOKWoggetto* heading = w.Style("Heading", 20);
        const auto expand = [&](std::string s) {
            const std::string h = "S" + std::to_string(heading->Index());
            for (std::size_t at; (at = s.find("%H")) != std::string::npos;) s.replace(at, 2, h);
            // Each "%T" makes a new table object on the page of "w", so expanding a text has an
            // effect beyond the string. The loops end because what they put in holds no "%".
            for (std::size_t at; (at = s.find("%T")) != std::string::npos;) s.replace(at, 2, w.Table(1, 2));
            return s;
        };
        // The source is a second box on the same page and set, so styles named by index mean the
        // same in both, and the target's text is not touched by the copying.
        auto source = w.MakeBox();
        World::Load(*source, expand(c.source));
        const std::string stream = World::Copy(*source, c.from, c.to);
        w.Load(expand(c.target));
        const std::string before = w.Body();
        w.Caret(c.caret.Para, c.caret.Char);

        const TPasteResult r = w.Paste(stream, c.takeStyle);
        ASSERT_TRUE(r.Pasted) << c.name;
        EXPECT_EQ(w.Texts(), c.texts) << c.name;
        // The second bound matters when a paste leaves too few paragraphs: the comparison of the
        // texts has then reported it, and this loop must not read past the end.
        for (std::size_t i = 0; i < c.heading.size() && i < w.box->Paragraphs.size(); ++i)
            EXPECT_EQ(w.box->Paragraphs[i]->Style.StyleObj == heading, c.heading[i]) << c.name << " paragraph " << i;
        EXPECT_EQ(r.Start, c.caret) << c.name;
        EXPECT_EQ(r.End, c.end) << c.name;
        TParaCharPos s, e;
        w.box->GetSelStart(s);
        w.box->GetSelEnd(e);
        EXPECT_EQ(s, r.Start) << c.name;
        EXPECT_EQ(e, r.End) << c.name;

        // One step must undo the joined text, the split paragraphs, the changed style and the
        // inserted table alike, whichever of them the case brought about.
        w.set.UndoList().UndoStep();
        EXPECT_EQ(w.Body(), before) << c.name;
        // The second box points at the page and the set of "w", so it is ended while they still
        // exist.
        source.reset();
    }
}

TEST_F(Paste, ACellTextReplacesTheEmptyParagraphWithoutAnUndoStep) {
    World w;
    TOKWoggetto* heading = w.Style("Heading", 20);
    auto source = w.MakeBox();
    World::Load(*source, "<Z S" + std::to_string(heading->Index()) + " >one<Z S0 >two");
    const std::string stream = World::Copy(*source, {0, 0}, {1, 3});
    w.Load("<Z S1 >");
    w.Caret(0, 0);
    const std::int32_t steps = w.set.UndoList().UndoCount();
    TMemoryStream in(stream);
    // The call goes to the reader directly, with an empty caption and true as its last argument.
    // The two paragraphs of the stream then stand in place of the empty one, no empty paragraph is
    // left over, and the undo count does not move.
    const TPasteResult r = ReadPasteStream(*w.box, in, "", false, true);
    ASSERT_TRUE(r.Pasted);
    EXPECT_EQ(w.Texts(), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(w.box->Paragraphs[0]->Style.StyleObj, heading);
    EXPECT_EQ(w.set.UndoList().UndoCount(), steps);
    source.reset();
}

TEST_F(Paste, PastedCharactersFollowTheReceivingParagraph) {
    World w;
    TOKWoggetto* heading = w.Style("Heading", 20);
    auto source = w.MakeBox();
    World::Load(*source, "<Z S" + std::to_string(heading->Index()) + " >XY");
    const std::string stream = World::Copy(*source, {0, 0}, {0, 2});
    w.Load("<Z S0 >abcd");
    w.Caret(0, 2);
    ASSERT_TRUE(w.Paste(stream).Pasted);
    // Character 2 is the pasted "X". It had size 20 from the Heading style and not from a run of
    // its own, so in a paragraph of style 0 it takes that paragraph's size of 10.
    EXPECT_EQ(w.box->Paragraphs[0]->FontAt(2).Size, 10);
    source.reset();
}

TEST_F(Paste, TheImageCopyGoesInAsOneInlineObject) {
    World source, w;
    TOKWoggetto* picture = source.Picture("image data");
    auto image = NewObject(source.set, immagineNew);
    image->Rec().Set<rec::pimg::MainPicture>(picture->Index());
    TMemoryStream stream;
    WriteImagePasteStream(stream, *image, {}, {picture});
    // The tail is 19 bytes long: 7 for the paragraph head, 11 for the tag of the image with
    // control index 1, and the closing zero byte.
    EXPECT_EQ(stream.Bytes().substr(stream.Bytes().size() - 19), "<Z S0 ><$FF000001>"s + '\0');

    w.Load("<Z S0 >abcd");
    w.Caret(0, 2);
    const TPasteResult r = w.Paste(stream.Bytes());
    ASSERT_TRUE(r.Pasted);
    // The image stands as a blank at character 2 between "ab" and "cd". The text stays one
    // paragraph, unlike with a table, which would split it.
    EXPECT_EQ(w.Texts(), std::vector<std::string>{"ab cd"});
    TOKWoggetto* placed = w.box->Paragraphs[0]->ObjectAt(2);
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->Kind(), immagineNew);
    EXPECT_EQ(w.set.Count(immagine), 1);
}

// Streams written by tests/editor/golden/paste/make_seeds.py from the format
// description (they also seed the fuzzer), pasted into a hypertext that
// already holds a picture and a local link, so every id moves.
TEST_F(Paste, StreamsOfAnIndependentWriterGoIn) {
    const std::filesystem::path dir = std::filesystem::path(TAVORA_TEST_DATA).parent_path() / "golden" / "paste";
    // A file that cannot be opened reads as an empty string. That is too short for a version
    // number, so the paste does nothing and the check after it fails with the name of the file.
    const auto read = [&](const char* name) {
        std::ifstream in(dir / name, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const struct {
        const char* file;
        std::vector<std::string> texts;
        std::int32_t registered;
    } cases[] = {
        {"text.paste", {"hello & bye", "world"}, 0},
        {"links.paste", {"go there or here"}, 0},
        {"shared.paste", {"a b"}, 2},
        {"table.paste", {" ", ""}, 1},
        {"image.paste", {" "}, 1},
    };
    for (const auto& c : cases) {
        World w;
        // The picture takes picture index 0 and the link becomes local object 0. Pasted ones
        // therefore start at 1, and an id copied from the stream without renumbering would point
        // at these two.
        w.Picture("held already");
        w.Link("http://held.example/");
        w.Load("<Z S0 >");
        w.Caret(0, 0);
        const TPasteResult r = w.Paste(read(c.file));
        ASSERT_TRUE(r.Pasted) << c.file;
        EXPECT_TRUE(responder.messages.empty()) << c.file;
        EXPECT_EQ(w.Texts(), c.texts) << c.file;
        EXPECT_EQ(r.Registered, c.registered) << c.file;
        const TOKWparag& p = *w.box->Paragraphs[0];
        const std::string name = c.file;
        if (name == "links.paste") {
            // The held link and the two pasted ones make three.
            ASSERT_EQ(w.text.LocalObjects.size(), 3u);
            EXPECT_EQ(p.Chars[3].LinkId, MakeLocalId(1));
            EXPECT_EQ(p.Chars[12].LinkId, MakeLocalId(2));
            // The second link names the first by its local id inside its own record, so ids in
            // records have to be moved as well, not just the tags in the text.
            EXPECT_EQ(w.text.LocalObjects[2]->Rec().Get<rec::slink::Target>(), MakeLocalId(1));
        } else if (name == "shared.paste") {
            EXPECT_EQ(p.Style.StyleObj->Rec().GetStr<rec::style::Name>(), "Heading");
            EXPECT_EQ(p.ObjectAt(1)->Rec().Get<rec::pimg::MainPicture>(), 1);
        } else if (name == "table.paste") {
            TOKWoggetto* table = p.ObjectAt(0);
            ASSERT_NE(table, nullptr);
            ASSERT_NE(table->MainBlock(), nullptr);
            std::int32_t code = 0;
            // The four bytes are copied out because the block is a plain byte string with no
            // promise of alignment for a 32-bit read.
            std::memcpy(&code, table->MainBlock()->Bytes().data(), 4);
            EXPECT_EQ(code, 0x03000001);
            ITableCells* cells = TableCellsOf(table);
            ASSERT_NE(cells, nullptr);
            // The cell texts are read through the table's visual, which shows that the paste also
            // built the cells and did not just copy the block.
            EXPECT_EQ(cells->CellAt(0, 0)->Paragraphs[0]->Text, "left");
            EXPECT_EQ(cells->CellAt(0, 1)->Paragraphs[0]->Text, "right");
        }
        responder.messages.clear();
    }
}

// A converter that takes plain text in and gives it back in brackets.
class BracketConverter : public IPasteConverter {
public:
    explicit BracketConverter(int& freed) : freed_(freed) {}
    // The destructor counts in a variable of the caller, which must outlive the converter. That
    // makes it visible that each converter handed over was really deleted.
    ~BracketConverter() override { ++freed_; }
    void ConvertStream(TMemoryStream& tagged, TStream& out) override { out.WriteBytes("[" + tagged.Bytes() + "]"); }
    void ImportStream(TStream& source, TMemoryStream& pasteStream, bool, std::int32_t) override {
        std::string text(std::size_t(source.Size()), '\0');
        // The source is read from its start whatever position it comes in with, and into a string
        // of its full size.
        source.SetPosition(0);
        source.Read(text.data(), source.Size());
        Parts p;
        // Parts refers to a link and an image by default. All three counts are set to 0 and the
        // text is replaced, so the stream names nothing it does not carry.
        p.linkCount = p.sharedCount = p.inlineCount = 0;
        p.text = "<Z S0 >" + text;
        pasteStream.WriteBytes(p.Bytes());
    }

private:
    int& freed_;
};

TEST_F(Paste, ConvertersMeetTheBoxThroughTaggedTextAndPasteStreams) {
    World w;
    w.Load("<Z S0 >abcd");
    int freed = 0;
    TMemoryStream out;
    w.Caret(0, 1);
    WriteSelection(*w.box, out, std::make_unique<BracketConverter>(freed));
    // An empty selection writes nothing at all, not even the brackets, so the converter was not
    // asked to convert. It is still deleted, as the count at the end shows.
    EXPECT_EQ(out.Bytes(), "");  // nothing selected
    w.box->SetSelection({0, 1}, {0, 3});
    WriteSelection(*w.box, out, std::make_unique<BracketConverter>(freed));
    EXPECT_TRUE(out.Bytes().starts_with("[<Z S0 ><Y ")) << out.Bytes();
    // The converter gets the closing zero byte as part of the tagged text, so the zero stands
    // before the bracket it adds.
    EXPECT_TRUE(out.Bytes().ends_with(">bc"s + '\0' + "]")) << out.Bytes();

    w.Caret(0, 4);
    TMemoryStream text("xy"s);
    const TPasteResult r =
        PasteThroughConverter(*w.box, text, std::make_unique<BracketConverter>(freed), caption::ClipboardInsertion);
    EXPECT_TRUE(r.Pasted);
    EXPECT_EQ(w.Texts(), std::vector<std::string>{"abcdxy"});
    // Three converters were handed over as unique_ptr: one for the empty selection, one for "bc"
    // and one for the paste. Each was deleted once.
    EXPECT_EQ(freed, 3);
}

// ---------------------------------------------------------------------------
// "externalfile"

class ExternalFiles : public Paste {
protected:
    ExternalFiles() {
        // mkdtemp writes the name it has chosen over the X characters, so the pattern must be an
        // array that can be changed and not a pointer to a literal.
        char pattern[] = "/tmp/paste-test-XXXXXX";
        dir = mkdtemp(pattern);
        png = dir + "/logo.png";
        // Width and height differ, so a probe that mixed them up would be noticed.
        QImage image(7, 5, QImage::Format_RGB32);
        image.fill(Qt::red);
        image.save(QString::fromStdString(png), "PNG");
    }
    ~ExternalFiles() override {
        std::error_code ignored;
        // The form with an error code is used because the other one can throw, and an exception
        // leaving a destructor ends the program.
        std::filesystem::remove_all(dir, ignored);
    }
    std::string dir, png;
};

TEST_F(ExternalFiles, OnlyARegularPictureFileOfBoundedSizeLoads) {
    const std::string text = dir + "/notes.txt", fifo = dir + "/fifo", big = dir + "/big.png";
    std::ofstream(text) << "not a picture";
    // Opening a pipe for reading waits until somebody opens it for writing, which nobody does
    // here. A probe that opened it without looking at the kind of file first would hang the test.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    {
        std::filesystem::copy_file(png, big);
        // The file starts as a copy of the valid picture and is stretched to one byte over the
        // limit, so its size is the one reason for turning it down.
        std::filesystem::resize_file(big, std::uintmax_t(MaxExternalPictureBytes) + 1);
    }
    const struct {
        std::string path;
        bool loads;
    } cases[] = {
        {png, true},          {text, false}, {fifo, false}, {dir, false}, {big, false}, {dir + "/missing.png", false},
        {"/dev/zero", false}, {"", false},
    };
    for (const auto& c : cases) {
        int width = 0, height = 0;
        EXPECT_EQ(ProbeExternalPicture(c.path, width, height), c.loads) << c.path;
        if (c.loads) {
            EXPECT_EQ(width, 7);
            EXPECT_EQ(height, 5);
        }
    }
}

TEST_F(ExternalFiles, APastedPageImageLoadsTheFileItNames) {
    // In the first row the attribute names a real picture, whose width of 7 replaces the 100. In
    // the second it names a missing file, so no name is kept, not even the one in the stream. In
    // the third there is no attribute: the stream's name is kept but the file is not loaded, so
    // the width stays 100 although the picture exists.
    const struct {
        std::string attribute, streamName, kept;
        std::int16_t width;
    } cases[] = {
        {png, "", png, 7},
        {dir + "/fifo-or-missing", "/etc/passwd", "", 100},
        {"", png, png, 100},
    };
    for (const auto& c : cases) {
        World source, w;
        auto image = NewObject(source.set, immagineNew);
        image->Rec().Set<rec::pimg::MainPicture>(-1);
        // The width of 100 differs from the 7 of the file, so the width after the paste tells
        // whether the file was read.
        image->Rec().Set<rec::pimg::Width>(100);
        image->ExternalFileName = c.streamName;
        // An empty string in the table stands for no attribute at all, which is not the same case
        // as an attribute with an empty value.
        if (!c.attribute.empty()) image->SetAttribute("externalfile", c.attribute);
        TMemoryStream stream;
        WriteImagePasteStream(stream, *image, {}, {});
        w.Load("<Z S0 >");
        w.Caret(0, 0);
        ASSERT_TRUE(w.Paste(stream.Bytes()).Pasted) << c.attribute;
        TOKWoggetto* placed = w.box->Paragraphs[0]->ObjectAt(0);
        ASSERT_NE(placed, nullptr);
        EXPECT_EQ(placed->ExternalFileName, c.kept) << c.attribute;
        EXPECT_EQ(placed->Rec().Get<rec::pimg::Width>(), c.width) << c.attribute;
    }
}

}  // namespace
}  // namespace tavora
