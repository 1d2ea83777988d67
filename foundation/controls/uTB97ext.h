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
// In vmAuto a disabled bar disappears instead of greying out.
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

private:
    void Apply();

    TVisibleMode visibleMode_ = vmAuto;
    bool disabled_ = false;
};

}  // namespace tavora
