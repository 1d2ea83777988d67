// The small controls the property windows build the same way (with the
// buttons, check boxes and OK/Cancel row of uDialogControls): colour
// swatches, spin edits and radio groups whose buttons carry ids 0, 1, ... in their order; and the
// larger pieces several windows share: the closing OK/Cancel row, the
// GIF/JPG choice of the picture windows and a sheet holding a code panel.
#pragma once

#include <Qt>
#include <functional>
#include <initializer_list>

#include "foundation/controls/uDialogControls.h"

class QButtonGroup;
class QCheckBox;
class QBoxLayout;
class QHBoxLayout;
class QGroupBox;
class QLabel;
class QObject;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QWidget;

namespace tavora {

class ITextMeasurer;
class TRvSpinEdit;
class TWrapperPanel;

// A 40 x 20 framed label that shows a colour (see PaintSwatch).
QLabel* PropSwatch(const char* name);
// A plain spin box bounded to low..high showing value.
QSpinBox* PropSpinBox(QWidget* parent, const char* name, int low, int high, int value);
// A spin edit bounded to min..max; 0 and 0 leave it unbounded.
TRvSpinEdit* PropSpin(const char* name, int min = 0, int max = 0);
// Radio buttons laid out in box, named name + their id, grouped under owner.
QButtonGroup* PropRadios(QWidget* owner, QGroupBox* box, const char* name, std::initializer_list<const char*> texts,
                         Qt::Orientation orientation);
// Checks the button with that id; nothing for an unknown id.
void SelectRadio(QButtonGroup* group, int id);

// A sheet named TShtml, added last to tabs under caption, that holds only a
// code panel named CodePanel (set in panel). Returns the sheet.
QWidget* AddCodeTab(QTabWidget* tabs, ITextMeasurer* measurer, const char* caption, TWrapperPanel*& panel);

// The choice of the windows that turn a picture into one fit for the web,
// added to row: GIF (RBgif, checked) or JPG (RBjpg) and the JPEG quality
// (Equality, 0 to 100, at 25).
struct ImageFormatChoice {
    QRadioButton* gif;
    QRadioButton* jpg;
    QSpinBox* quality;
};
ImageFormatChoice AddImageFormatChoice(QBoxLayout* row);
// The sizes in bytes before and after the conversion, added to row as
// "From:" LFrom "To:" LTo.
void AddConvertedSizes(QBoxLayout* row, QLabel*& from, QLabel*& to);
// changed runs, in context, when the format is switched, the quality edited
// or transparent toggled: each of them asks for a new conversion.
void OnImageFormatChange(const ImageFormatChoice& choice, QCheckBox* transparent, QObject* context,
                         const std::function<void()>& changed);

}  // namespace tavora
