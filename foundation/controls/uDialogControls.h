// The controls every window of the program makes the same way: named push
// buttons that Enter never presses, named check boxes, and the closing
// OK/Cancel row. The property windows and the import, export, print and
// publishing windows all build theirs with these.
#pragma once

class QBoxLayout;
class QCheckBox;
class QHBoxLayout;
class QPushButton;
class QWidget;

namespace tavora {

// A button named name that is never a default; hint, when given, is its tool
// tip.
QPushButton* PropButton(const char* name, const char* caption, const char* hint = nullptr);
QCheckBox* PropCheck(const char* name, const char* caption);
// The same, made as children of parent (for controls placed before a layout
// takes them).
QPushButton* PropButton(QWidget* parent, const char* name, const char* caption, const char* hint = nullptr);
QCheckBox* PropCheck(QWidget* parent, const char* name, const char* caption);
// The closing buttons of a window, added to row: the default "&Ok" named BOk
// and the cancel button named BCancel, both children of owner. Enter presses
// OK, except while Cancel has the focus. A window whose buttons have names of
// their own (its language entries use them) gives them.
void PropOkCancel(QWidget* owner, QBoxLayout* row, QPushButton*& ok, QPushButton*& cancel,
                  const char* cancelCaption = "&Cancel", const char* okName = "BOk",
                  const char* cancelName = "BCancel");
// The closing row most windows end with: a stretch, then the same two buttons.
// The caller adds it to its layout and connects the buttons.
QHBoxLayout* PropOkCancel(QWidget* owner, QPushButton*& ok, QPushButton*& cancel, const char* cancelCaption = "&Cancel",
                          const char* okName = "BOk", const char* cancelName = "BCancel");

}  // namespace tavora
