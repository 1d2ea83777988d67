// Text that goes into a message box from elsewhere than the document.
#pragma once

#include <string>
#include <string_view>

namespace tavora {

// A file's name as message text. A box shows its text in the open document's
// code page, a file name is the file system's Unicode: put into a message
// through here, its letters show as they are named (a letter that page lacks
// as "?"), never its bytes one by one.
std::string FileNameText(std::string_view path);
// A file's name in UTF-8, for the messages built in UTF-8 (ShowWarningUnicode
// and the like): every letter shows, whatever the code page holds.
std::string FileNameUnicode(std::string_view path);

}  // namespace tavora
