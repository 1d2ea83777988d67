// What the form windows (form start, form elements, server-side elements,
// form buttons) do alike: their raw-HTML sheet, the new object they make on
// OK and the way an existing object's visual takes part in an edit.
#pragma once

#include <QString>

#include <cstdint>
#include <string>

#include "foundation/u3Const.h"

class QLineEdit;
class QTabWidget;
class QWidget;

namespace tavora {

class ITextMeasurer;
class TOKWoggetto;
class TRvSpinEdit;
class TWrapperPanel;

// The "Html" sheet every form window ends with, named TShtml and added last
// to tabs: a raw-HTML panel with the note, the main hypertext, the file mask
// and the reference chooser of the main window.
TWrapperPanel* AddFormHtmlTab(QTabWidget* tabs, ITextMeasurer* measurer, const char* note, const char* mask);

// A new object of kind for the open hypertext, not registered, with the
// record of a new object of that kind.
TOKWoggetto* NewFormObject(TOggettiHel kind);

// An existing object's visual records an undo step (an edit goes ahead
// without one when that fails).
void BackupFormVisual(TOKWoggetto& object);
// The visual re-reads the object; relayout: its paragraph is laid out again.
void RefreshFormVisual(TOKWoggetto& object, bool relayout);

// The panel writes its stream into the second block when it was changed.
void StoreFormHtml(TWrapperPanel& panel, TOKWoggetto& object);

// Single-line texts of the window, in the document's code page.
std::string FormText(const QLineEdit& edit);
// True when the hypertext can hold every text typed in the window's
// editable single-line boxes; else the first that it cannot is named (by
// its label), focused, and the answer is false: the window's confirmation
// stops before it stores anything.
bool FormTextsFit(QWidget& window);
void SetFormText(QLineEdit& edit, const std::string& text);

// Keeps a tab widget on one tab while locked: a change to another tab is
// taken back at once (an existing element keeps its kind).
void SetTabsLocked(QTabWidget& tabs, bool locked);
bool TabsLocked(const QTabWidget& tabs);

// A box for a one-byte number: 0 to 255, so that what it shows is what the
// record keeps.
TRvSpinEdit* ByteSpin(QWidget* parent, const char* name, int value);
std::uint8_t ByteValue(const TRvSpinEdit& spin);

}  // namespace tavora
