#include "convert/uOKWrtfPage.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <limits>
#include <utility>

#include "convert/uOKWconv.h"
#include "convert/uOKWht2State.h"
#include "convert/uOKWimportStyles.h"
#include "convert/uOKWrtfPictures.h"
#include "convert/uOKWtortf.h"
#include "document/uOKWlistItems.h"
#include "document/uOKWoggetto.h"
#include "document/uOKWrecord.h"
#include "document/uOKWrefs.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "foundation/CodePage.h"
#include "foundation/uAImage.h"
#include "foundation/u3Utils.h"
#include "foundation/uWmfBitmap.h"
#include "document/uOKWtagscan.h"
#include "document/uOKWstatus.h"

namespace tavora {

namespace {

constexpr std::string_view ParaHead = "<Z S0 >";
constexpr const char* BackText = "(...continue)";
constexpr const char* ForwardText = "(continue...)";
// The page record's context id: a length byte and 20 characters.
constexpr std::size_t ContextIdOffset = 200;
constexpr std::size_t ContextIdMax = 20;

std::string Hex6(std::int32_t v) { return IntToHexLower(std::uint32_t(v), 6); }

void SetText(TOKWoggetto& object, std::string text) {
    object.SetMainBlock(std::make_unique<TMemoryStream>(std::move(text)));
}

void ProcessMessages() {
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

bool IsWord(const TRtfCursor& c) {
    const int ch = c.Peek(1);
    return c.Peek() == '\\' && ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'));
}

std::string_view WordAt(const TRtfCursor& c) {
    std::size_t k = c.pos + 1;
    while (k < c.data.size() && ((c.data[k] >= 'a' && c.data[k] <= 'z') || (c.data[k] >= 'A' && c.data[k] <= 'Z'))) ++k;
    return c.data.substr(c.pos + 1, k - c.pos - 1);
}

// Moves past a control word: letters, parameter, one blank.
void SkipWord(TRtfCursor& c) {
    // One list for every call: a word list made and freed per group was a
    // good part of reading a document with many groups.
    thread_local TRtfWords one;
    one.clear();
    ReadControlWords(c, one);
    if (one.empty() && c.Peek() == '\\') {
        // A word ReadControlWords leaves for the text reader.
        c.Skip();
        while ((c.Peek() >= 'a' && c.Peek() <= 'z') || (c.Peek() >= 'A' && c.Peek() <= 'Z')) c.Skip();
        ReadRtfParameter(c);
        if (c.Peek() == ' ') c.Skip();
    }
}

bool OneOf(std::string_view word, std::initializer_list<std::string_view> list) {
    return std::find(list.begin(), list.end(), word) != list.end();
}

bool IsHeaderFooter(std::string_view w) {
    return OneOf(w, {"footer", "footerl", "footerf", "footerr", "header", "headerl", "headerf", "headerr"});
}
bool IsSkipped(std::string_view w) {
    return OneOf(w, {"object", "do", "bkmkend", "pnseclvl", "tc", "xe", "ftnsep", "ftnsepc", "ftncn", "aftnsep",
                     "aftnsepc", "aftncn"});
}
// Groups the text of footnotes and annotations leaves out.
bool IsSkippedInText(std::string_view w) {
    return IsHeaderFooter(w) ||
           OneOf(w, {"pn", "footnote", "tc", "xe", "do", "bkmkstart", "bkmkend", "pnseclvl", "aftncn", "aftnsep",
                     "aftnsepc", "ftncn", "ftnsep", "ftnsepc", "pict", "object", "atnauthor", "annotation"});
}

// At a group's first word: whether the group holds anything a reader
// would see (letters, a field's result, a picture), not only formatting.
bool RestOfGroupShowsSomething(TRtfCursor c) {
    int depth = 0;
    if (c.Peek() == '\\') {
        c.Skip();
        while ((c.Peek() >= 'a' && c.Peek() <= 'z') || (c.Peek() >= 'A' && c.Peek() <= 'Z')) c.Skip();
        ReadRtfParameter(c);
    }
    while (!c.AtEnd()) {
        const int ch = c.Peek();
        if (ch == '{') {
            c.Skip();
            if (c.Peek() == '\\' && c.Peek(1) == '*') {
                c.Skip(2);
                SkipGroup(c, 1);  // an instruction, a bookmark: nothing shown
            } else {
                ++depth;
            }
        } else if (ch == '}') {
            if (depth-- == 0) return false;
            c.Skip();
        } else if (ch == '\\') {
            const int next = c.Peek(1);
            if ((next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z')) {
                c.Skip();
                const std::size_t start = c.pos;
                while ((c.Peek() >= 'a' && c.Peek() <= 'z') || (c.Peek() >= 'A' && c.Peek() <= 'Z')) c.Skip();
                const std::string_view w = c.data.substr(start, c.pos - start);
                if (w == "bin" || w == "pict" || w == "chpgn" || w == "bullet" || w == "emdash" || w == "endash" ||
                    w == "lquote" || w == "rquote" || w == "ldblquote" || w == "rdblquote")
                    return true;
                const int sign = c.Peek();
                if (w == "u" && (sign == '-' || (sign >= '0' && sign <= '9'))) return true;
                ReadRtfParameter(c);
                if (c.Peek() == ' ') c.Skip();
            } else if (next == '\'' || next == '\\' || next == '{' || next == '}') {
                return true;
            } else {
                c.Skip(2);
            }
        } else if (ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n' || ch == ';') {
            c.Skip();
        } else {
            return true;
        }
    }
    return false;
}

std::int16_t I16(std::int64_t v) { return std::int16_t(std::clamp<std::int64_t>(v, -32768, 32767)); }

// A style record's font name as it lies in the record.
std::string_view FontNameOf(const TObjectRecord& r) {
    using F = rec::style::FontName;
    return {reinterpret_cast<const char*>(r.data() + F::offset + 1), std::min<std::size_t>(r.Byte(F::offset), F::max)};
}

}  // namespace

QImage RtfImportErrorImage();

namespace {

// The stand-in picture as stored, encoded once: a document with many
// pictures it cannot read would otherwise encode it for each (the text on
// it needs a GUI application, so each kind is kept apart).
std::string ErrorImageBytes(std::string& fileName) {
    struct TEncoded {
        std::string bytes, name;
    };
    static TEncoded encoded[2];
    TEncoded& e = encoded[qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? 1 : 0];
    if (e.bytes.empty()) e.bytes = EncodeRtfBitmap(RtfImportErrorImage(), e.name);
    fileName = e.name;
    return e.bytes;
}

}  // namespace

QImage RtfImportErrorImage() {
    QImage image(100, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(Qt::black);
    p.drawRect(0, 0, 99, 99);
    // Text needs the fonts of a GUI application.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QFont font = p.font();
        font.setPointSize(10);
        p.setFont(font);
        const int ascent = p.fontMetrics().ascent();
        p.drawText(2, 2 + ascent, "Import error");
        p.drawText(2, 25 + ascent, "or external");
        p.drawText(2, 50 + ascent, "object.");
    }
    return image;
}

// ---------------------------------------------------------------- context

TRtfImp::TRtfImp(TOKWtortf& conv, TRtfHeader& header) : Conv(conv), Header(header), Set(header.Set()) {}

TRtfImp::~TRtfImp() { CloseContentsPage(); }

void TRtfImp::CloseContentsPage() {
    if (!ContentsPage) return;
    SetText(*ContentsPage, ContentsText + std::string(1, '\0'));
    ContentsPage = nullptr;
    ContentsText.clear();
}

void TRtfImp::ProgressStep() { Conv.ReportProgress(0, 0, 10); }

void TRtfImp::Own(std::unique_ptr<TOKWoggetto> object) { owned_.push_back(std::move(object)); }

namespace {

// Reference tags that open a link, closed by "<%>".
bool OpensLink(std::uint8_t kind) {
    return kind == testoHtml || kind == internetLink || kind == zipLink || kind == genLink || kind == speclink;
}

// Takes the link tag at `at` and the "<%>" that closes it out of the text.
void Unlink(std::string& text, const TTagInfo& at) {
    int depth = 0;
    TTagScanner scan(text, at.End());
    TTagInfo tag;
    std::size_t close = std::string::npos;
    while (scan.Next(tag)) {
        if (tag.isRef && OpensLink(tag.Top()))
            ++depth;
        else if (tag.In(text) == "<%>" && depth-- == 0) {
            close = tag.offset;
            break;
        }
    }
    if (close != std::string::npos) text.erase(close, 3);
    text.erase(at.offset, at.length);
}

// A link to a place of the document, pointed at its anchor later.
std::unique_ptr<TOKWoggetto> NewBookmarkLink(TOKWset& set) {
    std::unique_ptr<TOKWoggetto> made = set.NewObjectOfKind(speclink);
    TObjectRecord& r = made->Rec();
    r.Set<rec::slink::Action>(status::slink::ShowPage);
    r.Set<rec::slink::Anchor>(-1);
    r.Set<rec::slink::Target>(-1);
    r.Set<rec::slink::TargetKind>(0);
    r.Set<rec::slink::OpenMode>(6);
    r.SetStr<rec::slink::WindowName>("");
    return made;
}

}  // namespace

void TRtfImp::ResolvePastedBookmarkLinks(std::string& text, std::int32_t firstAnchor) {
    if (Bookmarks.empty()) return;
    // Only the anchors a pasted link jumps to are kept: a word processor
    // marks many places nobody links to. They are numbered in text order.
    std::map<const TOKWoggetto*, const std::string*> names;
    for (const TBookmarkLink& b : BookmarkLinks) names[b.link] = &b.name;
    std::map<const TOKWoggetto*, bool> used;
    for (const TBookmarkLink& b : BookmarkLinks) {
        const auto anchor = Bookmarks.find(b.name);
        if (anchor != Bookmarks.end()) used[anchor->second] = true;
    }
    std::int32_t number = firstAnchor;
    std::vector<bool> unused(Objects.size(), false);
    for (std::size_t k = 0; k < Objects.size(); ++k) {
        TOKWoggetto* object = Objects[k];
        if (object->Kind() != shortObj || object->Status() != status::small::Anchor) continue;
        if (used.count(object))
            object->Rec().Set<rec::small::Reference>(number++);
        else
            unused[k] = true;
    }
    // Every anchor stands in the pasted text, so a link jumps within the page.
    std::vector<std::int32_t> newIndex(Links.size(), -1);
    std::vector<TOKWoggetto*> kept;
    for (std::size_t k = 0; k < Links.size(); ++k) {
        const auto name = names.find(Links[k]);
        if (name != names.end()) {
            const auto anchor = Bookmarks.find(*name->second);
            if (anchor == Bookmarks.end()) continue;
            Links[k]->Rec().Set<rec::slink::Anchor>(anchor->second->Rec().Get<rec::small::Reference>());
        }
        newIndex[k] = std::int32_t(kept.size());
        kept.push_back(Links[k]);
    }
    BookmarkLinks.clear();
    // Links without their bookmark leave their text; anchors nobody jumps to
    // go (the paste drops objects the text does not show). Taken out from
    // the last, each removal leaves the places before it.
    std::vector<TTagInfo> remove;
    {
        TTagScanner scan(text);
        TTagInfo tag;
        while (scan.NextRef(tag)) {
            const std::size_t k = tag.Low24();
            if (IsLocalId(std::int32_t(tag.id)) ? k < newIndex.size() && newIndex[k] < 0
                                                : tag.Top() == 0xFF && k < unused.size() && unused[k])
                remove.push_back(tag);
        }
    }
    for (auto at = remove.rbegin(); at != remove.rend(); ++at) {
        if (IsLocalId(std::int32_t(at->id)))
            Unlink(text, *at);
        else
            text.erase(at->offset, at->length);
    }
    if (kept.size() == Links.size()) return;
    // The links left are numbered again without gaps.
    TTagScanner scan(text);
    TTagInfo tag;
    while (scan.NextRef(tag)) {
        if (IsLocalId(std::int32_t(tag.id)) && tag.Low24() < newIndex.size())
            PatchRefId(text, tag, std::uint32_t(MakeLocalId(newIndex[tag.Low24()])));
    }
    Links = std::move(kept);
}

void TRtfImp::ResolveBookmarkLinks() {
    if (BookmarkLinks.empty()) return;
    // The page each anchor and each link stands on.
    std::map<std::uint32_t, TOKWtesto*> placed;
    for (const auto& [name, anchor] : Bookmarks) placed[std::uint32_t(anchor->GetId())] = nullptr;
    for (const TBookmarkLink& l : BookmarkLinks) placed[std::uint32_t(l.link->GetId())] = nullptr;
    for (TOKWtesto* page : Pages) {
        if (page->IsFree() || !page->MainBlock()) continue;
        TTagScanner scan(page->MainBlock()->Bytes());
        TTagInfo tag;
        while (scan.NextRef(tag)) {
            const auto it = placed.find(tag.id);
            if (it != placed.end() && !it->second) it->second = page;
        }
    }
    for (const TBookmarkLink& l : BookmarkLinks) {
        TOKWtesto* from = placed[std::uint32_t(l.link->GetId())];
        if (!from) continue;
        const auto anchor = Bookmarks.find(l.name);
        TOKWtesto* to = anchor == Bookmarks.end() ? nullptr : placed[std::uint32_t(anchor->second->GetId())];
        TObjectRecord& r = l.link->Rec();
        if (to) {
            r.Set<rec::slink::Anchor>(anchor->second->Rec().Get<rec::small::Reference>());
            // On its own page the link jumps inside it; else to the page,
            // as a page link: the export writes no second, single-page copy
            // of every page a cross-reference or the contents jumps into.
            r.Set<rec::slink::OpenMode>(to == from ? 6 : 5);
            r.Set<rec::slink::Target>(to == from ? -1 : to->GetId());
            r.Set<rec::slink::TargetKind>(to == from ? 0 : 1);
            continue;
        }
        // No such bookmark: the text stays, without a link that leads nowhere.
        std::string& text = from->MainBlock()->Bytes();
        TTagScanner scan(text);
        TTagInfo tag;
        while (scan.NextRef(tag))
            if (tag.id == std::uint32_t(l.link->GetId())) {
                Unlink(text, tag);
                break;
            }
        l.link->Release();
    }
    BookmarkLinks.clear();
}

// ---------------------------------------------------------------- reader

TRtfPage::TRtfPage(TRtfImp& imp, TRtfPageKind kind, int nesting) : imp_(imp), kind_(kind), nesting_(nesting) {
    const TOKWtortf& conv = imp.Conv;
    streamMode_ = conv.StreamMode;
    makeContents_ = conv.MakeContentsPage;
    keepContents_ = conv.KeepContentsPage;
    asBitmaps_ = conv.PicturesAsBitmaps;
    withoutStyles_ = conv.PasteWithoutStyles;
    withoutFonts_ = conv.PasteWithoutFonts;
    titleLevel_ = conv.TitleLevel;
    perPage_ = conv.ParagraphsPerPage;
}

TRtfTextCodes TRtfPage::TextCodes() {
    TRtfTextCodes codes;
    codes.skip = std::as_const(states_).Current().unicodeSkip;
    codes.codePage = DocumentCodePage(imp_.Set);
    // The bytes are in the font's character set where it names one.
    const TRtfState& state = std::as_const(states_).Current();
    const int fontCodePage = imp_.Header.FontCodePage(state.font >= 0 ? state.font : imp_.Header.DefaultFont);
    codes.sourceCodePage = fontCodePage > 0                 ? fontCodePage
                           : imp_.Header.SourceCodePage > 0 ? imp_.Header.SourceCodePage
                                                            : codes.codePage;
    if (codes.sourceCodePage != codes.codePage && !IsSupportedCodePage(codes.sourceCodePage))
        codes.decoder = imp_.Header.Decoder(codes.sourceCodePage);
    codes.unmapped = &imp_.Unmapped;
    return codes;
}

bool TRtfPage::ReadBody(TRtfCursor& c, int footnoteNumber) {
    footnote_ = std::max(footnoteNumber, 1);
    footnotes_.clear();
    pagesMade_.clear();
    author_.clear();
    if (kind_ == TRtfPageKind::Body && !keepContents_) imp_.CloseContentsPage();
    pendingHead_ = true;
    if (!lastTable_ && openTable_) lastTable_ = openTable_;
    openTable_ = nullptr;
    outer_.clear();
    fields_.clear();
    if (states_.Depth() == 0) states_.Current().unicodeSkip = imp_.Header.UnicodeSkip;
    data_ = c.data;
    SkipLineBreaks(c);
    std::string run;
    const auto finish = [&](bool more) {
        if (!pendingAnchors_.empty()) {
            SyncTables(TextLevel());
            EmitHead(pendingHead_);
            pendingHead_ = false;
            PlacePendingAnchors();
        }
        CloseLinks();
        CloseAllTables();
        return more;
    };
    while (!c.AtEnd()) {
        const std::size_t before = c.pos;
        const int ch = c.Peek();
        if (ch == '{') {
            c.Skip();
            if (states_.Depth() >= RtfMaxDepth) {
                SkipGroup(c, 1);
                continue;
            }
            states_.Push();
        } else if (ch == '}') {
            if (kind_ != TRtfPageKind::Body && states_.Depth() == 0)
                return finish(false);  // the group this reader was started in
            c.Skip();
            const bool popped = states_.Pop();
            // A link ends with the field result that holds it.
            while (!fields_.empty() && fields_.back().depth > states_.Depth()) {
                if (fields_.back().linkDepth >= 0) Text += "<%>";
                fields_.pop_back();
            }
            for (TField& f : fields_)
                if (f.resultDepth > states_.Depth()) {
                    if (f.linkDepth >= 0) Text += "<%>";
                    f.linkDepth = f.resultDepth = -1;
                }
            if (!popped && c.Peek() == 0) return finish(false);
        }
        ReadDestinations(c);
        words_.clear();
        ReadControlWords(c, words_);
        ApplyControlWords(words_);
        SkipLineBreaks(c);
        SkipLineBreaks(c);
        const bool page =
            std::as_const(states_).Current().tableLevel == 0 && ControlValue("page", words_) == RtfNoValue;
        if (page || ControlValue("sect", words_) == RtfNoValue) {
            EmitHead(pendingHead_);
            return finish(true);
        }
        run.clear();
        ReadRtfText(c, footnote_, run, TextCodes());
        if (!run.empty() && !std::as_const(states_).Current().hidden) {
            SyncTables(TextLevel());
            EmitHead(pendingHead_);
            pendingHead_ = false;
            PlacePendingAnchors();
            StartPendingLink();
            Text += run;
        }
        SkipLineBreaks(c);
        // A control symbol nobody reads: step over it.
        if (c.pos == before) c.Skip(c.Peek() == '\\' ? 2 : 1);
    }
    return finish(false);
}

void TRtfPage::SkipRestOfGroup(TRtfCursor& c) {
    SkipGroup(c, 1);
    if (c.pos > 0 && c.data[c.pos - 1] == '}') c.Back();
}

void TRtfPage::ReadDestinations(TRtfCursor& c) {
    // Only at a group's start.
    if (c.pos == 0 || c.data[c.pos - 1] != '{') return;
    const std::size_t at = c.pos;
    // The number or bullet of a list paragraph as the word processor shows
    // it (old-style lists too): the paragraph head decides whether the
    // page's own numbering gives the same.
    {
        TRtfCursor look = c;
        SkipLineBreaks(look);
        if (look.Peek() == '\\' && look.Peek(1) == '*') look.Skip(2);
        if (IsWord(look) && (WordAt(look) == "listtext" || WordAt(look) == "pntext")) {
            c = look;
            SkipWord(c);
            listText_ = ReadGroupText(c);
            hasListText_ = true;
            return;
        }
    }
    // Header tables and destinations that show no text, wherever they stand.
    if (imp_.Header.ReadHeaderGroup(c)) {
        if (c.pos > 0 && c.data[c.pos - 1] == '}') c.Back();
        return;
    }
    bool starred = false;
    if (c.Peek() == '\\' && c.Peek(1) == '*') {
        starred = true;
        c.Skip(2);
        SkipLineBreaks(c);
    }
    if (!IsWord(c)) {
        c.pos = at;
        return;
    }
    const std::string_view word = WordAt(c);
    if (word == "field") {
        SkipWord(c);
        fields_.push_back({states_.Depth(), {}, {}});
    } else if (word == "fldinst") {
        SkipWord(c);
        ReadFieldInstruction(c);
        SkipRestOfGroup(c);
    } else if (word == "fldrslt") {
        SkipWord(c);
        OpenFieldLink();
    } else if (word == "bkmkstart") {
        SkipWord(c);
        ReadBookmark(c);
        SkipRestOfGroup(c);
    } else if (word == "shppict" || word == "nesttableprops") {
        SkipWord(c);  // entered: the picture, the nested row's definition
    } else if (IsSkipped(word)) {
        SkipRestOfGroup(c);
    } else if (word == "footnote") {
        SkipWord(c);
        ReadFootnote(c);
    } else if (IsHeaderFooter(word)) {
        // Running heads and feet (page numbers, a chapter's title on every
        // printed page) are the printed page's, not text of the document;
        // read as text, each would become a page of its own at the top of
        // the site. They are left out, and the import says so.
        if (RestOfGroupShowsSomething(c)) (word.starts_with("header") ? imp_.LeftOutHeader : imp_.LeftOutFooter) = true;
        SkipRestOfGroup(c);
    } else if (word == "pict") {
        ReadPictureObject(c);
    } else if (word == "annotation") {
        SkipWord(c);
        ReadAnnotation(c);
    } else if (word == "atnauthor") {
        SkipWord(c);
        author_ = ReadGroupText(c);
    } else if (word == "pn") {
        TRtfWords pn;
        ReadControlWords(c, pn);
        if (!RtfPresent(ControlValue("pnlvlcont", pn))) {
            states_.Pop();
            states_.Current().attrs.Set<rec::style::Numbering>(RtfPresent(ControlValue("pnlvlbody", pn)) ? 6 : 10);
            states_.Push();
        }
        SkipRestOfGroup(c);
    } else if (starred) {
        SkipRestOfGroup(c);
    } else {
        c.pos = at;
    }
    // The group's closing brace is the main loop's.
}

namespace {

// The words of a field instruction: quoted texts are one word, quotes taken off.
std::vector<std::string> InstructionWords(const std::string& text) {
    std::vector<std::string> words;
    for (std::size_t k = 0; k < text.size();) {
        if (text[k] == ' ') {
            ++k;
            continue;
        }
        std::size_t end;
        if (text[k] == '"') {
            end = text.find('"', k + 1);
            words.push_back(text.substr(k + 1, end == std::string::npos ? std::string::npos : end - k - 1));
            k = end == std::string::npos ? text.size() : end + 1;
        } else {
            end = text.find(' ', k);
            words.push_back(text.substr(k, end == std::string::npos ? std::string::npos : end - k));
            k = end == std::string::npos ? text.size() : end;
        }
    }
    return words;
}

}  // namespace

void TRtfPage::ReadFieldInstruction(TRtfCursor& c) {
    // The place switch of a link is written "\\l" (a backslash in the text)
    // or as the control word "\l", which the text reader would drop: the
    // word is made text first.
    const std::size_t start = c.pos;
    SkipRestOfGroup(c);
    std::string raw(c.data.substr(start, c.pos - start));
    for (std::size_t k = 0; k + 1 < raw.size(); ++k) {
        if (raw[k] != '\\') continue;
        const char next = raw[k + 1];
        const char after = k + 2 < raw.size() ? raw[k + 2] : ' ';
        if (next == 'l' && !std::isalnum(static_cast<unsigned char>(after)) && after != '-') {
            raw.insert(k, 1, '\\');
            k += 2;
        } else {
            ++k;  // an escaped character or a word's first letter
        }
    }
    TRtfCursor instruction(raw);
    const std::string text = DecodeEntities(ReadGroupText(instruction));
    if (fields_.empty()) return;
    // HYPERLINK "address" \l "place", with other switches (\o "tip", \t
    // "frame") around: a place alone is a bookmark of this document, as is an
    // address that is only "#place".
    const std::vector<std::string> words = InstructionWords(text);
    if (words.empty() || words[0] != "HYPERLINK") return;
    std::string address, place;
    for (std::size_t k = 1; k < words.size(); ++k) {
        const std::string& w = words[k];
        if (w == "\\l") {
            if (k + 1 < words.size()) place = words[++k];
        } else if (w == "\\o" || w == "\\t" || w == "\\m") {
            if (w != "\\m" && k + 1 < words.size()) ++k;
        } else if (!w.starts_with('\\') && address.empty()) {
            address = w;
        }
    }
    if (address.starts_with('#')) {
        if (place.empty()) place = address.substr(1);
        address.clear();
    }
    TField& field = fields_.back();
    if (!address.empty())
        field.address = place.empty() ? address : address + "#" + place;
    else
        field.bookmark = place;
}

void TRtfPage::OpenFieldLink() {
    // The link starts with the result's first text: an empty result makes none.
    if (fields_.empty() || fields_.back().resultDepth >= 0) return;
    const TField& field = fields_.back();
    if (field.address.empty() && field.bookmark.empty()) return;
    fields_.back().resultDepth = states_.Depth();
}

void TRtfPage::StartPendingLink() {
    if (fields_.empty() || fields_.back().resultDepth < 0 || fields_.back().linkDepth >= 0) return;
    TField& field = fields_.back();
    std::uint32_t ref = 0;
    if (streamMode_) {
        // A pasted text names its links by local ids of the paste; a link to
        // a bookmark is one per name, pointed at its anchor at the end.
        auto& links = imp_.Links;
        auto same = std::find_if(links.begin(), links.end(), [&](TOKWoggetto* l) {
            if (!field.bookmark.empty()) {
                return std::any_of(
                    imp_.BookmarkLinks.begin(), imp_.BookmarkLinks.end(),
                    [&](const TRtfImp::TBookmarkLink& b) { return b.link == l && b.name == field.bookmark; });
            }
            return l->Kind() == internetLink && l->LinkAddress() == field.address;
        });
        if (same == links.end()) {
            std::unique_ptr<TOKWoggetto> made =
                field.bookmark.empty() ? imp_.Set.NewObjectOfKind(internetLink) : NewBookmarkLink(imp_.Set);
            if (field.bookmark.empty()) {
                made->SetStatus(status::link::New);
                made->SetLinkAddress(field.address);
            } else {
                imp_.BookmarkLinks.push_back({made.get(), field.bookmark});
            }
            links.push_back(made.get());
            imp_.Own(std::move(made));
            same = links.end() - 1;
        }
        ref = std::uint32_t(MakeLocalId(std::int32_t(same - links.begin())));
    } else if (!field.bookmark.empty()) {
        // Pointed at its anchor when every page is made.
        std::unique_ptr<TOKWoggetto> made = NewBookmarkLink(imp_.Set);
        imp_.Conv.RegisterImported(*made);
        if (!made->Registered()) {
            field.resultDepth = -1;
            return;
        }
        TOKWoggetto* link = made.release();
        imp_.BookmarkLinks.push_back({link, field.bookmark});
        ref = std::uint32_t(link->GetId());
    } else {
        std::unique_ptr<TOKWoggetto> made = imp_.Set.NewObjectOfKind(internetLink);
        made->SetStatus(status::link::New);
        made->SetLinkAddress(field.address);
        TOKWoggetto* link = imp_.Set.FindSameObject(*made);
        if (!link) {
            imp_.Conv.RegisterImported(*made);
            if (!made->Registered()) {
                field.resultDepth = -1;
                return;
            }
            link = made.release();
        }
        ref = std::uint32_t(link->GetId());
    }
    Text += MakeRefTag(ref);
    field.linkDepth = field.resultDepth;
}

void TRtfPage::ReadBookmark(TRtfCursor& c) {
    std::string name = DecodeEntities(ReadGroupText(c));
    const std::size_t first = name.find_first_not_of(' ');
    name = first == std::string::npos ? std::string() : name.substr(first, name.find_last_not_of(' ') - first + 1);
    if (name.empty() || imp_.Bookmarks.count(name)) return;
    pendingAnchors_.push_back(std::move(name));
}

void TRtfPage::PlacePendingAnchors() {
    for (std::string& name : pendingAnchors_) {
        std::unique_ptr<TOKWoggetto> anchor = imp_.Set.NewObjectOfKind(shortObj);
        anchor->SetStatus(status::small::Anchor);
        anchor->Rec().Set<rec::small::Reference>(imp_.NextAnchorNumber);
        TOKWoggetto* placed = anchor.get();
        if (streamMode_) {
            // One of the pasted text's own objects, like its tables.
            imp_.Own(std::move(anchor));
            imp_.Objects.push_back(placed);
        } else {
            imp_.Conv.RegisterImported(*anchor);
            if (!anchor->Registered()) continue;
            anchor.release();
        }
        ++imp_.NextAnchorNumber;
        imp_.Bookmarks.emplace(std::move(name), placed);
        AppendReference(*placed);
    }
    pendingAnchors_.clear();
}

void TRtfPage::CloseLinks() {
    for (const TField& f : fields_)
        if (f.linkDepth >= 0) Text += "<%>";
    fields_.clear();
}

void TRtfPage::ApplyControlWords(const TRtfWords& words) {
    cellColor_ = -1;
    // The state is taken for writing only when there is something to set:
    // the next group then saves a copy of its own.
    if (words.empty()) return;
    TRtfState& state = states_.Current();
    TRtfHeader& header = imp_.Header;
    const auto takeStyle = [&](std::int32_t number) {
        state.styleNumber = number;
        state.styleObject = imp_.Set.GetObjectAt(stileParagrafo, header.MapStyle(number));
        if (state.styleObject) state.TakeStyle(state.styleObject->Rec());
    };
    bool intbl = false;
    for (const TRtfWord& w : words) {
        const std::string_view n = w.name;  // compared by length first
        if (n == "par" || n == "line") {
            // A line break is a paragraph of its own: the editor knows no
            // other break inside a paragraph.
            SyncTables(TextLevel());
            // Nothing stands between a table's reference and its first cell.
            const bool head = pendingHead_ && !(openTable_ && Text.size() == tableRefEnd_);
            if (head) EmitHead(true);
            // A bookmark on an empty paragraph, or after the last text of one.
            if (head || !pendingHead_) PlacePendingAnchors();
            pendingHead_ = true;
            // The paragraph after a line break goes on with the one before:
            // a heading broken in two lines starts one page, not two.
            continuation_ = n == "line";
        } else if (n == "pard") {
            takeStyle(0);
            // A paragraph reset inside a cell's group (cells written as
            // "{\intbl{\pard A\par}\cell}") stays in the cell.
            state.tableLevel = states_.Parent() ? states_.Parent()->tableLevel : 0;
            state.list = 0;
            state.listLevel = 0;
            state.outlineLevel = -1;
        } else if (n == "sectd") {
            takeStyle(0);
        } else if (n == "s") {
            if (RtfHasNumber(w.value) && w.value >= 1) takeStyle(w.value);
        } else if (n == "intbl" || n == "itap") {
            // A footnote's paragraphs may carry the marks of the cell its
            // reference stands in (a converter marks every paragraph of the
            // cell's group): a note is no table until it defines a row itself.
            if (kind_ == TRtfPageKind::Footnote && !openTable_ && !lastTable_) continue;
            if (n == "itap") {
                state.tableLevel = RtfHasNumber(w.value) ? std::max(0, w.value) : 1;
                continue;
            }
            intbl = true;
            if (state.tableLevel == 0) state.tableLevel = 1;
        } else if (n == "trowd") {
            // Every row of a table repeats its definition: a definition that
            // follows a row of the open table goes on with that table.
            if (openTable_) {
                CloseLastCell();
                pendingHead_ = true;
                rowColors_ = 0;
                // A row's definition repeated at its end gives no columns more.
                if (columns_ > 0) firstRow_ = false;
            } else {
                NewTable();
                if (capped_ && lastTable_)
                    CopyTableLayout(*lastTable_, false);
                else
                    TakeTableColumns(w);
            }
            rowBounds_.clear();
            rowSpans_.clear();
            if (state.tableLevel < TableDepth()) state.tableLevel = TableDepth();
            capped_ = false;
        } else if (n == "clcfpat") {
            if (RtfHasNumber(w.value) && w.value >= 0) cellColor_ = std::int32_t(header.ColorAt(w.value));
        } else if (n == "cellx") {
            if (!openTable_) continue;
            TObjectRecord& r = openTable_->Rec();
            if (firstRow_ && columns_ < rec::table::MaxColumns) {
                const int right = RtfHasNumber(w.value) ? RtfTwipsToPx(w.value) : widthSum_;
                const int width = std::max(0, right - widthSum_);
                r.SetByte(rec::table::WidthModesOffset + std::size_t(columns_), 1);
                r.SetAt<std::int16_t>(rec::table::ColumnWidthsOffset + std::size_t(columns_) * 2, I16(width));
                widthSum_ += width;
                ++columns_;
                r.Set<rec::table::Columns>(std::uint8_t(columns_));
            }
            // A cell merged across columns gives its colour to each.
            const int span = RtfHasNumber(w.value) ? AddRowBound(w.value) : 1;
            for (int k = 0; k < span && rowColors_ < columns_; ++k) {
                std::string& block = openTable_->MainBlock()->Bytes();
                block.append(reinterpret_cast<const char*>(&cellColor_), 4);
                ++rowColors_;
            }
            cellColor_ = -1;
            // Cells written before the row's definition (nested rows) count.
            cellsLeft_ = std::max(columns_ - cellsInRow_ - spanned_, -1);
            if (cellsLeft_ == -1 && lastCellOpen_) cellsLeft_ = 0;
        } else if (n == "cell" || n == "nestcell") {
            if (n == "nestcell" && state.tableLevel < 2) state.tableLevel = 2;
            SyncTables(std::max(state.tableLevel, 1));
            ++cellsInRow_;
            // A cell whose paragraph was ended (cells written as "A\par\cell")
            // gets no empty paragraph more.
            const bool head = pendingHead_ && paragraphsInCell_ == 0;
            if (firstRow_ && columns_ == 0) {
                // The widths come after the cells: every cell is written.
                if (head) EmitHead(true);
                Text += "<T>";
                paragraphsInCell_ = 0;
            } else if (--cellsLeft_ >= 0) {
                if (head) EmitHead(true);
                paragraphsInCell_ = 0;
                const std::size_t k = std::size_t(cellsInRow_ - 1);
                const int span = k < rowSpans_.size() ? rowSpans_[k] : 1;
                // The row's last cell stays open for cells past the columns.
                if (cellsLeft_ == 0 && openTable_)
                    lastCellOpen_ = true;
                else
                    Text += "<T>";
                if (span > 1) FillSpannedColumns(span);
            }
            cellsLeft_ = std::max(cellsLeft_, -1);
            pendingHead_ = true;
        } else if (n == "row" || n == "nestrow") {
            // The row of the outermost table closes any table nested in it.
            if (n == "row") SyncTables(1);
            if (openTable_) EndRow();
            state.tableLevel = std::max(0, TableDepth() - 1);
        } else if (n == "v") {
            state.hidden = RtfToggle(w.value) == 1 ? true : (RtfToggle(w.value) == 0 ? false : state.hidden);
        } else if (n == "uc") {
            if (RtfHasNumber(w.value) && w.value >= 0) state.unicodeSkip = std::min(w.value, 16);
        } else if (n == "ls") {
            if (RtfHasNumber(w.value)) {
                state.list = w.value;
                state.attrs.Set<rec::style::Numbering>(header.ListNumbering(state.list, state.listLevel));
            }
        } else if (n == "ilvl") {
            if (RtfHasNumber(w.value)) {
                state.listLevel = w.value;
                if (state.list)
                    state.attrs.Set<rec::style::Numbering>(header.ListNumbering(state.list, state.listLevel));
            }
        } else if (n == "outlinelevel") {
            if (RtfHasNumber(w.value)) state.outlineLevel = w.value;
        } else {
            if (n == "plain") {
                state.hidden = false;
                state.font = -1;
            } else if (n == "f" && RtfHasNumber(w.value) && w.value >= 0) {
                state.font = w.value;
            }
            ApplyFormatWord(state.attrs, w, header, false);
        }
    }
    // A paragraph of a table with no table open: one that goes on with the
    // last table's layout.
    if (intbl && !openTable_) SyncTables(state.tableLevel);
}

void TRtfPage::EndRow() {
    CloseLastCell();
    if (firstRow_ && columns_ < cellsInRow_) {
        // No widths for these cells: they share the page's width.
        columns_ = std::min(cellsInRow_, int(rec::table::MaxColumns));
        openTable_->Rec().Set<rec::table::Columns>(std::uint8_t(columns_));
        cellsLeft_ = 0;
    }
    // Every missing cell gets the head of the state the row ends in. Once
    // two in a row come out the same the state has settled (a hanging
    // indent settles in the first), and the others are copies of it: a wide
    // table of short rows built the same head for every missing cell.
    std::string filler, last;
    while (cellsLeft_ > 0) {
        if (!filler.empty()) {
            CountParagraph();
            ++paragraphsInCell_;
            Text += filler;
        } else {
            const std::size_t at = Text.size();
            EmitHead(true);
            Text += "<T>";
            std::string_view head = std::string_view(Text).substr(at);
            if (head == last)
                filler = last;
            else
                last = head;
        }
        --cellsLeft_;
    }
    paragraphsInCell_ = 0;
    firstRow_ = false;
    ++rows_;
    openTable_->Rec().Set<rec::table::Rows>(std::uint8_t(rows_));
    cellsLeft_ = columns_;
    cellsInRow_ = 0;
    spanned_ = 0;
    rowColors_ = 0;
    SetCellColors(openTable_->MainBlock()->Bytes(), std::size_t(rows_) * std::size_t(columns_));
    pendingHead_ = true;
    if (rows_ >= RtfMaxTableRows) {
        CloseTable();
        capped_ = true;
    }
}

int TRtfPage::TextLevel() { return std::as_const(states_).Current().tableLevel; }

void TRtfPage::SyncTables(int level) {
    level = std::max(level, 0);
    // A level that skips some is taken as the next one.
    if (level > TableDepth() + 1) {
        level = TableDepth() + 1;
        states_.Current().tableLevel = level;
    }
    while (TableDepth() > level) {
        if (outer_.empty())
            CloseTable();
        else
            CloseNestedTable();
    }
    if (TableDepth() < level) {
        if (openTable_) {
            OpenNestedTable();
        } else {
            TOKWoggetto* from = lastTable_;
            NewTable();
            if (from) CopyTableLayout(*from, true);
        }
    }
}

void TRtfPage::OpenNestedTable() {
    // The nested table stands in the open cell of the table around it.
    outer_.push_back({openTable_, columns_, widthSum_, rows_, cellsLeft_, rowColors_, cellsInRow_, spanned_, firstRow_,
                      lastCellOpen_, tableRefEnd_, std::move(columnBounds_), std::move(rowBounds_),
                      std::move(rowSpans_)});
    openTable_ = nullptr;
    lastCellOpen_ = false;
    // A nested row is defined after its cells: its columns are its first row's.
    columnBounds_.clear();
    rowBounds_.clear();
    rowSpans_.clear();
    NewTable();
}

void TRtfPage::CloseNestedTable() {
    TOKWoggetto* last = lastTable_;
    CloseTable();
    lastTable_ = last;  // a later table takes the layout of an outer one
    const TTableLevel& o = outer_.back();
    openTable_ = o.table;
    columns_ = o.columns;
    widthSum_ = o.widthSum;
    rows_ = o.rows;
    cellsLeft_ = o.cellsLeft;
    rowColors_ = o.rowColors;
    cellsInRow_ = o.cellsInRow;
    spanned_ = o.spanned;
    firstRow_ = o.firstRow;
    lastCellOpen_ = o.lastCellOpen;
    tableRefEnd_ = o.refEnd;
    columnBounds_ = std::move(o.columnBounds);
    rowBounds_ = std::move(o.rowBounds);
    rowSpans_ = std::move(o.rowSpans);
    outer_.pop_back();
    // The outer cell goes on after the nested table.
    pendingHead_ = true;
    paragraphsInCell_ = 0;
}

void TRtfPage::CloseAllTables() {
    while (TableDepth() > 0) {
        if (outer_.empty())
            CloseTable();
        else
            CloseNestedTable();
    }
}

void TRtfPage::SetCellColors(std::string& block, std::size_t count) {
    std::size_t have = block.size() / 4;
    if (have >= count) return;
    const std::size_t columns = std::size_t(std::max(columns_, 1));
    // Each row missing repeats the one before it, or is all "none" in the
    // first row; appended in place, without a row of its own each time.
    block.reserve(block.size() + (count - have) * 4);
    while (have < count) {
        const std::size_t cells = std::min(columns, count - have);
        if (have > columns)
            block.append(block, (have - columns) * 4, cells * 4);
        else
            block.append(cells * 4, '\xff');
        have = block.size() / 4;
    }
}

void TRtfPage::CloseLastCell() {
    if (!lastCellOpen_) return;
    Text += "<T>";
    lastCellOpen_ = false;
    paragraphsInCell_ = 0;
}

void TRtfPage::CloseTable() {
    if (!openTable_) return;
    // A row left without its end still gets all its cells.
    if (cellsInRow_ > 0 || lastCellOpen_) EndRow();
    if (!openTable_) return;  // the row reached the row limit
    CloseLastCell();
    lastTable_ = openTable_;
    openTable_ = nullptr;
    cellsLeft_ = 0;
}

void TRtfPage::AppendReference(TOKWoggetto& object) {
    if (streamMode_) {
        const auto it = std::find(imp_.Objects.begin(), imp_.Objects.end(), &object);
        Text += "<$FF" + Hex6(std::int32_t(it - imp_.Objects.begin())) + ">";
    } else {
        Text += MakeRefTag(std::uint32_t(object.GetId()));
    }
}

void TRtfPage::NewTable() {
    CloseLastCell();
    if (pendingHead_) {
        OpenParagraph();
        pendingHead_ = false;
    }
    auto table = std::make_unique<TOKWoggetto>();
    table->SetKind(tabellaHtml);
    table->SetHypertext(&imp_.Set);
    table->Release();
    table->InitNew();
    table->Rec().Set<rec::table::Rows>(0);
    table->Rec().Set<rec::table::Columns>(0);
    table->SetMainBlock(std::make_unique<TMemoryStream>());
    TOKWoggetto* raw = table.get();
    if (streamMode_) {
        imp_.Own(std::move(table));
    } else {
        imp_.Conv.RegisterImported(*raw);
        if (!raw->Registered()) {
            imp_.Own(std::move(table));
        } else {
            table.release();
        }
    }
    imp_.Objects.push_back(raw);
    AppendReference(*raw);
    tableRefEnd_ = Text.size();
    openTable_ = raw;
    columns_ = 0;
    firstRow_ = true;
    widthSum_ = 0;
    rows_ = 0;
    cellsLeft_ = 0;
    cellsInRow_ = 0;
    spanned_ = 0;
    paragraphsInCell_ = 0;
    rowColors_ = 0;
    pendingHead_ = true;
}

void TRtfPage::CopyTableLayout(TOKWoggetto& from, bool withColors) {
    if (!openTable_) return;
    TObjectRecord& r = openTable_->Rec();
    const TObjectRecord& f = from.Rec();
    columns_ = std::min<int>(f.Get<rec::table::Columns>(), rec::table::MaxColumns);
    r.Set<rec::table::Columns>(std::uint8_t(columns_));
    std::memcpy(r.data() + rec::table::WidthModesOffset, f.data() + rec::table::WidthModesOffset,
                rec::table::MaxColumns);
    std::memcpy(r.data() + rec::table::ColumnWidthsOffset, f.data() + rec::table::ColumnWidthsOffset,
                std::size_t(rec::table::MaxColumns) * 2);
    firstRow_ = false;
    cellsLeft_ = columns_;
    if (withColors && from.MainBlock()) {
        const std::string& src = from.MainBlock()->Bytes();
        openTable_->MainBlock()->Bytes() = src.substr(0, std::min(src.size(), std::size_t(columns_) * 4));
        rowColors_ = columns_;
    }
}

namespace {

// The cell boundaries of each row of the table whose definition starts at
// `at` (just past its first "trowd"), read ahead as the body reader will
// read them: rows go on while the text stays in the table, and the table
// ends at the first paragraph or text outside it. Nested tables, in starred
// groups, are passed over.
std::vector<std::vector<std::int32_t>> RowBoundsAhead(std::string_view data, std::size_t at) {
    std::vector<std::vector<std::int32_t>> rows;
    std::vector<std::int32_t> current;
    bool inTable = true;
    TRtfCursor c(data, at);
    ReadRtfParameter(c);
    while (!c.AtEnd() && rows.size() < std::size_t(RtfMaxTableRows)) {
        const int ch = c.Peek();
        if (ch == '{' && c.Peek(1) == '\\' && c.Peek(2) == '*') {
            SkipNextGroup(c);
            continue;
        }
        if (ch == '{' || ch == '}' || ch == '\r' || ch == '\n') {
            c.Skip();
            continue;
        }
        if (ch != '\\' || !IsWord(c)) {
            if (!inTable) break;  // text outside the table
            if (ch == '\\') c.Skip();
            c.Skip();
            continue;
        }
        const std::string_view word = WordAt(c);
        c.Skip(word.size() + 1);
        const std::int32_t value = ReadRtfParameter(c);
        if (c.Peek() == ' ') c.Skip();
        if (word == "trowd") {
            current.clear();
            inTable = true;
        } else if (word == "cellx") {
            if (RtfHasNumber(value)) current.push_back(value);
        } else if (word == "row") {
            if (!current.empty()) rows.push_back(current);
            inTable = false;
        } else if (word == "intbl") {
            inTable = true;
        } else if (word == "pard") {
            inTable = false;
        } else if (word == "bin") {
            c.Skip(RtfHasNumber(value) && value > 0 ? std::size_t(value) : 0);
        } else if (!inTable && (word == "par" || word == "sect" || word == "page" || word == "u" || word == "tab" ||
                                word == "line")) {
            break;
        }
    }
    return rows;
}

// Boundaries closer than this (a pixel) are one.
constexpr std::int32_t SameBound = 15;

}  // namespace

void TRtfPage::TakeTableColumns(const TRtfWord& trowd) {
    columnBounds_.clear();
    const char* at = trowd.name.data();
    if (at < data_.data() || at + trowd.name.size() > data_.data() + data_.size()) return;
    const auto rows = RowBoundsAhead(data_, std::size_t(at - data_.data()) + trowd.name.size());
    std::vector<std::int32_t> all;
    bool differ = false;
    for (const auto& row : rows) {
        all.insert(all.end(), row.begin(), row.end());
        const auto& first = rows.front();
        differ = differ || row.size() != first.size() ||
                 !std::equal(row.begin(), row.end(), first.begin(),
                             [](std::int32_t a, std::int32_t b) { return std::abs(a - b) <= SameBound; });
    }
    // Rows of one layout are read as they come, widths and all.
    if (!differ) return;
    std::sort(all.begin(), all.end());
    for (const std::int32_t b : all)
        if (columnBounds_.empty() || b - columnBounds_.back() > SameBound) columnBounds_.push_back(b);
    if (columnBounds_.size() > std::size_t(rec::table::MaxColumns)) {
        columnBounds_.clear();
        return;
    }
    TObjectRecord& r = openTable_->Rec();
    for (const std::int32_t b : columnBounds_) {
        const int width = std::max(0, RtfTwipsToPx(b) - widthSum_);
        r.SetByte(rec::table::WidthModesOffset + std::size_t(columns_), 1);
        r.SetAt<std::int16_t>(rec::table::ColumnWidthsOffset + std::size_t(columns_) * 2, I16(width));
        widthSum_ += width;
        ++columns_;
    }
    r.Set<rec::table::Columns>(std::uint8_t(columns_));
    firstRow_ = false;
    cellsLeft_ = columns_;
}

int TRtfPage::AddRowBound(std::int32_t twips) {
    const std::int32_t left = rowBounds_.empty() ? std::numeric_limits<std::int32_t>::min() : rowBounds_.back();
    rowBounds_.push_back(twips);
    if (columnBounds_.empty()) return 1;
    // The columns between the cell's left and right boundaries.
    const auto column = [&](std::int32_t b) {
        return int(std::upper_bound(columnBounds_.begin(), columnBounds_.end(), b + SameBound) - columnBounds_.begin());
    };
    const int first = rowBounds_.size() == 1 ? 0 : column(left);
    const int span = std::max(1, column(twips) - first);
    rowSpans_.push_back(span);
    return span;
}

void TRtfPage::FillSpannedColumns(int span) {
    for (int k = 1; k < span && cellsLeft_ > 0; ++k) {
        ++spanned_;
        EmitHead(true);
        paragraphsInCell_ = 0;
        if (--cellsLeft_ == 0)
            lastCellOpen_ = true;
        else
            Text += "<T>";
    }
}

void TRtfPage::OpenParagraph() {
    Text += ParaHead;
    numberRun_ = 0;
    ++SplitCounter;
    if (TableDepth() == 0) ++ParagraphsOutsideTables;
}

void TRtfPage::EnsureHead() {
    if (!std::string_view(Text).starts_with("<Z S")) Text.insert(0, ParaHead);
}

TOKWtesto* TRtfPage::NewPage() {
    TOKWtesto* page = imp_.Conv.NewImportPage();
    if (page) imp_.Pages.push_back(page);
    return page;
}

std::string TRtfPage::WriteContinueLinks(TOKWtesto& page, int level) {
    std::string written;
    if (!pagesMade_.empty()) {
        TOKWtesto* previous = pagesMade_.back();
        written = "<Z S0 ><$00" + Hex6(previous->Index()) + ">" + BackText + "<%><Z S0 >";
        // Appended where the text lies, not copied.
        if (!previous->MainBlock()) SetText(*previous, std::string());
        std::string& text = previous->MainBlock()->Bytes();
        if (!text.empty() && text.back() == '\0') text.pop_back();
        // "(Contents)" leads to the contents page this import made, else to
        // the first page of the hypertext.
        const std::int32_t contents = imp_.ContentsPage ? imp_.ContentsPage->Index() : 0;
        text += "<Z S0 ><Z S0 ><$00" + Hex6(page.Index()) + ">" + ForwardText + "<%> <$00" + Hex6(contents) +
                ">(Contents)<%><Z S0 >";
        text.push_back('\0');
    }
    if (imp_.ContentsPage) {
        imp_.ContentsText += "<Z S0 >";
        for (int k = 1; k < level; ++k) imp_.ContentsText += ". ";
        imp_.ContentsText += "<$00" + Hex6(page.Index()) + ">Page " + std::to_string(page.Index()) + "<%><Z S0 >";
    }
    return written;
}

void TRtfPage::SplitPage(int level, bool contentsLink) {
    TOKWtesto* page = NewPage();
    if (!page) return;
    const std::string back = WriteContinueLinks(*page, level);
    EnsureHead();
    std::string text = back + Text;
    if (contentsLink && imp_.ContentsPage)
        text += "<Z S0 ><$00" + Hex6(imp_.ContentsPage->Index()) + ">Contents<%><Z S0 >";
    text.push_back('\0');
    SetText(*page, std::move(text));
    Text.clear();
    numberRun_ = 0;
    SplitCounter = 0;
    pagesMade_.push_back(page);
    imp_.ProgressStep();
}

void TRtfPage::CountParagraph() {
    if (streamMode_) return;
    if (!Text.empty()) ++SplitCounter;
    if (kind_ == TRtfPageKind::Body && perPage_ > 0 && SplitCounter > perPage_ && !openTable_) SplitPage(0, false);
    if (SplitCounter > 0 && SplitCounter % 20 == 0) imp_.ProgressStep();
}

void TRtfPage::EmitHead(bool paragraph) {
    TRtfState& state = states_.Current();
    if (paragraph) CountParagraph();
    if (withoutStyles_) {
        state.styleNumber = 200;
        state.styleObject = nullptr;
    }
    if (!state.styleObject)
        state.styleObject = imp_.Set.GetObjectAt(stileParagrafo, imp_.Header.MapStyle(state.styleNumber));
    if (!state.styleObject) state.styleObject = imp_.Set.GetObjectAt(stileParagrafo, 0);
    // A paragraph with an outline level is a heading, whatever its style.
    if (paragraph && !withoutStyles_ && state.outlineLevel >= 0 && state.outlineLevel <= 8 &&
        !(state.styleObject && IsHeadingName(state.styleObject->GetName())))
        if (TOKWoggetto* heading = ImportHeadingStyle(imp_.Set, state.outlineLevel + 1)) state.styleObject = heading;
    TOKWoggetto* style = state.styleObject;
    const bool continuation = paragraph && continuation_;
    if (paragraph) continuation_ = false;
    if (paragraph && kind_ == TRtfPageKind::Body && makeContents_ && !streamMode_ && style && !continuation) {
        if (!imp_.ContentsPage) {
            imp_.ContentsPage = NewPage();
            imp_.ContentsText = "<Z S0 >Contents<Z S0 >";
        }
        // A heading in a table cell starts no page: the table would be torn
        // from its cells, a page for each.
        const std::string name = TableDepth() == 0 ? style->GetName() : std::string();
        if (name.starts_with("heading")) {
            int level = DigitsToInt(name.size() > 8 ? name.substr(8) : std::string(), titleLevel_ + 1);
            if (name.size() <= 8 || name[8] < '0' || name[8] > '9') level = titleLevel_ + 1;
            if (titleLevel_ >= level && !Text.empty()) SplitPage(level, true);
        }
    }
    TObjectRecord styleRec;
    if (style) styleRec = style->Rec();
    TObjectRecord& a = state.attrs;
    // A list paragraph keeps the page's numbering when the page would show
    // the number the document shows; else (a nested list, letters, a list
    // that starts elsewhere) the number is the paragraph's text.
    const std::uint8_t numbering = a.Get<rec::style::Numbering>();
    std::string label;
    if (paragraph && hasListText_) {
        hasListText_ = false;
        label = TrimBlanks(listText_);  // a tab reads as blanks
        const bool bullet = label.size() == 1 && !std::isalnum(static_cast<unsigned char>(label[0]));
        if (numbering == 10 || (numbering == 0 && bullet)) {
            a.Set<rec::style::Numbering>(10);
            label.clear();
        } else if ((numbering == 6 || numbering == 0) && label == std::to_string(numberRun_ + 1) + ".") {
            a.Set<rec::style::Numbering>(6);
            label.clear();
        } else if (!label.empty()) {
            a.Set<rec::style::Numbering>(0);
        }
    }
    if (paragraph) numberRun_ = a.Get<rec::style::Numbering>() == 6 ? numberRun_ + 1 : 0;
    // A run is told apart from its paragraph, whose head set its font.
    const TObjectRecord& base = paragraph ? styleRec : paraAttrs_;
    // The head is written straight into the text: built apart, it made a
    // string for every attribute it names.
    std::string& head = Text;
    const auto number = [&head](std::int64_t v) {
        char digits[24];
        head.append(digits, std::to_chars(digits, digits + sizeof digits, v).ptr);
    };
    if (paragraph) {
        head += "<Z S";
        number(style ? style->Index() : 0);
        head += ' ';
        if (TableDepth() == 0)
            ++ParagraphsOutsideTables;
        else
            ++paragraphsInCell_;
        if (!withoutFonts_) {
            const std::int16_t left = a.Get<rec::style::LeftIndent>();
            if (left == 0 || left == -a.Get<rec::style::FirstIndent>())
                a.Set<rec::style::LeftIndent>(I16(left + MinIndentPx()));
        }
    } else {
        head += "<Y ";
    }
    const auto num = [&](char letter, std::int64_t v) {
        head += letter;
        number(v);
        head += ' ';
    };
    const auto color = [&](char letter, std::uint32_t v) {
        head += letter;
        head += ColorToHex(v);
        head += ' ';
    };
    if (a.Get<rec::style::Color>() != base.Get<rec::style::Color>()) color('c', a.Get<rec::style::Color>());
    if (!withoutFonts_) {
        const std::string_view font = FontNameOf(a);
        if (font != FontNameOf(base)) {
            head += "F\"";
            head += font;
            head += "\" ";
        }
        if (a.Get<rec::style::Size>() != base.Get<rec::style::Size>()) num('s', a.Get<rec::style::Size>());
    }
    if (StyleBits(a.Get<rec::style::StyleBits>()) != StyleBits(base.Get<rec::style::StyleBits>()))
        num('y', StyleBits(a.Get<rec::style::StyleBits>()));
    if (a.Get<rec::style::Position>() != base.Get<rec::style::Position>()) num('p', a.Get<rec::style::Position>());
    if (paragraph) {
        const TObjectRecord& s = styleRec;
        if (a.Get<rec::style::AttributeP>() != s.Get<rec::style::AttributeP>())
            num('P', a.Get<rec::style::AttributeP>());
        if (a.Get<rec::style::Alignment>() != s.Get<rec::style::Alignment>()) num('A', a.Get<rec::style::Alignment>());
        if (a.Get<rec::style::Numbering>() != s.Get<rec::style::Numbering>()) num('N', a.Get<rec::style::Numbering>());
        if (a.Get<rec::style::Unit>() != s.Get<rec::style::Unit>()) num('M', a.Get<rec::style::Unit>());
        if (a.Get<rec::style::LineHeight>() != s.Get<rec::style::LineHeight>())
            num('L', a.Get<rec::style::LineHeight>());
        if (!withoutFonts_) {
            if (a.Get<rec::style::FirstIndent>() != s.Get<rec::style::FirstIndent>())
                num('I', a.Get<rec::style::FirstIndent>());
            if (a.Get<rec::style::LeftIndent>() != s.Get<rec::style::LeftIndent>())
                num('l', a.Get<rec::style::LeftIndent>());
            if (a.Get<rec::style::RightIndent>() != s.Get<rec::style::RightIndent>())
                num('r', a.Get<rec::style::RightIndent>());
            if (a.Get<rec::style::SpaceBefore>() != s.Get<rec::style::SpaceBefore>())
                num('t', a.Get<rec::style::SpaceBefore>());
            if (a.Get<rec::style::SpaceAfter>() != s.Get<rec::style::SpaceAfter>())
                num('b', a.Get<rec::style::SpaceAfter>());
        }
        if (a.Get<rec::style::LinkColor>() != s.Get<rec::style::LinkColor>())
            color('C', a.Get<rec::style::LinkColor>());
        if (a.Get<rec::style::LinkSize>() != s.Get<rec::style::LinkSize>()) num('S', a.Get<rec::style::LinkSize>());
        if (StyleBits(a.Get<rec::style::LinkStyle>()) != StyleBits(s.Get<rec::style::LinkStyle>()))
            num('Y', StyleBits(a.Get<rec::style::LinkStyle>()));
        paraAttrs_ = a;
        if (withoutFonts_) {
            paraAttrs_.SetStr<rec::style::FontName>(styleRec.GetStr<rec::style::FontName>());
            paraAttrs_.Set<rec::style::Size>(styleRec.Get<rec::style::Size>());
        }
        // The state goes on as the document set it.
        a.Set<rec::style::Numbering>(numbering);
    }
    head += '>';
    if (!label.empty()) {
        head += label;
        head += ' ';
    }
}

// ---------------------------------------------------------------- destinations

void TRtfPage::ReadPictureObject(TRtfCursor& c) {
    auto image = std::make_unique<TOKWoggetto>();
    image->SetKind(immagine);
    image->SetHypertext(&imp_.Set);
    image->Release();
    image->InitNew();
    image->SetName("Img" + std::to_string(imp_.Objects.size()));
    TRtfPictureSizes sizes;
    ReadPicture(*image, c, sizes, asBitmaps_);
    SkipRestOfGroup(c);
    TOKWoggetto* picture = imp_.Set.FindSameObject(*image);
    if (!picture) {
        imp_.Conv.RegisterImported(*image);
        if (!image->Registered()) return;
        picture = image.release();
    }
    std::unique_ptr<TOKWoggetto> placed = imp_.Set.AddImmagineNew(picture);
    if (!placed) return;
    TObjectRecord& r = placed->Rec();
    r.Set<rec::pimg::NaturalWidth>(I16(sizes.width));
    r.Set<rec::pimg::NaturalHeight>(I16(sizes.height));
    r.Set<rec::pimg::Width>(I16(sizes.displayWidth));
    r.Set<rec::pimg::Height>(I16(sizes.displayHeight));
    r.SetByte(23, 0);
    r.SetByte(28, 0);
    TOKWoggetto* raw = placed.get();
    if (streamMode_) {
        imp_.Own(std::move(placed));
    } else {
        imp_.Conv.RegisterImported(*raw);
        if (raw->Registered())
            placed.release();
        else
            imp_.Own(std::move(placed));
    }
    imp_.Objects.push_back(raw);
    SyncTables(TextLevel());
    EmitHead(pendingHead_);
    pendingHead_ = false;
    AppendReference(*raw);
}

void TRtfPage::ReadPicture(TOKWoggetto& image, TRtfCursor& c, TRtfPictureSizes& sizes, bool asBitmap) {
    TRtfWords words;
    ReadRtfPictureHead(c, words);
    const auto value = [&](const char* name) { return ControlValue(name, words); };
    std::int64_t picw = value("picw"), pich = value("pich");
    if (picw < 1) picw = 1000;
    if (pich < 1) pich = 1000;
    std::int64_t goalw = value("picwgoal"), goalh = value("pichgoal");
    if (goalw < 1) goalw = picw;
    if (goalh < 1) goalh = pich;
    const bool png = RtfPresent(value("pngblip")), jpeg = RtfPresent(value("jpegblip"));
    const bool bitmap = asBitmap || RtfPresent(value("picbmp"));
    if (bitmap) {
        picw = std::min(picw, goalw);
        pich = std::min(pich, goalh);
    }
    sizes.width = RtfTwipsToPx(picw);
    sizes.height = RtfTwipsToPx(pich);
    sizes.displayWidth = RtfTwipsToPx(goalw);
    sizes.displayHeight = RtfTwipsToPx(goalh);
    if (sizes.width < 1 || sizes.height < 1 || sizes.displayWidth < 1 || sizes.displayHeight < 1)
        sizes = TRtfPictureSizes();
    // No bitmap larger than the limits, whatever the file asks for.
    sizes.width = std::min(sizes.width, RtfMaxPictureSide);
    sizes.height = std::min(sizes.height, RtfMaxPictureSide);
    while (std::int64_t(sizes.width) * sizes.height > RtfMaxCanvasPixels) {
        sizes.width = std::max(1, sizes.width / 2);
        sizes.height = std::max(1, sizes.height / 2);
    }

    std::string data;
    if (!png && !jpeg) {
        data.reserve(22);
        const auto put16 = [&](std::uint16_t u) {
            data.push_back(char(u & 0xFF));
            data.push_back(char(u >> 8));
        };
        put16(0xCDD7);
        put16(0x9AC6);
        put16(0);
        put16(0);
        put16(0);
        put16(std::uint16_t(sizes.width));
        put16(std::uint16_t(sizes.height));
        put16(96);
        put16(0);
        put16(0);
        std::uint16_t sum = 0;
        for (int k = 0; k < 10; ++k)
            sum ^=
                std::uint16_t(std::uint8_t(data[std::size_t(k) * 2]) | std::uint8_t(data[std::size_t(k) * 2 + 1]) << 8);
        data.push_back(char(sum & 0xFF));
        data.push_back(char(sum >> 8));
    }
    const std::size_t header = data.size();
    std::string stored, fileName;
    if (SkipToRtfPictureData(c)) {
        // A PNG or JPEG picture the workers have encoded ahead is taken as
        // they stored it.
        TRtfStoredPicture ahead;
        std::size_t end = 0;
        if ((png || jpeg) && imp_.Pictures && imp_.Pictures->Take(c.pos, jpeg, ahead, end)) {
            c.pos = end;
            if (!ahead.bytes.empty()) {
                stored = std::move(ahead.bytes);
                fileName = std::move(ahead.fileName);
                sizes.width = ahead.width;
                sizes.height = ahead.height;
            }
        } else {
            HexToBinary(c, data);
        }
    }
    const bool hasData = data.size() > header;

    try {
        if ((png || jpeg) && hasData) {
            TRtfStoredPicture picture = EncodeRtfBlip(std::move(data), jpeg);
            if (!picture.bytes.empty()) {
                stored = std::move(picture.bytes);
                fileName = std::move(picture.fileName);
                sizes.width = picture.width;
                sizes.height = picture.height;
            }
        } else if (hasData && IsWindowsMetafile(data) && !bitmap) {
            stored = std::move(data);
            fileName = "p.wmf";
        } else if (hasData && IsWindowsMetafile(data)) {
            // Drawn once into a single pixel first: a metafile without
            // bitmaps gets no canvas of the size it declares.
            QImage probe(1, 1, QImage::Format_RGB32);
            QImage canvas;
            if (DrawWmfBitmaps(data, probe) > 0) canvas = QImage(sizes.width, sizes.height, QImage::Format_RGB32);
            if (!canvas.isNull()) {
                canvas.fill(Qt::white);
                if (DrawWmfBitmaps(data, canvas) > 0) stored = EncodeRtfBitmap(canvas, fileName);
            }
        }
    } catch (...) {
        stored.clear();
    }
    if (stored.empty()) {
        stored = ErrorImageBytes(fileName);
        sizes = TRtfPictureSizes();
    }
    const std::int32_t size = std::int32_t(std::min<std::size_t>(stored.size(), 0x7FFFFFFF));
    image.SetMainBlock(std::make_unique<TMemoryStream>(std::move(stored)));
    image.Rec().Set<rec::image::MainSize>(size);
    image.Rec().SetStr<rec::image::ArchiveName>(fileName);
    image.Rec().Set<rec::image::Width>(I16(sizes.width));
    image.Rec().Set<rec::image::Height>(I16(sizes.height));
    image.ReleasePicture();
}

void TRtfPage::ReadFootnote(TRtfCursor& c) {
    if (nesting_ >= RtfMaxSubReaders) {
        SkipRestOfGroup(c);
        return;
    }
    TRtfPage sub(imp_, TRtfPageKind::Footnote, nesting_ + 1);
    // The reference before the group printed the number the note shows.
    if (sub.ReadBody(c, std::max(1, footnote_ - 1))) SkipRestOfGroup(c);
    footnotes_.push_back(std::move(sub.Text));
}

void TRtfPage::ReadAnnotation(TRtfCursor& c) {
    std::string text = ReadGroupText(c);
    // The text reader escaped the page text's own characters already; only
    // TABs are left to expand.
    std::string body = author_ + "\r\n";
    for (const char ch : text) {
        if (ch == '\t')
            body += "        ";
        else
            body.push_back(ch);
    }
    auto note = std::make_unique<TOKWoggetto>();
    note->SetKind(shortObj);
    note->SetHypertext(&imp_.Set);
    note->Release();
    note->InitNew();
    note->SetStatus(status::small::Comment);
    note->SetMainBlock(std::make_unique<TMemoryStream>(std::move(body)));
    TOKWoggetto* raw = note.get();
    if (streamMode_) {
        imp_.Own(std::move(note));
    } else {
        imp_.Conv.RegisterImported(*raw);
        if (raw->Registered())
            note.release();
        else
            imp_.Own(std::move(note));
    }
    imp_.Objects.push_back(raw);
    if (pendingHead_) EmitHead(true);
    pendingHead_ = false;
    AppendReference(*raw);
}

std::string TRtfPage::ReadGroupText(TRtfCursor& c) {
    std::string text;
    int depth = 0;
    TRtfWords ignored;
    while (!c.AtEnd()) {
        const std::size_t before = c.pos;
        const int ch = c.Peek();
        if (ch == '{') {
            TRtfCursor look = c;
            look.Skip();
            SkipLineBreaks(look);
            if (look.Peek() == '\\' && look.Peek(1) == '*') {
                SkipNextGroup(c);
                continue;
            }
            if (IsWord(look) && IsSkippedInText(WordAt(look))) {
                SkipNextGroup(c);
                continue;
            }
            c.Skip();
            ++depth;
            continue;
        }
        if (ch == '}') {
            if (depth == 0) break;
            c.Skip();
            --depth;
            continue;
        }
        ignored.clear();
        ReadControlWords(c, ignored);
        ReadRtfText(c, footnote_, text);
        if (c.pos == before) c.Skip(c.Peek() == '\\' ? 2 : 1);
    }
    return text;
}

// ---------------------------------------------------------------- pages

void TRtfPage::AppendFootnotes() {
    if (footnotes_.empty()) return;
    // Each note a paragraph of its own after an empty one.
    Text += ParaHead;
    for (const std::string& note : footnotes_) {
        if (!std::string_view(note).starts_with("<Z S")) Text += ParaHead;
        Text += note;
    }
    footnotes_.clear();
    EnsureHead();
}

std::int32_t TRtfPage::FinishPage() {
    EnsureHead();
    AppendFootnotes();
    imp_.Conv.RepairTableMarkup(Text);
    // A table the repair released (no columns) frees its slot for the next
    // object: it is no layout for a later table.
    if (lastTable_ && lastTable_->IsFree()) lastTable_ = nullptr;
    TOKWtesto* page = NewPage();
    if (!page) {
        Text.clear();
        return imp_.ContentsPage ? imp_.ContentsPage->Index() : 0;
    }
    const std::string back = WriteContinueLinks(*page, 0);
    EnsureHead();
    SetText(*page, back + Text + std::string(1, '\0'));
    const std::string context = "BadPageId" + std::to_string(page->Index());
    page->Rec().SetStrAt(ContextIdOffset, ContextIdMax, context);
    page->TitleFromText();
    const std::string report =
        (context + ":" + std::to_string(page->Index()) + ")................................").substr(0, 32);
    imp_.Conv.ImportReport.push_back("(" + report + ".." + page->GetName());
    Text.clear();
    numberRun_ = 0;
    imp_.ProgressStep();
    ProcessMessages();
    return imp_.ContentsPage ? imp_.ContentsPage->Index() : page->Index();
}

}  // namespace tavora
