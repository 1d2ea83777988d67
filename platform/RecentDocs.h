// The desktop's list of recently used documents (the XDG "recently-used.xbel"
// in the user's data folder), which file choosers and launchers offer.
#pragma once

#include <QString>
#include <string>

namespace tavora {

// The user's XDG data folder: $XDG_DATA_HOME when it is an absolute path,
// else ~/.local/share; without a trailing "/".
QString XdgDataHome();

// Adds a document to the recent list, or leaves the list alone when it
// already names it. The path is made absolute; "" and paths of folders are
// ignored. The list is rewritten in one piece (a complete new file renamed
// into place); a list that cannot be understood is left untouched. True when
// the document is on the list afterwards.
bool AddToRecentDocuments(const std::string& path, const QString& applicationName);

}  // namespace tavora
