// Services on the stored text of a page that search, word count, export,
// import and the keyword features use without opening the page in the
// editor.
#include "document/uOKWlistItems.h"
#include "document/uOKWpagetext.h"

#include <QChar>
#include <array>
#include <charconv>

#include "document/uOKWrefs.h"
#include "document/uOKWset.h"
#include "document/uOKWtagscan.h"
#include "document/uOKWtesto.h"
#include "document/uOKWstatus.h"
#include "foundation/CodePage.h"
#include "foundation/u3Utils.h"
#include "foundation/uMsgDir.h"

namespace tavora {

namespace {

constexpr char EmptyPageText[] = "<Z S0 >";  // and its zero byte
constexpr std::size_t MaxTitle = 71;
constexpr std::size_t TitleGatherLimit = 35;

using CaseTable = std::array<unsigned char, 256>;

CaseTable MakeLowerTable(int codePage) {
    CaseTable table{};
    for (int b = 0; b < 256; ++b) {
        const char16_t u = ByteToUnicode(static_cast<unsigned char>(b), codePage);
        const char16_t lower = QChar(u).toLower().unicode();
        unsigned char out = static_cast<unsigned char>(b);
        if (lower != u && !UnicodeToByte(lower, codePage, out)) out = static_cast<unsigned char>(b);
        table[std::size_t(b)] = out;
    }
    return table;
}

const CaseTable& LowerTable(int codePage) {
    static const std::array<CaseTable, 9> tables = [] {
        std::array<CaseTable, 9> t{};
        for (int i = 0; i < 9; ++i) t[std::size_t(i)] = MakeLowerTable(1250 + i);
        return t;
    }();
    if (!IsSupportedCodePage(codePage)) codePage = DefaultCodePage;
    return tables[std::size_t(codePage - 1250)];
}

int CodePageOf(const TOKWoggetto& object) { return HypertextCodePage(object.Hypertext()); }

bool IsWordChar(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 192;
}

std::string TrimLeadingControls(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && static_cast<unsigned char>(text[i]) <= 32) ++i;
    return std::string(text.substr(i));
}

bool Contains(const std::string& text, const std::string& term) { return text.find(term) != std::string::npos; }

}  // namespace

std::string LowerCodePage(std::string_view text, int codePage) {
    const CaseTable& table = LowerTable(codePage);
    std::string out(text);
    for (char& c : out) c = static_cast<char>(table[static_cast<unsigned char>(c)]);
    return out;
}

int CountWords(std::string_view text, int flags, int& lines, int& characters) {
    int words = 0;
    bool inWord = false;
    bool lettered = false;
    const auto endWord = [&] {
        if (inWord && ((flags & CountDigitWords) || lettered)) ++words;
        inWord = false;
        lettered = false;
    };
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\n') {
            ++lines;
            endWord();
        } else if (c == '\r') {
            continue;
        } else if (IsWordChar(c)) {
            ++characters;
            inWord = true;
            if (c < '0' || c > '9') lettered = true;
        } else {
            endWord();
            if (flags & CountAllChars) ++characters;
        }
    }
    endWord();
    return words;
}

int RenumberStyle(TOKWtesto& text, std::int32_t from, std::int32_t to) {
    text.RenumberStyle(from, to);
    return 1;
}

// ---- plain text, terms, words, title ----

std::string TOKWtesto::GetPlainText(int flags) {
    const std::string* bytes = MainBytes(*this);
    if (!bytes) return {};
    const std::string_view text = std::string_view(*bytes).substr(0, TaggedTextEnd(*bytes));
    const bool tagged = rec_.Get<rec::page::TextVersion>() >= 2;

    std::string plain;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t open = text.find('<', i);
        // Stored texts blank repeated run heads with byte 3; like every
        // reader of tagged text, skip bytes below 32.
        for (std::size_t k = i; k < std::min(open, text.size()); ++k)
            if (static_cast<unsigned char>(text[k]) >= 32) plain += text[k];
        if (open == std::string_view::npos) break;
        const std::size_t close = text.find('>', open + 1);
        if (close == std::string_view::npos) break;  // a tag left open ends the text
        const char letter = open + 1 < close ? text[open + 1] : '\0';
        if (tagged && (letter == 'D' || letter == 'F' || letter == 'R')) {
            const char end[] = {'<', static_cast<char>(letter - 'A' + 'a'), '>', '\0'};
            const std::size_t closing = text.find(end, close + 1);
            i = closing == std::string_view::npos ? text.size() : closing + 3;
            continue;
        }
        if (tagged && letter == 'Z') plain += "\r\n";
        i = close + 1;
    }
    if (!(flags & PlainKeepCase)) plain = LowerCodePage(plain, CodePageOf(*this));
    return DecodeEntities(plain);
}

std::string TOKWtesto::MatchTerms(std::string first1, std::string second1, std::string first2, std::string second2,
                                  int flags) {
    if (kind_ != testoHtml || !HasMainBlock()) return {};
    if (first1.empty() && second1.empty() && first2.empty() && second2.empty()) return {};
    if (!(flags & PlainKeepCase)) {
        const int cp = CodePageOf(*this);
        for (std::string* term : {&first1, &second1, &first2, &second2}) *term = LowerCodePage(*term, cp);
    }
    // The terms close up in a fixed order: a lone second term takes the
    // first place, an empty first alternative gives way to the second, and
    // only then does a lone second term of the second alternative move up.
    // A lone last term therefore ends up as a second term with no first one
    // and finds nothing.
    if (first1.empty() && !second1.empty()) first1.swap(second1);
    if (first1.empty() && second1.empty()) {
        first1.swap(first2);
        second1.swap(second2);
    }
    if (first2.empty() && !second2.empty()) first2.swap(second2);

    const std::string plain = GetPlainText(flags);
    if (!first1.empty() && Contains(plain, first1) && (second1.empty() || Contains(plain, second1))) return first1;
    if (!first2.empty() && Contains(plain, first2) && (second2.empty() || Contains(plain, second2))) return first2;
    return {};
}

int TOKWtesto::CountWords(int flags, int& lines, int& characters) {
    if (IsFree()) return 0;
    return tavora::CountWords(GetPlainText(0), flags, lines, characters);
}

void TOKWtesto::TitleFromText() {
    if (!GetName().starts_with("Untitled")) return;
    const std::string text = MainText(*this);

    std::string gathered;
    std::string result;
    bool decided = false;
    std::size_t i = 0;
    while (i < text.size() && !decided) {
        const std::size_t open = text.find('<', i);
        gathered += TrimLeadingControls(std::string_view(text).substr(i, open == std::string::npos ? open : open - i));
        if (gathered.size() > TitleGatherLimit) break;
        if (open == std::string::npos) break;
        const std::size_t close = text.find('>', open + 1);
        if (close == std::string::npos) break;
        if (open + 1 < close && text[open + 1] == 'Z') {
            if (gathered.size() > 5) {
                if (gathered == "(...continue)") {
                    gathered.clear();
                } else {
                    result = gathered;
                    decided = true;
                }
            } else if (!gathered.empty() && gathered.back() != ' ') {
                gathered += ' ';
            }
        }
        i = close + 1;
    }
    if (!decided) result = gathered;

    result = TrimLeadingControls(result);
    const std::size_t blanks = result.find("   ");
    if (blanks != std::string::npos && blanks >= 2) result.resize(blanks);
    result = AttributeText(DecodeEntitiesForTitle(result));
    if (result.size() > MaxTitle) result.resize(MaxTitle);
    if (!result.empty()) SetName(result);
}

// ---- navigation and keywords ----

void TOKWtesto::AppendNavigation(std::int32_t contentsId) {
    const std::string* bytes = MainBytes(*this);
    if (!bytes || bytes->empty() || index_ <= 0) return;
    std::string& text = main_->Bytes();
    text.resize(TaggedTextEnd(text));  // the closing zero byte goes; a new one follows
    const auto ref = [](std::int32_t id) { return "<$00" + IntToHexLower(static_cast<std::uint32_t>(id), 6) + ">"; };
    text += "<Z S0 >" + ref(index_ - 1) + "&lt;&lt;<%> " + ref(index_ + 1) + "&gt;&gt;<%> " + ref(contentsId) +
            "(Contents)<%><Z S0 >";
    text.push_back('\0');
}

void TOKWtesto::SetKeywords(const std::vector<std::string>& names, std::vector<std::pair<std::string, int>>* made,
                            bool keepExisting) {
    if (names.empty()) return;
    constexpr int slotCount = rec::page::KeywordSlots;
    const auto slotOffset = [](int i) { return rec::page::KeywordsOffset + 4 * std::size_t(i); };

    int next = 0;
    if (keepExisting) {
        std::vector<std::int32_t> used;
        for (int i = 0; i < slotCount; ++i)
            if (const std::int32_t k = rec_.At<std::int32_t>(slotOffset(i)); k != -1) used.push_back(k);
        for (int i = 0; i < slotCount; ++i)
            rec_.SetAt<std::int32_t>(slotOffset(i), i < static_cast<int>(used.size()) ? used[std::size_t(i)] : -1);
        next = static_cast<int>(used.size());
    }

    for (const std::string& name : names) {
        auto fresh = std::make_unique<TOKWoggetto>();
        fresh->SetKind(keyword);
        fresh->SetHypertext(set_);
        fresh->Release();
        fresh->SetName(name);
        TOKWoggetto* word = set_ ? set_->FindSameObject(*fresh) : nullptr;
        if (!word) {
            fresh->Register(-1);
            if (!fresh->Registered()) continue;
            word = fresh.release();  // the hypertext owns it now
            if (made) made->emplace_back(name, 1);
        }
        if (next < slotCount) rec_.SetAt<std::int32_t>(slotOffset(next++), word->Index());
    }
}

// ---- browse sequence ----

namespace {

// The page of the same group whose number is the closest on one side of
// the page's own (step -1: below, +1: above). Negative numbers are not
// numbered and take no part. Among equal numbers the first in index order
// wins; a page exactly one step away ends the search.
std::int32_t SequenceNeighbour(const TOKWtesto& page, int step) {
    const TOKWset* set = page.Hypertext();
    const int number = page.Rec().Get<rec::page::BrowseNumber>();
    if (number < 0 || !set) return page.Index();
    const std::int16_t group = page.Rec().Get<rec::page::BrowseGroup>();
    std::int32_t found = page.Index();
    int best = 0;
    bool any = false;
    for (std::int32_t i = 0, n = set->Count(testoHtml); i < n; ++i) {
        const TOKWoggetto* other = set->GetObjectAt(testoHtml, i);
        if (!other || other->IsFree() || other->Rec().Get<rec::page::BrowseGroup>() != group) continue;
        const int candidate = other->Rec().Get<rec::page::BrowseNumber>();
        if (candidate < 0 || (candidate - number) * step <= 0) continue;
        if (!any || (best - candidate) * step > 0) {
            found = i;
            best = candidate;
            any = true;
        }
        if (candidate == number + step) break;
    }
    return found;
}

}  // namespace

std::int32_t TOKWtesto::GetPrevPage() const { return SequenceNeighbour(*this, -1); }

std::int32_t TOKWtesto::GetNextPage() const { return SequenceNeighbour(*this, +1); }

// ---- renumbering styles ----

bool TOKWtesto::RenumberStyle(std::int32_t from, std::int32_t to) {
    if (!MainBytes(*this)) return false;
    const std::string& in = main_->Bytes();
    const std::size_t end = TaggedTextEnd(in);
    constexpr std::string_view Head = "<Z S";

    std::string out;
    out.reserve(in.size() + 16);
    bool changed = false;
    std::size_t i = 0;
    while (true) {
        const std::size_t at = in.find(Head, i);
        if (at == std::string::npos || at >= end) break;
        out.append(in, i, at - i);
        const std::size_t digits = at + Head.size();
        const std::size_t limit = std::min(end, digits + 12);
        const std::size_t blank = in.find(' ', digits);
        if (blank == std::string::npos || blank >= limit) {
            ShowError("Truncated line!");
            out.append(Head);
            i = digits;
            continue;
        }
        std::int32_t style = 0;
        const auto [ptr, ec] = std::from_chars(in.data() + digits, in.data() + blank, style);
        if (ec == std::errc() && ptr == in.data() + blank && style == from) {
            out += "<Z S" + std::to_string(to) + " ";
            changed = true;
        } else {
            out.append(in, at, blank + 1 - at);
        }
        i = blank + 1;
    }
    out.append(in, i, std::string::npos);
    if (!changed) return false;
    main_->Assign(std::move(out));
    if (set_) SetChangeStamp(set_->SaveCounter());
    return true;
}

// ---- auto import ----

TOKWoggetto* TOKWoggetto::GetAutoImportTarget() {
    if (kind_ != speclink || rec_.Get<rec::slink::Action>() != status::slink::AutoImport) return this;
    const std::string name = MainText(*this);
    if (name.empty() || !set_) return this;
    TOKWoggetto* page = set_->FindPageByExportName(name);
    return page ? page : this;
}

void TOKWtesto::ResolveAutoImports() {
    if (!MainBytes(*this) || main_->Bytes().empty()) {
        SetMainBlock(std::make_unique<TMemoryStream>(std::string(EmptyPageText, sizeof EmptyPageText)));
        return;
    }
    if (!set_) return;

    // A link field naming an auto-import link names its page instead; one
    // naming nothing names nothing.
    const auto resolveField = [](TOKWoggetto& holder, std::size_t offset) {
        const std::int32_t value = holder.Rec().At<std::int32_t>(offset);
        if (value == -1) return;
        TOKWoggetto* named = ResolveReference(holder, value);
        if (!named) {
            holder.Rec().SetAt<std::int32_t>(offset, -1);
        } else if (named->Kind() == speclink && named->Rec().Get<rec::slink::Action>() == status::slink::AutoImport) {
            holder.Rec().SetAt<std::int32_t>(offset, named->GetAutoImportTarget()->GetId());
        }
    };

    std::string& text = main_->Bytes();
    TTagScanner scan(text);
    TTagInfo tag;
    while (scan.NextRef(tag)) {
        const int top = tag.Top();
        if (!(top == speclink || top == shortObj || top == immagineNew || (top >= inputStat && top <= multiMedia)))
            continue;
        TOKWoggetto* object = set_->GetObjectAt(AsKind(top), static_cast<std::int32_t>(tag.Low24()));
        if (!object || object->IsFree()) continue;
        switch (object->Kind()) {
            case speclink:
                if (object->Rec().Get<rec::slink::Action>() == status::slink::AutoImport) {
                    TOKWoggetto* target = object->GetAutoImportTarget();
                    if (target != object) PatchRefId(text, tag, static_cast<std::uint32_t>(target->GetId()));
                } else {
                    resolveField(*object, rec::slink::Target::offset);
                }
                break;
            case shortObj:
                if (object->Status() == status::small::Reference) resolveField(*object, rec::small::Reference::offset);
                break;
            case immagineNew:
                for (int z = 0; z < rec::zone::Count; ++z)
                    resolveField(*object, rec::pimg::ZonesOffset + rec::zone::Bytes * std::size_t(z) + rec::zone::Link);
                if (object->IsFloating()) resolveField(*object, rec::pimg::Link::offset);
                break;
            case bottoneCGI: resolveField(*object, rec::button::Link::offset); break;
            default: break;
        }
    }
}

void TOKWset::ResolvePageAliases() {
    for (std::int32_t i = 0, n = Count(testoHtml); i < n; ++i) {
        auto* page = dynamic_cast<TOKWtesto*>(GetObjectAt(testoHtml, i));
        if (page && !page->IsFree()) page->ResolveAutoImports();
    }
}

}  // namespace tavora
