// What the object list (document/widgets/uOKWListView.h) shows of a
// hypertext's objects of one kind, how it orders them and how an in-place
// rename reaches the object. No widgets here.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/u3Const.h"

namespace tavora {

class TOKWoggetto;
class TOKWset;

// One row: the object id is the row's data, so the list survives document
// changes that keep ids.
struct TListEntry {
    std::int32_t id = -1;
    std::string caption;
    int icon = -1;
    // Sub-items: size (decimal), archive file name, and for pages the index
    // in decimal and as 6 upper-case hexadecimal digits.
    std::vector<std::string> subItems;
};

// Column of the list: 0 "Title", 1 "Size", 2 "File name", 3 "# page", 4 the
// page index in hexadecimal (no caption).
inline constexpr int ListColumnCount = 5;
extern const char* const ListColumnTitles[ListColumnCount];

// Decides whether an object is listed; it may change `accept`.
using TListFilter = std::function<void(TOKWoggetto& object, bool& accept)>;

// The rows of a reload: every non-free object of the kind in index order,
// except links to hypertexts and dbloc objects whose role is not 11, unless
// the filter decides otherwise.
std::vector<TListEntry> ListEntries(TOKWset& set, TOggettiHel kind, const TListFilter& filter);
// The row of one object as a reload makes it.
TListEntry ReloadEntry(const TOKWoggetto& object, TOggettiHel listed);
// The row an explicit addition makes: a link to a hypertext shows the short
// part of its description and the hypertext icon; dbloc objects get the
// generic icon.
TListEntry AddedEntry(const TOKWoggetto& object, TOggettiHel listed);

// Ascending order by a column (0..3): captions and file names lower-cased
// and compared byte by byte, sizes and page numbers as integers (an empty or
// non-numeric text counts 0). A row that lacks the column compares equal.
// Negative, 0 or positive.
int CompareListEntries(const TListEntry& a, const TListEntry& b, int column, int codePage);
// Stable sort by the column; rows that compare equal keep their order.
void SortListEntries(std::vector<TListEntry>& entries, int column, int codePage);

// Renames an object from its list row: when the text differs from the
// object's name other than in letter case, keywords and paragraph styles
// take a name no other object of the kind has; otherwise the text is taken
// as typed. Marks the document modified; returns the name stored.
std::string RenameListObject(TOKWoggetto& object, const std::string& text);

// Document bytes lower-cased character by character in the code page.
std::string LowerBytes(std::string_view text, int codePage);
// The code page of a hypertext's texts (names, titles, remarks, page text):
// the one of its font character set, or its environment's for the default
// set. Every window that shows or takes the document's bytes goes through
// this one rule, so that a name reads the same in a list, a dialog and an
// export.
int DocumentCodePage(TOKWset& set);
// The same for a hypertext that may be none: without one, the open
// document's (OpenDocumentCodePage).
int HypertextCodePage(TOKWset* set);

}  // namespace tavora
