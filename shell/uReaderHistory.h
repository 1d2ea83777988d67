// The page histories of the windows that read a hypertext (the main window
// and the reader windows). An entry of a history combo box is the address
// of a page ("ondix://" file "|" page), its text, together with the frames
// that links filled in that page since it was shown, so that going back to
// a frameset shows it as it was.
#pragma once

#include <cstdint>
#include <string>

#include <QMetaType>

#include "editor/widgets/uOKWframeSet.h"

class QComboBox;

namespace tavora {

// The address of the entry at index ("" for none).
std::string HistoryAddress(const QComboBox& combo, int index);
// The frames filled in the entry's page (none for an entry without).
TFrameTrail HistoryTrail(const QComboBox& combo, int index);
// The entry at index is the page at that address with those frames.
bool IsHistoryPlace(const QComboBox& combo, int index, const std::string& address, const TFrameTrail& trail);
// The entry nearest to `index` that is that place (-1 for none): where the
// list stays when the entry picked could not be shown.
int NearestHistoryPlace(const QComboBox& combo, int index, const std::string& address, const TFrameTrail& trail);
void InsertHistoryPlace(QComboBox& combo, int index, const std::string& address, const TFrameTrail& trail);
// Takes out the entries of page `page` of the document `file` (a deleted
// page), and one of two equal entries that then stand side by side. The
// current entry stays where it was, or the one before it takes its place
// when it goes. Nothing is shown; the caller sets its Back and Forward.
void RemoveHistoryPage(QComboBox& combo, const std::string& file, std::int32_t page);
// The open document was saved under a new name: its entries follow it, so
// that Back and a pick from the list still find its pages. Two equal entries
// that then stand side by side become one.
void RenameHistoryFile(QComboBox& combo, const std::string& from, const std::string& to);
// Takes out every entry of the document `file`: a document closed without a
// name leaves nothing a later pick could find.
void RemoveHistoryFile(QComboBox& combo, const std::string& file);
// The page a window goes to when the one it showed was deleted: the cover
// page when there is one, else the first page; -1 when no page is left.
std::int32_t PageAfterDeletion(TOKWset& set);

}  // namespace tavora

Q_DECLARE_METATYPE(tavora::TFrameTrail)
