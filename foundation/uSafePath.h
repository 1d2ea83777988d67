// The one gate every name from outside passes before it becomes a path on
// disk: export file names chosen by a document (page aliases, archived file
// names, the images folder), archived names of downloads and publishing.
//
// A name is one relative path below a root that the caller owns. "/" and "\"
// both separate its components, because documents were written on a system
// that used "\".
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace tavora {

// The longest single component the file systems take, in bytes.
inline constexpr std::size_t MaxPathComponentBytes = 255;

// The one harmless file name that a name from a document gives, wherever it
// then names a file (a copy in the temporary folder, the name a save dialog
// proposes): what follows its last "/", "\" or drive colon, without control
// bytes (below 32, or 127); longer than 200 bytes, it is cut, keeping a short
// extension. "file" when nothing usable is left (nothing, "." or "..").
std::string SafeFileName(std::string_view name);

// Checks a relative name and gives it back "/"-separated. Refused: an empty
// name; an absolute one ("/" or "\" first); a drive letter ("C:" first); an
// empty, "." or ".." component; a control byte (below 32, or 127); a
// component longer than MaxPathComponentBytes. `normalized` is untouched when
// the name is refused.
bool SafeRelativeName(std::string_view name, std::string* normalized = nullptr);

// root + "/" + the normalized name, when the name passes SafeRelativeName and
// no folder on the way below root is a symbolic link or something other than
// a folder; "" otherwise. With makeFolders, the missing folders on the way
// are made (and checked again once made). The last component may not exist
// yet; when it exists as a symbolic link the join is refused too, so a writer
// never follows one.
std::string SafeJoin(const std::string& root, std::string_view relative, bool makeFolders = false);
// The same, but the last component is not looked up where `knownNoLink(path)`
// says the caller knows no link is there (it listed the folder: the name was
// free or a regular file; its writer never follows a link at the name).
std::string SafeJoin(const std::string& root, std::string_view relative, bool makeFolders,
                     const std::function<bool(const std::string& path)>& knownNoLink);

}  // namespace tavora
