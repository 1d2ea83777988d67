// Icons of the desktop icon list (platform/Desktop.h) as Qt icons, for the
// document's list and tree controls.
#pragma once

#include <QIcon>

namespace tavora {

// The icon at an index of the desktop icon list, from the icon theme (its
// more generic name when the theme lacks the first); an empty icon for -1
// and for indexes outside the list.
QIcon SystemIcon(int index);

}  // namespace tavora
