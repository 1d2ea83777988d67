// Reference ids inside page texts and object fields, and the small readers the
// reference services share.
//
// Ids in the 8 hex digits of a text's reference tags and in link fields:
//   0 .. 0x07FFFFFF   object id of a page, link or file (a link target)
//   top byte 8 .. 24  object id of an object embedded in a stored text
//   top byte 0x6F     local object id: index into the text's LocalObjects
//   top byte 0xFF     working object id while the page is edited
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavora {

class TGoneIds;
class TOKWoggetto;
class TMemoryStream;
class TObjectRecord;
class TOKWset;

inline constexpr std::uint8_t LocalIdTop = 0x6F;
inline constexpr std::uint8_t WorkingIdTop = 0xFF;

constexpr bool IsLocalId(std::int32_t id) { return (static_cast<std::uint32_t>(id) >> 24) == LocalIdTop; }
constexpr std::int32_t MakeLocalId(std::int32_t index) {
    return static_cast<std::int32_t>((std::uint32_t(LocalIdTop) << 24) |
                                     (static_cast<std::uint32_t>(index) & 0xFFFFFFu));
}

// A click zone's link field holds 0 in a zone without link, and the first
// page's id is 0 as well: an entry that links to that page says so with this
// value in its second field, which is 0 in every other entry.
inline constexpr std::int32_t ZoneFirstPageMark = 1;
// The link of the click zone entry at record offset `entry`: an object id or
// a local id; -1 for an empty entry or one without link.
std::int32_t ZoneLinkAt(const TObjectRecord& record, std::size_t entry);
// Sets the link of the entry at `entry`; -1 leaves the zone without link
// (the zone itself stays).
void SetZoneLinkAt(TObjectRecord& record, std::size_t entry, std::int32_t link);

// The object an id stored in `holder` names: local ids through the page text
// that owns the holder, other ids through the holder's hypertext.
TOKWoggetto* ResolveReference(const TOKWoggetto& holder, std::int32_t id);

// The main data block's bytes, read from the document file first when they
// still lie there; nullptr without main data.
const std::string* MainBytes(TOKWoggetto& object);
// The main data as text, up to its first zero byte.
std::string MainText(TOKWoggetto& object);

// The name/value pairs of a property block (i32 N, then CR LF lines, two per
// property): at most N lines, taken in pairs. Reads only inside `block`.
std::vector<std::pair<std::string, std::string>> ReadPropertyPairs(std::string_view block);
// The same pairs written back as a block: N = twice their count, then the
// lines, each ended by CR LF.
std::string WritePropertyPairs(const std::vector<std::pair<std::string, std::string>>& pairs);

// What the object `user` uses of the objects `ids`: (id, usage code) once
// per id it uses, with the code user.UsesObject(id) answers, found in one
// pass over the object however many ids are asked (UsesObject asks it for
// one). Appended to `uses`.
using TObjectUses = std::vector<std::pair<std::int32_t, int>>;
void ObjectsUsedBy(TOKWoggetto& user, const TGoneIds& ids, TObjectUses& uses);

// Points every use of the image `from` in the hypertext (pages and what they
// embed, every object of a kind that shows a picture, the header's new-page
// background) at the image `to`; both are image ids of `set`. Nothing is
// released: the caller lets `from` go once nothing uses it.
void RepointImageUses(TOKWset& set, std::int32_t from, std::int32_t to);

// A page image (immagineNew) whose picture no longer has the natural size it
// stored (the picture was replaced or edited) takes the picture's size, as
// it first did; true when it changed. Sizes of a picture that has none are
// left alone.
bool FollowPictureSize(TOKWoggetto& use);
// Every page image of the hypertext that shows the image `id` follows its
// size: those on pages never shown as well as the shown one, so that the
// editor, the saved file and every export agree.
void FollowPictureSizes(TOKWset& set, std::int32_t id);

}  // namespace tavora
