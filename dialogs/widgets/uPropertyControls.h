// The small controls the property windows build the same way: named buttons
// that are never a default, colour swatches, check boxes, spin edits and
// radio groups whose buttons carry ids 0, 1, ... in their order.
#pragma once

#include <Qt>
#include <initializer_list>

class QButtonGroup;
class QCheckBox;
class QBoxLayout;
class QGroupBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QWidget;

namespace tavora {

class TRvSpinEdit;

// A button named name; hint, when given, is its tool tip.
QPushButton* PropButton(const char* name, const char* caption, const char* hint = nullptr);
// A 40 x 20 framed label that shows a colour (see PaintSwatch).
QLabel* PropSwatch(const char* name);
QCheckBox* PropCheck(const char* name, const char* caption);
// The same, made as children of parent (for controls placed before a layout
// takes them).
QPushButton* PropButton(QWidget* parent, const char* name, const char* caption, const char* hint = nullptr);
QCheckBox* PropCheck(QWidget* parent, const char* name, const char* caption);
// The closing buttons of a window, added to row: the default "&Ok" named BOk
// and the cancel button named BCancel, both children of owner.
void PropOkCancel(QWidget* owner, QBoxLayout* row, QPushButton*& ok, QPushButton*& cancel,
                  const char* cancelCaption = "&Cancel");
// A plain spin box bounded to low..high showing value.
QSpinBox* PropSpinBox(QWidget* parent, const char* name, int low, int high, int value);
// A spin edit bounded to min..max; 0 and 0 leave it unbounded.
TRvSpinEdit* PropSpin(const char* name, int min = 0, int max = 0);
// Radio buttons laid out in box, named name + their id, grouped under owner.
QButtonGroup* PropRadios(QWidget* owner, QGroupBox* box, const char* name, std::initializer_list<const char*> texts,
                         Qt::Orientation orientation);
// Checks the button with that id; nothing for an unknown id.
void SelectRadio(QButtonGroup* group, int id);

}  // namespace tavora
