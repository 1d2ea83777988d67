/*
 * Turns tagged hypertext pages into RTF and RTF back into pages or a paste stream. Export writes
 * the body first: while WriteRtfBody walks the tags, FontNumber, ColorNumber and StyleNumber hand
 * out numbers, and only then can WriteRtfHeader list the fonts, colours and styles the body refers
 * to. ConvertStream keeps both parts in memory, ExportRtfFile parks the body in a temporary file,
 * and ClearUsed then drops the font and style numbers. Import runs the other way: a header reader,
 * an import state and a page reader share one cursor over the bytes, and the result becomes new
 * pages or the entries, paragraph count and text of a paste stream. CurrentPage must be set before
 * each body, because WriteRtfBody clears it and page-local references are looked up through it.
 */
#include "convert/uOKWtortf.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDateTime>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "document/uOKWlistItems.h"
#include "document/uOKWpicture.h"
#include "document/uOKWrecord.h"
#include "document/uOKWrefs.h"
#include "document/uOKWset.h"
#include "document/uOKWtagscan.h"
#include "document/uOKWtesto.h"
#include "document/uOKWstatus.h"
#include "editor/uOKWParaStyle.h"
#include "convert/uOKWimportStyles.h"
#include "convert/uOKWrtfHeader.h"
#include "convert/uOKWrtfPage.h"
#include "convert/uOKWrtfPictures.h"
#include "editor/uOKWbox.h"
#include "editor/uOKWpaste.h"
#include "foundation/CodePage.h"
#include "foundation/u3Units.h"
#include "foundation/u3Utils.h"
#include "foundation/uMessageText.h"
#include "foundation/uMsgDir.h"
#include "platform/Desktop.h"
#include "platform/Environment.h"
#include "platform/Memory.h"

namespace tavora {

namespace {

// The top byte of a reference says where its object lives; ResolveRef tests for these two values
// and looks up other ids in the whole set.
constexpr std::uint8_t RefLocal = 0x6F;
constexpr std::uint8_t RefWorking = 0xFF;
// Indexed by a font's position value, 0 to 2. RTF counts the shift in half points, so 6 moves the
// text by 3 points.
constexpr const char* PositionWords[3] = {"\\up0", "\\dn6", "\\up6"};
// Indexed by the paragraph's alignment value: 0 left, 1 right, 2 centred, 3 justified. The order
// must stay in step with the stored values.
constexpr const char* AlignmentWords[4] = {"\\ql", "\\qr", "\\qc", "\\qj"};
constexpr const char* LargeFileQuestion =
    "File greater than 5Mb: maybe slow to read with common word processors. It may be better to export 2-3 page "
    "groups, instead of all-in-one. Continue anyway?";

// With the default rounding mode, ties go to the even number: 2.5 gives 2 and 3.5 gives 4.
int Round(double v) { return int(std::nearbyint(v)); }
// A twip is a twentieth of a point. Where a pixel is 0.75 points, 4 pixels are 3 points and give
// 60.
int PixelsToTwips(int px) { return Round(double(ConvertUnit(umPixel, umPoints, float(px))) * 20.0); }

// RTF's form for a byte outside plain ASCII: 0xE9 becomes \'e9.
std::string Hex2(unsigned char c) { return "\\'" + IntToHexLower(c, 2); }

// Lets the window repaint during long work. Without an application object it does nothing, so
// conversions also run where there is no event loop.
void ProcessMessages() {
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

// ---- font family and pitch -------------------------------------------------

struct TKnownFace {
    // Compared by SameNameAZ with the document's font name.
    const char* name;
    // The RTF family word, with its backslash, put straight after the font number in the font
    // table.
    const char* family;
    // Chooses between \fprq1 (fixed pitch) and \fprq2 (variable pitch) in FontTableEntry.
    bool fixed;
};
// Faces whose family a document is likely to name; others are asked of the
// font database (fixed pitch means modern, the rest gets no family word).
constexpr TKnownFace KnownFaces[] = {
    {"Times New Roman", "\\froman", false},  {"Times", "\\froman", false},
    {"Georgia", "\\froman", false},          {"Garamond", "\\froman", false},
    {"Book Antiqua", "\\froman", false},     {"Liberation Serif", "\\froman", false},
    {"DejaVu Serif", "\\froman", false},     {"Arial", "\\fswiss", false},
    {"Helvetica", "\\fswiss", false},        {"Verdana", "\\fswiss", false},
    {"Tahoma", "\\fswiss", false},           {"MS Sans Serif", "\\fswiss", false},
    {"Trebuchet MS", "\\fswiss", false},     {"Century Gothic", "\\fswiss", false},
    {"Liberation Sans", "\\fswiss", false},  {"DejaVu Sans", "\\fswiss", false},
    {"Courier New", "\\fmodern", true},      {"Courier", "\\fmodern", true},
    {"Lucida Console", "\\fmodern", true},   {"Liberation Mono", "\\fmodern", true},
    {"DejaVu Sans Mono", "\\fmodern", true}, {"Comic Sans MS", "\\fscript", false},
    {"Symbol", "\\fdecor", false},           {"Wingdings", "\\fdecor", false},
};

// The table is asked first, so a listed face gets the same words whether or not it is installed
// here. Any other name starts with no family and variable pitch.
void FontFamily(const std::string& name, std::string& family, bool& fixed) {
    for (const TKnownFace& face : KnownFaces) {
        if (SameNameAZ(name, face.name)) {
            family = face.family;
            fixed = face.fixed;
            return;
        }
    }
    family.clear();
    fixed = false;
    // The font database needs a GUI application object. Without one, an unlisted face stays
    // variable and without a family word.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // The name is the open document's text.
        fixed = QFontDatabase::isFixedPitch(ToUnicode(name, OpenDocumentCodePage()));
        if (fixed) family = "\\fmodern";
    }
}

// ---- tagged text heads -------------------------------------------------------

// One attribute of a head: its letter and value text.
struct THeadAttr {
    char letter = 0;
    std::string value;
};

// The attributes of a head from `p` (after "<Z" or "<Y") up to its ">".
// A value runs up to the next blank; F"name" to the closing quote. A value
// cut off by the end of the head counts as absent.
std::vector<THeadAttr> ReadHead(const char* p, const char* end) {
    // The head S3 F"Courier New" s12 followed by a blank gives S=3, F=Courier New and s=12.
    // Attributes come back in their written order, duplicates included, which WriteRtfBody relies
    // on to tell a style from a link size.
    std::vector<THeadAttr> attrs;
    while (p < end && *p != '>') {
        if (*p == ' ') {
            ++p;
            continue;
        }
        THeadAttr a;
        a.letter = *p++;
        if (a.letter == 'F' && p < end && *p == '"') {
            const char* q = std::find(p + 1, end, '"');
            // Without a closing quote there is no telling where the name ends, so reading stops
            // and the attributes found so far are returned.
            if (q == end) break;
            a.value.assign(p + 1, q);
            p = q + 1;
        } else {
            const char* q = p;
            while (q < end && *q != ' ' && *q != '>') ++q;
            // Only a blank completes a value. The callers pass the position of the closing > as
            // the end, so in "S3>" the S is dropped while "S3 >" keeps it; this is why default
            // heads are written as "<Z S0 >".
            if (q == end || *q == '>') {
                if (q == end) break;
                p = q;
                continue;  // no closing blank: absent
            }
            a.value.assign(p, q);
            p = q;
        }
        attrs.push_back(std::move(a));
    }
    return attrs;
}

int IntOf(const std::string& v) { return DigitsToInt(v, 0); }

// ---- a file as a stream -----------------------------------------------------

class TFileOut final : public TStream {
public:
    // A failed open leaves f_ null. The constructor reports nothing, so a caller asks Ok() before
    // writing.
    explicit TFileOut(const std::string& path) : f_(std::fopen(path.c_str(), "wb")) {}
    ~TFileOut() override {
        if (f_) std::fclose(f_);
    }
    bool Ok() const { return f_ && !failed_; }
    std::int64_t Read(void*, std::int64_t) override { return 0; }
    // A short write, such as on a full disk, sets failed_ for good; the writer can go on and learn
    // of it from Ok() or Close().
    std::int64_t Write(const void* buffer, std::int64_t count) override {
        if (!f_ || count <= 0) return 0;
        const std::size_t n = std::fwrite(buffer, 1, std::size_t(count), f_);
        if (n != std::size_t(count)) failed_ = true;
        size_ += std::int64_t(n);
        return std::int64_t(n);
    }
    // The stream only appends: seeking moves nothing and answers with the bytes written so far.
    std::int64_t Seek(std::int64_t, SeekOrigin) override { return size_; }
    std::int64_t Size() const override { return size_; }
    void SetSize(std::int64_t) override {}
    // Flushes before closing, so that an error held back by buffering still counts. f_ becomes
    // null afterwards, which keeps the destructor from closing the file twice and makes a second
    // call return false.
    bool Close() {
        const bool ok = f_ && std::fflush(f_) == 0 && !failed_;
        if (f_) std::fclose(f_);
        f_ = nullptr;
        return ok;
    }

private:
    std::FILE* f_;
    bool failed_ = false;
    // Counts bytes really accepted; ExportRtfFile compares it with its size limit.
    std::int64_t size_ = 0;
};

// Low byte first, as metafiles and bitmaps need it on whatever machine this runs: 0x020B is stored
// as 0B 02.
void PutU16(std::string& s, std::uint16_t v) {
    s.push_back(char(v & 0xFF));
    s.push_back(char(v >> 8));
}
// The low half goes first, so 0x00CC0020 is stored as 20 00 CC 00.
void PutU32(std::string& s, std::uint32_t v) {
    PutU16(s, std::uint16_t(v & 0xFFFF));
    PutU16(s, std::uint16_t(v >> 16));
}

}  // namespace

// ---------------------------------------------------------------- helpers

std::string RtfEscape(std::string_view text) {
    // For names and notes rather than tagged text. A carriage return becomes a paragraph end and
    // other control characters are dropped, so CR LF gives one \par, not two. Braces and
    // backslashes get a backslash, because bare ones would open groups or control words.
    std::string out;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == 13)
            out += "\\par \r\n";
        else if (c < 32)
            continue;
        else if (c == '\\' || c == '{' || c == '}') {
            out.push_back('\\');
            out.push_back(ch);
        } else if (c >= 126)
            out += Hex2(c);
        else
            out.push_back(ch);
    }
    return out;
}

std::string HexDumpWords(std::string_view data) {
    // Breaks the line after every 8 words, that is 32 bytes or 64 digits. For 36 bytes: 64 digits,
    // a line break, then 8 digits. Bytes beyond the last whole word follow without a break.
    std::string out;
    const std::size_t words = data.size() / 4;
    for (std::size_t w = 0; w < words; ++w) {
        for (int k = 0; k < 4; ++k) out += IntToHexLower(static_cast<unsigned char>(data[w * 4 + k]), 2);
        if ((w + 1) % 8 == 0) out += "\r\n";
    }
    for (std::size_t k = words * 4; k < data.size(); ++k) out += IntToHexLower(static_cast<unsigned char>(data[k]), 2);
    return out;
}

std::string MakePlaceableWmf(const QImage& source, int width, int height, int ppi) {
    // The result is three parts in a row: a 22-byte placeable header, the 18-byte metafile header
    // and the records. A null image counts as one pixel, whose row stays zero, so the metafile is
    // still well formed.
    const QImage image = source.convertToFormat(QImage::Format_RGB888);
    const int w = std::max(1, image.width()), h = std::max(1, image.height());
    // The picture as a bottom-up 24-bit DIB.
    const std::uint32_t stride = (std::uint32_t(w) * 3 + 3) & ~3u;
    std::string dib;
    // The 40-byte bitmap header: size, width, height, one plane, 24 bits, no compression, then the
    // size of the pixel data. A positive height says the rows run from the bottom up, which is the
    // order of the loop below.
    PutU32(dib, 40);
    PutU32(dib, std::uint32_t(w));
    PutU32(dib, std::uint32_t(h));
    PutU16(dib, 1);
    PutU16(dib, 24);
    PutU32(dib, 0);
    PutU32(dib, stride * std::uint32_t(h));
    PutU32(dib, 0);
    PutU32(dib, 0);
    PutU32(dib, 0);
    PutU32(dib, 0);
    for (int y = h - 1; y >= 0; --y) {
        // Rows are padded to a multiple of 4 bytes. A picture 5 pixels wide has 15 bytes of colour
        // and a stride of (15 + 3) & ~3 = 16; the zero fill supplies the last byte.
        std::string row(stride, '\0');
        if (!image.isNull() && y < image.height()) {
            const uchar* line = image.constScanLine(y);
            for (int x = 0; x < image.width(); ++x) {
                // Qt stores red, green, blue; the bitmap wants blue first, so the outer two change
                // places.
                row[std::size_t(x) * 3] = char(line[x * 3 + 2]);
                row[std::size_t(x) * 3 + 1] = char(line[x * 3 + 1]);
                row[std::size_t(x) * 3 + 2] = char(line[x * 3]);
            }
        }
        dib += row;
    }
    // Sizes beyond 16 bits are held at the limit instead of wrapping to a negative number: 40000
    // becomes 32767.
    const auto i16 = [](int v) { return std::uint16_t(std::int16_t(std::clamp(v, -32768, 32767))); };

    // Each record starts with its length in 16-bit words, counting the length itself, then a
    // function number and its arguments in reverse order. That is why height comes before width
    // and y before x below.
    std::string records;
    // SetWindowOrg(0, 0), SetWindowExt(height, width).
    PutU32(records, 5);
    PutU16(records, 0x020B);
    PutU16(records, 0);
    PutU16(records, 0);
    PutU32(records, 5);
    PutU16(records, 0x020C);
    PutU16(records, i16(height));
    PutU16(records, i16(width));
    // StretchDIB: the whole picture into (0, 0, width, height), SRCCOPY.
    const std::uint32_t stretchWords = std::uint32_t((4 + 2 + 4 + 2 + 16 + dib.size()) / 2);
    // A one-pixel picture has a 44-byte bitmap (40 header, 4 row), so the record is (28 + 44) / 2
    // = 36 words.
    PutU32(records, stretchWords);
    PutU16(records, 0x0F43);
    PutU32(records, 0x00CC0020);
    // After the colour usage come the source height, width, y and x, then the target height,
    // width, y and x. The source is in image pixels, the target in the window units set above.
    PutU16(records, 0);
    PutU16(records, i16(h));
    PutU16(records, i16(w));
    PutU16(records, 0);
    PutU16(records, 0);
    PutU16(records, i16(height));
    PutU16(records, i16(width));
    PutU16(records, 0);
    PutU16(records, 0);
    records += dib;
    if (records.size() % 2) records.push_back('\0');
    // End record.
    PutU32(records, 3);
    // This 6-byte end record must be the last thing in the file; WmfRecordsForRtf recognises it
    // there by its exact bytes.
    PutU16(records, 0);

    std::string meta;
    PutU16(meta, 1);       // memory metafile
    PutU16(meta, 9);       // header words
    PutU16(meta, 0x0300);  // version
    // The file length in words counts this 18-byte header and the records but not the placeable
    // header. The one-pixel picture has 10 + 10 + 72 + 6 = 98 bytes of records, which gives (18 +
    // 98) / 2 = 58.
    PutU32(meta, std::uint32_t((18 + records.size()) / 2));
    PutU16(meta, 0);  // objects
    // The longest record in words. The bitmap record is at least 36 words, the others 5 or fewer.
    PutU32(meta, stretchWords);
    PutU16(meta, 0);

    std::string placeable;
    // Stored as D7 CD C6 9A, the bytes that WmfRecordsForRtf and WritePicture look for to
    // recognise a placeable header.
    PutU32(placeable, 0x9AC6CDD7u);
    PutU16(placeable, 0);
    PutU16(placeable, 0);
    PutU16(placeable, 0);
    // The frame runs from 0, 0 to the pixel size and the units per inch are the resolution, so 96
    // units at 96 per inch come out one inch wide.
    PutU16(placeable, i16(width));
    PutU16(placeable, i16(height));
    PutU16(placeable, std::uint16_t(std::clamp(ppi, 1, 65535)));
    PutU32(placeable, 0);
    // The header closes with the exclusive-or of its first ten 16-bit words. It has to be computed
    // after those 20 bytes are complete.
    std::uint16_t checksum = 0;
    for (int k = 0; k < 10; ++k)
        checksum ^= std::uint16_t(std::uint8_t(placeable[std::size_t(k) * 2]) |
                                  std::uint8_t(placeable[std::size_t(k) * 2 + 1]) << 8);
    PutU16(placeable, checksum);
    return placeable + meta + records;
}

std::string WmfRecordsForRtf(std::string_view wmf) {
    // RTF picture data starts at the metafile header proper, so a placeable header in front is cut
    // off. The size test comes first because the byte tests index into the data.
    if (wmf.size() >= 22 && static_cast<unsigned char>(wmf[0]) == 0xD7 && static_cast<unsigned char>(wmf[1]) == 0xCD &&
        static_cast<unsigned char>(wmf[2]) == 0xC6 && static_cast<unsigned char>(wmf[3]) == 0x9A)
        wmf.remove_prefix(22);
    // The length is given because the text holds zero bytes; taken as a C string it would end
    // after the first byte.
    static constexpr std::string_view EndRecord{"\x03\x00\x00\x00\x00\x00", 6};
    // WritePicture writes the end record again together with its padding, so a copy left here
    // would appear twice.
    if (wmf.size() >= EndRecord.size() && wmf.substr(wmf.size() - EndRecord.size()) == EndRecord)
        wmf.remove_suffix(EndRecord.size());
    return std::string(wmf);
}

// ---------------------------------------------------------------- converter

TOKWtortf::TOKWtortf() { working_.Name.clear(); }

// Without a linked set the default code page stands in, so the converter can still describe its
// text.
int TOKWtortf::CodePage() { return LinkedOKWset() ? DocumentCodePage(*LinkedOKWset()) : DefaultCodePage; }

// Font and style numbers belong to one document. Left in place, they would put fonts and styles of
// the last export into the tables of the next.
void TOKWtortf::ClearUsed() {
    fonts_.clear();
    styles_.clear();
}

// The number is the name's place in fonts_, counted from 0. Numbers are already in the body when
// the table is written, so entries may only be added at the end, not sorted or removed in between.
int TOKWtortf::FontNumber(const std::string& name) {
    const auto it = std::find(fonts_.begin(), fonts_.end(), name);
    if (it != fonts_.end()) return int(it - fonts_.begin());
    fonts_.push_back(name);
    return int(fonts_.size()) - 1;
}

// Numbers start at 1, because entry 0 of an RTF colour table is the reader's automatic colour. The
// top byte is masked off so that one colour cannot take two entries.
int TOKWtortf::ColorNumber(std::uint32_t color) {
    color &= 0xFFFFFF;
    const auto it = std::find(colors_.begin(), colors_.end(), color);
    if (it != colors_.end()) return int(it - colors_.begin()) + 1;
    colors_.push_back(color);
    return int(colors_.size());
}

// Styles count from 1 and match the n + 1 in the style sheet loop of WriteRtfHeader. The argument
// is the style's index in the set.
int TOKWtortf::StyleNumber(std::int32_t style) {
    const auto it = std::find(styles_.begin(), styles_.end(), style);
    if (it != styles_.end()) return int(it - styles_.begin()) + 1;
    styles_.push_back(style);
    return int(styles_.size());
}

// A page-local id is looked up whole on CurrentPage, a working id by its low 24 bits (FF000002 is
// entry 2 of WorkingObjects), anything else in the set. Null comes back when the place to look is
// missing, so callers must test the result.
TOKWoggetto* TOKWtortf::ResolveRef(std::uint32_t id) {
    const std::uint8_t top = std::uint8_t(id >> 24);
    if (top == RefLocal) return CurrentPage ? CurrentPage->GetObjectByRef(std::int32_t(id)) : nullptr;
    if (top == RefWorking)
        return WorkingObjects ? ObjectByUndoIndex(*WorkingObjects, std::int32_t(id & 0xFFFFFF)) : nullptr;
    return LinkedOKWset() ? LinkedOKWset()->GetObject(std::int32_t(id)) : nullptr;
}

// Writes the step from working_, the font the RTF reader is in, to the new one. Size and colour go
// out at each call, name and style only when they differ or nothing is known yet. A null font
// forgets the state, so the next call spells out everything.
std::string TOKWtortf::FontChangeText(const TMyFont* font) {
    if (!font) {
        workingValid_ = false;
        return {};
    }
    std::string out;
    const bool all = !workingValid_;
    if (all || font->Name != working_.Name) out += "\\f" + std::to_string(FontNumber(font->Name));
    // RTF gives font sizes in half points: 12 points become \fs24.
    out += "\\fs" + std::to_string(font->Size * 2);
    out += "\\cf" + std::to_string(ColorNumber(font->Color));
    const std::uint8_t style = StyleBits(font->Style);
    if (all || style != StyleBits(working_.Style)) {
        // All four switches go out together, on or off, so the reader's state is complete whatever
        // was set before.
        out += (style & fsItalic) ? "\\i" : "\\i0";
        out += (style & fsBold) ? "\\b" : "\\b0";
        out += (style & fsUnderline) ? "\\ul" : "\\ul0";
        out += (style & fsStrikeOut) ? "\\strike" : "\\strike0";
    }
    out += PositionWords[std::min<int>(font->Position, 2)];
    // The blank ends the last control word. Without it, text starting with a digit would be read
    // as part of the number before it.
    out += ' ';
    working_ = *font;
    workingValid_ = true;
    return out;
}

// Serves both body paragraphs and style sheet entries. Besides building the text it registers the
// font and colour and moves counter_, so the order of the calls decides the numbers.
std::string TOKWtortf::ParagraphFormatText(const TOKWParaStyle& para, bool withNumberText) {
    std::string out;
    const std::uint8_t style = StyleBits(para.GetStyle());
    out += "\\f" + std::to_string(FontNumber(para.GetName()));
    out += "\\fs" + std::to_string(para.GetSize() * 2);
    out += "\\cf" + std::to_string(ColorNumber(para.GetColor()));
    out += (style & fsItalic) ? "\\i" : "\\i0";
    out += (style & fsBold) ? "\\b" : "\\b0";
    out += (style & fsUnderline) ? "\\ul" : "\\ul0";
    out += (style & fsStrikeOut) ? "\\strike" : "\\strike0";
    out += PositionWords[std::min<int>(para.GetPosition(), 2)];
    out += AlignmentWords[std::min<int>(para.GetAlignment(), 3)];
    // The list indent is written without its sign, since a hanging first line is stored as a
    // negative indent.
    const std::string hang = std::to_string(std::abs(PixelsToTwips(para.GetFirstIndentPx())));
    switch (para.GetNumbering()) {
        case 6:
            out += "{\\*\\pn \\pnlvlbody\\pndec\\pnstart1\\pnhang\\pnindent" + hang + "{\\pntxta .}}";
            // The number is also written as plain text for readers that ignore the list group.
            // Neighbouring paragraphs get 1., 2., 3.; the first one of another kind sets counter_
            // back to 1.
            if (withNumberText) out += "{\\pntext " + std::to_string(counter_++) + ".\\tab}";
            break;
        case 10: {
            counter_ = 1;
            // The bullet is character B7 of the font Symbol, so that font has to be in the table
            // even if no text uses it.
            const std::string symbol = std::to_string(FontNumber("Symbol"));
            out += "{\\*\\pn\\pnlvlblt\\pnf" + symbol + "\\pnstart1\\pnhang\\pnindent" + hang + "{\\pntxtb\\'b7}}";
            if (withNumberText) out += "{\\pntext\\f" + symbol + "\\'b7\\tab}";
            break;
        }
        default: counter_ = 1; break;
    }
    const int lineHeight = para.GetLineHeightPx();
    // A height of -20000 or lower stands for no line height and writes no \sl, which leaves the
    // spacing to the reader.
    if (lineHeight > -20000) out += "\\sl" + std::to_string(PixelsToTwips(lineHeight));
    out += "\\fi" + std::to_string(PixelsToTwips(para.GetFirstIndentPx()));
    out += "\\li" + std::to_string(PixelsToTwips(para.GetLeftIndentPx()));
    out += "\\ri" + std::to_string(PixelsToTwips(para.GetRightIndentPx()));
    out += "\\sb" + std::to_string(PixelsToTwips(para.GetSpaceBeforePx()));
    out += "\\sa" + std::to_string(PixelsToTwips(para.GetSpaceAfterPx()));
    out += ' ';
    return out;
}

// Number 0 and Arial give {\f0\fswiss\fprq2 Arial;}. The semicolon ends the name and is required
// by the format.
std::string TOKWtortf::FontTableEntry(int number, const std::string& name) {
    std::string family;
    bool fixed = false;
    FontFamily(name, family, fixed);
    return "{\\f" + std::to_string(number) + family + (fixed ? "\\fprq1" : "\\fprq2") + " " + RtfEscape(name) + ";}";
}

// Call it after the body is written, when the lists of fonts, colours and styles are filled. It
// leaves the outermost group open; the caller adds the body and the closing brace.
std::string TOKWtortf::WriteRtfHeader() {
    TOKWset* set = LinkedOKWset();
    std::string out = "{\\rtf1\\ansi";
    // Without it a reader takes the bytes as code page 1252.
    const int codePage = CodePage();
    if (codePage != 1252) out += "\\ansicpg" + std::to_string(codePage);
    out += "\\deff0{\\fonttbl";
    // The style sheet may name fonts of its own: build it first.
    std::string sheet;
    for (std::size_t n = 0; n < styles_.size(); ++n) {
        TOKWParaStyle para;
        TOKWoggetto* style = set ? set->GetObjectAt(stileParagrafo, styles_[n]) : nullptr;
        para.SetStyleObject(style);
        para.Font.SetStyle(para.GetStyle());
        // Formatting a numbered or bulleted style would move the running paragraph number, so it
        // is put back after each entry.
        const int saved = counter_;
        sheet += "{\\s" + std::to_string(n + 1) + " \\widctlpar " + ParagraphFormatText(para, false) +
                 RtfEscape(style ? style->GetName() : std::string()) + ";}";
        counter_ = saved;
    }
    for (std::size_t n = 0; n < fonts_.size(); ++n) out += FontTableEntry(int(n), fonts_[n]);
    // The lone semicolon is the empty entry 0, the automatic colour; it makes ColorNumber's count
    // from 1 come out right.
    out += "}{\\colortbl;";
    // Red sits in the lowest byte: 0x0000FF gives \red255\green0\blue0.
    for (const std::uint32_t c : colors_)
        out += "\\red" + std::to_string(c & 255) + "\\green" + std::to_string((c >> 8) & 255) + "\\blue" +
               std::to_string((c >> 16) & 255) + ";";
    out += "}{\\stylesheet" + sheet + "}";
    // Title, authors and revision time belong to a file. Text converted as a stream goes without
    // them.
    if (!StreamMode && set) {
        const THypertextHeader& h = set->Header();
        const QDateTime now = QDateTime::currentDateTime();
        out += "{\\info{\\title " + RtfEscape(h.Str(hdr::Title, 79)) + "}{\\author " +
               RtfEscape(h.Str(hdr::Authors, 79)) + "}{\\operator " + RtfEscape(CurrentEnvironment().userName) +
               "}{\\*\\copyright " + RtfEscape(h.Str(hdr::Copyright, 79)) + "}{\\company " +
               RtfEscape(h.Str(hdr::Company, 79)) + "}{\\version" + std::to_string(set->SaveCounter()) +
               "}{\\revtim\\yr" + std::to_string(now.date().year()) + "\\mo" + std::to_string(now.date().month()) +
               "\\dy" + std::to_string(now.date().day()) + "\\hr" + std::to_string(now.time().hour()) + "\\min" +
               std::to_string(now.time().minute()) + "}}\\widowctrl";
    }
    out += "\\paperw" + std::to_string(PaperWidth) + "\\paperh" + std::to_string(PaperHeight) + "\\margt" +
           std::to_string(MarginTop) + "\\margb" + std::to_string(MarginBottom) + "\\margl" +
           std::to_string(MarginLeft) + "\\margr" + std::to_string(MarginRight) + " ";
    return out;
}

// ---------------------------------------------------------------- the body

void TOKWtortf::WriteRtfBody(TStream& source, TStream& dest, int part) {
    // One pass over the tagged text, carrying the open tables, the link state and three fonts.
    // Part 0 is a page's own text; other values are a header or footer, where comments are left
    // out. The source must be a memory stream, else nothing is written.
    auto* memory = dynamic_cast<TMemoryStream*>(&source);
    if (!memory) return;
    const std::string& bytes = memory->Bytes();
    // The text ends at its first zero byte. Without one the search gives the largest value, so the
    // minimum is the whole size.
    const std::size_t end = std::min(bytes.size(), bytes.find('\0'));
    // Text before the first tag is not written. With no tag at all the page adds nothing, not even
    // a closing \par.
    std::size_t i = bytes.find('<');
    if (i == std::string::npos || i >= end) {
        CurrentPage = nullptr;
        return;
    }
    const char* const base = bytes.data();
    // Gives the position of the closing >, or the end of the text for an unfinished tag. Callers
    // add 1 and cap the result, so the position cannot run past the end.
    const auto headEnd = [&](std::size_t k) {
        while (k < end && base[k] != '>') ++k;
        return k;
    };

    std::string out;
    bool noPar = true;  // the first paragraph, or the first after a cell end
    TOKWParaStyle para;
    // baseFont is the paragraph's font, runFont the one set by the last Y tag, and current what
    // the output is in, which differs from runFont inside a link.
    TMyFont baseFont, runFont, current;
    // Tables, link and font state left from an earlier page must not leak into this one.
    workingValid_ = false;
    tables_.clear();
    depth_ = 0;
    inLink_ = linkField_ = false;
    TOKWset* set = LinkedOKWset();

    const auto assignFont = [](TMyFont& f, const TOKWParaStyle& p) {
        f.Name = p.GetName();
        f.Size = p.GetSize();
        f.Color = p.GetColor();
        f.Style = p.GetStyle();
        f.Position = p.GetPosition();
    };
    const auto linkFont = [&](TMyFont f) {
        // A link size of -1 means the link takes the size of the text around it.
        if (para.GetLinkSize() != -1) f.Size = para.GetLinkSize();
        f.Style = DiffStyleBits(StyleBits(f.Style), StyleBits(para.GetLinkStyle()));
        return f;
    };

    while (i < end) {
        const char ch = base[i];
        if (ch != '<') {
            unsigned char c;
            if (ch == '&') {
                const char* p = base + i;
                // The decoder moves p past the entity, and the position is taken over from it
                // below.
                c = static_cast<unsigned char>(DecodeEntityAt(p, base + end));
                i = std::size_t(p - base);
            } else {
                c = static_cast<unsigned char>(ch);
                ++i;
            }
            if (c == 0) continue;
            // Control bytes are kept as hex here, unlike in RtfEscape: paragraph ends come from
            // the Z tags, not from characters in the text.
            if ((c >= 1 && c <= 31) || c >= 126)
                out += Hex2(c);
            else if (c == '\\' || c == '{' || c == '}') {
                out.push_back('\\');
                out.push_back(char(c));
            } else
                out.push_back(char(c));
            continue;
        }
        const char letter = i + 1 < end ? base[i + 1] : '\0';
        if (letter == 'Z') {
            // A paragraph is closed when the next one opens. None is written at the start of the
            // text or after a cell of the outer table, where \cell has closed it already; another
            // would add an empty paragraph.
            if (!noPar) out += "\\par \r\n";
            noPar = false;
            const std::size_t close = headEnd(i);
            const auto attrs = ReadHead(base + i + 2, base + close);
            i = std::min(end, close + 1);
            // \plain and the new formatting replace the reader's font, so the next font change has
            // to be written in full.
            workingValid_ = false;
            // Inside a table each paragraph needs \intbl, or the reader would take it out of its
            // cell.
            out += tables_.empty() ? "\\pard\\plain " : "\\pard\\intbl";
            // Starts from defaults, so nothing of the last paragraph carries over.
            para = TOKWParaStyle();
            bool styleSeen = false;
            std::int32_t styleIndex = 0;
            for (const THeadAttr& a : attrs) {
                // The letter S has two meanings: the first one is the style's index, a later one
                // the size of links. In "<Z S2 s14 S10 >" the style is 2, the text 14 points and
                // links 10. The style has to be applied first so that the other attributes can
                // override it.
                if (a.letter == 'S' && !styleSeen) {
                    styleSeen = true;
                    styleIndex = IntOf(a.value);
                    para.SetStyleObject(set ? set->GetObjectAt(stileParagrafo, styleIndex) : nullptr);
                    continue;
                }
                switch (a.letter) {
                    case 'c': para.SetColor(HexColorToColor(a.value)); break;
                    case 'F': para.SetName(a.value); break;
                    case 's': para.SetSize(IntOf(a.value)); break;
                    case 'y': para.SetStyle(MergeStyleBits(std::uint8_t(IntOf(a.value)), para.GetStyle())); break;
                    case 'p': para.SetPosition(std::uint8_t(IntOf(a.value))); break;
                    case 'P': para.SetAttributeP(std::uint8_t(IntOf(a.value))); break;
                    case 'A': para.SetAlignment(std::uint8_t(IntOf(a.value))); break;
                    case 'N': para.SetNumbering(std::uint8_t(IntOf(a.value))); break;
                    // Held to 0 to 5 before the cast, because the number comes from the text and
                    // has to fit the enumeration.
                    case 'M': para.SetUnit(TUnitOfMeasure(std::clamp(IntOf(a.value), 0, 5))); break;
                    case 'L': para.SetLineHeightPx(IntOf(a.value)); break;
                    case 'I': para.SetFirstIndentPx(IntOf(a.value)); break;
                    case 'l': para.SetLeftIndentPx(IntOf(a.value)); break;
                    case 'r': para.SetRightIndentPx(IntOf(a.value)); break;
                    case 't': para.SetSpaceBeforePx(IntOf(a.value)); break;
                    case 'b': para.SetSpaceAfterPx(IntOf(a.value)); break;
                    case 'C': para.SetLinkColor(HexColorToColor(a.value)); break;
                    case 'S': para.SetLinkSize(IntOf(a.value)); break;
                    case 'Y':
                        para.SetLinkStyle(MergeStyleBits(std::uint8_t(IntOf(a.value)), para.GetLinkStyle()));
                        break;
                    default: break;
                }
            }
            // \s only names the style; RTF wants its formatting spelled out as well, which
            // ParagraphFormatText does below.
            out += "\\s" + std::to_string(StyleNumber(styleIndex));
            assignFont(baseFont, para);
            runFont = current = baseFont;
            if (inLink_) current = linkFont(runFont);
            out += ParagraphFormatText(para, true);
        } else if (letter == 'Y') {
            const std::size_t close = headEnd(i);
            const auto attrs = ReadHead(base + i + 2, base + close);
            i = std::min(end, close + 1);
            // A run starts from the paragraph's font, not from the run before it, so a Y tag
            // without attributes returns to the paragraph's look.
            runFont = baseFont;
            for (const THeadAttr& a : attrs) {
                switch (a.letter) {
                    case 'c': runFont.Color = HexColorToColor(a.value); break;
                    case 'F': runFont.Name = a.value; break;
                    // Zero or negative sizes become 1, so no run vanishes.
                    case 's': runFont.Size = std::clamp(IntOf(a.value), 1, 1638); break;
                    case 'y': runFont.Style = MergeStyleBits(std::uint8_t(IntOf(a.value)), baseFont.Style); break;
                    case 'p': runFont.Position = std::uint8_t(std::clamp(IntOf(a.value), 0, 2)); break;
                    default: break;
                }
            }
            if (!inLink_) {
                current = runFont;
            } else {
                // Inside a link the run's size counts only when the paragraph gives its links none
                // of their own.
                if (para.GetLinkSize() == -1) current.Size = runFont.Size;
                current.Style = DiffStyleBits(StyleBits(runFont.Style), StyleBits(para.GetLinkStyle()));
            }
            out += FontChangeText(&current);
        } else if (letter == '$') {
            // The reference is eight hex digits after "<$"; the ninth byte stays zero and ends the
            // text. A tag cut short at the end of the page leaves fewer digits.
            char digits[9] = {};
            for (std::size_t k = 0; k < 8 && i + 2 + k < end; ++k) digits[k] = base[i + 2 + k];
            const std::uint32_t id = ParseHex8(digits);
            i = std::min(end, headEnd(i) + 1);
            // The text before the object goes out first, then what the object writes, so the order
            // in the output is that of the page.
            dest.WriteBytes(out);
            out.clear();
            TOKWoggetto* object = ResolveRef(id);
            // A reference to nothing, as after a deletion, is passed over and the text continues.
            if (!object) continue;
            const int kind = object->Kind();
            if (kind == testoHtml || kind == internetLink || kind == genLink || kind == speclink) {
                // Links do not nest here: a new one closes the field still open, or its two braces
                // would be missing at the end.
                if (linkField_) out += "}}";
                inLink_ = true;
                linkField_ = false;
                // Only an internet link written to a file becomes a clickable field. Other links,
                // and links in stream mode, get the link's look alone.
                if (!StreamMode && kind == internetLink) {
                    out += "{\\field{\\*\\fldinst { HYPERLINK \"" + RtfEscape(object->GetName()) + "\"}}{\\fldrslt ";
                    linkField_ = true;
                }
                current = linkFont(runFont);
                out += FontChangeText(&current);
            } else if (kind == tabellaHtml) {
                const int rows = object->Rec().Get<rec::table::Rows>();
                const int columns = object->Rec().Get<rec::table::Columns>();
                // A table without cells writes no table; its cell ends are paragraph ends.
                if (rows <= 0 || columns <= 0) continue;
                // The number of cells still to come is the only thing that tells CellEnd where
                // rows and the table end.
                tables_.push_back({object, std::int64_t(rows) * columns});
                ++depth_;
                // Only the outermost table becomes an RTF table; cells of a table inside it run on
                // as paragraphs of the outer cell.
                if (depth_ == 1) {
                    // Kept for the later rows: CellEnd defines them when para already belongs to a
                    // paragraph inside a cell, and all rows need the same width.
                    keptLeft_ = PixelsToTwips(para.GetLeftIndentPx());
                    keptRight_ = PixelsToTwips(para.GetRightIndentPx());
                    out += TableRowDefinition(*object, 0);
                }
            } else if (kind == shortObj && object->Status() == status::small::Comment) {
                // A note is written in a page's own text only, not in a header or footer.
                if (part == 0) WriteAnnotation(*object, out);
            } else if (kind == immagine || kind == immagineNew) {
                TMemoryStream picture;
                WritePicture(*object, picture);
                out += picture.Bytes();
            }
            dest.WriteBytes(out);
            out.clear();
        } else if (letter == '%' && i + 2 < end && base[i + 2] == '>') {
            // The end of a link. The field's two braces close the result group and the field
            // itself, and the text goes back to the run's font.
            i += 3;
            if (linkField_) out += "}}";
            inLink_ = linkField_ = false;
            current = runFont;
            out += FontChangeText(&current);
        } else if (letter == 'T' && i + 2 < end && base[i + 2] == '>') {
            i += 3;
            // A cell end outside a table has nothing to close and is dropped.
            if (tables_.empty()) continue;
            // \cell ends the paragraph of an outer cell. In an inner table the flag stays off, so
            // the next Z tag writes the \par that keeps the cells apart.
            if (depth_ == 1) noPar = true;
            CellEnd(out);
        } else if (letter == 'D' || letter == 'F' || letter == 'R') {
            // The closing tag is the same letter in lower case, so "<D" runs to "<d>". Everything
            // between is left out; without a closing tag that is the rest of the text.
            const char close[4] = {'<', char(letter + ('a' - 'A')), '>', '\0'};
            const std::size_t found = bytes.find(close, i + 2);
            i = found == std::string::npos || found >= end ? end : found + 3;
        } else {
            i = std::min(end, headEnd(i) + 1);
        }
    }
    // A link still open at the end of the page would leave the braces unbalanced and spoil the
    // whole document.
    if (linkField_) out += "}}";
    inLink_ = linkField_ = false;
    out += "\\par \r\n";
    dest.WriteBytes(out);
    CurrentPage = nullptr;
}

void TOKWtortf::CellEnd(std::string& out) {
    // The caller has made sure a table is open, with at least one row and column. The reference
    // points into tables_, so nothing may use it after the pop below.
    TOpenTable& t = tables_.back();
    TOKWoggetto& table = *t.table;
    const int rows = table.Rec().Get<rec::table::Rows>();
    const int columns = table.Rec().Get<rec::table::Columns>();
    if (depth_ == 1) out += "\\cell ";
    // d is the index of the cell that ends here and e the row of the cell after it. With 2 rows of
    // 3, the third cell has left = 4, so d = 2 and e = 1: it ends row 0 and row 1 gets its
    // definition. The last cell has d = 5 and e = 2, so no row follows.
    const std::int64_t d = std::int64_t(rows) * columns - t.left;
    const std::int64_t e = (d + 1) / columns;
    if (depth_ == 1 && (d % columns) + 1 == columns) {
        out += "\\row ";
        if (e < rows) out += TableRowDefinition(table, int(e));
    }
    if (t.left <= 1) {
        tables_.pop_back();
        depth_ = std::max(0, depth_ - 1);
    } else {
        --t.left;
    }
}

std::string TOKWtortf::TableRowDefinition(TOKWoggetto& table, int row) {
    // RTF has no table object; each row repeats its own definition. This builds one row's:
    // padding, borders, cell colours and right edges. It reads keptLeft_ and keptRight_, which
    // must have been set when the table opened.
    const auto& r = table.Rec();
    const int columns = std::clamp<int>(r.Get<rec::table::Columns>(), 0, rec::table::MaxColumns);
    std::string out = "\\trowd\\trleft0\\trgaph" + std::to_string(PixelsToTwips(r.Get<rec::table::Padding>()));
    std::string b;
    const int border = r.Get<rec::table::Border>();
    if (border > 0) {
        const int n = PixelsToTwips(border);
        // RTF allows a line width of at most 75 twips. Wider ones use the double-thickness line at
        // half the number: 100 twips become \brdrth\brdrw50.
        b = n > 75 ? "\\brdrth\\brdrw" + std::to_string(std::min(n / 2, 75)) : "\\brdrs\\brdrw" + std::to_string(n);
        out += "\\trbrdrt" + b + "\\trbrdrl" + b + "\\trbrdrb" + b + "\\trbrdrr" + b + "\\trbrdrh" + b + "\\trbrdrv" +
               b + " ";
    }
    // The width between the margins less the indents of the paragraph that holds the table.
    // Indents wider than the sheet would make it negative, so 1000 twips are used then.
    int available = PaperWidth - MarginLeft - MarginRight - keptLeft_ - keptRight_;
    if (available < 0) available = 1000;
    std::vector<int> widths(std::size_t(columns), 0);
    int remainder = 0, sum = 0, rest = -1;
    for (int c = 0; c < columns; ++c) {
        const int kind = r.Byte(rec::table::WidthModesOffset + std::size_t(c));
        const int width = r.At<std::int16_t>(rec::table::ColumnWidthsOffset + std::size_t(c) * 2);
        int w;
        if (kind == 0) {
            // Percentages are cut down to whole twips and the lost hundredths gathered. Three
            // columns of 33 % of 9638 each lose 54 hundredths: the first gets 3180, the second
            // 3181 because the sum passes 100, the third 3180.
            w = int(std::int64_t(width) * available / 100);
            remainder += int(std::int64_t(width) * available % 100);
            if (remainder > 100) {
                ++w;
                remainder -= 100;
            }
        } else if (kind == 1) {
            w = PixelsToTwips(width);
        } else {
            // A column that takes the rest gets 30 twips for now. If there are several, the last
            // one is remembered and the others stay at 30.
            w = 30;
            rest = c;
        }
        widths[std::size_t(c)] = w;
        sum += w;
    }
    // The 30 is added back because the sum already holds it. With 9000 available and columns of
    // 3000 and 2000, the sum is 5030 and the rest 4000. If no room is left, the column keeps its
    // 30.
    if (rest >= 0 && available - sum + 30 > 0) widths[std::size_t(rest)] = available - sum + 30;
    // Cell colours, row by row.
    table.LoadMainBlock();
    const TMemoryStream* block = table.MainBlock();
    int x = 0;
    for (int c = 0; c < columns; ++c) {
        x += widths[std::size_t(c)];
        const std::size_t at = (std::size_t(row) * std::size_t(columns) + std::size_t(c)) * 4;
        // Each cell has 4 bytes: row 1, column 2 of a table with 3 columns is at (3 + 2) * 4 = 20.
        // A missing or short block leaves its cells without a colour.
        if (block && at + 4 <= block->Bytes().size()) {
            std::int32_t color;
            // Copied instead of read through a pointer, since the block is plain bytes without a
            // promised alignment.
            std::memcpy(&color, block->Bytes().data() + at, 4);
            // -1 marks a cell without a colour. The colour is written as a pattern at full
            // strength, 10000 hundredths of a percent.
            if (color != -1) out += "\\clcfpat" + std::to_string(ColorNumber(std::uint32_t(color))) + "\\clshdng10000";
        }
        if (!b.empty()) out += "\\clbrdrb" + b + "\\clbrdrt" + b + "\\clbrdrl" + b + "\\clbrdrr" + b;
        // \cellx wants the right edge measured from the row's start, not the width: columns of
        // 3000 and 2000 give 3000 and 5000.
        out += "\\cellx" + std::to_string(x);
    }
    out += " ";
    return out;
}

void TOKWtortf::WritePicture(TOKWoggetto& object, TStream& stream) {
    // An object without a picture writes nothing, not even an empty group.
    TOKWpicture* picture = object.GetPicture();
    if (!picture) return;
    std::string fileName = LowerAZ(picture->ImageNameL());
    // Only a plain Windows metafile goes out with its own records. Enhanced metafiles and pixel
    // images are drawn into a new metafile by MakePlaceableWmf.
    const bool metafile = (fileName.size() >= 4 && (fileName.ends_with(".wmf") || fileName.ends_with(".emf"))) &&
                          !picture->MetafileBytes().empty() && !picture->IsEnhancedMetafile();
    int width = 10, height = 10;
    if (object.Kind() == immagine) {
        width = object.Rec().Get<rec::image::Width>();
        height = object.Rec().Get<rec::image::Height>();
    } else if (object.Kind() == immagineNew) {
        width = object.Rec().Get<rec::pimg::Width>();
        height = object.Rec().Get<rec::pimg::Height>();
    }
    width = std::max(width, 1);
    height = std::max(height, 1);
    const int ppi = ScreenPixelsPerInch > 0 ? ScreenPixelsPerInch : 96;
    std::string wmf;
    int mmW, mmH;  // hundredths of millimetres
    if (metafile) {
        wmf = picture->MetafileBytes();
        const auto u16 = [&](std::size_t at) { return int(std::uint8_t(wmf[at]) | std::uint8_t(wmf[at + 1]) << 8); };
        int inch = 1440, w = width, h = height;
        // With a placeable header the size comes from its frame: left, top, right and bottom at
        // bytes 6 to 13, units per inch at 14. The edges are signed, and a mirrored frame gives a
        // negative size, hence the absolute values. A unit count of zero is raised to 1 to keep
        // the division valid.
        if (wmf.size() >= 22 && u16(0) == 0xCDD7) {
            inch = std::max(1, u16(14));
            w = std::int16_t(u16(10)) - std::int16_t(u16(6));
            h = std::int16_t(u16(12)) - std::int16_t(u16(8));
            mmW = int(std::int64_t(std::abs(w)) * 2540 / inch);
            mmH = int(std::int64_t(std::abs(h)) * 2540 / inch);
        } else {
            // Without that header the file does not tell its size, so the object's pixel size on
            // the page is used.
            mmW = width * 2540 / ppi;
            mmH = height * 2540 / ppi;
        }
    } else {
        wmf = MakePlaceableWmf(picture->Image(), width, height, ppi);
        mmW = width * 2540 / ppi;
        mmH = height * 2540 / ppi;
    }
    // Hundredths of millimetres to points, then twips: the picture keeps its size.
    const int goalW = Round(double(ConvertUnit(umMillimeters, umPoints, float(mmW * 0.01))) * 20.0);
    const int goalH = Round(double(ConvertUnit(umMillimeters, umPoints, float(mmH * 0.01))) * 20.0);
    // \picwgoal is the size in twips. \picw is the same size in the metafile's own unit: 1440
    // gives 1440 * 120 / 68 = 2541, close to the 2540 hundredths of a millimetre in an inch.
    std::string out = "{{\\pict\\wmetafile8\\picw" + std::to_string(goalW * 120 / 68) + "\\pich" +
                      std::to_string(goalH * 120 / 68) + "\\picwgoal" + std::to_string(goalW) + "\\pichgoal" +
                      std::to_string(goalH);
    if (!metafile) out += " \\picbmp";
    out += "\r\n";
    const std::string data = WmfRecordsForRtf(wmf);
    out += HexDumpWords(data);
    // The end record that WmfRecordsForRtf cut off is written again: these four bytes are its
    // length of 3 words.
    out += "03000000";
    // Two zero bytes complete the end record, further ones fill up to a multiple of 4. After 90
    // bytes of data two are added, 96 in all; after 92 bytes four are added, 100 in all.
    for (std::size_t k = 0; k < 4 - data.size() % 4; ++k) out += "00";
    out += "}}";
    stream.WriteBytes(out);
}

void TOKWtortf::WriteAnnotation(TOKWoggetto& object, std::string& out) {
    object.LoadMainBlock();
    // Decoded in a copy: the object keeps its stored text.
    const std::string text = object.MainBlock() ? DecodeEntitiesStream(*object.MainBlock()) : std::string();
    std::string author = "Ondix";
    std::size_t start = 0;
    // A line end within the first 50 characters makes the first line the author. "AB", CR, LF,
    // "Check" gives the author AB, the initial A and the note "Check". A longer first line belongs
    // to the note, and the default author is used.
    const std::size_t cr = text.substr(0, 50).find('\r');
    if (cr != std::string::npos) {
        author = text.substr(0, cr);
        start = cr + 1;
        if (start < text.size() && text[start] == '\n') ++start;
    }
    // A note that starts with a line end has an empty author, so the first letter is taken only if
    // there is one.
    std::string initial = author.empty() ? std::string() : std::string(1, author[0]);
    initial = UpperAZ(initial);
    // The mark in the text is hidden between \v and \v0, so the page reads as before while the
    // note stays attached to this spot.
    out += "\\v{\\*\\atnid " + RtfEscape(initial) + "}{\\*\\atnauthor " + RtfEscape(author) +
           "}\\chatn {\\*\\annotation \\pard\\plain\\fs20 \\widctlpar{\\chatn }" + RtfEscape(text.substr(start)) +
           "}\\v0 ";
}

// ---------------------------------------------------------------- operations

void TOKWtortf::ConvertStream(TStream& source, TStream& dest) {
    // Makes the header leave out the document information and the body its link fields.
    StreamMode = true;
    TMemoryStream body;
    // The body goes into memory first, although it comes second in the output, because the header
    // is built from the numbers it used.
    WriteRtfBody(source, body, 0);
    dest.WriteBytes(WriteRtfHeader());
    dest.WriteBytes(body.Bytes());
    // Two bytes: the brace that closes the header's outermost group, and a zero byte that ends the
    // text.
    dest.Write("}\0", 2);
    ClearUsed();
}

std::string TOKWtortf::HeaderFooterGroups(std::int32_t headerPage, std::int32_t footerPage) {
    TOKWset* set = LinkedOKWset();
    std::string out;
    const auto group = [&](const char* word, std::int32_t index, int part) {
        auto* page = set && index >= 0 ? dynamic_cast<TOKWtesto*>(set->GetObjectAt(testoHtml, index)) : nullptr;
        // An empty group is written on purpose: a section without a header group takes over that
        // of the section before it, so leaving it out would repeat the wrong one.
        if (!page || page->IsFree()) {
            out += std::string("{\\") + word + " }";
            return;
        }
        page->LoadMainBlock();
        TMemoryStream body;
        // Page-local references of the header page are looked up on that page. WriteRtfBody clears
        // CurrentPage at its end, so the caller has to set it again for its own page.
        CurrentPage = page;
        if (page->MainBlock()) WriteRtfBody(*page->MainBlock(), body, part);
        out += std::string("{\\") + word + " " + body.Bytes() + "}";
    };
    group("header", headerPage, 1);
    group("footer", footerPage, 2);
    return out;
}

bool TOKWtortf::WriteExportFile(const std::string& header, std::string_view body) {
    std::string fileName = ExportFileName();
    std::replace(fileName.begin(), fileName.end(), '\\', '/');
    std::string all = header;
    all.append(body);
    // Closes the outermost group that WriteRtfHeader left open.
    all += "}";
    if (WriteFileAtomically(fileName, all, UserFileMode) == TAtomicWrite::Written) return true;
    // Read at once, before another call can change errno.
    const std::string why = std::strerror(errno);
    WriteFailed = true;
    ShowError("Error writing file " + FileNameText(fileName) + ": " + why);
    return false;
}

namespace {
std::int32_t EffectivePart(TOKWset& set, TOKWtesto& page, bool header) {
    std::int32_t v = header ? page.Rec().Get<rec::page::HeaderPage>() : page.Rec().Get<rec::page::FooterPage>();
    // -1 on a page means the set's own default. Other values are the page's choice; a negative
    // index ends as an empty or missing group.
    if (v == -1) v = set.Header().I32(header ? hdr::HeaderPage : hdr::FooterPage);
    return v;
}
}  // namespace

void TOKWtortf::ExportRtfFile(const std::vector<std::int32_t>& pages) {
    StreamMode = false;
    WriteFailed = false;
    TOKWset* set = LinkedOKWset();
    if (!set) return;
    const std::string folder = set->GetTempFolder();
    // Page by page the body goes to this file instead of memory; it can reach the final file only
    // after the header, which is not known until the last page is done.
    const std::string bodyName = folder + "/rtfBody.tmp";
    {
        TFileOut body(bodyName);
        if (folder.empty() || !body.Ok()) {
            const std::string why = folder.empty() ? "no temporary folder" : std::strerror(errno);
            WriteFailed = true;
            ShowError("Error writing file " + FileNameText(bodyName) + ": " + why);
            return;
        }
        bool first = true, asked = false;
        std::int32_t lastHeader = 0, lastFooter = 0;
        for (std::size_t n = 0; n < pages.size(); ++n) {
            auto* page = dynamic_cast<TOKWtesto*>(set->GetObjectAt(testoHtml, pages[n]));
            if (!page || page->IsFree()) continue;
            const std::int32_t headerPage = EffectivePart(*set, *page, true);
            const std::int32_t footerPage = EffectivePart(*set, *page, false);
            // Every exported page after the first opens a section of its own, so that it can have
            // its own header and footer. \sectd clears the settings of the section before.
            if (!first) body.WriteBytes("\\sect\\sectd ");
            // A section without these groups keeps the ones before it, so they are written only
            // for the first page and where one of the two changes.
            if (first || headerPage != lastHeader || footerPage != lastFooter)
                body.WriteBytes(HeaderFooterGroups(headerPage, footerPage));
            first = false;
            lastHeader = headerPage;
            lastFooter = footerPage;
            // Has to come after HeaderFooterGroups, which leaves CurrentPage empty.
            CurrentPage = page;
            ReportProgress(int(n), int(pages.size()), 1);
            ProcessMessages();
            page->LoadMainBlock();
            if (page->MainBlock()) WriteRtfBody(*page->MainBlock(), body, 0);
            // Tested after each page, but asked at most once per export; after a yes the remaining
            // pages follow without another question.
            if (!asked && body.Size() > LargeBodyBytes) {
                asked = true;
                if (AskYesNo(LargeFileQuestion) != idYes) {
                    // Part of the pages would pass for the whole document:
                    // nothing is written, and an earlier file stays.
                    body.Close();
                    std::remove(bodyName.c_str());
                    // Also needed when stopping early, or the pages already converted would leave
                    // their fonts and styles to the next export.
                    ClearUsed();
                    WriteFailed = true;
                    ShowInfo("The RTF export was stopped. Nothing was written to " + FileNameText(ExportFileName()) +
                             ".");
                    return;
                }
            }
        }
        // Closed before it is read again, so the buffered bytes are in the file; an error in any
        // earlier write also shows up here.
        if (!body.Close()) {
            const std::string why = std::strerror(errno);
            WriteFailed = true;
            ShowError("Error writing file " + FileNameText(bodyName) + ": " + why);
            std::remove(bodyName.c_str());
            ClearUsed();
            return;
        }
    }
    std::string bodyBytes;
    {
        std::ifstream in(bodyName, std::ios::binary);
        bodyBytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Removed before the export file is written, so it does not stay behind if that fails.
    std::remove(bodyName.c_str());
    // Only now are the fonts, colours and styles of all pages known.
    WriteExportFile(WriteRtfHeader(), bodyBytes);
    ClearUsed();
}

void TOKWtortf::ExportRtfPage(std::int32_t pageIndex) {
    StreamMode = false;
    WriteFailed = false;
    TOKWset* set = LinkedOKWset();
    auto* page = set ? dynamic_cast<TOKWtesto*>(set->GetObjectAt(testoHtml, pageIndex)) : nullptr;
    if (!page || page->IsFree()) return;
    TMemoryStream body;
    // Header, footer and text of the page sit in one group inside the document; the brace after
    // the page's own text closes it.
    body.WriteBytes("{");
    const auto group = [&](const char* word, std::int32_t index, int part) {
        auto* other = index >= 0 ? dynamic_cast<TOKWtesto*>(set->GetObjectAt(testoHtml, index)) : nullptr;
        // A missing header or footer writes no group here: with a single section there is no
        // earlier one to take over.
        if (!other || other->IsFree()) return;
        other->LoadMainBlock();
        if (!other->MainBlock()) return;
        CurrentPage = other;
        body.WriteBytes(std::string("{\\") + word + " ");
        WriteRtfBody(*other->MainBlock(), body, part);
        body.WriteBytes("}");
    };
    group("header", EffectivePart(*set, *page, true), 1);
    group("footer", EffectivePart(*set, *page, false), 2);
    // Set again, because the header and footer bodies have cleared it.
    CurrentPage = page;
    page->LoadMainBlock();
    if (page->MainBlock()) WriteRtfBody(*page->MainBlock(), body, 0);
    body.WriteBytes("}");
    WriteExportFile(WriteRtfHeader(), body.Bytes());
    ClearUsed();
}

void TOKWtortf::ExportPages(const std::vector<std::int32_t>& pages) { ExportRtfFile(pages); }
void TOKWtortf::ExportPage(TObjectList&, TObjectList&, std::int32_t pageIndex) { ExportRtfPage(pageIndex); }

std::string TOKWtortf::RtfFileName(TOKWoggetto* page) {
    // No name for a missing object, one that is not a page, or a converter without a set.
    if (!page || page->Kind() != testoHtml || !LinkedOKWset()) return {};
    // The cover page is the entry to the exported files and gets a fixed name. Other pages are
    // named by their index in hex: page 26 gives 00001a.rtf after the prefix.
    if (page->Index() == LinkedOKWset()->GetCoverPage()) return GetExpPrefix() + "index.rtf";
    return GetExpPrefix() + IntToHexLower(std::uint32_t(page->Index()), 6) + ".rtf";
}

// ---------------------------------------------------------------- import

void WriteEmptyPasteStream(TStream& stream) {
    // The smallest valid paste: no links or objects, a paragraph count of 1 and one empty
    // paragraph. ImportStream falls back on it when there is nothing to read, so the receiver
    // always finds the same layout.
    WritePasteEntries(stream, PasteVersionText, {}, {}, {});
    const std::int32_t one = 1;
    stream.Write(&one, 4);
    // Seven characters and the zero byte that ends the text.
    stream.Write("<Z S0 >\0", 8);
}

namespace {

constexpr const char* OutOfMemoryMessage =
    "Out of memory reading file. To read file, try to divide text in 2 or 3 chapter, then save it separately.";
constexpr const char* ProblemFilesMessage =
    "Problems reading files to import. Be sure they aren't in use by another application.";

// Paragraph heads outside tables in text whose references are positions in
// `objects`: the paste keeps that many paragraphs, so every one must count.
std::int32_t CountTopParagraphs(const std::string& text, const std::vector<TOKWoggetto*>& objects) {
    std::int32_t count = 0;
    // A stack, because a cell may hold another table. While it is not empty, paragraph heads
    // belong to cells and are not counted.
    std::vector<std::int64_t> cells;  // cells left of each open table
    for (std::size_t at = text.find('<'); at != std::string::npos; at = text.find('<', at + 1)) {
        if (text.compare(at, 2, "<Z") == 0) {
            if (cells.empty()) ++count;
        } else if (text.compare(at, 3, "<T>") == 0) {
            // The cell end counts for the innermost table; after its last cell the table around it
            // is current again.
            if (!cells.empty() && --cells.back() <= 0) cells.pop_back();
        } else if (text.compare(at, 4, "<$FF") == 0 && at + 11 <= text.size()) {
            // Skips "<$" and reads eight digits: "<$FF000003>" means objects[3]. The length test
            // above makes sure that all digits are there.
            const std::size_t index = ParseHex8(text.c_str() + at + 2) & 0xFFFFFF;
            if (index >= objects.size() || objects[index]->Kind() != tabellaHtml) continue;
            const std::int64_t n = std::int64_t(objects[index]->Rec().Get<rec::table::Rows>()) *
                                   objects[index]->Rec().Get<rec::table::Columns>();
            // A table without cells has no cell ends to close it. Pushed here, it would swallow
            // the count of the paragraphs after it.
            if (n > 0) cells.push_back(n);
        }
    }
    // Text without a head still makes one paragraph.
    return std::max<std::int32_t>(count, 1);
}

}  // namespace

std::int32_t TOKWtortf::ImportFiles(const std::vector<std::string>& files, bool split) {
    return ImportRtfFiles(files, split);
}

namespace {

std::string LeftOutPart(bool header, bool footer) {
    return header && footer ? "header and footer" : header ? "header" : footer ? "footer" : "";
}

// What the import left out, said once: the running header and footer a word
// processor prints on every sheet have no place on a hypertext's pages.
std::string LeftOutMessage(const std::vector<std::pair<std::string, std::string>>& leftOut) {
    std::string text;
    // One sentence per source, with the verb chosen by the part: "header" takes "was", "header and
    // footer" takes "were".
    for (const auto& [part, source] : leftOut)
        text += (text.empty() ? "" : "\r") + std::string("The ") + part + " of " + source +
                (part.find(" and ") != std::string::npos ? " were" : " was") + " not imported.";
    if (!text.empty()) text += "\rA page of a hypertext has no header or footer printed on every sheet.";
    return text;
}

}  // namespace

bool TOKWtortf::ImportRtfBytes(std::string_view bytes, bool split, int file, int files, std::int32_t& first,
                               int& unmapped, std::string& leftOut) {
    // Imports one RTF text. first is set only while it is negative, so over several files the
    // first new page wins; unmapped is added to, leftOut replaced. False means no set or a header
    // that could not be read.
    TOKWset* set = LinkedOKWset();
    if (!set) return false;
    StartImport();
    // Its destructor ends the import on every way out, exceptions included.
    struct TEnd {
        TOKWconv& conv;
        ~TEnd() { conv.EndImport(); }
    } end{*this};
    TRtfHeader header(*set);
    TRtfImp imp(*this, header);
    TRtfPage body(imp);
    TRtfCursor c(bytes);
    if (!header.ReadHeader(c)) return false;
    // Starts where the header ended. It works on the caller's bytes, which therefore have to stay
    // in place until the import is done.
    TRtfPictureEncoder pictures(bytes, c.pos);
    imp.Pictures = &pictures;
    std::string carried;
    bool more = true;
    while (more && !c.AtEnd()) {
        SkipLineBreaks(c);
        ReportProgress(file, files, 2);
        if (split) body.SplitCounter = 0;
        // Without split, each round goes on from the text gathered so far, so all parts end up as
        // one text. With split, carried is empty and each round makes a page of its own.
        body.Text = carried;
        more = body.ReadBody(c, 0);
        if (split) {
            const std::int32_t page = body.FinishPage();
            if (first < 0) first = page;
            carried.clear();
        } else {
            // The notes gathered in this round go behind its text before that is carried into the
            // next.
            body.AppendFootnotes();
            carried = std::move(body.Text);
            body.Text.clear();
        }
    }
    unmapped += imp.Unmapped;
    leftOut = LeftOutPart(imp.LeftOutHeader, imp.LeftOutFooter);
    // Without split the page is made only now, from the whole text; a document without any text
    // makes none.
    if (!split && !carried.empty()) {
        if (TOKWtesto* page = NewImportPage()) {
            CurrentPage = page;
            // Page text has to begin with a paragraph head, and style 0 stands in when the RTF
            // gave none.
            if (!carried.starts_with("<Z S")) carried.insert(0, "<Z S0 >");
            RepairTableMarkup(carried);
            // The zero byte marks the end of a page's text; WriteRtfBody stops there when the page
            // is exported.
            carried.push_back('\0');
            page->SetMainBlock(std::make_unique<TMemoryStream>(std::move(carried)));
            imp.Pages.push_back(page);
            if (first < 0) first = page->Index();
            // A page of contents is where the reader should start, so it takes the place of the
            // page index.
            if (imp.ContentsPage) first = imp.ContentsPage->Index();
            CurrentPage = nullptr;
        }
    }
    // Done last, because a link may point to a bookmark further on, whose page did not exist when
    // the link was read.
    imp.ResolveBookmarkLinks();
    return true;
}

std::int32_t TOKWtortf::ImportRtfData(std::string_view bytes, bool split) {
    StreamMode = false;
    std::int32_t first = -1;
    int unmapped = 0;
    std::string leftOut;
    ImportRtfBytes(bytes, split, 0, 1, first, unmapped, leftOut);
    if (unmapped > 0) ShowWarning(UnmappedImportMessage(unmapped, CodePage()));
    if (!leftOut.empty()) ShowInfo(LeftOutMessage({{leftOut, "the RTF text"}}));
    // The search starts at -1 to tell "none yet" from page 0; the caller gets 0 in both cases.
    return first < 0 ? 0 : first;
}

namespace {

// The bytes of a file read whole.
struct TFileBytes {
    TLargeBlock block;   // a regular file: one read of its size
    std::string stream;  // anything else, or a file that grew while read
    // Looks into block or stream of the same object, so it is valid only while that object stays
    // where it is.
    std::string_view bytes;
};

// Reads the file in one read of its size into a block of its own (through a
// stream iterator into a growing string, reading was a fifth of importing a
// large document, and into the heap's fresh pages still a tenth). A file
// that is no regular one (a pipe), or grows while read, is read to its end
// as it comes.
bool ReadWholeFile(const std::string& path, TFileBytes& out) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // Closes the file on every return below.
    struct TClose {
        int fd;
        ~TClose() { ::close(fd); }
    } closer{fd};
    const auto readSome = [fd](char* to, std::size_t count) -> ssize_t {
        for (;;) {
            const ssize_t n = ::read(fd, to, count);
            // A read interrupted by a signal is no failure and is tried again; other errors go
            // back to the caller.
            if (n >= 0 || errno != EINTR) return n;
        }
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    std::size_t got = 0;
    // Pipes, and special files that give their size as 0, skip this and are read piece by piece
    // below.
    if (S_ISREG(st.st_mode) && st.st_size > 0) {
        out.block = TLargeBlock(std::size_t(st.st_size));
        while (got < out.block.size()) {
            const ssize_t n = readSome(out.block.data() + got, out.block.size() - got);
            if (n < 0) return false;
            if (n == 0) break;
            got += std::size_t(n);
        }
        out.bytes = std::string_view(out.block.data(), got);
        if (got < out.block.size()) return true;  // shorter than it was: what is there
    }
    // Also reached when the block was filled completely: one more read tells whether the file has
    // grown. Usually it returns 0 at once and the block stays the result.
    char buffer[65536];
    for (;;) {
        const ssize_t n = readSome(buffer, sizeof buffer);
        if (n < 0) return false;
        if (n == 0) break;
        // Only when more data turns up is the block copied over. A file of 100 bytes that grew to
        // 130 gives 100 from the block and 30 from here, all in stream.
        if (out.stream.empty()) out.stream.assign(out.bytes);
        out.stream.append(buffer, std::size_t(n));
    }
    // Set after the last append, because a growing string moves its bytes.
    if (!out.stream.empty()) out.bytes = out.stream;
    return true;
}

}  // namespace

std::int32_t TOKWtortf::ImportRtfFiles(const std::vector<std::string>& files, bool split) {
    // Shows the waiting cursor until the function returns.
    TWaitCursor wait;
    StreamMode = false;
    std::vector<std::string> problems;
    std::vector<std::pair<std::string, std::string>> leftOut;  // what, of which file
    std::int32_t first = -1;
    int unmapped = 0;
    TOKWset* set = LinkedOKWset();
    if (!set) return 0;
    for (std::size_t n = 0; n < files.size(); ++n) {
        ReportProgress(int(n), int(files.size()), 2);
        ProcessMessages();
        try {
            TFileBytes file;
            if (!ReadWholeFile(files[n], file)) {
                // A file that cannot be read is noted and the rest go on; all such names are shown
                // in one message at the end.
                problems.push_back(files[n]);
                continue;
            }
            // The pages, pictures and their work room come to about twice
            // the file; grown a small page at a time, the heap's first touches
            // cost more than the pictures' encoding.
            const TBulkAllocationScope bulk(file.bytes.size() * 2);
            std::string part;
            const bool read = ImportRtfBytes(file.bytes, split, int(n), int(files.size()), first, unmapped, part);
            if (!part.empty()) leftOut.emplace_back(part, FileNameText(files[n]));
            if (!read) break;
        } catch (const std::bad_alloc&) {
            // The pages made so far stay and the loop goes on with the next file.
            ShowError(OutOfMemoryMessage);
        } catch (...) {
            problems.push_back(files[n]);
        }
    }
    if (unmapped > 0) ShowWarning(UnmappedImportMessage(unmapped, CodePage()));
    if (!leftOut.empty()) ShowInfo(LeftOutMessage(leftOut));
    if (!problems.empty()) {
        std::string text = ProblemFilesMessage;
        for (const std::string& name : problems) text += "\r\n" + FileNameText(name);
        ShowWarning(text);
    }
    return first < 0 ? 0 : first;
}

namespace {

// The rest of a stream from its position. A memory stream, as a pasted text
// comes, is read where it lies instead of being copied.
std::string_view RestOfStream(TStream& source, std::string& copy) {
    // The view returned points either into the source or into copy, so the caller has to keep both
    // alive while using it.
    if (auto* memory = dynamic_cast<TMemoryStream*>(&source)) {
        const std::string_view all = memory->Bytes();
        // The position is held inside the data, so one past the end gives an empty rest.
        const auto at = std::size_t(std::clamp<std::int64_t>(memory->Position(), 0, std::int64_t(all.size())));
        // Leaves the stream at its end, as if it had been read like any other.
        memory->Seek(0, SeekOrigin::End);
        return all.substr(at);
    }
    char buffer[65536];
    for (std::int64_t got; (got = source.Read(buffer, sizeof buffer)) > 0;) copy.append(buffer, std::size_t(got));
    return copy;
}

}  // namespace

void TOKWtortf::ImportStream(TStream& source, TStream& dest, bool, std::int32_t) {
    StreamMode = true;
    TOKWset* set = LinkedOKWset();
    std::string copy;
    const std::string_view bytes = RestOfStream(source, copy);
    if (!set) {
        // The receiver expects a paste stream in any case, so one empty paragraph is written when
        // there is no set or the header cannot be read.
        WriteEmptyPasteStream(dest);
        return;
    }
    TRtfHeader header(*set);
    TRtfImp imp(*this, header);
    TRtfPage body(imp);
    TRtfCursor c(bytes);
    if (!header.ReadHeader(c)) {
        WriteEmptyPasteStream(dest);
        return;
    }
    TRtfPictureEncoder pictures(bytes, c.pos);
    imp.Pictures = &pictures;
    int counter = 1;
    bool more = true;
    while (more && !c.AtEnd()) {
        SkipLineBreaks(c);
        body.SplitCounter = 0;
        more = body.ReadBody(c, 0);
        ReportProgress(counter, 100, 4);
        // The length of the text is not known in rounds, so the progress runs up to 101 and starts
        // again at 0.
        counter = counter >= 101 ? 0 : counter + 1;
        ProcessMessages();
    }
    if (imp.Unmapped > 0) ShowWarning(UnmappedImportMessage(imp.Unmapped, CodePage()));
    // Has to run before the links are listed and the text is moved out below. A negative first
    // anchor counts as 0.
    imp.ResolvePastedBookmarkLinks(body.Text, std::max<std::int32_t>(FirstPastedAnchor, 0));
    std::vector<TPasteInline> inlines;
    // The list keeps the order of imp.Objects, because the FF references in the text are positions
    // in it.
    for (std::size_t k = 0; k < imp.Objects.size(); ++k) inlines.push_back({imp.Objects[k], std::int32_t(k)});
    std::vector<TPasteLink> links;
    // Links are numbered by their place as page-local ids.
    for (std::size_t k = 0; k < imp.Links.size(); ++k) links.push_back({imp.Links[k], MakeLocalId(std::int32_t(k))});
    WritePasteEntries(dest, PasteVersionText, links, {}, inlines);
    std::string text = std::move(body.Text);
    // Inserted before the paragraphs are counted, so that the added one is included.
    if (!text.starts_with("<Z S")) text.insert(0, "<Z S0 >");
    const std::int32_t paragraphs = CountTopParagraphs(text, imp.Objects);
    // The count stands between the entries and the text, in the same order as in
    // WriteEmptyPasteStream; the zero byte added next ends the text.
    dest.Write(&paragraphs, 4);
    text.push_back('\0');
    dest.WriteBytes(text);
}

}  // namespace tavora
