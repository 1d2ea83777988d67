// The paste stream: a piece of page text together with the objects it uses,
// the program's own format for carrying a selection from one text box to
// another (clipboard, drag and drop, templates, table-cell texts, the image
// copy, the converters' output).
//
// Layout, little-endian, integers 32-bit signed:
//   version             1 from a text box, 3 from the image copy
//   L, L link entries   kind (low byte), reference id the text uses, object stream
//   S, S shared entries kind (5 picture, 6 click map, 17 paragraph style), object stream
//   I, I inline entries kind, control index the text's "<$FF......>" tags carry, object stream
//   P, P paragraphs     tagged text, mode 0, one after the other
//   one zero byte
//
// A paste stream is outside input: the clipboard may hold anything. The
// reader therefore takes the whole stream apart before it changes anything
// (every count bounded by the bytes left, every object stream complete and of
// the kind its entry names); a damaged stream is refused as a whole, with a
// message, and nothing is registered, inserted or recorded for undo.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/uOKWoggetto.h"
#include "editor/uOKWparag.h"
#include "platform/Streams.h"

namespace tavora {

class TOKWbox;
class TOKWset;

inline constexpr std::int32_t PasteVersionText = 1;   // written by a text box
inline constexpr std::int32_t PasteVersionImage = 3;  // written by the image copy

// Copy modes of CopyToStream.
enum TCopyMode : std::uint8_t {
    cmOutside = 0,  // may leave the hypertext (clipboard, templates, cell texts)
    cmInside = 1,   // stays in the hypertext (drag and drop, previews)
    cmPrint = 2,    // printing; as cmInside
};

// Undo captions of the paste commands.
namespace caption {
inline constexpr const char* ClipboardInsertion = "Clipboard insertion";
inline constexpr const char* DropInsertion = "Drop insertion";
inline constexpr const char* TextInWrapper = "Text ins in wrapper";
}  // namespace caption

// Messages of the reader.
inline constexpr const char* StreamReadError = "Error reading data from the stream!";
extern const char* const PasteInternalError;

// The largest picture file an "externalfile" attribute may load.
inline constexpr std::int64_t MaxExternalPictureBytes = 50'000'000;

// The visual of a one-line edit field shows a value; printing copies it into
// the field's attribute "thevaluetoprint". Found by dynamic_cast on the
// field's visual.
class IShownValue {
public:
    virtual ~IShownValue() = default;
    virtual std::string ShownValue() const = 0;
};

// ---------------------------------------------------------------------------
// Writing

// A link entry: the object and the id by which the copied text refers to it.
struct TPasteLink {
    TOKWoggetto* Object = nullptr;
    std::int32_t Ref = -1;
};
// An inline entry: the object and the control index its reference tag carries.
struct TPasteInline {
    TOKWoggetto* Object = nullptr;
    std::int32_t ControlIndex = -1;
};

// The entries of a paste stream, from the version up to the paragraph count
// (which the caller writes with its paragraphs and the closing zero byte).
void WritePasteEntries(TStream& stream, std::int32_t version, const std::vector<TPasteLink>& links,
                       const std::vector<TOKWoggetto*>& shared, const std::vector<TPasteInline>& inlines);

// The image copy's stream: version 3, the links and pictures given, one
// inline entry (the page image) with control index 1 and the one paragraph
// "<Z S0 ><$FF000001>".
void WriteImagePasteStream(TStream& stream, TOKWoggetto& pageImage, const std::vector<TPasteLink>& links,
                           const std::vector<TOKWoggetto*>& pictures);

// Writes the box's selection as a paste stream (nothing without a position:
// either end negative). Mode cmOutside carries the paragraph styles and the
// pictures the selection uses; cmInside and cmPrint carry none, since the
// paste finds them in the same hypertext. Result: the first picture object
// (kind immagine) the selection uses, or nullptr.
TOKWoggetto* CopyToStream(TOKWbox& box, TStream& stream, TCopyMode mode);

// ---------------------------------------------------------------------------
// Reading

// One entry as read: its kind, its id (link entries: the reference id;
// inline entries: the control index; shared entries: the object's id in the
// hypertext it came from) and the object loaded from its object stream,
// unregistered.
struct TPasteEntry {
    std::int32_t Kind = 0;
    std::int32_t Ref = -1;
    std::unique_ptr<TOKWoggetto> Object;
};

struct TPasteContent {
    std::int32_t Version = 0;
    std::vector<TPasteEntry> Links;
    std::vector<TPasteEntry> Shared;
    std::vector<TPasteEntry> Inline;
    std::int32_t ParagraphCount = 0;
    std::int64_t TextStart = 0;  // stream offset of the first paragraph
    std::int64_t TextEnd = 0;    // stream offset of the closing zero byte
    // Object references of the text that no inline entry names: they stand
    // for nothing here, so the page's own objects are never taken for them.
    std::vector<std::int32_t> UnknownRefs;
};

enum class TPasteParse {
    Ok,
    OtherVersion,  // not a paste stream of a version this program reads: ignored
    Damaged,       // refused; `message` says which message to show
};

// Takes a paste stream apart from the stream's position without changing
// anything but `content` (objects are loaded into unregistered objects of
// `hypertext`). On Damaged, `message` is the message for the user.
TPasteParse ParsePasteStream(TMemoryStream& stream, TOKWset* hypertext, TPasteContent& content,
                             std::string* message = nullptr);

// What a paste did.
struct TPasteResult {
    bool Pasted = false;          // the text went in
    bool Refused = false;         // a damaged stream: nothing changed
    bool StylesAdded = false;     // paragraph styles were registered: the style lists need refreshing
    std::int32_t Registered = 0;  // shared objects registered anew
    TParaCharPos Start, End;      // the pasted range, selected
    std::int32_t Unmapped = 0;    // letters of another code page this hypertext cannot hold, now "?"
};

// A paste stream carries its hypertext's bytes. Text that comes from a
// hypertext of another code page names it here and is converted on the way
// in; 0 means the receiving hypertext's own.
inline constexpr int SameCodePage = 0;

// Inserts the paste stream at the box's caret (the selection deleted first).
// A stream of another version than 1 or 3 changes nothing. A non-empty
// caption records one undo step for the paste. With takeStyle the receiving
// paragraph takes the style of the first pasted paragraph. cellMode: the
// text of a table cell being loaded (the caret at the start of the emptied
// cell; the empty receiving paragraph goes).
TPasteResult ReadPasteStream(TOKWbox& box, TMemoryStream& stream, const std::string& caption, bool takeStyle,
                             bool cellMode, int sourceCodePage = SameCodePage);
// ReadPasteStream without cell mode.
TPasteResult PasteFromStream(TOKWbox& box, TMemoryStream& stream, const std::string& caption, bool takeStyle,
                             int sourceCodePage = SameCodePage);

// ---------------------------------------------------------------------------
// Converters (plain text, RTF, HTML) meet the editor through paste streams.

class IPasteConverter {
public:
    virtual ~IPasteConverter() = default;
    // Tagged text (mode 0 paragraphs and a zero byte) into the converter's format.
    virtual void ConvertStream(TMemoryStream& tagged, TStream& out) = 0;
    // The converter's format into a paste stream. `wrapper`: pasted as code
    // into a raw-HTML panel; `styleIndex`: the caret paragraph's style.
    virtual void ImportStream(TStream& source, TMemoryStream& pasteStream, bool wrapper, std::int32_t styleIndex) = 0;
    // Anchors the imported text makes are numbered from `first` up, so that
    // they do not take the numbers the receiving page already uses.
    virtual void NumberAnchorsFrom(std::int32_t first) {}
};

// The selection as tagged text handed to the converter; nothing without a
// selection. The converter is freed in every case.
void WriteSelection(TOKWbox& box, TStream& stream, std::unique_ptr<IPasteConverter> converter);
// Foreign text turned into a paste stream by the converter and pasted at the
// caret (nothing without a caret position). The converter is freed in every case.
TPasteResult PasteThroughConverter(TOKWbox& box, TStream& source, std::unique_ptr<IPasteConverter> converter,
                                   const std::string& caption, bool wrapper = false);

// Loads a picture named by a page image's "externalfile" attribute: only a
// regular file of at most MaxExternalPictureBytes that decodes as an image.
// Answers its width and height; false for anything else.
bool ProbeExternalPicture(const std::string& path, int& width, int& height);

}  // namespace tavora
