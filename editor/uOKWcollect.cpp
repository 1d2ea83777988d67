// What a paragraph refers to: control indices of its inline objects, the
// objects, pictures, links and styles a copy must carry, and the named
// objects of a text. Inline tables are searched through their cells.
#include <algorithm>

#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "editor/uOKWbox.h"

namespace tavora {

namespace {

// Skips null and keeps the order of first appearance. The search is linear over the list.
template <typename T>
void AddOnce(std::vector<T*>& list, T* item) {
    if (item && std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}

// Every paragraph of every cell of a table.
template <typename F>
void ForEachCellParagraph(const ITableCells& table, F&& f) {
    for (std::int32_t r = 0; r < table.RowCount(); ++r)
        for (std::int32_t c = 0; c < table.ColumnCount(); ++c)
            if (const TOKWbox* cell = table.CellAt(r, c))
                for (const auto& p : cell->Paragraphs) f(*p);
}

// Gives an exclusive end. With 10 characters, -1 and 25 both become 10, while 4 stays 4.
int EndOf(const TOKWparag& p, int toChar) {
    const int n = int(p.Text.size());
    return toChar < 0 || toChar > n ? n : toChar;
}

// Compared with the top byte of a link id: 0x6F000012 shifted right by 24 gives 0x6F and matches.
// Links with another top byte aren't collected.
constexpr std::uint32_t LocalLinkTop = 0x6F;

}  // namespace

// A table's own index comes before those of its cells, and nested tables are followed by
// recursion. Repeated indices are kept.
void TOKWparag::CollectObjectIds(std::vector<std::int32_t>& list, int fromChar, int toChar) const {
    const int end = EndOf(*this, toChar);
    for (int i = std::max(fromChar, 0); i < end; ++i) {
        TOKWoggetto* obj = ObjectAt(i);
        if (!obj) continue;
        list.push_back(obj->GetControlIndex());
        // The character range belongs to the outer paragraph only; a table inside it is taken
        // whole, hence 0 and -1.
        if (ITableCells* t = TableCellsOf(obj))
            ForEachCellParagraph(*t, [&](const TOKWparag& p) { p.CollectObjectIds(list, 0, -1); });
    }
}

void TOKWparag::RemoveObjectIds(std::vector<std::int32_t>& list) const {
    for (int i = 0; i < int(Text.size()); ++i) {
        TOKWoggetto* obj = ObjectAt(i);
        if (!obj) continue;
        const std::int32_t id = obj->GetControlIndex();
        // Removes every occurrence of the index, not just the first.
        list.erase(std::remove(list.begin(), list.end(), id), list.end());
        if (ITableCells* t = TableCellsOf(obj))
            ForEachCellParagraph(*t, [&](const TOKWparag& p) { p.RemoveObjectIds(list); });
    }
}

// Objects are listed as they are met, without a check for repeats, while pictures and links are
// entered once. The lists are shared with the recursion, so that holds across nested cells too.
void TOKWparag::CollectObjectsAndLinks(std::vector<TOKWoggetto*>& objects, std::vector<TOKWoggetto*>& pictures,
                                       std::vector<TOKWoggetto*>& links, int fromChar, int toChar) const {
    const int end = EndOf(*this, toChar);
    // Without a box there is no text to resolve link ids, so links are skipped but objects and
    // pictures are still gathered.
    TOKWtesto* text = Box ? Box->WorkingText() : nullptr;
    for (int i = std::max(fromChar, 0); i < end; ++i) {
        if (TOKWoggetto* obj = ObjectAt(i)) {
            objects.push_back(obj);
            if (ITableCells* t = TableCellsOf(obj)) {
                // The table object may itself be a text box with its own background, apart from
                // those of its cells.
                if (auto* tableBox = dynamic_cast<TOKWbox*>(t)) AddOnce(pictures, tableBox->BackgroundPicture);
                for (std::int32_t r = 0; r < t->RowCount(); ++r)
                    for (std::int32_t c = 0; c < t->ColumnCount(); ++c)
                        if (TOKWbox* cell = t->CellAt(r, c)) AddOnce(pictures, cell->BackgroundPicture);
                ForEachCellParagraph(
                    *t, [&](const TOKWparag& p) { p.CollectObjectsAndLinks(objects, pictures, links, 0, -1); });
            }
        }
        const std::int32_t link = Chars.LinkIdAt(std::size_t(i));
        if (link != -1 && (std::uint32_t(link) >> 24) == LocalLinkTop && text)
            AddOnce(links, text->GetObjectByRef(link));
    }
}

// The paragraph's own style comes first, then those in its tables; one shared list keeps each
// style single.
void TOKWparag::CollectStyles(std::vector<TOKWoggetto*>& list) const {
    AddOnce(list, Style.StyleObj);
    for (int i = 0; i < int(Text.size()); ++i)
        if (ITableCells* t = TableCellsOf(ObjectAt(i)))
            ForEachCellParagraph(*t, [&](const TOKWparag& p) { p.CollectStyles(list); });
}

// Entries follow text order, with a table before its contents. Objects standing in the text are
// added even if their name is empty or already listed; link objects must bring a new name.
void TOKWparag::CollectNamedObjects(std::vector<std::pair<std::string, TOKWoggetto*>>& names) const {
    TOKWtesto* text = Box ? Box->WorkingText() : nullptr;
    for (int i = 0; i < int(Text.size()); ++i) {
        if (TOKWoggetto* obj = ObjectAt(i)) {
            std::string name = LowerAZ(obj->GetIdName());
            // An unnamed multimedia object with index 3 is entered as "mm3".
            if (name.empty() && obj->Kind() == multiMedia) name = "mm" + std::to_string(obj->Index());
            names.emplace_back(name, obj);
            if (ITableCells* t = TableCellsOf(obj))
                ForEachCellParagraph(*t, [&](const TOKWparag& p) { p.CollectNamedObjects(names); });
        }
        const std::int32_t link = Chars.LinkIdAt(std::size_t(i));
        if (link != -1 && (std::uint32_t(link) >> 24) == LocalLinkTop && text) {
            if (TOKWoggetto* obj = text->GetObjectByRef(link)) {
                const std::string name = LowerAZ(obj->GetIdName());
                // A link spans many characters and is met at each of them, so this test keeps it
                // to one entry. It compares names, not pointers: an unnamed link object is left
                // out once any entry has an empty name.
                const bool present =
                    std::any_of(names.begin(), names.end(), [&](const auto& e) { return e.first == name; });
                if (!present) names.emplace_back(name, obj);
            }
        }
    }
}

// Paragraphs are taken in order and names is appended to, not cleared. FormRangeOf empties it
// first and relies on the order to find the form before an object.
void TOKWbox::CollectNamedObjects(std::vector<std::pair<std::string, TOKWoggetto*>>& names) const {
    for (const auto& p : Paragraphs) p->CollectNamedObjects(names);
}

}  // namespace tavora
