// Paragraph styles: objects of kind stileParagrafo, found by name, kept
// uniquely named, merged, and the two defaults every document has.

#include <algorithm>
#include <cstring>

#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "document/uOKWstatus.h"

namespace tavora {

namespace {

// The style box's entry for making a new style; no style may bear it.
constexpr std::string_view NewStyleEntry = "\xA7 Custom / +";

// The attributes a style stores: the in-memory bytes past the stored record
// differ between a style read from a file and one made new, so they must not
// decide whether two styles are the same.
constexpr std::size_t StoredAttributesBytes =
    static_cast<std::size_t>(ObjectRecordSize(stileParagrafo)) - rec::style::AttributesOffset;

}  // namespace

void TOKWset::CreateDefaultStyles() {
    const auto make = [this](const std::string& name, bool forTables) {
        auto made = std::make_unique<TOKWoggetto>();
        made->SetKind(stileParagrafo);
        made->SetHypertext(this);
        made->Release();
        made->SetStatus(status::inuse::InUse);
        made->SetName(name);
        if (forTables) {
            made->Rec().Set<rec::style::LeftIndent>(0);
            made->Rec().Set<rec::style::RightIndent>(0);
        }
        TOKWoggetto* style = made.get();
        style->Register(-1);
        if (style->Registered()) (void)made.release();  // the table owns it now
        return style;
    };
    defaultStyle_ = make("[no style]", false);
    defaultTableStyle_ = make("[no style intab]", true);
    Modified = false;
}

std::int32_t TOKWset::FindStyle(const std::string& name) const {
    const Table& styles = TableOf(stileParagrafo);
    for (std::size_t i = 0; i < styles.size(); ++i)
        if (styles[i] && !styles[i]->IsFree() && SameNameAZ(styles[i]->GetName(), name))
            return static_cast<std::int32_t>(i);
    return -1;
}

TOKWoggetto* TOKWset::GetStyleByName(const std::string& name) const {
    const std::int32_t index = FindStyle(name);
    return index < 0 ? nullptr : TableOf(stileParagrafo)[static_cast<std::size_t>(index)].get();
}

bool TOKWset::StyleExists(const std::string& name) const { return NameExists(name, stileParagrafo); }

std::string TOKWset::UniqueStyleName(const std::string& name) const {
    return UniqueName(name == NewStyleEntry ? "AA" + name : name, stileParagrafo);
}

void TOKWset::FixStyleNames() {
    const Table& styles = TableOf(stileParagrafo);
    for (std::size_t i = 0; i < styles.size(); ++i) {
        TOKWoggetto* style = styles[i].get();
        if (!style || style->IsFree()) continue;
        const std::string name = style->GetName();
        const bool borneBefore =
            std::any_of(styles.begin(), styles.begin() + static_cast<std::ptrdiff_t>(i),
                        [&](const auto& s) { return s && !s->IsFree() && SameNameAZ(s->GetName(), name); });
        if (borneBefore) style->SetName(UniqueStyleName(name));
    }
}

const std::vector<std::string>& TOKWset::GetStyleNames() {
    styleNames_.clear();
    for (const auto& style : TableOf(stileParagrafo))
        if (style && !style->IsFree()) styleNames_.push_back(style->GetName());
    std::stable_sort(styleNames_.begin(), styleNames_.end(),
                     [](const std::string& a, const std::string& b) { return LowerAZ(a) < LowerAZ(b); });
    return styleNames_;
}

int TOKWset::MergeStyle(std::int32_t from, std::int32_t to) {
    const Table& styles = TableOf(stileParagrafo);
    const auto count = static_cast<std::int32_t>(styles.size());
    if (from == to || from < 0 || to < 0 || from >= count || to >= count) return 0;
    TOKWoggetto* removed = styles[static_cast<std::size_t>(from)].get();
    const TOKWoggetto* kept = styles[static_cast<std::size_t>(to)].get();
    if (!removed || removed->IsFree() || !kept || kept->IsFree()) return 0;

    int pages = 0;
    for (const auto& object : TableOf(testoHtml)) {
        if (!object || object->IsFree()) continue;
        if (auto* page = dynamic_cast<TOKWtesto*>(object.get())) {
            page->RenumberStyle(from, to);
            ++pages;
        }
    }
    removed->Release();
    return pages;
}

TOKWoggetto* TOKWset::FindSameStyle(const TOKWoggetto& style) const {
    const std::uint8_t* wanted = style.Rec().data() + rec::style::AttributesOffset;
    for (const auto& s : TableOf(stileParagrafo))
        if (s && !s->IsFree() &&
            std::memcmp(s->Rec().data() + rec::style::AttributesOffset, wanted, StoredAttributesBytes) == 0)
            return s.get();
    return nullptr;
}

}  // namespace tavora
