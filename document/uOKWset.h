// The hypertext: the in-memory document. It owns every document object in one
// table per kind, hands out and resolves object ids, keeps the header, the site
// options (through its global-properties object), the styles, the undo list
// and the registry of frameset editors that show its pages.
//
// Many instances live at once (the open document, the component library,
// previews); nothing is shared between them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "document/uOKWheader.h"
#include "document/uOKWoggetto.h"
#include "document/uOKWundo.h"
#include "platform/Environment.h"

namespace tavora {

class TDocumentFile;
struct TFileLayout;
class TOKWpicture;
class IImageControl;
class TOKWset;

// A table that keeps a hypertext's objects between calls (an import's links
// by address, the jumps into the pages it makes). It is attached to the
// hypertext while both live and is emptied with it: whenever the hypertext
// lets go of all its objects (a new document, a document read, its end),
// the table forgets them before they are destroyed. Between two such
// moments it names objects by id and looks them up at use: a deleted
// object's slot may be taken over by another.
class TObjectCache {
public:
    explicit TObjectCache(TOKWset& set);
    virtual ~TObjectCache();
    TObjectCache(const TObjectCache&) = delete;
    TObjectCache& operator=(const TObjectCache&) = delete;

    // The hypertext served; nullptr once it went.
    TOKWset* Hypertext() const { return set_; }

protected:
    // Every object of the hypertext goes: forget them all.
    virtual void ObjectsGone() = 0;

private:
    friend class TOKWset;
    TOKWset* set_;
};

// How a text file wrote its text, so that writing the text back keeps that
// form: the line end, whether the last line has one, the encoding, and how
// many characters reading it could not keep.
struct TTextFileForm {
    std::string path;  // the file read ("" none)
    std::string lineEnd = "\r\n";
    bool finalLineEnd = false;
    bool utf8 = true;  // else bytes of the document's code page, or UTF-16
    bool byteOrderMark = false;
    // UTF-16, known by its byte order mark (as Windows editors write it).
    enum class TUtf16 : std::uint8_t { None, LittleEndian, BigEndian };
    TUtf16 utf16 = TUtf16::None;
    int unmapped = 0;  // characters turned into "?"
    int tabs = 0;      // tabs turned into blanks
    int zeros = 0;     // zero characters left out: page text ends at one
    // Line ends of another kind than the first (the text mixed CR LF, LF or
    // CR): written back, each becomes `lineEnd`.
    int otherLineEnds = 0;
    int Lost() const { return unmapped + tabs + zeros + otherLineEnds; }
};

// What the hypertext asks of a frameset editor that registered with it.
class IFrameSetEditor {
public:
    virtual ~IFrameSetEditor() = default;
    virtual void ClearFrames() = 0;
    // The frame called `name`, or nullptr.
    virtual void* FindFrame(const std::string& name) = 0;
    // The page the editor shows (-1 none) and showing another one; a save
    // takes the page away while it writes and gives it back afterwards.
    virtual std::int32_t MainPageNumber() const { return -1; }
    virtual void SetMainPageNumber(std::int32_t /*page*/) {}
    // The registry of the editor's pages (IUndoPage pointers) that undo
    // chains walk; nullptr when it keeps none.
    virtual TOKWundoIndiciList* PageIndices() { return nullptr; }
    // Re-lays out the text of every page it shows (a style or image changed).
    virtual void RelayoutFramePages() {}
    // Runs `change`, which alters how page `page` is framed (its header,
    // footer or frame map), with the page off the editor when the editor
    // shows it, and shows it again afterwards as the user left it, with its
    // undo steps, marked changed.
    virtual void ChangeShownPage(std::int32_t /*page*/, const std::function<void()>& change) { change(); }
    // The hypertext is being destroyed, still whole: the editor lets go of
    // it and of all it shows from it, and never reaches it again. It may
    // leave the registry (and be freed) on the way; it calls no one back.
    virtual void HypertextGoing() {}
    // Page `page` is being deleted (it is still whole): an editor that
    // shows it, in any of its frames, lets go of it now.
    virtual void PageGoing(std::int32_t /*page*/) {}
};

// What a list or window that shows pages by number asks of the hypertext.
class IPageWatcher {
public:
    virtual ~IPageWatcher() = default;
    // Page `page` is being deleted (it is still whole): rows that name it go.
    virtual void PageGoing(std::int32_t page) = 0;
    // Another document (a new or loaded one) is about to replace the one
    // open: every row names a page or object of the document that goes.
    virtual void DocumentGoing() = 0;
    // The hypertext is being destroyed: the watcher lets go of it and never
    // reaches it again.
    virtual void HypertextGoing() = 0;
};

// What a save does with the document in memory besides writing the file.
enum class TSaveMode : std::uint8_t {
    // The document takes over the written file and is read back from it;
    // frameset editors give their pages back while it is written.
    Save = 0,
    // A copy: the document keeps its own file and is not read again; the
    // editors keep showing their pages.
    Copy = 1,
    // A template: a copy that leaves the document as it is, its header and
    // modified state included. The editors keep showing their pages (their
    // controls and the undo steps recorded on them stay); the caller stores
    // what they show into the document first.
    Template = 2,
};

class TOKWset {
public:
    using TNotifyEvent = std::function<void(TOKWset& sender)>;

    // Builds the tables and makes a new document. The environment is read at
    // each new document; nullptr means CurrentEnvironment().
    explicit TOKWset(const Environment* environment = nullptr);
    virtual ~TOKWset();
    TOKWset(const TOKWset&) = delete;
    TOKWset& operator=(const TOKWset&) = delete;

    const Environment& Env() const;

    // ---- life ----
    void Clear();
    void NewDocument();
    // A scratch hypertext (one made to import, preview or paste for another)
    // reads and writes its texts in the code page of the hypertext it serves:
    // the served one's font charset (or, where its default charset stands for
    // another environment's code page, the charset of that page) and the set
    // it declares. Bytes moved between the two then mean the same letters.
    void TakeCodePageOf(TOKWset& served);
    // NewDocument, then TakeCodePageOf: the one way a scratch hypertext starts.
    void NewDocumentFor(TOKWset& served);
    void SetUndoDeep(int depth);
    int UndoDeep() const { return undoDeep_; }
    TOKWundoList& UndoList() { return *undo_; }
    void DetachFile() {}

    // A copy of the tables for readers on another thread (see
    // MakeReadingCopy in uOKWsearch.h): same header, same slots, each object
    // copied with CopyForReading; no undo, editors or image cache.
    std::unique_ptr<TOKWset> ReadingCopy() const;

    // ---- lookup and registration ----
    TOKWoggetto* GetObject(std::int32_t id) const;
    TOKWoggetto* GetObjectAt(TOggettiHel kind, std::int32_t index) const;
    std::int32_t Count(TOggettiHel kind) const;
    std::int32_t CountUsed(TOggettiHel kind) const;
    // Hands `object` to the table of `kind` (index: that slot; -1 the lowest
    // free one) and answers the slot, -1 when it takes none. The slot of a
    // page deleted while the document is open (see PageGoing) is not free
    // for another page until the document is read anew: windows, lists,
    // reader histories and the texts they show name pages by number, and a
    // page deleted under them must stay the deleted page, not become the
    // next new one. Only a page put back into its own slot (an undo) takes it. A slot that
    // holds another object never frees it: that object is released and takes
    // the content of `object`, which stays unregistered and its caller's.
    // Windows and undo steps may hold a registered object; only a deleted
    // object's slot given to a new one lets go of the deleted one.
    std::int32_t RegisterObject(TOggettiHel kind, std::int32_t index, TOKWoggetto* object);
    void ClearSlot(TOggettiHel kind, std::int32_t index);
    // A registered object's record has been, or is about to be, written:
    // it may be free now, so the next registration looks at its slot again.
    void NoteSlotMayBeFree(const TOKWoggetto& object);
    // How many slots the searches for a free slot have looked at so far: a
    // search must not grow with the table.
    std::uint64_t SlotsSearched() const { return slotsSearched_; }
    bool NameExists(const std::string& name, TOggettiHel kind) const;
    std::string UniqueName(const std::string& name, TOggettiHel kind) const;
    TOKWoggetto* FindSameName(const TOKWoggetto& object) const;
    TOKWoggetto* FindSameObject(TOKWoggetto& object) const;
    TOKWoggetto* FindPageByExportName(const std::string& name) const;
    TOKWoggetto* GetPageFrameMap(std::int32_t pageIndex) const;
    // Every non-free page replaces its references to auto-import special
    // links by the pages they name.
    void ResolvePageAliases();

    // ---- objects that go with the page or object that names them ----
    // A page's embedded objects (tables, fields, special links, small
    // objects, page images) go when the page goes, and the special link an
    // object's field names when that object goes. A document may name one
    // of them from two places (a file written elsewhere, a link chosen in a
    // window): it goes only with the last. True when `user`, a page or an
    // object about to go, is the last page text or object field naming `id`.
    // The first call looks through the document once for objects named
    // from two places; only those are looked for again at each call.
    bool LastUserOf(std::int32_t id, const TOKWoggetto& user);
    // A text or object being committed names `id` directly: an object made
    // before it, which something else may name too.
    void NoteDirectUse(std::int32_t id);
    // The new version of an object being put into its slot while the old
    // one lets go of what it named (nullptr otherwise): it is a user too, so
    // that what both name stays. Set by TIncomingVersion.
    const TOKWoggetto* IncomingVersion() const { return incoming_; }

    // ---- links to other hypertexts ("ondix:" file "|" page) ----
    // False (file "") when the link is not such a link. Otherwise file is
    // the target document's path, reduced to a file inside the folder it
    // names (no ".." is followed); isThisDocument when it is this document;
    // page the page index, -2 when the link gives none. A page of -2 on
    // entry lets a "cddrive:" path ask for the CD folder when none is stored.
    bool ParseHypertextLink(const std::string& link, std::string& file, bool& isThisDocument, std::int32_t& page) const;
    // Replaces every "cddrive:" in the path by the stored CD folder (asking
    // for it when none is stored and `ask` is set).
    void ResolveCdDrive(const std::string& path, bool ask, std::string& result) const;
    // A name no file or image object (zipLink, genLink, immagine, mappaClic, free ones included)
    // uses as its archive file name.
    std::string UniqueArchiveName(const std::string& fileName);

    // ---- temporary folder (uOKWtemp.cpp) ----
    // The hypertext's own folder, made on first use by mkdtemp (mode 0700)
    // in the environment's temp root and removed with everything in it when
    // the hypertext goes; "" when it cannot be made. No "/" at the end.
    std::string GetTempFolder();
    // A name for a new file in the temp folder: the one safe name part of
    // fileName, or "re" + six random hexadecimal digits + its extension while
    // that exists. "" without a temp folder.
    std::string UniqueTempFileName(const std::string& fileName);
    // The file directly inside this hypertext's temp folder called like the
    // name part of fileName (the folder is not made for it); "" without one.
    std::string TempFilePath(const std::string& fileName) const;
    // True for a regular file (not a link) directly inside this hypertext's temp folder.
    bool IsOwnTempFile(const std::string& path) const;
    // The same for the temp folder of any hypertext alive in this program.
    static bool IsProgramTempFile(const std::string& path);
    // Deletes path only when it is such a file: a name taken from a document
    // or a plug-in must not remove anything else. True when it was removed.
    static bool RemoveProgramTempFile(const std::string& path);

    // ---- image cache (uOKWcache.cpp) ----
    // The page controls that show pictures register here, so that a picture
    // dropped from the cache is taken away from them first.
    void AddImageControl(IImageControl* control);
    void RemoveImageControl(IImageControl* control);
    // The decoded picture cached for an image (immagine and immagineNew only), or nullptr.
    TOKWpicture* GetCachedPicture(const TOKWoggetto& object) const;
    // Caches the picture of an image object (immagine) and returns the cached
    // picture: the object's existing one when it has one (the new picture
    // is then freed); nullptr, with an error box, for another kind. The
    // oldest entry goes once there are more than MaxCacheImg (at least 1).
    TOKWpicture* CachePicture(TOKWoggetto& object, std::unique_ptr<TOKWpicture> picture);
    void UncachePicture(const TOKWoggetto& object);
    // Drops the entry at that place: its picture is taken from every
    // control showing it and freed.
    bool DropCacheEntry(std::size_t position);
    bool IsCachedGif(const TOKWpicture* picture) const;
    void FlushImageCache();
    std::size_t CachedPictureCount() const { return cachedObjects_.size(); }
    TOKWoggetto* CachedObjectAt(std::size_t position) const {
        return position < cachedObjects_.size() ? cachedObjects_[position] : nullptr;
    }

    // ---- factories (uOKWfactory.cpp) ----
    // Objects returned "not registered" belong to the caller until it
    // registers them; registering hands them to the hypertext.
    // A file object (genLink) holding a copy of the file; `object` is reused
    // when given. Registered.
    TOKWoggetto* AddFileObject(const std::string& file, TOKWoggetto* object);
    // An image (immagine) holding the file's bytes, or the identical image the
    // document has already; nullptr (after "File not found: ") when the file
    // cannot be read. The image is named after `file`'s name, taken as the
    // hypertext's text, or after `keptName`, a name the hypertext already
    // holds, when `file` is only a changed copy of that picture (a temporary
    // file whose name means nothing to the user): the name without folder
    // and extension, with the extension of `file`.
    // `namedAfter`, when given without `keptName`, is the file the user
    // chose when `file` is a converted copy of it: the image is named after
    // it, as NameForFile names objects.
    TOKWoggetto* NewImageObject(const std::string& file, bool transparent, int width, int height,
                                const std::string& keptName = {}, const std::string& namedAfter = {});
    // The name (with its extension), as the hypertext's text, of an object
    // made from the file `file`. A letter the hypertext cannot hold is left
    // out; a name with no letter or digit left becomes `fallback` and the
    // lowest number no object's file name has. `changed` says whether
    // letters were left out: the caller then tells the user with
    // TellNameForFile once the object is really made.
    std::string NameForFile(const std::string& file, const std::string& fallback, bool& changed);
    // Tells the user that the object made from `file` is named `name` (the
    // hypertext's text) because the file's name has letters the hypertext
    // cannot hold. Inside a TFileNameNotice the names are told together
    // when the last one ends.
    void TellNameForFile(const std::string& file, const std::string& name);
    // A registered image from a GIF, JPEG, WMF or EMF file, or a BMP file
    // converted to GIF (JPEG when that fails); nullptr otherwise. Named as
    // NewImageObject names it, after the file `nameFrom` when given.
    TOKWoggetto* AddImageFile(const std::string& file, const std::string& nameFrom = {});
    // This hypertext's copy of an image of another one (or its identical
    // image); nullptr for another kind.
    TOKWoggetto* ImportImage(TOKWoggetto& image);
    // A new page image (immagineNew, not registered) showing the image, or the
    // image of index 0 when nullptr. An unregistered image is registered
    // here (the hypertext owns it then). nullptr for an image of another hypertext.
    std::unique_ptr<TOKWoggetto> AddImmagineNew(TOKWoggetto* image);
    // A new object of the kind (not registered), owned by the hypertext's
    // tables once registered. `made` is the object to use (a subclass a
    // converter keeps working fields in, such as the HTML import's tables);
    // nullptr makes a plain one. The object is released to the kind's
    // defaults and initialised as new.
    std::unique_ptr<TOKWoggetto> NewObjectOfKind(TOggettiHel kind, std::unique_ptr<TOKWoggetto> made = nullptr);
    // A new internet link (internetLink, not registered) to the address.
    std::unique_ptr<TOKWoggetto> NewLinkObject(const std::string& address);
    // Brings a custom prototype of another hypertext in: 0 made new, 1 one of
    // that name exists (copied over only with `overwrite`), 2 an object it
    // uses was missing, 3 an object it uses was matched by name here.
    int ImportPrototype(TOKWoggetto& source, TOKWoggetto*& object, bool overwrite);
    // Appends every custom prototype in use that uses the object.
    void FindPrototypesUsing(TOKWoggetto& object, std::vector<TOKWoggetto*>& list);

    // ---- special objects (made on first use, ids kept in the header) ----
    TOKWoggetto* GetPageTreeObject();
    TOKWoggetto* GetCustomTreeObject();
    TOKWoggetto* GetGlobalProps();

    // ---- header and site options ----
    THypertextHeader& Header() { return header_; }
    const THypertextHeader& Header() const { return header_; }
    std::int32_t GetContentsPage() const;
    std::int32_t GetCoverPage() const;
    int GetVersion() const;
    std::int32_t SaveCounter() const;
    std::string GetEditPasswordHash();
    // Older files keep the edit password in clear in the header: keep only
    // its digest (site option "NewPHa_h") and put the marker in the field.
    // True when it converted. The reader calls it after loading.
    bool SecureEditPassword();
    // The code page of the bytes the edit password's digest was made of:
    // kept beside the digest (site option "NewPHa_cp"), so that a later
    // charset switch still finds the password; 0 when an older file does
    // not say, whose digest is of the hypertext's own code page.
    int GetEditPasswordCodePage();
    // Keeps the digest of a new edit password and the code page its bytes
    // were in.
    void SetEditPasswordDigest(const std::string& digest, int codePage);
    std::string GetCharSet();
    void SetCharSet(const std::string& value);
    int GetFontCharSet();
    // Stored bytes stay as they are. An edit password whose code page the
    // document does not say yet gets the one it had until now.
    void SetFontCharSet(int value);
    std::string GetExpPrefix();
    void SetExpPrefix(const std::string& value);
    int GetGlobalMargin();
    void SetGlobalMargin(int value);
    // Site options on the global-properties object.
    std::string GetSiteOption(const std::string& name);
    void SetSiteOption(const std::string& name, const std::string& value);

    // ---- paragraph styles ----
    void CreateDefaultStyles();
    std::int32_t FindStyle(const std::string& name) const;
    TOKWoggetto* GetStyleByName(const std::string& name) const;
    bool StyleExists(const std::string& name) const;
    std::string UniqueStyleName(const std::string& name) const;
    void FixStyleNames();
    const std::vector<std::string>& GetStyleNames();
    int MergeStyle(std::int32_t from, std::int32_t to);
    TOKWoggetto* FindSameStyle(const TOKWoggetto& style) const;
    TOKWoggetto* DefaultStyle() const { return defaultStyle_; }
    TOKWoggetto* DefaultTableStyle() const { return defaultTableStyle_; }
    void SetDefaultStyles(TOKWoggetto* body, TOKWoggetto* table) {
        defaultStyle_ = body;
        defaultTableStyle_ = table;
    }

    // ---- frameset editors ----
    std::int32_t RegisterFrameSet(IFrameSetEditor* editor) { return frameSets_.Add(editor); }
    void LeaveFrameSet(std::int32_t index) { frameSets_.Put(nullptr, index); }
    // The editor registered at index; nullptr for an empty or unknown place.
    IFrameSetEditor* FrameSetAt(std::int32_t index) const {
        return static_cast<IFrameSetEditor*>(frameSets_.Get(index));
    }
    std::int32_t FrameSetCount() const { return frameSets_.Count(); }
    // Tells every frameset editor and page watcher that page `page` is
    // being deleted; no other page takes its slot while the document is open.
    void PageGoing(std::int32_t page);
    // Another document is about to replace the open one: OnBeforeNew, then
    // every page watcher lets go of what it lists.
    void DocumentGoing();
    // A watcher is told until it is removed or the hypertext goes.
    void AddPageWatcher(IPageWatcher* watcher);
    void RemovePageWatcher(IPageWatcher* watcher);
    void* FindFrame(const std::string& name, IFrameSetEditor* skip) const;
    bool EnterReadOnly() { return true; }
    bool LeaveReadOnly() { return true; }

    // ---- the document file ----
    // Reads the document; a damaged file leaves the document in memory as it was.
    bool LoadFromFile(const std::string& fileName);
    // The file is written beside the target and renamed into place; a failed
    // save leaves the previous file as it was and fills ErrorList.
    bool SaveToFile(const std::string& fileName, int version = 2, TSaveMode mode = TSaveMode::Save);
    // Writer of OKWFileName: fires OnBeforeNew, then LoadFromFile.
    void SetOKWFileName(const std::string& fileName);
    // Makes the document that `loaded` read with LoadFromFile this one's,
    // without reading the file again (fires OnBeforeNew and OnAfterNew as a
    // load does). The file's lock moves along.
    void AdoptLoadedDocument(TOKWset& loaded);
    // Whether this hypertext has `fileName` open (and so holds its lock).
    bool HoldsFile(const std::string& fileName) const;
    // Reads and checks the header and kind table into this hypertext's header and `layout`.
    bool ReadHeader(TDocumentFile& file, TFileLayout& layout);
    // The open document file (nullptr for a new document).
    const std::shared_ptr<TDocumentFile>& DocumentFile() const { return docFile_; }

    // ---- the version-1 id remap ----
    std::vector<std::int32_t>& OldIds() { return oldIds_; }
    std::vector<std::int32_t>& NewIds() { return newIds_; }

    // ---- properties ----
    std::string OKWFileName;
    // The text file this hypertext was opened from (none for a new or a
    // loaded document); never stored in the document file.
    TTextFileForm TextFile;
    // Around a new or loaded document: what it replaces goes for good.
    TNotifyEvent OnBeforeNew;
    TNotifyEvent OnAfterNew;
    // Around a save, whatever its outcome. A save is no new document: the
    // same document goes on, but a save that reads it back from the new
    // file makes its objects anew, so what holds one of them (rather than
    // a page number, which the frameset editors get back by themselves)
    // lets go before and finds it again after.
    TNotifyEvent OnBeforeSave;
    TNotifyEvent OnAfterSave;
    bool Modified = false;
    bool MakeBackup = true;
    bool CopyAltText = true;
    int MaxCacheImg = 20;
    TOKWset* WrapperSet = nullptr;
    // Messages of the last save, shown by the main window.
    std::vector<std::string> ErrorList;
    // Objects whose data the last save could not read because the document
    // file was written over by another program; the user chose to save
    // them without it.
    std::vector<std::string> LostData;
    // The last load found the document open in another window or program
    // and the user took a read-only copy: the file is not locked for it,
    // and the main window keeps it apart from the file.
    bool ReadOnlyCopy = false;
    // The last load stopped because the user declined to open a document
    // held elsewhere (nothing is wrong with the file).
    bool LoadDeclined = false;
    // Whether a load takes the lock that tells other windows and programs
    // the document is open. A file every window reads and none edits (the
    // custom-component library) goes without it.
    bool LockOnLoad = true;

    // Random numbers for generated names; tests may seed it.
    std::mt19937& Random() { return random_; }

protected:
    using Table = std::vector<std::unique_ptr<TOKWoggetto>>;
    Table& TableOf(TOggettiHel kind) { return tables_[static_cast<std::size_t>(kind)]; }
    const Table& TableOf(TOggettiHel kind) const { return tables_[static_cast<std::size_t>(kind)]; }
    // Makes, releases, initialises and registers a special object.
    TOKWoggetto* MakeSpecialObject(TOggettiHel kind, std::size_t headerField);
    // The lowest slot of the kind that is empty, holds a free object or holds
    // `object` itself, and is no deleted page's slot; -1 when there is none.
    std::int32_t LowestFreeSlot(TOggettiHel kind, const TOKWoggetto* object);
    void NoteFreeSlotCandidate(TOggettiHel kind, std::int32_t index);
    // Reads the whole document from the file into this (fresh) hypertext.
    bool ReadDocument(const std::shared_ptr<TDocumentFile>& file, const std::string& fileName);
    // Makes the document another hypertext has read this one's.
    // `sameDocument`: a save read the document back, and the slots of the
    // pages deleted so far stay out of use (see RegisterObject).
    void TakeDocumentFrom(TOKWset& other, bool sameDocument = false);
    // Reads the document from `file` into a hypertext of its own; nullptr
    // when the file does not read back whole.
    std::unique_ptr<TOKWset> ReadStaged(const std::shared_ptr<TDocumentFile>& file, const std::string& fileName);
    // "Error reading file" with the file's name and, when known, why.
    std::string ReadErrorText(const std::string& fileName) const;
    // Takes the document lock of a file about to become the document's;
    // when another window or program holds it, the user may take a
    // read-only copy instead. False (LoadDeclined set) when the user declines.
    bool ClaimFile(TDocumentFile& file, const std::string& fileName, bool ownFile, bool& readOnlyCopy);
    // What every successful read ends with: the staged hypertext becomes
    // this one (nullptr: this one was made anew already), our earlier open
    // of the same file hands over its lock, and the document is named,
    // unmodified and announced as new (unless a save read it back, which
    // announces itself). False when taking it over failed.
    bool AdoptReadDocument(TOKWset* staging, TDocumentFile& file, const std::string& fileName, bool ownFile,
                           bool readOnlyCopy, bool announce = true);
    // The objects named from two places, found once per document (see LastUserOf).
    void FindSharedObjects();
    // Whether a page text or an object field other than `user` names `id`.
    bool NamedByAnother(std::int32_t id, const TOKWoggetto& user) const;
    // The objects ("#index name") whose data still lies in a document file
    // that was written over since it was read, and so can no longer be had.
    std::vector<std::string> DataInChangedFile() const;

    const Environment* env_ = nullptr;
    // The temp folder and the image cache are declared first so that they
    // outlive everything else: objects let go of their cache entries as they go.
    struct TPictureDeleter {
        void operator()(TOKWpicture* picture) const;
    };
    void RemoveTempFolder();
    std::string tempFolder_;
    std::vector<IImageControl*> imageControls_;
    // Attached caches of objects, told before every object goes.
    std::vector<TObjectCache*> objectCaches_;
    void ObjectsGoing();
    std::vector<TOKWoggetto*> cachedObjects_;
    std::vector<std::unique_ptr<TOKWpicture, TPictureDeleter>> cachedPictures_;
    bool flushingCache_ = false;
    friend class TObjectCache;
    TOKWundoIndiciList frameSets_;
    std::vector<IPageWatcher*> pageWatchers_;
    std::unique_ptr<TOKWundoList> undo_;
    std::vector<std::int32_t> oldIds_;
    std::vector<std::int32_t> newIds_;
    std::vector<std::string> styleNames_;
    TOKWoggetto* defaultStyle_ = nullptr;
    TOKWoggetto* defaultTableStyle_ = nullptr;
    std::int32_t globalMarginCache_ = -1;
    THypertextHeader header_;
    std::array<Table, KindCount> tables_;
    // Objects that go with their user and were found named from two places
    // (or named directly by a commit since); empty until looked for.
    std::unordered_set<std::int32_t> sharedObjects_;
    bool sharedObjectsFound_ = false;
    const TOKWoggetto* incoming_ = nullptr;
    friend class TIncomingVersion;
    // Where the search for a free slot goes on, per kind, so that making
    // objects one after another does not look at every slot each time:
    // every slot below `scanned` held an object in use when it was last
    // looked at, except those listed in `recheck`, whose records were
    // written since. `table` is the table's storage when that was true; any
    // other storage means the table was replaced and everything is looked
    // at again.
    struct TFreeSlotHint {
        std::int32_t scanned = 0;
        const void* table = nullptr;
        std::vector<std::int32_t> recheck;
    };
    std::array<TFreeSlotHint, KindCount> freeHints_;
    // Slots of the pages deleted since the document was read (or made): no
    // other page takes them while the document is open.
    std::vector<bool> retiredPages_;
    bool RetiredSlot(TOggettiHel kind, std::int32_t index) const {
        return kind == testoHtml && index >= 0 && static_cast<std::size_t>(index) < retiredPages_.size() &&
               retiredPages_[static_cast<std::size_t>(index)];
    }
    // A reading copy is read by several threads at once and keeps no hint:
    // its objects' records are read, never written.
    bool readingCopy_ = false;
    std::uint64_t slotsSearched_ = 0;
    int undoDeep_ = 0;
    std::string expPrefixCache_;
    std::string charSetCache_{"\xA3\xA3"};
    int fontCharSetCache_ = 255;
    std::mt19937 random_{std::random_device{}()};
    // Files whose objects got other names, told when the last notice ends.
    std::vector<std::pair<std::string, std::string>> renamedFiles_;
    int fileNameNotices_ = 0;
    void TellRenamedFiles();
    friend class TFileNameNotice;
    std::shared_ptr<TDocumentFile> docFile_;
    // Links whose whole address the last read could not take from the file
    // (their records' text), told once the document is open.
    std::vector<std::string> cutLinks_;
    // Forms whose whole action and encoding it could not take (their
    // records' action), and how many bytes of the data area no object
    // claims (lost with the links and forms cut), told with them.
    std::vector<std::string> cutForms_;
    std::int64_t unclaimedBytes_ = 0;
    // Why the last read of a file refused it, when known: said after "Error reading file".
    std::string refusal_;
    // The reader has told the user why it refuses the file in a box of its
    // own: the closing box names no other reason.
    bool refusalShown_ = false;
};

// While one lives, `incoming` (the new version of an object, not registered
// yet, whose old version is let go) counts as a user of what it names: an
// object both versions name stays for the new one.
class TIncomingVersion {
public:
    TIncomingVersion(TOKWset& set, const TOKWoggetto& incoming) : set_(set), before_(set.incoming_) {
        set.incoming_ = &incoming;
    }
    ~TIncomingVersion() { set_.incoming_ = before_; }
    TIncomingVersion(const TIncomingVersion&) = delete;
    TIncomingVersion& operator=(const TIncomingVersion&) = delete;

private:
    TOKWset& set_;
    const TOKWoggetto* before_;
};

// While one lives, the names TellNameForFile is given for the hypertext
// are told in one message when the last notice ends (a step that brings in
// many files tells once).
class TFileNameNotice {
public:
    explicit TFileNameNotice(TOKWset* set);
    ~TFileNameNotice();
    TFileNameNotice(const TFileNameNotice&) = delete;
    TFileNameNotice& operator=(const TFileNameNotice&) = delete;

private:
    TOKWset* set_;
};

// Object id of a kind and an index.
constexpr std::int32_t MakeObjectId(TOggettiHel kind, std::int32_t index) {
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(kind) << 24) |
                                     (static_cast<std::uint32_t>(index) & 0xFFFFFFu));
}
constexpr TOggettiHel IdKind(std::int32_t id) { return AsKind(static_cast<int>(static_cast<std::uint32_t>(id) >> 24)); }
constexpr std::int32_t IdIndex(std::int32_t id) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(id) & 0xFFFFFFu);
}

// Compares names after folding only the letters A to Z.
bool SameNameAZ(std::string_view a, std::string_view b);
std::string LowerAZ(std::string_view s);
std::string UpperAZ(std::string_view s);

}  // namespace tavora
