// The small modal dialogs every window uses: two input boxes (a masked entry
// and an editable combo box with a history) and the open and save dialogs.
//
// File dialogs are Qt's own (non-native) QFileDialog so that they look and
// behave the same everywhere and can be driven by tests. The filters keep
// the program's "description|patterns|description|patterns" form and are
// converted here. The hooked dialogs run task-modal (the whole application
// waits) and bring the program to the front once, one second after opening,
// on the program's clock.
//
// Every modal run goes through RunModal, so a test installs a runner that
// drives the dialog and closes it instead of waiting for a user.
//
// The input boxes give and take Unicode: a caller that stores the answer in a
// hypertext turns it into the hypertext's bytes itself (document/uDocText.h).
// Filters are bytes in the user's code page; file and folder names are
// file-system bytes, where "\" is read as "/".
#pragma once

#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QDialog;
class QFileDialog;

namespace tavora {

// ---- Seams -----------------------------------------------------------------

// Runs a modal dialog and returns its result (QDialog::Accepted or
// Rejected). The program's runner calls exec().
using TModalRunner = std::function<int(QDialog& dialog)>;
// An empty runner restores exec().
void SetModalRunner(TModalRunner runner);
// A dialog not shown yet is made to stay above the program's windows that
// stay on top, if there are any, so that it is never hidden under them.
int RunModal(QDialog& dialog);
// Gives window the stay-on-top hint when another visible window of the
// program has it.
void KeepAboveWindowsOnTop(QWidget& window);

// Brings the program to the front with the given window on top.
using TBringToFront = std::function<void(QWidget* window)>;
// An empty function restores raising and activating the window.
void SetBringToFront(TBringToFront bring);

// ---- Input boxes -------------------------------------------------------------

// Sets value to def, then asks for a text shown as "#" characters. True and
// value = the text entered when the user confirms; value stays def otherwise.
bool PasswordQuery(const QString& caption, const QString& prompt, const QString& def, QString& value);
// The same with an editable combo box listing the history.
bool ComboQuery(const QString& caption, const QString& prompt, const QString& def, QString& value,
                const QStringList& history);
// The box both are made of: a prompt, an entry of at most 255 characters
// (a combo box when history is given, masked when asked) and OK / Cancel.
// The entry is named "ValueEdit" or "ValueCombo", the buttons "OkButton" and
// "CancelButton".
bool InputQueryForm(const QString& caption, const QString& prompt, QString& value, const QStringList* history,
                    bool masked);

// ---- File dialogs ------------------------------------------------------------

enum TOpenOption : int {
    ofReadOnly,
    ofOverwritePrompt,
    ofHideReadOnly,
    ofNoChangeDir,
    ofShowHelp,
    ofNoValidate,
    ofAllowMultiSelect,
    ofExtensionDifferent,
    ofPathMustExist,
    ofFileMustExist,
    ofCreatePrompt,
    ofShareAware,
    ofNoReadOnlyReturn,
    ofNoTestFileCreate,
    ofNoNetworkButton,
    ofNoLongNames,
    ofOldStyleDialog,
    ofNoDereferenceLinks,
};
// A set of TOpenOption, one bit each.
using TOpenOptions = std::uint32_t;
constexpr TOpenOptions Opt(TOpenOption option) { return TOpenOptions{1} << option; }
constexpr bool HasOpt(TOpenOptions options, TOpenOption option) { return (options & Opt(option)) != 0; }

// A "description|patterns|..." filter as Qt name filters ("description
// (p1 p2)"). Patterns are separated by ";" and trimmed; "*.*" becomes "*"
// (it stands for every name, also names without a dot). A pair without
// patterns is left out; one without a description shows its patterns.
// pairIndex[i] is the 1-based number of the pair that filters[i] came from.
struct TNameFilters {
    QStringList filters;
    std::vector<int> pairIndex;
};
TNameFilters ConvertFilter(std::string_view filter);

// Places the window centred across the screen and at a third of its height.
void CenterDialogWindow(QWidget* window);
// The dialogs always have a places bar here.
bool PlacesBarSupported();
// The folders the places bar offers: desktop, documents, home and the root
// of the file system (those that exist).
QStringList PlacesBarFolders();

// The plain dialogs: give the input, Execute, read FileName.
class TSimpleOpenSaveCommon {
public:
    virtual ~TSimpleOpenSaveCommon() = default;

    TOpenOptions Options = Opt(ofHideReadOnly);
    std::string Filter;
    std::string InitialDir;
    std::string Title;
    std::string FileName;
    std::string DefaultExt;
    // The window the dialog belongs to; none makes it application-modal.
    QPointer<QWidget> OwnerControl;

    // True and FileName replaced by the chosen path when the user confirms;
    // false with nothing changed otherwise.
    virtual bool Execute() = 0;

protected:
    bool Run(bool save);
};

class TRvOpenDialog : public TSimpleOpenSaveCommon {
public:
    bool Execute() override { return Run(false); }
};

class TRvSaveDialog : public TSimpleOpenSaveCommon {
public:
    bool Execute() override { return Run(true); }
};

// Base of the hooked dialogs: runs one dialog task-modal, centred, with the
// program brought to the front once after a second.
class TCommonDialogRv {
public:
    using TNotify = std::function<void(TCommonDialogRv* sender)>;

    virtual ~TCommonDialogRv() = default;

    bool Ctl3D = true;    // kept for callers; the look is the style's
    int HelpContext = 0;  // kept for callers; Qt's dialogs have no help button
    TNotify OnShow;       // the dialog appeared
    TNotify OnClose;      // the dialog went away

    virtual bool Execute() = 0;

protected:
    // Runs the dialog application-modal through RunModal and returns its
    // result; the window active before is active again afterwards, also when
    // the run throws.
    int RunTaskModal(QDialog& dialog);
};

class TRavoOpenDialog : public TCommonDialogRv {
public:
    TOpenOptions Options = Opt(ofHideReadOnly);
    std::string Filter;
    std::string Title;
    std::string DefaultExt;
    bool ShowPlacesBar = true;
    // Every file chosen by the last successful Execute.
    std::vector<std::string> Files;

    TNotify OnSelectionChange;  // the file under the cursor changed
    TNotify OnFolderChange;     // another folder is shown
    TNotify OnTypeChange;       // another filter was chosen

    // While the dialog is open, the path it shows; the stored name otherwise.
    std::string FileName() const;
    void SetFileName(const std::string& name) { fileName_ = name; }
    // 1-based. While the dialog is open, the filter shown.
    int FilterIndex() const;
    void SetFilterIndex(int index) { filterIndex_ = index; }
    const std::string& InitialDir() const { return initialDir_; }
    // Stored without a trailing separator, except for a root ("C:\", "/")
    // and a one-character value.
    void SetInitialDir(const std::string& folder);

    // The dialog's area while it is open; an empty rectangle otherwise.
    virtual void StaticTextRect(QRect& rect) const;
    // The dialog while it is open (for handlers of the events above).
    QFileDialog* Dialog() const;

    bool Execute() override;

protected:
    virtual bool IsSave() const { return false; }

private:
    std::string fileName_;
    std::string initialDir_;
    int filterIndex_ = 1;
    int currentFilterIndex_ = 1;
    std::vector<int> pairIndex_;
    QPointer<QFileDialog> dialog_;
};

class TRavoSaveDialog : public TRavoOpenDialog {
protected:
    bool IsSave() const override { return true; }
};

}  // namespace tavora
