// The document object: every piece of content of a hypertext (a page's text,
// a link, a file, a keyword, an image, a table, a style ...) is a TOKWoggetto
// of one kind, with a fixed-layout record and up to two data blocks.
//
// Registered objects live in their hypertext's kind tables and are reached by
// object id; unregistered ones (working copies, local objects of a page text,
// undo backups, clipboard objects) belong to whoever made them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "document/uOKWrecord.h"
#include "foundation/u3MyFont.h"
#include "platform/Streams.h"

namespace tavora {

class TOKWoggetto;
class TOKWset;
class TOKWtesto;
class TDocumentFile;
struct TReadContext;
class TOKWpicture;

// Base of the controls an object makes of itself: the visual control on a
// page view and the print control. The editor and the print mirrors derive
// from it and fill in the factories below at start-up.
class TObjectControl {
public:
    virtual ~TObjectControl() = default;
    // Stable index in the page's control registry; -1 when it has none.
    virtual std::int32_t ControlIndex() const { return -1; }
    // An undo step put the control back at this place of the registry.
    virtual void SetControlIndex(std::int32_t /*index*/) {}
    // Whether the control is hidden at this zoom.
    virtual bool IsHidden(int zoom) const { return false; }
    virtual int Width() const { return 0; }
    virtual int Height() const { return 0; }
};
// Base of whatever hosts visual controls (the editor's page view).
class TControlHost {
public:
    virtual ~TControlHost() = default;
};

// Makes the control for an object; nullptr when the kind/status has none.
using TVisualFactory = std::function<std::unique_ptr<TObjectControl>(TOKWoggetto& object, TControlHost& page)>;
using TPrintFactory = std::function<std::unique_ptr<TObjectControl>(TOKWoggetto& object, void* owner)>;
void SetVisualFactory(TVisualFactory factory);
void SetPrintFactory(TPrintFactory factory);

// One name="value" entry handed to a list by ParseAttributes.
struct TOKWobjData {
    std::string value;
    std::int32_t number = 0;
    bool flag = true;
};

// Objects being deleted, asked by id, by page id and by picture index.
class TGoneIds {
public:
    explicit TGoneIds(const std::vector<std::int32_t>& ids);
    bool Empty() const { return ids_.empty(); }
    bool Has(std::int32_t id) const { return ids_.count(id) != 0; }
    bool HasPage(std::int32_t id) const { return (static_cast<std::uint32_t>(id) >> 24) == 0 && Has(id); }
    bool HasImage(std::int32_t index) const { return index >= 0 && images_.count(index) != 0; }
    bool AnyImage() const { return !images_.empty(); }

private:
    std::unordered_set<std::int32_t> ids_;
    std::unordered_set<std::int32_t> images_;
};

class TOKWoggetto : public TPersistent {
public:
    TOKWoggetto();
    ~TOKWoggetto() override;
    TOKWoggetto(const TOKWoggetto&) = delete;
    TOKWoggetto& operator=(const TOKWoggetto&) = delete;
    const char* ClassName() const override { return "TOKWoggetto"; }

    // ---- core ----
    TOggettiHel Kind() const { return kind_; }
    // On a registered object, first empties its slot and unregisters it.
    void SetKind(TOggettiHel kind);
    std::int32_t Index() const { return index_; }
    void SetIndex(std::int32_t index) { index_ = index; }
    bool Registered() const { return registered_; }
    void SetRegistered(bool r) { registered_ = r; }
    TOKWset* Hypertext() const { return set_; }
    void SetHypertext(TOKWset* set) { set_ = set; }
    // Whoever may write the record tells the hypertext, which keeps track of
    // the slots that may have become free.
    TObjectRecord& Rec() {
        if (registered_) NoteRecordWrite();
        return rec_;
    }
    const TObjectRecord& Rec() const { return rec_; }
    std::uint8_t Status() const { return rec_.Byte(rec::StatusOffset); }
    void SetStatus(std::uint8_t s) {
        rec_.SetByte(rec::StatusOffset, s);
        if (registered_) NoteRecordWrite();
    }

    // Kind in the top 8 bits, the low 24 bits of the index below.
    std::int32_t GetId() const;
    // Places the object in its hypertext's table (index or -1 for any slot).
    // Nothing when already registered. A slot given by index that holds
    // another object keeps that object, which takes this one's content (see
    // TOKWset::RegisterObject): this one then stays unregistered and the
    // caller's.
    void Register(std::int32_t index = -1);
    // Makes the object free: dependent special links released (those no
    // other page or object names), record to the free defaults, blocks
    // dropped.
    virtual void Release();
    // The ids its fields name whose special links its release takes along.
    std::vector<std::int32_t> LinksReleasedWithIt() const;
    // Record to the free defaults of the kind.
    void Clear();
    // Record status to the in-use value of the kind, change stamp to the save
    // counter; a page gets a fresh main data block.
    virtual void InitNew();
    bool IsFree() const;
    void EnsureMainBlock();
    // Copy of another object (an image source becomes a page image).
    virtual void Assign(const TOKWoggetto& source);
    // Exchanges what a save stores of the two objects (record, data blocks,
    // the file they lie in, properties, external file name) and nothing of
    // who they are (kind, slot, registration, controls). False, with nothing
    // changed, for objects of two kinds.
    virtual bool SwapStoredContent(TOKWoggetto& other);
    // An exact copy of kind, index, record and blocks for a reading copy of
    // the hypertext (`set`): blocks still in the document file are read from
    // the same open file. No visual, no properties cache.
    void CopyForReading(const TOKWoggetto& source, TOKWset* set);

    virtual TObjectControl* CreateVisual(TControlHost* page);
    virtual TObjectControl* CreatePrintual(void* owner);
    TObjectControl* Visual() const { return visual_.get(); }
    // Frees the visual control (the page view closes the page).
    void FreeVisual() { visual_.reset(); }
    TObjectControl* Printual() const { return printual_.get(); }

    std::int32_t GetChangeStamp() const;
    void SetChangeStamp(std::int32_t value);
    bool IsHypertextLink() const;
    std::uint8_t GetAlignment() const;
    bool IsFloating() const;
    void SetFloating(bool floating);
    // Stable index of the visual control in its page's registry; -1 without
    // one. The editor provides it through the control hooks.
    std::int32_t GetControlIndex() const;
    // On-page size from the visual control: (0, 10) when hidden at the zoom,
    // form fields and buttons 2 pixels taller; (0, 0) without a control.
    void GetVisualExtent(int zoom, int& width, int& height) const;

    // ---- records by kind ----
    std::int32_t GetDataSize() const;
    std::string GetFileName() const;
    void SetFileName(const std::string& name);
    void SetName(const std::string& name);
    // An internet link's address, whole. One longer than its record holds
    // keeps the whole text in the main data block (written to the document
    // file beside the record) and its start in the record.
    std::string LinkAddress() const;
    void SetLinkAddress(std::string_view address);
    // A form start's action and encoding, whole, kept as a link's address
    // is: the record holds their starts, and the main data block both whole
    // when one is longer than its record field.
    std::string FormAction() const;
    std::string FormEncoding() const;
    void SetFormValues(std::string_view action, std::string_view encoding);
    bool SameContent(TOKWoggetto& other);
    bool SameStyleAttributes(const TOKWoggetto& other) const;
    // Appends what a save would store of this object (kind, record, names,
    // data blocks, properties) to `image`, so that two states can be told
    // apart; data still in the document file is named by its place.
    void AppendStoredImage(std::string& image) const;
    std::string GetIdName() const;

    // ---- display names ----
    virtual std::string GetName() const;
    // "short|long" description shown in lists and hints; "Undefined." when free.
    std::string GetDescription() const;

    // ---- references between objects ----
    // The reference id to use for this object inside `text`: its object id
    // when registered; unregistered links, special links and small objects
    // become local objects of the text (owned by it from then on). -1 (and an
    // error box) without a text.
    std::int32_t IsContainedIn(TOKWtesto* text);
    // The image object this object shows, or nullptr.
    TOKWoggetto* GetImage() const;
    // 0 when this object does not use the object `id`, else a usage code
    // (1..16, the texts of ImageReferenceTexts).
    int UsesObject(std::int32_t id);
    // Appends the ids of the pages, internet links and file links this
    // object leads to (each once).
    void CollectLinks(std::vector<std::int32_t>& list);
    // Drops every reference to the object `id`, which is being deleted, from
    // this object and from the document header.
    void RemoveReferences(std::int32_t id);
    // The same for several objects at once: one pass over this object
    // whatever their number.
    void RemoveReferences(const std::vector<std::int32_t>& ids);
    // The same with the set made once, for a caller visiting many objects.
    void RemoveReferences(const TGoneIds& gone);
    // Points every use of the image `from` in this object (and in the
    // objects a page embeds) at the image `to` instead; both are image ids.
    void RepointImage(std::int32_t from, std::int32_t to);
    // A special link of action AutoImport leads to the page whose export name its
    // text holds; any other object (or no such page) answers itself.
    TOKWoggetto* GetAutoImportTarget();

    // ---- data blocks ----
    // The main block in memory, or nullptr (none, or still in the document file).
    TMemoryStream* MainBlock() const { return main_.get(); }
    // True while the main data still lies in the open document file.
    bool MainInDocumentFile() const { return mainInFile_; }
    void SetMainInDocumentFile(bool inFile);
    bool HasMainBlock() const { return main_ || mainInFile_; }
    void SetMainBlock(std::unique_ptr<TMemoryStream> block);
    void DropMainBlock();
    // Cell data an older file's table marks to be taken as empty: never
    // shown, and written back as it was while the table stores no cells of
    // its own, so that opening and saving such a file changes none of its bytes.
    const TMemoryStream* HiddenCells() const { return hiddenCells_.get(); }
    void SetHiddenCells(std::unique_ptr<TMemoryStream> block) { hiddenCells_ = std::move(block); }
    TMemoryStream* SecondBlock() const { return second_.get(); }
    void SetSecondBlock(std::unique_ptr<TMemoryStream> block) { second_ = std::move(block); }
    void DropSecondBlock() { second_.reset(); }

    // ---- document file ----
    // Size and absolute position in the document file of the main data
    // block, from the record; (0, 0) for kinds without one.
    void GetMainBlockPos(std::int64_t& size, std::int64_t& position) const;
    // Likewise for the second data block; both 0 when a stored value is negative.
    void GetSecondBlockPos(std::int64_t& position, std::int64_t& size) const;
    // Reads the object from its record at `recordPos` of the document file
    // (stored record size of the kind), then its data blocks. File links and
    // images keep their data in the file unless `skipData` leaves it out.
    // False when a block lies outside the file or cannot be read.
    bool ReadFromFile(const std::shared_ptr<TDocumentFile>& file, std::int64_t recordPos, bool skipData, int storedSize,
                      std::int64_t recordStart);
    // The same from the stored record bytes the caller has read already.
    bool ReadFromRecord(const std::uint8_t* stored, int storedSize, TReadContext& context);
    // Writes the main data (bit 0 of withSize: i32 size and i32 0 first);
    // result: bytes of data written. Copy failures go into errors.
    std::int64_t WriteMainBlock(TStream& stream, int withSize, std::vector<std::string>& errors);
    // Writes the second data block whole; result: its size (0 without one).
    std::int64_t WriteSecondBlock(TStream& stream);
    // The object stream: index, kind, record, external file name, blocks.
    void SaveToStream(TStream& stream);
    // A stream cut short before its blocks, or of another kind than a
    // registered object, changes nothing; one cut short inside its blocks
    // leaves the object without blocks. False in both cases.
    bool LoadFromStream(TStream& stream);
    // Copies the main data into a file (written beside it and renamed into
    // place). The flag has no effect.
    bool SaveDataToFile(const std::string& fileName, bool flag = false);
    // The main data: the block in memory, the bytes still in the document
    // file, or the program's own temporary file the block went out to once
    // extracted. False without any, or when it cannot be read.
    bool ReadMainData(std::string& out) const;
    // Turns main data still in the document file into an in-memory block;
    // true when the main data is in memory afterwards.
    bool LoadMainBlock();
    // The document file the main data lies in: the one the object was read
    // from, else its hypertext's.
    TDocumentFile* DocumentFile() const;

    // ---- pictures (uOKWpicture.cpp) ----
    // The decoded picture: an image's (cached by its hypertext), a page
    // image's own outside picture or else its image's; nullptr otherwise.
    TOKWpicture* GetPicture();
    // A page image's rollover image's picture, or nullptr.
    TOKWpicture* GetRolloverPicture();
    // Loads a page image's own picture from a file of the program's temp
    // folders (a name from elsewhere is looked up in this hypertext's temp
    // folder by its name part); nullptr when there is no such picture.
    TOKWpicture* LoadOutsidePicture(const std::string& fileName);
    // Drops the cache entries: an image its own, a page image those of its
    // main and rollover images.
    void ReleasePicture();
    bool IsOpaque();
    // Writes the picture on white as a BMP under fileName with ".bmp".
    void SaveAsBitmap(const std::string& fileName);
    // An image takes the content of `source` (an undo step first when
    // registered). An unregistered source is freed in every case.
    bool ReplaceContent(TOKWoggetto* source);
    // Puts an image or page image on the clipboard: its paste stream and its picture.
    void CopyToClipboard();
    // Makes the main data available as a file in the hypertext's temp
    // folder: the file's name, "" on failure.
    std::string ExtractFile();
    // Kept by the hypertext's image cache: whether this image has an entry.
    bool PictureCached() const { return pictureCached_; }
    void SetPictureCached(bool cached) { pictureCached_ = cached; }

    // ---- site options (dbloc objects) and attribute lists ----
    std::string GetProperty(const std::string& name);
    int SetProperty(const std::string& name, const std::string& value);
    bool SetAttribute(const std::string& name, const std::string& value);
    std::string GetAttribute(const std::string& name) const;
    void WriteAttributes(TStream& out);
    // The parsed property list (name line, value line, ...); made on first use.
    std::vector<std::string>& PropertyList();

    // ---- plain fields ----
    std::string ExternalFileName;
    std::int32_t PrintIndex = -1;
    std::int32_t LocalId = -1;
    bool Locked = false;
    void* CallerData = nullptr;
    TOKWtesto* OwnerText = nullptr;
    bool PlacementPending = false;
    bool FocusWhenPlaced = false;

protected:
    // Writes the free defaults of the kind over a record already filled with 0xFF.
    void WriteFreeDefaults();
    // Tells the hypertext that the record of this registered object changed
    // (it may be free now).
    void NoteRecordWrite() const;
    void ReleaseDependentSpecialLink(std::int32_t id);
    // Builds a page-image record from an image object's record.
    void MakePageImageFrom(const TOKWoggetto& image);

    TOggettiHel kind_ = testoHtmlRtf;
    std::int32_t index_ = 0;
    bool registered_ = false;
    TOKWset* set_ = nullptr;
    TObjectRecord rec_;
    std::unique_ptr<TMemoryStream> main_;
    bool mainInFile_ = false;
    std::unique_ptr<TMemoryStream> second_;
    std::unique_ptr<TMemoryStream> hiddenCells_;
    std::unique_ptr<std::vector<std::string>> properties_;
    std::unique_ptr<TObjectControl> visual_;
    std::unique_ptr<TObjectControl> printual_;
    // The file the object was read from, kept open while its data lies there.
    std::shared_ptr<TDocumentFile> docFile_;
    // A page image's own picture of an outside file.
    std::shared_ptr<TOKWpicture> outsidePicture_;
    bool pictureCached_ = false;
};

// CR -> byte 2 and LF -> byte 3 inside stored values, and back.
std::string EncodeLineBreaks(std::string text);
std::string DecodeLineBreaks(std::string text);
// An attribute value as stored between double quotes (a double quote as
// &quot;, line breaks as above) and back; Decode(Encode(v)) == v.
std::string EncodeAttributeValue(const std::string& value);
std::string DecodeAttributeValue(const std::string& stored);

// Parses name="value" entries from the stream's position to its end. Each
// completed entry goes, in this order of preference, into `objects` (name ->
// TOKWobjData), into `lines` (name="value"), or is compared with `pick`.
struct ParsedAttributes {
    std::vector<std::pair<std::string, TOKWobjData>>* objects = nullptr;
    std::vector<std::string>* lines = nullptr;
    std::string pick;    // name to pick (lower-cased when compared)
    std::string picked;  // value of the last entry of that name
    bool found = false;
};
void ParseAttributes(TStream& stream, ParsedAttributes& target);

// Program-wide running number of "Untitled " page titles.
extern int UntitledCounter;

}  // namespace tavora
