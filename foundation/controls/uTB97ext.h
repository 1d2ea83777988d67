// The program's tool bar: the user's choice of visibility (VisibleMode) and
// the program's state (Disabled) together decide whether the bar is shown
// and whether it is usable.
//
//   VisibleMode       Disabled  shown  enabled
//   vmEverInvisible   false     no     yes
//   vmEverInvisible   true      no     no
//   vmEverVisible     false     yes    yes
//   vmEverVisible     true      yes    no
//   vmAuto            false     yes    yes
//   vmAuto            true      no     yes
//
// In vmAuto a disabled bar disappears instead of greying out. Docked above or
// left of a main window's centre it keeps its place while out of sight
// (Blanked: drawn empty and closed to the mouse), so the page under the bars
// stays still when the selection changes what they offer; docked below or
// right of it, or floating, it is hidden.
#pragma once

#include <QToolBar>

namespace tavora {

enum TVisibleMode { vmEverInvisible, vmEverVisible, vmAuto };

class TRvToolBar97 : public QToolBar {
    Q_OBJECT
public:
    explicit TRvToolBar97(QWidget* parent = nullptr);
    explicit TRvToolBar97(const QString& title, QWidget* parent = nullptr);

    TVisibleMode VisibleMode() const { return visibleMode_; }
    // Stores the mode and always applies the table (also when unchanged).
    void SetVisibleMode(TVisibleMode mode);
    bool Disabled() const { return disabled_; }
    // Nothing when unchanged; otherwise stores it and applies the table.
    void SetDisabled(bool disabled);
    // Out of sight in its kept place (see above).
    bool Blanked() const { return blanked_; }

private:
    void Apply();

    TVisibleMode visibleMode_ = vmAuto;
    bool disabled_ = false;
    bool blanked_ = false;
};

}  // namespace tavora
