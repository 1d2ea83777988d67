// The HTML import: a lexer over one bounded source buffer (tokens, tag
// attributes, CSS declarations and linked style sheets) and the translator
// that turns one file's tokens into the tagged text of one page.
//
// The source is the file's bytes already in the document's code page (see
// uOKWhtmlSource.h). Every read goes through At(), which answers 0 past the
// end, so no scan relies on terminating bytes and none can run off the
// buffer. Zero bytes are dropped from the source when a file starts: they
// neither end the text nor reach the tagged text.
//
// Tables, links, pictures, forms, embedded media and the program's own
// comment markers are translated by their own unit (uOKWhtmlImportObjects.cpp)
// through the Translate...Tag hooks; everything else is here.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "convert/uOKWht2State.h"
#include "convert/uOKWhtmlSource.h"
#include "document/uOKWoggetto.h"
#include "document/uOKWset.h"
#include "foundation/u3Const.h"

namespace tavora {

class TOKWset;
class TOKWoggetto;
class TOKWtoHtml;

// The attributes of one tag: upper-cased names and their values, in the
// order of the tag. The first attribute of a name wins.
struct THtmlAttrList {
    std::vector<std::string> Names;
    std::vector<std::string> Values;
    // Each value as the page wrote it, in UTF-8 with its character
    // references decoded: the form a file name is looked up by. Filled only
    // by the import's own reader (empty otherwise).
    std::vector<std::string> Unicode;

    void Clear() {
        Names.clear();
        Values.clear();
        Unicode.clear();
    }
    bool Has(std::string_view name) const;
    // The value of the first attribute of the name; nullptr when absent.
    const std::string* Find(std::string_view name) const;
    // "" when absent.
    std::string Get(std::string_view name) const;
    // def when absent; the value's number (def when unreadable), clamped
    // to the int range.
    int GetInt(std::string_view name, int def) const;
    // def when absent or when a character after the first is no hexadecimal
    // digit; otherwise the "#RRGGBB" colour (0 when shorter).
    std::uint32_t GetColor(std::string_view name, std::uint32_t def) const;
    // The value up to the first "," and then the first ";", trailing blanks
    // dropped ("Verdana, Arial" gives "Verdana"). False when absent.
    bool GetFontFace(std::string_view name, std::string& value) const;
};

// The ">" that ends the tag read from `from` on, as browsers end it: a ">"
// inside a quoted attribute value (a quote right after "=") is part of the
// value. A quote that never closes leaves the first ">" to end the tag. npos
// when no ">" follows.
std::size_t HtmlTagEnd(std::string_view source, std::size_t from);

// Reads the attributes of the tag whose name starts at or before p (just
// after "<") into list, which is emptied first. Returns the position of the
// tag's closing ">" (HtmlTagEnd), or p when the tag has none.
// origins, when given, receives for each value the offsets in source of
// its bytes.
std::size_t ScanTagAttributes(std::string_view source, std::size_t p, THtmlAttrList& list,
                              std::vector<std::vector<std::size_t>>* origins = nullptr);

// ---- CSS ------------------------------------------------------------------------

// Declarations split at ";", each with leading blanks and controls removed
// and lower-cased; empty ones dropped.
std::vector<std::string> CssItems(std::string_view declarations);
// The value of the first item "property: value" (blanks, controls and one
// quote at each end dropped); false when no item names the property.
bool CssValue(const std::vector<std::string>& items, std::string_view property, std::string& value);
// Points of a CSS font size: 10 without "pt"; the digits before the first
// "," or "." otherwise (10 when none), clamped to a 16-bit length.
int CssFontSize(std::string_view value);
// Pixels of a CSS length (unit cm, mm, in, pt, pc or px, millimetres when
// none; a number that cannot be read counts 1; "" gives 0), rounded and
// clamped to a 16-bit length.
int CssLength(std::string_view value);
// Applies declarations to a state's style fields; linkOnly: only the link
// size, colour and style bits.
void ParseStyleAttribute(std::string_view declarations, THt2State& style, bool linkOnly);

// ---- the translation of one file --------------------------------------------------

// A table object (tabellaHtml) the HTML import builds, with what it counts while
// the table's tags are read. Registered like any table; the counts mean
// nothing once the import is over.
class THt2TabOKWoggetto : public TOKWoggetto {
public:
    std::int32_t CellsInRow = 0;
    // Cells a table marker announced that no cell end has met yet.
    std::int32_t CellsExpected = 0;
    // Background of the current row; -1 none.
    std::int32_t RowBackground = -1;
    // The table continues one that filled its 255 rows: its columns are
    // known from the start.
    bool Continued = false;
    // The layout came from a table marker: its announced cells, not the
    // rows read, say how many cells the text holds.
    bool FromMarker = false;
    // Where the table's reference stands in the tagged text, and where the
    // text of the cell being read began.
    std::size_t RefPos = 0;
    std::size_t CellStart = 0;
    // Rows still covered by a cell with ROWSPAN above, by column.
    std::vector<int> RowSpans;
    // The cell being read: its column and its COLSPAN and ROWSPAN.
    int SpanColumn = 0, SpanColumns = 1, SpanRows = 1;
};

// The rows a table record can count; a longer table goes on in a new table.
inline constexpr int MaxImportTableRows = 255;
// Options a SELECT can hold (a byte counts them).
inline constexpr int MaxImportOptions = 255;

// The state stack never holds more than this many saved states; deeper
// nesting changes the innermost state in place.
inline constexpr std::size_t MaxImportStateDepth = 256;
// A paragraph longer than this is split.
inline constexpr int MaxImportParagraph = 1800;

// The hypertext's internet links by address, for the import to share an
// equal link. Open addressing over one contiguous table: a page with a link
// in every row looks up as many addresses, and a node per address, lying
// among the link objects made, had each lookup wait for memory again and
// again. Links are named by id: the table holds no object.
class THtmlLinkTable {
public:
    // The id of the link listed for the address; -1 when none.
    std::int32_t Find(std::string_view address) const;
    // Lists the link for the address; a link listed before stays unless
    // replace.
    void Put(std::string_view address, std::int32_t link, bool replace);
    void Clear() {
        slots_.clear();
        items_.clear();
    }

private:
    // Eight bytes a slot: the high half of the address's hash (the low bits
    // choose the slot) and the item's index + 1 (0: empty).
    struct TSlot {
        std::uint32_t hash = 0;
        std::uint32_t item = 0;
    };
    // The slot holding the address, or the empty one where it would go.
    std::size_t SlotOf(std::string_view address, std::size_t hash) const;
    void Grow();

    std::vector<TSlot> slots_;  // a power of two long, at most half used
    // In the order listed; a deque grows without moving what it holds.
    std::deque<std::pair<std::string, std::int32_t>> items_;
};

// What one import keeps from file to file: the paths it resolved and the
// internet links it shares, by address. A page with thousands of links then
// costs the same for each of them. It serves one hypertext and forgets its
// objects when that hypertext lets go of them (a survey that empties its
// scratch hypertext after each page).
struct THtmlImportCache : TObjectCache {
    explicit THtmlImportCache(TOKWset& set) : TObjectCache(set) {}
    TSourcePaths Paths;
    // The hypertext's internet links by address, listed at the first link.
    THtmlLinkTable Links;
    bool LinksListed = false;
    // The places of the imported pages that links of other pages jump to,
    // by the page's path (as ImportedFiles names it). Listed from every page
    // before the first is translated, so that a page knows them whether the
    // page linking to it comes before or after it: the index of a name is
    // the number of its anchor on that page.
    struct TPagePlaces {
        std::vector<std::string> names;
        std::unordered_map<std::string, std::int32_t> numbers;
        // By index: whether the page has the place, and the id of the jump
        // all links to it share (-1 none yet).
        std::vector<bool> placed;
        std::vector<std::int32_t> jumps;
    };
    std::unordered_map<std::string, TPagePlaces> Places;
    // The object of kind `kind` with that id, in use; nullptr when the id
    // names nothing, or the slot went to something else.
    TOKWoggetto* Live(std::int32_t id, TOggettiHel kind) const;

protected:
    void ObjectsGone() override;
};

class THtmlImport {
public:
    // The import into `set`; conv (may be nullptr) gives the converter's
    // settings to the hooks.
    THtmlImport(TOKWset& set, TOKWtoHtml* conv = nullptr);
    ~THtmlImport();
    THtmlImport(const THtmlImport&) = delete;
    THtmlImport& operator=(const THtmlImport&) = delete;

    // Starts a file: the source (in the document's code page), its path
    // (names the page gives are relative to its folder; "" for none: the
    // current folder) and the folder nothing may be read outside of ("":
    // the file's own folder). Resets the whole translation state.
    // LostChars: the characters of the page the code page could not hold
    // (see HtmlSourceToCodePage), by their offset in source.
    void Start(std::string source, const std::string& fileName, const std::string& root,
               std::vector<THtmlLostChar> lostChars = {});
    // True once the position is past the end or was dropped (a tag
    // without ">").
    bool Done() const { return done_ || pos_ >= src_.size(); }
    // One token: a text character, an entity or a tag (in the head and
    // script phases also one skipped run of characters).
    void TranslateHtmlToken();
    // After the loop: the paragraph head in front when the text lacks one,
    // then open tables closed.
    void Finish();

    // ---- results --------------------------------------------------------------
    std::string Out;  // the tagged text
    std::string Title;
    std::string HeadText;  // head comments, META and scripts, CR LF after each
    std::vector<std::string> Keywords;
    std::optional<std::uint32_t> BackColor, TextColor, LinkColor, VisitedColor;
    std::optional<std::int32_t> BackImage;
    // Changed only by a language marker.
    std::uint16_t Language = 0;

    // ---- state (the hooks of the object unit use it) ------------------------------
    TOKWset& Set() { return set_; }
    TOKWtoHtml* Converter() { return conv_; }
    THtmlAttrList Attr;
    // The text-state stack (a new one per file).
    THt2StateList& States() { return *states_; }
    int ParCount = 0;
    bool InHead = false, InScript = false, Preformatted = false, LastBlank = false;
    bool OwnMarkers = false, PageMarker = false, NbspToggle = true;
    // CSS class (lower case) to paragraph style, from linked style sheets.
    std::vector<std::pair<std::string, TOKWoggetto*>> ClassList;
    THt2TabOKWoggetto* CurrentTable = nullptr;
    // The table a table marker made, which the next TABLE tag takes.
    THt2TabOKWoggetto* WaitingTable = nullptr;
    // Image maps by lower-cased name: 30 zones of 16 bytes each.
    std::vector<std::pair<std::string, std::string>> ImageMaps;
    // Placements whose USEMAP named a map not read yet.
    std::vector<std::pair<std::string, TOKWoggetto*>> PendingMaps;
    // The lists open around the text, innermost last.
    struct TList {
        bool ordered = false;
        // How an ordered list counts: '1', 'a', 'A', 'i' or 'I'.
        char type = '1';
        // The number of its next item.
        std::int32_t next = 1;
    };
    std::vector<TList> Lists;
    // The files the import reads: canonical path to the name the import's
    // list gives it, which the page made of it carries. A link to a local
    // page among them becomes an auto-import link naming that page as the
    // list does (a folder reached through a symbolic link spells it other
    // than its canonical path); one to a page not among them keeps its
    // address as the source wrote it. nullptr: every local page counts as
    // imported.
    const std::map<std::string, std::string>* ImportedFiles = nullptr;
    // The page's own path as ImportedFiles names it ("" when not known): the
    // places links of other pages jump to are looked up by it.
    std::string PagePath;
    // Shared by the files of one import (a new importer makes its own).
    std::shared_ptr<THtmlImportCache> Cache;
    // Link starts written and not yet ended.
    int OpenLinks = 0;
    // "Truncated line!" was shown for this file.
    bool TruncationShown = false;
    // Characters of the source (references included) that the document's
    // code page has not, each written as "?". Start keeps it: the driver
    // adds it up over the files and reports once per import.
    int Unmapped = 0;
    // Folders besides the root whose files the page may name: the user
    // allowed them. Start keeps them.
    std::vector<std::string> AllowedFolders;
    // The pictures and style sheets the page names that it was made
    // without, and why (page left empty: the driver names it).
    std::vector<TLeftOutFile> LeftOut;
    // When set, the page is only looked at, as the import reads it, into a
    // hypertext that is thrown away: no picture is read, and the real paths
    // of the existing pictures and style sheets the page names outside the
    // folders it may read (folders left aside) are added here, each once.
    // The import asks about them before it reads the page into a document
    // that stays, and so sees exactly the tags it will then read.
    std::vector<std::string>* SurveyOutside = nullptr;

    // ---- the cursor ---------------------------------------------------------------
    const std::string& Source() const { return src_; }
    std::size_t Pos() const { return pos_; }
    void SetPos(std::size_t pos) { pos_ = pos; }
    // The byte at i, 0 past the end.
    char At(std::size_t i) const { return i < src_.size() ? src_[i] : '\0'; }
    // The first c at or after from; npos when none.
    std::size_t Find(char c, std::size_t from) const;
    // The ">" that ends the tag read from `from` on (see HtmlTagEnd).
    std::size_t TagEnd(std::size_t from) const {
        return from >= src_.size() ? std::string::npos : HtmlTagEnd(src_, from);
    }
    // Whether the lower-cased name at p starts with word; with whole, the
    // byte after it must be a blank, a control character, ">" or the "/" of
    // an empty-element tag ("<br/>"). Inline: each tag is held against
    // many names.
    bool NameIs(std::size_t p, std::string_view word, bool whole) const {
        for (std::size_t k = 0; k < word.size(); ++k) {
            const char c = At(p + k);
            if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != word[k]) return false;
        }
        if (!whole) return true;
        const auto next = static_cast<unsigned char>(At(p + word.size()));
        return (next >= 9 && next <= 32) || next == '>' || next == '/';
    }

    // Whether the "<" at p starts markup, as browsers read it: a letter,
    // "!", "?" or "/" and something after it follows. Any other "<" is text
    // ("a < b", "<3", "<" at the end).
    bool StartsTag(std::size_t p) const {
        const char c = At(p + 1);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '!' || c == '?') return true;
        return c == '/' && p + 2 < src_.size();
    }
    // Where the comment or declaration at tagStart ("<!") ends, as browsers
    // end it: a "<!--" comment at its "-->" or "--!>" ("<!-->" and "<!--->"
    // are empty comments), anything else at its first ">". textStart and
    // textEnd: its text. The position of the ">" that ends it; npos when
    // there is none (a "<!--" without end then ends at its first ">").
    std::size_t CommentEnd(std::size_t tagStart, std::size_t& textStart, std::size_t& textEnd);

    // ---- services of the lexer -----------------------------------------------------
    // Attributes of the tag at "<" position tagStart into Attr, character
    // references in the values decoded.
    void ReadAttributes(std::size_t tagStart);
    // The character references of a list's values decoded into the code page.
    void DecodeAttributeValues(THtmlAttrList& list);
    // The file a value from the source names, found inside the import root
    // or an allowed folder (see TSourcePaths); false (path "") when it
    // cannot be used.
    bool SourceRelativePath(std::string_view value, std::string& path) const;
    // value: as the file system spells it (UTF-8, see FileValue).
    TSourceFile SourceFile(std::string_view value) const;
    // The value of an attribute of Attr as a file name: as the page wrote
    // it, in UTF-8, whatever the document's code page can hold. "" when
    // absent.
    std::string FileValue(std::string_view name) const;
    // A value in the document's code page as the file system spells it.
    std::string FileValueOf(std::string_view value) const;
    // The picture a value (UTF-8, see FileValue) names, read into the
    // hypertext; nullptr when it cannot be had, which LeftOut then tells.
    TOKWoggetto* ImportPicture(std::string_view value);
    // A file the page names, noted in SurveyOutside when it is one outside.
    void NoteOutside(const TSourceFile& file);
    // A style sheet into paragraph styles and ClassList.
    void ParseStyleSheet(const std::string& fileName);
    // ALIGN of a paragraph: sets the current state's alignment when it uses
    // a built-in style; true when the value is no alignment.
    bool ParagraphAlignAttr(std::string_view value);

    // ---- output -------------------------------------------------------------------
    void OpenParagraph(bool cellStyle);
    void ResetToDefaultStyle();
    void WriteRunHead();
    // One character of text, the markup characters escaped.
    void AppendTextChar(char c);
    // A state push that stops growing at MaxImportStateDepth.
    void PushLevel(std::uint8_t level);
    THt2State& State() { return *states_->Current(); }

    // ---- hooks of the object unit ---------------------------------------------------
    // A tag of tables (TABLE, TR, TD, TH, CAPTION and their end tags); false
    // when it is none of them. namePos: just after "<" or "</".
    bool TranslateTableTag(std::size_t namePos, bool endTag);
    // Links, images, image maps, forms and their fields, embedded media.
    bool TranslateObjectTag(std::size_t namePos, bool endTag);
    // A "<!" comment or marker in the body; may leave the position at the
    // ">" that ends it.
    void TranslateComment(std::size_t tagStart);
    // A script of the body ended (end tag ">" at endPos, npos when none).
    void CloseScript(std::size_t endPos);
    // Closes the tables still open at the end of the file.
    void CloseOpenTables();

    // ---- objects (uOKWhtmlImportObjects.cpp) -------------------------------------------
    // A link to href: an internet link (shared with an equal one) or, for a
    // local page, an auto-import special link; with insert its start is
    // written. nullptr when no object could be registered.
    // file: href as a file name (see FileValue); "" to take href's.
    TOKWoggetto* ImportLink(std::string href, bool insert, std::string file = {});
    // Before any page is translated: the places of other imported pages
    // the links of the started page jump to, added to Cache->Places.
    void ListPlacesOfOtherPages();
    // After every page was translated: the jumps to places a page never
    // had lead to that page's top.
    static void JumpsToMissingPlacesToPageTops(THtmlImportCache& cache);
    // A place of the page (an A's NAME, any element's ID) that the page's
    // own links ("#name") or the links of other imported pages jump to
    // becomes an anchor of the page, written where the text stands; other
    // names make nothing.
    void PlaceAnchor(const std::string& name);
    // The name of a place the tag at tagStart ("<") marks that a link of
    // the page jumps to and that has no anchor yet; "" otherwise.
    std::string PlaceNamedBy(std::size_t tagStart);
    void ImportImage();
    void ImportImageMap(std::size_t tagStart);
    void ImportForm();
    void ImportInput();
    void ImportSelect(std::size_t tagStart);
    void ImportTextArea(std::size_t tagStart);
    void ImportEmbed(std::size_t tagStart);
    void ImportComment(std::size_t tagStart);
    // An annotation (status::small::Comment, its title line `head` in front)
    // or an HTML code object (HtmlCode) of the source from start up to end;
    // registered and referenced.
    void AddCommentObject(std::size_t start, std::size_t end, std::string_view head, std::uint8_t status);
    // Registers an object made for the page and writes its reference; the
    // registered object, or nullptr (the object is then dropped).
    TOKWoggetto* RegisterAndReference(std::unique_ptr<TOKWoggetto> object);
    // "<$" + the id in eight hexadecimal digits + ">".
    void WriteReference(const TOKWoggetto& object);
    // The converter's skip-tables setting.
    bool SkipTables() const;
    // Registers an object the page makes (in the first free slot).
    void RegisterImported(TOKWoggetto& object);
    std::size_t BodyScriptStart() const { return bodyScript_; }
    // The first occurrence of a lower-case needle at or after from, letters
    // compared without regard to case; npos when none. Searches go forward
    // through a page, so each needle remembers its last answer and a page
    // with many unclosed elements is still read in linear time.
    std::size_t FindAhead(std::string_view needle, std::size_t from);

private:
    void HeadPhase();
    void BodyPhase();
    void BodyTag(std::size_t tagStart);
    void BodyEndTag(std::size_t namePos);
    void AddToHeadText(std::size_t tagStart);
    void ImportLinkedStyleSheet(std::size_t tagStart);
    void ReadPageColours(std::size_t tagStart);
    // Whether the source at p, past blanks and end tags of runs, ends a DIV.
    bool EndsParagraph(std::size_t p) const;
    void BeginPreformatted(int steps);
    void EndPreformatted();
    void DivStyle();
    // Past the first ">" at or after from; the translation ends without one.
    void SkipPastTag(std::size_t from);
    // An element whose content is text, not markup (a script, a style, a
    // title), from its tag at tagStart: the position goes to its end tag
    // (endTag, lower case, "</script"), or to the end of the page without one.
    void SkipRawText(std::size_t tagStart, std::string_view endTag);
    // A TITLE, in the head or not: its content up to "</title" is the
    // page's title (the first one the page has); past its end tag after.
    void ReadTitle(std::size_t tagStart);
    // Room for the tagged text ahead of the next token once the text is
    // long enough to predict the rest; see MakeRoomInOut. A shorter text
    // grows as any string does.
    static constexpr std::size_t OutRoomAhead = 4096;
    static constexpr std::size_t OutProjectedFrom = 64 * 1024;
    void MakeRoomInOut();

    TOKWset& set_;
    TOKWtoHtml* conv_;
    std::string src_;
    // The characters the code page lost, by offset in src_ (ascending).
    std::vector<THtmlLostChar> lost_;
    std::size_t pos_ = 0;
    bool done_ = false;
    std::string folder_;
    std::string root_;
    int codePage_ = 1252;
    std::size_t headScript_ = std::string::npos;
    bool titleRead_ = false;
    std::size_t bodyScript_ = std::string::npos;
    std::unique_ptr<THt2StateList> states_;
    struct TAhead {
        std::string needle;
        std::size_t from, found;
    };
    std::vector<TAhead> ahead_;
    // The places the page's links jump to, by name: the number of the
    // anchor, whether it stands in the text, and the link all jumps to it
    // share. Found before the translation starts, since a contents list
    // comes before the places it names.
    struct TPlace {
        std::string href;  // as the first link to it wrote it
        std::int32_t number = -1;
        bool placed = false;
        TOKWoggetto* link = nullptr;
    };
    std::unordered_map<std::string, TPlace> places_;
    std::int32_t nextAnchor_ = 0;
    // Places named by a table row or group, put into the row's next cell.
    std::vector<std::string> pendingPlaces_;
    void FindPlaceLinks();
    // The jump to the place `name` (as the link wrote it) of this page that
    // the link href makes; nullptr when the page's links name no such place.
    TOKWoggetto* JumpWithinPage(const std::string& href, const std::string& name, bool insert);
    // The jump to the place `name` of the imported page `path`, shared by
    // every link to it; nullptr when no link of the import was listed for it.
    TOKWoggetto* JumpToPlaceOf(const std::string& path, const std::string& name);
    // A link to the imported page at path, resolved to the page once every
    // page is made.
    TOKWoggetto* NewAutoImportLink(const std::string& path);
    // List items. The text's numbering counts the numbered paragraphs that
    // follow each other from 1; an item whose number it would not paint
    // (another start, letters, a list that goes on after a nested one)
    // carries its number as text.
    void ListItem(std::size_t tagStart);
    void OpenList(std::size_t tagStart, bool ordered);
    // Where the head of the last numbered item ends, and how many numbered
    // items came one after the other up to it.
    std::size_t numberedHeadEnd_ = std::string::npos;
    std::int32_t numberedRun_ = 0;
    // Where the head of the item just begun ends: a paragraph tag right
    // after it continues the item's paragraph.
    std::size_t itemHeadEnd_ = std::string::npos;
    // An empty paragraph the end of a paragraph inside an item opened, from
    // and to: the next item takes its place.
    std::size_t itemGapStart_ = std::string::npos, itemGapEnd_ = std::string::npos;
    // Whether only blanks follow `from` in the text.
    bool OnlyBlanksAfter(std::size_t from) const;
    std::int32_t AnchorNumber(TPlace& place);
    // Jumps to places that never came: the address as the source wrote it.
    // Notes first which places other pages jump to the page had.
    void UnplacedJumpsToAddresses();
    // By kind: an object of this file was registered at the end of its list.
    std::array<bool, KindCount> atEnd_{};
};

}  // namespace tavora
