// The small controls the property windows build the same way: named buttons
// that are never a default, colour swatches, check boxes, spin edits and
// radio groups whose buttons carry ids 0, 1, ... in their order; and the
// larger pieces several windows share: the closing OK/Cancel row, the
// GIF/JPG choice of the picture windows and a sheet holding a code panel.
#pragma once

#include <Qt>
#include <functional>
#include <initializer_list>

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
// and the cancel button named BCancel, both children of owner. Enter presses
// OK, except while Cancel has the focus.
void PropOkCancel(QWidget* owner, QBoxLayout* row, QPushButton*& ok, QPushButton*& cancel,
                  const char* cancelCaption = "&Cancel");
// The closing row most windows end with: a stretch, then the same two buttons.
// The caller adds it to its layout and connects the buttons.
QHBoxLayout* PropOkCancel(QWidget* owner, QPushButton*& ok, QPushButton*& cancel,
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

// A sheet named TShtml, added last to tabs under caption, that holds only a
// code panel named WrapperPanel1 (set in panel). Returns the sheet.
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
