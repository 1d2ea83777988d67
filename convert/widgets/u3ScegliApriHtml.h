// "Open": what to do with an HTML page that is opened or dropped. A page no
// marker ties to a hypertext is imported or starts a hypertext; a page
// exported from a hypertext can be worked on in that hypertext, copied or
// imported. The window only records the choice; the main window acts on it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "foundation/controls/KeptDialog.h"

class QButtonGroup;
class QGroupBox;
class QLabel;
class QPushButton;

namespace tavora {

class TFScegliApriHtml : public TKeptDialog {
    Q_OBJECT
public:
    explicit TFScegliApriHtml(QWidget* parent = nullptr);

    // In: the hypertext the page marker names, or empty; the search may change it.
    std::string DocFile;
    // Out: 0-2 the first group's items (no hypertext named), 3-6 the second's plus 3.
    std::uint8_t Choice = 0;
    // Where "Search..." looks for the hypertext (in: DocFile; true when found).
    std::function<bool(std::string& fileName)> FindFile;

    void Ok();
    void Search();

    QGroupBox *RGkind = nullptr, *RGokw = nullptr;
    QButtonGroup *KindButtons = nullptr, *OkwButtons = nullptr;
    QLabel* LabelInfo = nullptr;
    QPushButton *BOk = nullptr, *BCancel = nullptr, *BCerca = nullptr;

protected:
    void Shown() override;
};

}  // namespace tavora
