// The body of an RTF document as tagged page text: paragraph and run heads
// with the text between them, and the document objects the text refers to
// (tables, pictures, annotations, pages). Long documents are split into
// several pages, by paragraph count or at headings, linked by continue links
// and listed on a contents page. The RTF paste uses the same reader in
// stream mode: nothing is split and the objects stay the pasted text's own.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "convert/uOKWrtfHeader.h"
#include "convert/uOKWrtfReader.h"

class QImage;

namespace tavora {

class TOKWtortf;
class TOKWset;
class TOKWtesto;
class TOKWoggetto;
class TRtfPictureEncoder;

// Header, footer and footnote readers nest at most this deep.
inline constexpr int RtfMaxSubReaders = 4;
// A table gets no more columns than its record holds, and no more rows than
// its row byte counts; a longer table goes on as a new table.
inline constexpr int RtfMaxTableRows = 255;
// Pictures are made no larger than this.
inline constexpr int RtfMaxPictureSide = 8192;
inline constexpr std::int64_t RtfMaxPicturePixels = 32LL * 1024 * 1024;
// A metafile drawn as a bitmap gets no larger a canvas than this, whatever
// size the file declares: drawing is what costs, and a web page shows less.
inline constexpr std::int64_t RtfMaxCanvasPixels = 4LL * 1024 * 1024;

// The import of one file or pasted text.
class TRtfImp {
public:
    TRtfImp(TOKWtortf& conv, TRtfHeader& header);
    ~TRtfImp();  // ends the open contents page's text
    TRtfImp(const TRtfImp&) = delete;
    TRtfImp& operator=(const TRtfImp&) = delete;

    TOKWtortf& Conv;
    TRtfHeader& Header;
    TOKWset& Set;
    // The open contents page and the text it is collecting.
    TOKWtesto* ContentsPage = nullptr;
    std::string ContentsText;
    // Objects made for the text (tables, page images, annotations) in order
    // of creation; in stream mode a reference is the position here.
    std::vector<TOKWoggetto*> Objects;
    // Characters the document's code page could not hold ("?" instead).
    int Unmapped = 0;
    // A running header or footer with something in it was left out: a page
    // of a hypertext has none, and the user is told.
    bool LeftOutHeader = false;
    bool LeftOutFooter = false;
    // The pictures encoded ahead of the reader, when there are.
    TRtfPictureEncoder* Pictures = nullptr;
    // Pasted text: the links its text names by local ids, in order.
    std::vector<TOKWoggetto*> Links;
    // Pages made, in order: where anchors and the links to them are found.
    std::vector<TOKWtesto*> Pages;
    // The anchor each bookmark name made (the first of a name), and the links
    // to bookmarks, pointed at their anchor's page once every page is made.
    std::map<std::string, TOKWoggetto*> Bookmarks;
    struct TBookmarkLink {
        TOKWoggetto* link;
        std::string name;
    };
    std::vector<TBookmarkLink> BookmarkLinks;
    std::int32_t NextAnchorNumber = 0;

    void CloseContentsPage();
    // Points each link to a bookmark at the anchor's page; a link whose
    // bookmark made no anchor is taken out, leaving its text.
    void ResolveBookmarkLinks();
    // The same for pasted text, whose links are the local ids of Links: a
    // link is pointed at its anchor, or taken out of `text` and of Links
    // (the others numbered again) when its bookmark made no anchor. The
    // anchors links use are numbered from `firstAnchor`; the others go.
    void ResolvePastedBookmarkLinks(std::string& text, std::int32_t firstAnchor);
    void ProgressStep();
    // Keeps an object the hypertext does not own.
    void Own(std::unique_ptr<TOKWoggetto> object);

private:
    std::vector<std::unique_ptr<TOKWoggetto>> owned_;
};

struct TRtfPictureSizes {
    int width = 100, height = 100;                // pixels of the picture
    int displayWidth = 100, displayHeight = 100;  // pixels on the page
};

// What a page reader reads: the document's body, or a header, footer or
// footnote group read into a page of its own.
enum class TRtfPageKind : std::uint8_t { Body, Footnote };

class TRtfPage {
public:
    explicit TRtfPage(TRtfImp& imp, TRtfPageKind kind = TRtfPageKind::Body, int nesting = 0);

    // Reads from the position, appending to Text; true when it stopped at a
    // page or section break (more follows), false at the end.
    bool ReadBody(TRtfCursor& c, int footnoteNumber);
    // Stores the text as a page; the index of the page, or of the open
    // contents page.
    std::int32_t FinishPage();
    // The footnotes read so far after the text, each a paragraph.
    void AppendFootnotes();
    // Reads one picture group into the image object (kind immagine).
    void ReadPicture(TOKWoggetto& image, TRtfCursor& c, TRtfPictureSizes& sizes, bool asBitmap);

    std::string Text;
    int ParagraphsOutsideTables = 0;
    int SplitCounter = 0;

private:
    void ReadDestinations(TRtfCursor& c);
    void ApplyControlWords(const TRtfWords& words);
    // Counts a paragraph towards the page split, splitting when it is due.
    void CountParagraph();
    void EmitHead(bool paragraph);
    void NewTable();
    void CopyTableLayout(TOKWoggetto& from, bool withColors);
    // The columns of a table whose rows start at the word `trowd`: the
    // boundaries of all its rows together. Rows whose cells are merged
    // across columns give fewer boundaries than the others.
    void TakeTableColumns(const TRtfWord& trowd);
    // A cell boundary of the row being defined: the columns its cell spans.
    int AddRowBound(std::int32_t twips);
    // An empty cell for each column past the first that the cell spans.
    void FillSpannedColumns(int span);
    void CloseTable();
    void CloseLastCell();
    // The tables open around the text: 0 none, 2 a table in a cell ...
    int TableDepth() const { return openTable_ ? 1 + int(outer_.size()) : 0; }
    // Opens and closes tables until `level` are open: one new level at a
    // time, a level that skips some being taken as the next one.
    void SyncTables(int level);
    // The table level text at the position stands at.
    int TextLevel();
    void CloseAllTables();
    // The end of a row of the innermost table: missing cells filled.
    void EndRow();
    void OpenNestedTable();
    void CloseNestedTable();
    TRtfTextCodes TextCodes();
    void ReadFieldInstruction(TRtfCursor& c);
    void OpenFieldLink();
    // An anchor for the bookmark, placed with the next text or paragraph end.
    void ReadBookmark(TRtfCursor& c);
    void PlacePendingAnchors();
    void StartPendingLink();
    void CloseLinks();
    void AppendReference(TOKWoggetto& object);
    void ReadPictureObject(TRtfCursor& c);
    void ReadFootnote(TRtfCursor& c);
    void ReadAnnotation(TRtfCursor& c);
    std::string ReadGroupText(TRtfCursor& c);
    // Past the rest of the group the position is in, leaving its closing brace.
    void SkipRestOfGroup(TRtfCursor& c);
    TOKWtesto* NewPage();
    void SplitPage(int level, bool contentsLink);
    std::string WriteContinueLinks(TOKWtesto& page, int level);
    void EnsureHead();
    void OpenParagraph();
    void SetCellColors(std::string& block, std::size_t count);

    TRtfImp& imp_;
    TRtfPageKind kind_ = TRtfPageKind::Body;
    int nesting_ = 0;
    // Options taken from the converter.
    bool streamMode_, makeContents_, keepContents_, asBitmaps_, withoutStyles_, withoutFonts_;
    int titleLevel_, perPage_;

    TRtfStateList states_;
    TObjectRecord paraAttrs_;  // what the last paragraph head set
    bool pendingHead_ = true;
    bool continuation_ = false;  // the next paragraph follows a line break
    TOKWoggetto* openTable_ = nullptr;
    TOKWoggetto* lastTable_ = nullptr;
    int columns_ = 0;        // of the open table
    bool firstRow_ = false;  // its first row's widths are being read
    int widthSum_ = 0;       // pixels of the widths read
    int rows_ = 0;
    int cellsLeft_ = 0;
    int rowColors_ = 0;  // colours given in this row
    bool lastCellOpen_ = false;
    std::size_t tableRefEnd_ = 0;  // where the open table's reference ends in Text
    int cellsInRow_ = 0;           // cells written in the open row
    int spanned_ = 0;              // columns of the row that merged cells cover past their first
    int paragraphsInCell_ = 0;
    // The open table's column boundaries in twips, when they were known
    // before its first row (every row's boundaries together), and the
    // columns each cell of the row being defined spans.
    std::vector<std::int32_t> columnBounds_;
    std::vector<std::int32_t> rowBounds_;
    std::vector<int> rowSpans_;
    // The RTF the reader reads: a table looks ahead at its rows.
    std::string_view data_;
    // The tables around the open one, innermost last.
    struct TTableLevel {
        TOKWoggetto* table;
        int columns, widthSum, rows, cellsLeft, rowColors, cellsInRow, spanned;
        bool firstRow, lastCellOpen;
        std::size_t refEnd;
        std::vector<std::int32_t> columnBounds, rowBounds;
        std::vector<int> rowSpans;
    };
    std::vector<TTableLevel> outer_;
    // The number or bullet a word processor wrote before the next list
    // paragraph, and how many numbered paragraphs come one after the other
    // right before it (the number the page gives the next one, less one).
    std::string listText_;
    bool hasListText_ = false;
    int numberRun_ = 0;
    // Fields: the group depth of each open field, the link its instruction
    // named, the depth of its result and of the link open in it.
    struct TField {
        int depth;
        std::string address;
        std::string bookmark;  // a link to a place in the document
        int resultDepth = -1;
        int linkDepth = -1;
    };
    std::vector<TField> fields_;
    std::vector<std::string> pendingAnchors_;
    bool capped_ = false;  // the last table ended at the row limit
    std::int32_t cellColor_ = -1;
    int footnote_ = 1;
    std::vector<std::string> footnotes_;
    std::vector<TOKWtesto*> pagesMade_;
    std::string author_;
    TRtfWords words_;
};

// The bitmap that stands for a picture that could not be read.
QImage RtfImportErrorImage();

}  // namespace tavora
