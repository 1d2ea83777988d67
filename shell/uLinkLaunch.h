// Carrying out what the link policy decided, for every window of the reader
// side (the main window, reader windows, the presentation): the question,
// the parameter file, the start of the program or the desktop's opening, the
// copy of a "save:" link, and the messages when something fails.
#pragma once

#include <functional>
#include <string>

#include "foundation/uLinkPolicy.h"

class QObject;

namespace tavora {

class TOKWoggetto;
class TOKWset;
class TOKWCustomFrameSet;

// The policy's view of a hypertext: its file, its folder and the CD folder
// (a stored CD folder that no longer exists is forgotten).
TLinkPlace LinkPlaceOf(const TOKWset* set);

// Where a "save:" link's copy goes; the default is the program's save
// dialog. `fileName` holds the name proposed; false when cancelled.
using TLinkSaveChooser = std::function<bool(std::string& fileName)>;
void SetLinkSaveChooser(TLinkSaveChooser chooser);

// Follows a program, file or address link: web addresses open, the rest asks
// (once per program, arguments and document) and then starts, opens or
// copies; refusals are told. `link` writes its attributes into a parameter
// file; `page` gives the page text a "dump:" link writes. Answers whether
// something was started or copied.
bool LaunchLinkText(const std::string& text, TOKWoggetto* link, TOKWset* set, TOKWCustomFrameSet* page);

// The message of a failed opening (the codes of the old shell: 2 and 3 file
// not found, 5 access denied, 27 and 31 no viewer, 8 ... 32 other; above 32
// success, no message).
void ShowShellError(int code, const std::string& fileName);
// Opens a file with the desktop and answers such a code.
int OpenFileWithDesktop(const std::string& path);

}  // namespace tavora
