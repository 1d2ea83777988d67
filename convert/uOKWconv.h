// The converter family: every conversion between a hypertext and a foreign
// format (web site, RTF, plain text) goes through one of these classes. The
// base holds what the five operations share: the linked hypertext, the
// export target, the progress event, the cached export prefix and the import
// settings; the routines every importer needs (a new page, table markup
// repair) live here too.
//
// The main window owns one converter of each kind, linked to the open
// hypertext; the editor makes short-lived ones for clipboard copies and
// pastes. All of them run on the GUI thread.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/u3Const.h"
#include "platform/Streams.h"

namespace tavora {

class TOKWset;
class TOKWoggetto;
class TOKWtesto;
class TOKWundoIndiciList;
class TOKWconv;

// Objects an export collects (pages to write, files to copy ...). Entries are
// objects of the linked hypertext; each is listed once.
using TObjectList = std::vector<TOKWoggetto*>;
// Appends the object unless it is listed already; true when appended.
bool AddOnce(TObjectList& list, TOKWoggetto* object);

// Where exports go until the user picks a folder: "_tmp_export/" in the
// user's data folder.
std::string DefaultExportFolder();

// Progress of an export or import: `pag` of `tot` in `phase`.
//   1 pages of an export, files of an import (0-based position, list length)
//   2 frame and pop-up pages of the HTML export
//   3 images and files copied by the HTML export
//   4 a pasted RTF text (percent, 100)
// Fired before the item is processed.
using TMyExpProgressEvent = std::function<void(TOKWconv& sender, int pag, int tot, int phase)>;

class TOKWconv {
public:
    TOKWconv();
    virtual ~TOKWconv();
    TOKWconv(const TOKWconv&) = delete;
    TOKWconv& operator=(const TOKWconv&) = delete;

    // ---- the five operations -------------------------------------------
    // Tagged text (ending with a zero byte) into the foreign format.
    virtual void ConvertStream(TStream& source, TStream& dest) = 0;
    // Exports the pages of these indices.
    virtual void ExportPages(const std::vector<std::int32_t>& pages) = 0;
    // Exports one page; `written` receives the pages written, `files` the
    // objects whose data files the pages need (the HTML export only).
    virtual void ExportPage(TObjectList& files, TObjectList& written, std::int32_t pageIndex) = 0;
    // Imports the files into new pages; the index of the first new page.
    virtual std::int32_t ImportFiles(const std::vector<std::string>& files, bool split) = 0;
    // A foreign text into a paste stream. asCode: the target is a code
    // panel; style: the paragraph style index at the insertion point.
    virtual void ImportStream(TStream& source, TStream& dest, bool asCode, std::int32_t style) = 0;

    // ---- linked hypertext and targets ------------------------------------
    TOKWset* LinkedOKWset() const { return linked_; }
    // Links another hypertext (nullptr unlinks); the prefix cache is
    // cleared, since it belongs to the hypertext.
    virtual void SetLinkedOKWset(TOKWset* set);

    // Target folder of multi-file exports, ending with "/" once set. The
    // default is the folder "_tmp_export/" in the user's data folder.
    const std::string& ExportPath() const { return exportPath_; }
    // An empty value is ignored. Otherwise a "/" is added when missing, the
    // value is stored and, when longer than one character, the folder is made
    // with its missing parents (a failure shows when the first file is made).
    void SetExportPath(const std::string& value);
    // The same without making the folder: the folder of a file the user
    // named (a page saved as RTF or text), which he did not ask to be made.
    // A missing one fails the writing with the system's reason.
    void SetExportFolderOfFile(const std::string& value);
    // The same for a folder the program throws away after use (the export a
    // publication sends, a preview): files written there are complete and
    // every failure is reported, but they are not flushed to the disk. Any
    // later SetExportPath makes the target durable again.
    void SetScratchExportPath(const std::string& value);
    bool ExportPathIsScratch() const { return scratchExportPath_; }
    // Target file of the single-file exports; ExportPath + "temp" until set.
    std::string ExportFileName() const;
    void SetExportFileName(const std::string& value) { exportFileName_ = value; }

    TMyExpProgressEvent OnExpProgress;
    // Carried for the converter's users; the HTML import saves and restores it.
    std::uint16_t Language = 0;

    // ---- export prefix cache -------------------------------------------
    // The cached prefix; filled from the linked hypertext when empty. Empty
    // without a hypertext (and nothing is cached then).
    std::string GetExpPrefix();
    // The main window stores the hypertext's current prefix here when it
    // loads options or exports a page by file type; the export dialog clears
    // it before it exports.
    void SetExpPrefixCache(const std::string& prefix);
    void ClearExpPrefixCache() { SetExpPrefixCache(std::string()); }

    // ---- public state ---------------------------------------------------
    // The page whose text-local objects (ids with top byte 0x6F) tagged text
    // refers to; set by callers that convert a selection and by the page exports.
    TOKWtesto* CurrentPage = nullptr;
    // Resolves working ids (top byte 0xFF) of text taken from an open editor.
    TOKWundoIndiciList* WorkingObjects = nullptr;
    // True while the converter works on a clipboard piece rather than on
    // pages or files (RTF and text converters).
    bool StreamMode = false;
    // A clipboard piece numbers the anchors it makes from here on: the page
    // it goes into already uses the numbers below.
    std::int32_t FirstPastedAnchor = 0;
    // Written at the end of every exported HTML page body.
    std::string Watermark;
    // Set by an export that did not write all it was asked to (a file that
    // could not be written, No to a question before writing); the writer has
    // told the user why, and an earlier file of that name stays as it was.
    // Each export clears it when it starts. Whoever took the export for a
    // save marks the document saved only while it is false.
    bool WriteFailed = false;
    // Given to every page an importer makes.
    std::uint32_t ImportBackColor = 0xFFFFFF;
    TOKWoggetto* ImportBackImage = nullptr;

    // ---- shared routines ------------------------------------------------
    // A new page for an importer: kind testoHtml, owned by the linked
    // hypertext, reset and initialised as new (an empty paragraph), registered
    // at index 0 when the hypertext has no page slot yet and otherwise in the
    // first free slot (or appended); its background colour and image are the
    // import settings. nullptr without a linked hypertext.
    TOKWtesto* NewImportPage();
    // Registers an object an import made. Between StartImport and EndImport
    // the first free slot is searched for only until an object of the kind
    // went to the end of the list: the import frees none of the slots it
    // fills, so the later ones go to the end at once (a long document split
    // into pages searched every page slot for each new page). Outside an
    // import, as Register(-1).
    void RegisterImported(TOKWoggetto& object);
    void StartImport();
    void EndImport() { importing_ = false; }
    // Completes the table markup of imported tagged text (RepairTableMarkup
    // below, over the linked hypertext). Nothing without one.
    void RepairTableMarkup(std::string& text);
    // Fires OnExpProgress when it is set.
    void ReportProgress(int pag, int tot, int phase);

protected:
    // Called after a new hypertext was linked (the HTML converter drops its
    // name table there).
    virtual void LinkedChanged() {}

private:
    TOKWset* linked_ = nullptr;
    std::string exportPath_;
    bool scratchExportPath_ = false;
    std::string exportFileName_;
    std::string prefixCache_;
    bool importing_ = false;
    std::array<bool, KindCount> importAtEnd_{};
};

// Makes the table markup of imported tagged text complete: a leading
// paragraph when there is none, a paragraph before every table reference and
// at the start of every cell, as many cells as each table has, cell ends
// outside a table and references to tables without columns turned into TAB
// filler (such a table is released). Tables whose records say 0 rows get 1;
// cell colour lists are padded with -1 to rows x columns entries. Table
// references name tables of `set`; the text is read through bounds-checked
// positions only.
void RepairTableMarkup(TOKWset& set, std::string& text);

// The width of 3 millimetres in screen pixels (rounded); the RTF reader's
// smallest indent.
int MinIndentPx();

// True when the position `pos` of a tagged text follows a paragraph head
// with nothing but run heads in between.
bool FollowsParagraphHead(const std::string& text, std::size_t pos);

// The hourglass for the length of an import, restored on every path (only
// where there is a GUI application).
class TWaitCursor {
public:
    TWaitCursor();
    ~TWaitCursor();
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;

private:
    bool set_ = false;
};

}  // namespace tavora
