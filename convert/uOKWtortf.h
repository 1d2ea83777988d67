// The RTF member of the converter family. It writes RTF (tagged text to an
// RTF stream for the clipboard and the code panels, pages into one RTF file
// or one file per page) and reads it: RTF files into new pages, and RTF from
// the clipboard into a paste stream.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "convert/uOKWconv.h"
#include "foundation/u3MyFont.h"

class QImage;

namespace tavora {

class TOKWParaStyle;

class TOKWtortf : public TOKWconv {
public:
    TOKWtortf();

    // Header, body, "}" and one zero byte; no info group.
    void ConvertStream(TStream& source, TStream& dest) override;
    // One RTF file (ExportFileName) holding the pages: ExportRtfFile.
    void ExportPages(const std::vector<std::int32_t>& pages) override;
    // The page alone into ExportFileName: ExportRtfPage.
    void ExportPage(TObjectList& files, TObjectList& written, std::int32_t pageIndex) override;
    // ImportRtfFiles.
    std::int32_t ImportFiles(const std::vector<std::string>& files, bool split) override;
    // RTF into a paste stream (version 1, the objects made for the text as
    // inline entries); the empty paste stream for anything else. asCode and
    // style are not used.
    void ImportStream(TStream& source, TStream& dest, bool asCode, std::int32_t style) override;
    static constexpr bool CanImport() { return true; }

    // Imports RTF files into new pages: split, each page or section break
    // ends a page; otherwise the sections of a file make one page (long
    // texts are still split by ParagraphsPerPage). The index of the first
    // page made (or of the contents page), 0 when none, -1 when the first
    // file is not RTF.
    std::int32_t ImportRtfFiles(const std::vector<std::string>& files, bool split);
    // One RTF document held in memory, imported as ImportRtfFiles imports a
    // file; the unmapped-character warning is shown here too.
    std::int32_t ImportRtfData(std::string_view bytes, bool split);
    // A line per page the last imports made.
    std::vector<std::string> ImportReport;

    // WriteFailed is set by a write error, or No to the question about a
    // large file.
    void ExportRtfFile(const std::vector<std::int32_t>& pages);
    void ExportRtfPage(std::int32_t pageIndex);
    // Per-page file names: prefix + "index.rtf" for the cover page, else
    // prefix + six lower-case hex digits of the page index + ".rtf"; "" for
    // anything but a page.
    std::string RtfFileName(TOKWoggetto* page);

    // The header for everything used so far (fonts, colours, styles).
    std::string WriteRtfHeader();
    // part 0 a page body, 1 a header page's, 2 a footer page's.
    void WriteRtfBody(TStream& source, TStream& dest, int part);

    // Numbers in the header's tables; each adds the entry on first use.
    int FontNumber(const std::string& name);
    int ColorNumber(std::uint32_t color);
    int StyleNumber(std::int32_t style);

    std::string FontChangeText(const TMyFont* font);
    std::string ParagraphFormatText(const TOKWParaStyle& para, bool withNumberText);
    std::string TableRowDefinition(TOKWoggetto& table, int row);
    void WritePicture(TOKWoggetto& image, TStream& stream);

    // Import options (the RTF reader's); kept for its callers.
    bool MakeContentsPage = false;
    bool KeepContentsPage = false;
    bool PicturesAsBitmaps = false;
    int TitleLevel = 0;
    int ParagraphsPerPage = 0;
    // Set by the editor's paste; nothing sets them otherwise.
    bool PasteWithoutStyles = false;
    bool PasteWithoutFonts = false;

    // Page in twips: A4 with 25 mm margins.
    int PaperWidth = 11905, PaperHeight = 16837;
    int MarginTop = 1417, MarginBottom = 1417, MarginLeft = 1417, MarginRight = 1417;

    // The question asked once when the body of one file grows past this.
    static constexpr std::int64_t LargeBodyBytes = 5'000'000;

private:
    struct TOpenTable {
        TOKWoggetto* table = nullptr;
        std::int64_t left = 0;  // cells still to come
    };
    // One document into pages; false when it is not RTF. `first` and
    // `unmapped` are carried over the files of one import.
    // leftOut: what of the document was not imported ("header", "footer",
    // "header and footer"), empty when nothing.
    bool ImportRtfBytes(std::string_view bytes, bool split, int file, int files, std::int32_t& first, int& unmapped,
                        std::string& leftOut);
    void ClearUsed();
    TOKWoggetto* ResolveRef(std::uint32_t id);
    void ObjectReference(TOKWoggetto& object, int part, std::string& out, TStream& dest);
    void CellEnd(std::string& out);
    void WriteAnnotation(TOKWoggetto& object, std::string& out);
    std::string FontTableEntry(int number, const std::string& name);
    std::string HeaderFooterGroups(std::int32_t headerPage, std::int32_t footerPage);
    bool WriteExportFile(const std::string& header, std::string_view body);
    int CodePage();

    std::vector<std::string> fonts_;
    std::vector<std::int32_t> styles_;
    std::vector<std::uint32_t> colors_{0};
    TMyFont working_;
    bool workingValid_ = false;
    int counter_ = 1;
    std::vector<TOpenTable> tables_;
    int depth_ = 0;
    int keptLeft_ = 0, keptRight_ = 0;  // twips
    bool inLink_ = false;
    bool linkField_ = false;
};

// Other texts in RTF: bytes 0..12 and 14..31 dropped, CR as "\par " CR LF,
// "\" and braces escaped, bytes 126..255 as "\'" + two hex digits.
std::string RtfEscape(std::string_view text);

// The placeable Windows metafile of a picture drawn into width x height
// pixels at `ppi`: a header, the window, one StretchDIB record of the
// picture as a 24-bit bitmap, and the end record.
std::string MakePlaceableWmf(const QImage& image, int width, int height, int ppi);

// Data of a placeable metafile after its 22-byte header, without its end
// record: what the RTF picture writes in hex before its own end record.
std::string WmfRecordsForRtf(std::string_view placeable);

// Each 32-bit word as eight hex digits in memory order, CR LF after every
// eight words, the bytes left after the last word as two digits each.
std::string HexDumpWords(std::string_view data);

// Version 1, no entries, one paragraph "<Z S0 >".
void WriteEmptyPasteStream(TStream& stream);

}  // namespace tavora
