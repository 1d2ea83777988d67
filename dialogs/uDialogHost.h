// What the dialogs of this folder need of the main window, as one interface.
//
// The main window fills it when it is created (SetDialogHost); a dialog asks
// DialogHost() and never includes the main window. Tests install a fake.
// Every service has a neutral default, so a host only overrides what its
// windows use; without a host DialogHost() answers a host that has nothing
// (no hypertext, no editor, no page).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QObject;
class QWidget;

namespace tavora {

class TOKWCustomFrameSet;
class TOKWoggetto;
class TOKWpage;
class TOKWset;
class TOKWtesto;
class TOKWtoHtml;
class TRvSpellChecker;

class TDialogHost {
public:
    virtual ~TDialogHost() = default;

    // ---- what the main window holds ----
    // The open hypertext; nullptr when there is none.
    virtual TOKWset* MainHypertext() { return nullptr; }
    // The custom-component library hypertext.
    virtual TOKWset* CustomLibrary() { return nullptr; }
    // The frameset editor of the main window.
    virtual TOKWCustomFrameSet* Editor() { return nullptr; }
    // The HTML converter linked to the open hypertext.
    virtual TOKWtoHtml* HtmlConverter() { return nullptr; }
    // The main window's spell checker; nullptr when there is none.
    virtual TRvSpellChecker* SpellChecker() { return nullptr; }
    // The document's font charset changed (the status bar follows it).
    virtual void FontCharsetChanged(int charset) {}
    // The open hypertext's full file name, "Untitled" while it has none.
    virtual std::string FileName() { return "Untitled"; }
    virtual bool HypertextModified() { return false; }
    virtual void SetModified(bool value) {}

    // ---- the page being edited ----
    // The page of the active control, nullptr when none.
    virtual TOKWpage* ActivePage() { return nullptr; }
    // The page object being edited, nullptr when none.
    virtual TOKWtesto* CurrentPageText() { return nullptr; }
    // Stores the edits of the editor's current page into the hypertext.
    virtual void CommitPage() {}
    // Adds or updates the page's entry in the go-to menus.
    virtual void AddPageToGoMenus(std::int32_t pageId) {}

    // ---- services ----
    // F1 in a dialog.
    virtual void ShowDialogHelp(QWidget* dialog) {}
    // The reference chooser of the raw-HTML panels, for a placeholder of the
    // status named (status::small, uOKWstatus.h); false leaves id as it was.
    virtual bool PickForDialog(QObject* sender, std::uint8_t placeholder, std::int32_t& id) { return false; }
    // The deletion window for the objects; false while it is not available
    // (callers hide their "Delete selected" then).
    virtual bool CanDeleteObjects() { return false; }
    // 1 when the user confirmed and the deletion ran, 0 when it was cancelled.
    virtual int DeleteObjectsDialog(const std::vector<TOKWoggetto*>& objects, bool unusedOnly) { return 0; }
    // The save question: false when the user cancelled or the save failed.
    virtual bool AskSaveModifications() { return true; }
    // "Save all" and "Save as": true when the document was saved.
    virtual bool FileSave() { return false; }
    // Takes the editor off its page while a step works on the whole
    // hypertext (publishing), so that the page's edits are in it; when the
    // holder returned goes, the page is shown again as the user left it:
    // caret, selection, undo steps and modified marks. Null when no page is
    // shown.
    virtual std::shared_ptr<void> PutPageAside() { return nullptr; }
    virtual bool FileSaveAs() { return false; }
    // Loads a hypertext as the open document; false when it could not be read.
    virtual bool LoadDocument(const std::string& fileName, bool asNew) { return false; }
    virtual void OpenFileLink(TOKWoggetto* link) {}
    virtual void OpenOndixLink(const std::string& link) {}
    virtual bool RunLinkPlugin(TOKWoggetto* link, const std::string& pluginName) { return false; }
    // "Test!" of a link text typed or stored in the open hypertext: the main
    // window hands it to the program's one link-launch policy (an address
    // opens directly, anything else only after the user confirmed it, with
    // the document that asks). A dialog never opens a link text itself.
    virtual void TestLinkText(const std::string& text) {}
    // ---- what the search windows tell the main window ----
    // The status bar's single-panel message ("" clears it).
    virtual void SetStatusText(const std::string& text) {}
    // The idle flag: cleared while a search or replace runs.
    virtual void SetReady(bool ready) {}
    // The editor's nested frames switched off (the Nested button released)
    // so that a page's own text can be searched.
    virtual void HideNestedFrames() {}
    // The Link tool button shows the link state of the selection; a command
    // that toggles it after its dialog is told when the link was not made.
    virtual void ToggleLinkButton() {}
    // The custom-component library changed: the quick component menu follows.
    virtual void CustomComponentsChanged() {}
    // A report of lines shown to the user (the main window's report window);
    // without a main window the lines go into an error box.
    virtual void ShowReport(const std::string& caption, const std::string& heading,
                            const std::vector<std::string>& lines);
};

// The host the dialogs use (never null: a host without services when none
// is installed). SetDialogHost does not take ownership; nullptr uninstalls.
TDialogHost& DialogHost();
void SetDialogHost(TDialogHost* host);
// The code page the dialogs read and write the open hypertext's texts in
// (HypertextCodePage of the host's hypertext), asked at each use.
int MainHypertextCodePage();

// Before a step that works from the document's file: with unsaved edits asks
// "You must save the file locally first." Yes saves, No goes on with the file
// as it is on disk; false when the user cancels (Escape too) or the save
// fails, and the command must stop.
bool SaveLocallyFirst(TDialogHost& host);

// What the file search window looks for: it decides the file types offered
// and whether the window opens the hit itself or hands it back (Ok/Cancel).
enum class TFileSearchMode : std::uint8_t {
    Hypertexts = 0,
    Images = 1,
    LibrariesAndHypertexts = 2,
    HtmlPages = 3,
};

// The file search window as the dialogs open it; caption and file preset
// the window ("" keeps its own). True with file set to the chosen path when
// the user confirmed. Without a runner installed the search is not offered.
using TFileSearchRunner =
    std::function<bool(TFileSearchMode mode, const std::string& caption, std::string& file, QWidget* parent)>;
void SetFileSearchRunner(TFileSearchRunner runner);
const TFileSearchRunner& FileSearchRunner();

}  // namespace tavora
