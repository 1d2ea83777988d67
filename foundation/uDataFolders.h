// The folders the program reads its shipped data from and writes the user's
// own copies to. Shipped data (templates, examples, the cart script, the
// search page, "Custom/default.cus", ...) is looked up in the user's folder
// first, so a user's copy overrides the installed one; everything the
// program writes goes to the user's folder.
#pragma once

#include <string>
#include <vector>

namespace tavora {

// The user's data folder: $XDG_DATA_HOME/tavora/ (or ~/.local/share/tavora/),
// with a trailing "/". Not created here.
std::string UserDataFolder();

// The installed data folder with a trailing "/": share/tavora beside the
// program's prefix when it exists, else the checkout's data folder (the
// program runs from its build tree). An override set for tests wins.
std::string InstalledDataFolder();
void SetInstalledDataFolder(const std::string& folder);  // "" restores the default

// The build tree's data folder, where data written at build time (the example
// hypertexts) waits until it is installed, with a trailing "/". Searched after
// the checkout's data folder, and only when that is the installed one (the
// program runs from its build tree); "" when there is none.
std::string BuildDataFolder();

// Both folders, the user's first, each joined with `sub` (a relative name
// such as "HtmlTemplates"; "" for the folders themselves) and ending in "/".
// Run from the build tree, the build tree's data folder comes third.
std::vector<std::string> DataFolders(const std::string& sub = std::string());

// The first existing file or folder named `relative` ("/"-separated, no ".."
// or absolute path) in the user's folder, then the installed one; the name is
// matched exactly first, then ignoring case, component by component. "" when
// there is none or the name is not a plain relative one.
std::string FindDataFile(const std::string& relative);

// Where the program writes `relative` in the user's folder (the parent
// folders are created). "" when the name is not a plain relative one or the
// folders cannot be made.
std::string UserDataPath(const std::string& relative);

}  // namespace tavora
