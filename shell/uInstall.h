// The install and uninstall steps a setup run takes before any window.
//
// Here a package installs the program; what is left for the program itself is
// its file types (".okw" hypertexts and ".ftpc" FTP configurations, in the
// user's desktop database), the install options and an offered desktop link.
// The uninstall step removes the file types and the desktop link again and
// says which it removed. Neither ever removes a
// folder: the program's files belong to the package manager.
#pragma once

namespace tavora {

// The install step; does nothing outside an install run. True in every case
// (the run goes on).
bool DoInit();
// The uninstall step, after the user's confirmation. True in every case.
bool DoDeinst();

}  // namespace tavora
