#include "convert/uOKWtoTxt.h"

#include <QCursor>
#include <QGuiApplication>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include "convert/uOKWimportStyles.h"
#include "document/uOKWlistItems.h"
#include "document/uOKWrecord.h"
#include "document/uOKWset.h"
#include "document/uOKWtagscan.h"
#include "document/uOKWtesto.h"
#include "document/uOKWstatus.h"
#include "editor/uOKWbox.h"
#include "editor/uOKWpaste.h"
#include "foundation/CodePage.h"
#include "foundation/u3Utils.h"
#include "foundation/uMessageText.h"
#include "foundation/uMsgDir.h"
#include "platform/Desktop.h"
#include "platform/Memory.h"
#include "platform/TextBytes.h"

namespace tavora {

namespace {

constexpr std::uint8_t RefLocal = 0x6F;
constexpr std::uint8_t RefWorking = 0xFF;
constexpr const char* CrLf = "\r\n";

// The placeholders of small objects, by status 21..28.
constexpr const char* RefCodeNames[8] = {"RefI:", "RefL:", "RefP:", "RefF:", "RefX:", "RefY:", "ReCP:", "ReCF:"};

void ProcessMessages() {
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

bool ReadFileBytes(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Lines as a text reader splits them: CR LF, LF or CR end a line; a final
// line without its break still counts, an empty text has no line.
std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        lines.emplace_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

void SetMainText(TOKWoggetto& object, std::string text) {
    text.push_back('\0');
    object.SetMainBlock(std::make_unique<TMemoryStream>(std::move(text)));
}

std::string MainText(TOKWoggetto& object) {
    object.LoadMainBlock();
    TMemoryStream* block = object.MainBlock();
    if (!block) return {};
    const std::string& bytes = block->Bytes();
    return bytes.substr(0, std::min(bytes.size(), bytes.find('\0')));
}

// The numbering of a paragraph head ("<Z" up to its ">"): its own "N"
// when it has one, else its style's (0 none, 6 numbered, 10 bullet). The
// attributes come in a fixed order, each a letter, its value and a blank (a
// face between double quotes); "S" comes first as the style and again,
// after "N", as the link size.
std::uint8_t ParagraphNumbering(std::string_view head, TOKWset* set) {
    std::size_t p = 2;
    std::int32_t style = -1;
    while (p < head.size() && head[p] != '>') {
        if (head[p] == ' ') {
            ++p;
            continue;
        }
        const char letter = head[p++];
        std::size_t end = p;
        if (letter == 'F' && p < head.size() && head[p] == '"') {
            end = head.find('"', p + 1);
            if (end == std::string_view::npos) break;
            p = end + 1;
            continue;
        }
        while (end < head.size() && head[end] != ' ' && head[end] != '>') ++end;
        const std::string value(head.substr(p, end - p));
        p = end;
        if (letter == 'S' && style < 0) style = DigitsToInt(value, 0);
        if (letter == 'N') return std::uint8_t(DigitsToInt(value, 0));
    }
    TOKWoggetto* object = set && style >= 0 ? set->GetObjectAt(stileParagrafo, style) : nullptr;
    return object && !object->IsFree() ? object->Rec().Get<rec::style::Numbering>() : 0;
}

struct TOpenTable {
    std::int64_t cells = 0;  // rows x columns
    std::int64_t left = 0;   // cells still to come
    std::int32_t columns = 1;
};

}  // namespace

std::string RefCodePlaceholder(TOKWoggetto& object) {
    if (object.Kind() != shortObj) return {};
    const int status = object.Status();
    if (status < status::small::ImageRef || status > status::small::FileRef) return {};
    const std::string name = RefCodeNames[status - status::small::ImageRef];
    if (status == status::small::Parameter) return "!" + name + MainText(object) + "!";
    return "!" + name + IntToHexLower(std::uint32_t(object.Rec().Get<rec::small::Reference>()), 8);
}

int TOKWtoTxt::CodePage() { return LinkedOKWset() ? DocumentCodePage(*LinkedOKWset()) : DefaultCodePage; }

TOKWoggetto* TOKWtoTxt::ResolveRef(std::uint32_t id) {
    const std::uint8_t top = std::uint8_t(id >> 24);
    if (top == RefLocal) return CurrentPage ? CurrentPage->GetObjectByRef(std::int32_t(id)) : nullptr;
    if (top == RefWorking)
        return WorkingObjects ? ObjectByUndoIndex(*WorkingObjects, std::int32_t(id & 0xFFFFFF)) : nullptr;
    return LinkedOKWset() ? LinkedOKWset()->GetObject(std::int32_t(id)) : nullptr;
}

std::string TOKWtoTxt::FileTextToCodePage(std::string_view bytes, int codePage) {
    std::string text;
    const bool bom = bytes.starts_with("\xEF\xBB\xBF");
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
        // UTF-16 is known by its byte order mark alone (the decoder leaves it out).
        TUnicodeDecoder decoder(bytes[0] == '\xFF' ? TUnicodeDecoder::Encoding::Utf16LE
                                                   : TUnicodeDecoder::Encoding::Utf16BE);
        text = FromUnicode(decoder.Decode(bytes), codePage, '?');
    } else {
        if (bom) bytes.remove_prefix(3);
        const bool high = std::any_of(bytes.begin(), bytes.end(), [](char c) { return (unsigned char)c >= 128; });
        TUnicodeDecoder decoder(TUnicodeDecoder::Encoding::Utf8);
        const QString decoded = bom || high ? decoder.Decode(bytes) : QString();
        text =
            (!bom && !high) || (decoder.HasError() && !bom) ? std::string(bytes) : FromUnicode(decoded, codePage, '?');
    }
    // Page text ends at a zero character: one would cut off all after it.
    std::erase(text, '\0');
    return text;
}

std::string TOKWtoTxt::CodePageToFileText(std::string_view bytes, int codePage) {
    return ToUtf8(ToUnicode(bytes, codePage));
}

// ---------------------------------------------------------------- tagged text to text

void TOKWtoTxt::MarkupToText(TStream& source, TStream& dest) {
    auto* memory = dynamic_cast<TMemoryStream*>(&source);
    if (!memory) return;
    const std::string& bytes = memory->Bytes();
    const std::size_t end = std::min(bytes.size(), bytes.find('\0'));
    std::size_t i = bytes.find('<');
    if (i == std::string::npos || i > end) i = end;
    const char* const base = bytes.data();

    std::string out;
    bool firstParagraph = true;
    int number = 1;
    std::vector<TOpenTable> tables;
    const auto at = [&](std::size_t k, std::string_view s) {
        return k + s.size() <= end && std::memcmp(base + k, s.data(), s.size()) == 0;
    };
    const auto skipPast = [&](std::size_t k, char c) {
        while (k < end && base[k] != c) ++k;
        return k < end ? k + 1 : end;
    };

    while (i < end) {
        const char ch = base[i];
        if (ch == '&') {
            const char* p = base + i;
            out.push_back(DecodeEntityAt(p, base + end));
            i = std::size_t(p - base);
            continue;
        }
        if (ch != '<') {
            out.push_back(ch);
            ++i;
            continue;
        }
        const char letter = i + 1 < end ? base[i + 1] : '\0';
        if (letter == 'Z') {
            // Every paragraph ends its line, in a table cell too (at any
            // depth): the paragraphs of a cell must not run into one word.
            if (firstParagraph)
                firstParagraph = false;
            else
                out += CrLf;
            const std::size_t after = skipPast(i, '>');
            // Numbered paragraphs carry their numbers, counted as the page
            // shows them: from 1 after any paragraph that is not numbered.
            if (ParagraphNumbering(std::string_view(base + i, after - i), LinkedOKWset()) == 6)
                out += std::to_string(number++) + ". ";
            else
                number = 1;
            i = after;
        } else if (letter == 'D' || letter == 'F' || letter == 'R') {
            const char close[4] = {'<', char(letter + ('a' - 'A')), '>', '\0'};
            const std::size_t found = bytes.find(close, i + 2);
            i = found == std::string::npos || found >= end ? end : found + 3;
        } else if (letter == '$') {
            char digits[9] = {};
            for (std::size_t k = 0; k < 8 && i + 2 + k < end; ++k) digits[k] = base[i + 2 + k];
            const std::uint32_t id = ParseHex8(digits);
            i = skipPast(i, '>');
            TOKWoggetto* object = ResolveRef(id);
            if (!object) continue;
            if (object->Kind() == tabellaHtml) {
                const std::int32_t rows = object->Rec().Get<rec::table::Rows>();
                const std::int32_t columns = object->Rec().Get<rec::table::Columns>();
                // A table without cells is no table: its cell ends are paragraph ends.
                if (rows <= 0 || columns <= 0) continue;
                tables.push_back({std::int64_t(rows) * columns, std::int64_t(rows) * columns, columns});
                number = 1;
                // The first cell starts where the table stands: at the start
                // of a line, or of the cell that holds it when that is empty.
                if (tables.size() == 1 || out.empty() || out.back() == '\t' || out.back() == '\n')
                    firstParagraph = true;
            } else {
                out += RefCodePlaceholder(*object);
            }
        } else if (at(i, "<T>")) {
            i += 3;
            if (tables.empty()) continue;
            TOpenTable& t = tables.back();
            const std::int64_t column = ((t.cells - t.left) % t.columns) + 1;
            out += column == t.columns ? CrLf : "\t";
            firstParagraph = true;
            if (--t.left <= 0) tables.pop_back();
        } else {
            i = skipPast(i, '>');
        }
    }
    dest.WriteBytes(out);
}

void TOKWtoTxt::ConvertStream(TStream& source, TStream& dest) {
    StreamMode = true;
    MarkupToText(source, dest);
    const char zero = '\0';
    dest.Write(&zero, 1);
}

// ---------------------------------------------------------------- export

void TOKWtoTxt::ExportPages(const std::vector<std::int32_t>& pages) {
    StreamMode = false;
    TOKWset* set = LinkedOKWset();
    std::string fileName = ExportFileName();
    std::replace(fileName.begin(), fileName.end(), '\\', '/');
    TMemoryStream text;
    for (std::size_t n = 0; n < pages.size(); ++n) {
        auto* page = set ? dynamic_cast<TOKWtesto*>(set->GetObjectAt(testoHtml, pages[n])) : nullptr;
        if (!page || page->IsFree()) continue;
        CurrentPage = page;
        page->LoadMainBlock();
        if (TMemoryStream* block = page->MainBlock()) {
            // Pages are separated by a line break: a page's first line does
            // not run on from the last line of the one before.
            if (text.Size() > 0) text.WriteBytes(CrLf);
            MarkupToText(*block, text);
        }
        ReportProgress(int(n), int(pages.size()), 1);
        ProcessMessages();
    }
    CurrentPage = nullptr;
    // The text holds CR LF between its lines; the file gets its own form.
    std::string lines = text.Bytes();
    if (WriteForm.lineEnd != CrLf) {
        std::string converted;
        converted.reserve(lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (lines.compare(i, 2, CrLf) == 0) {
                converted += WriteForm.lineEnd;
                ++i;
            } else {
                converted.push_back(lines[i]);
            }
        }
        lines.swap(converted);
    }
    if (WriteForm.finalLineEnd) lines += WriteForm.lineEnd;
    std::string bytes;
    if (WriteForm.utf16 != TTextFileForm::TUtf16::None) {
        const bool little = WriteForm.utf16 == TTextFileForm::TUtf16::LittleEndian;
        const QString unicode = ToUnicode(lines, CodePage());
        bytes = little ? "\xFF\xFE" : "\xFE\xFF";
        bytes.reserve(bytes.size() + 2 * std::size_t(unicode.size()));
        for (const QChar ch : unicode) {
            const char16_t u = ch.unicode();
            const char low = char(u & 0xFF), high = char(u >> 8);
            bytes.push_back(little ? low : high);
            bytes.push_back(little ? high : low);
        }
    } else {
        bytes = WriteForm.utf8 ? CodePageToFileText(lines, CodePage()) : std::move(lines);
        if (WriteForm.utf8 && WriteForm.byteOrderMark) bytes.insert(0, "\xEF\xBB\xBF");
    }
    WriteFailed = WriteFileAtomically(fileName, bytes, UserFileMode) != TAtomicWrite::Written;
    // The reason is read before anything else can touch errno.
    if (WriteFailed) {
        const std::string why = std::strerror(errno);
        ShowError("Error writing file " + FileNameText(fileName) + ": " + why);
    }
}

void TOKWtoTxt::ExportPage(TObjectList&, TObjectList&, std::int32_t pageIndex) { ExportPages({pageIndex}); }

// ---------------------------------------------------------------- import

namespace {

// A text file is read in pieces of this size: the import holds one piece,
// its conversion and the page text, never the whole file twice over.
constexpr std::size_t ImportPiece = std::size_t(1) << 20;
// Progress steps per file.
constexpr int ProgressPerFile = 100;

// Strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF),
// fed piece by piece. A text cut inside its last character (a file made by
// cutting a longer one at a size) is still UTF-8 when a whole character of
// more than one byte came before: the cut character is left out, instead of
// every character before it being read as two code page characters. A lone
// high byte at the end (a code page text ending in an accented letter) is no
// such evidence.
class TUtf8Check {
public:
    void Feed(std::string_view bytes) {
        for (const char ch : bytes) {
            const unsigned char c = static_cast<unsigned char>(ch);
            if (c >= 0x80) high_ = true;
            if (!valid_) return;
            if (need_ == 0) {
                if (c < 0x80) continue;
                if (c >= 0xC2 && c <= 0xDF) {
                    need_ = 1;
                    low_ = 0x80;
                    top_ = 0xBF;
                } else if (c >= 0xE0 && c <= 0xEF) {
                    need_ = 2;
                    low_ = c == 0xE0 ? 0xA0 : 0x80;
                    top_ = c == 0xED ? 0x9F : 0xBF;
                } else if (c >= 0xF0 && c <= 0xF4) {
                    need_ = 3;
                    low_ = c == 0xF0 ? 0x90 : 0x80;
                    top_ = c == 0xF4 ? 0x8F : 0xBF;
                } else {
                    valid_ = false;
                }
                continue;
            }
            if (c < low_ || c > top_) {
                valid_ = false;
                continue;
            }
            low_ = 0x80;
            top_ = 0xBF;
            if (--need_ == 0) whole_ = true;
        }
    }
    bool Valid() const { return valid_ && (need_ == 0 || whole_); }
    bool High() const { return high_; }

private:
    int need_ = 0;
    unsigned char low_ = 0x80, top_ = 0xBF;
    bool valid_ = true;
    bool high_ = false;
    bool whole_ = false;  // a whole character of more than one byte was seen
};

// Turns text in the document's code page into paragraphs "<Z S0 >" + line,
// piece by piece: CR LF, LF or CR end a line, a last line without its break
// still counts, an empty text has no line. It notes the form of the text:
// its first line end, how many line ends are of another kind (a file written
// back gets the first kind throughout), whether it ends with one, how many
// tabs it held. A zero character is left out and counted: page text ends at
// the first one, and all after it would be lost. End() closes the text.
class TLineTagger {
public:
    explicit TLineTagger(std::string& out) : out_(out) {}
    void Feed(std::string_view text) {
        for (const char c : text) {
            if (c == '\0') {
                ++zeros_;
                continue;
            }
            if (afterCr_) {
                // A CR is a line end of its own, or the start of CR LF.
                afterCr_ = false;
                Ended(c == '\n' ? "\r\n" : "\r");
                if (c == '\n') continue;
            }
            endsWithBreak_ = c == '\r' || c == '\n';
            if (endsWithBreak_) {
                if (!lineOpen_) out_ += Head;
                lineOpen_ = false;
                afterCr_ = c == '\r';
                if (c == '\n') Ended("\n");
                continue;
            }
            if (!lineOpen_) {
                out_ += Head;
                lineOpen_ = true;
            }
            if (c == '\t') ++tabs_;
            if (c == '\t' || c == '&' || c == '<' || c == '>')
                out_ += EncodeHtmlTabs(std::string_view(&c, 1));
            else
                out_ += c;
        }
    }
    void End() {
        if (afterCr_) Ended("\r");
        afterCr_ = false;
    }
    // "" while the text had no line end.
    const std::string& LineEnd() const { return lineEnd_; }
    int OtherLineEnds() const { return otherLineEnds_; }
    bool EndsWithBreak() const { return endsWithBreak_; }
    int Tabs() const { return tabs_; }
    int Zeros() const { return zeros_; }

private:
    void Ended(std::string_view kind) {
        if (lineEnd_.empty())
            lineEnd_ = kind;
        else if (lineEnd_ != kind)
            ++otherLineEnds_;
    }
    static constexpr std::string_view Head = "<Z S0 >";
    std::string& out_;
    bool lineOpen_ = false;
    bool afterCr_ = false;
    bool endsWithBreak_ = false;
    std::string lineEnd_;
    int otherLineEnds_ = 0;
    int tabs_ = 0;
    int zeros_ = 0;
};

}  // namespace

std::int32_t TOKWtoTxt::ImportFiles(const std::vector<std::string>& files, bool) {
    StreamMode = false;
    TWaitCursor wait;
    std::int32_t first = 0;
    bool any = false;
    int unmapped = 0, tabs = 0, zeros = 0;
    LastImport = TTextFileForm();
    using TUtf16 = TTextFileForm::TUtf16;
    const int total =
        int(std::min<std::size_t>(files.size(), std::size_t(INT32_MAX / ProgressPerFile))) * ProgressPerFile;
    for (std::size_t n = 0; n < files.size(); ++n) {
        const int base = int(std::min<std::size_t>(n, std::size_t(INT32_MAX / ProgressPerFile))) * ProgressPerFile;
        ReportProgress(base, total, 1);
        ProcessMessages();
        std::ifstream in(files[n], std::ios::binary);
        if (!in) continue;  // a missing or unreadable file is skipped
        in.seekg(0, std::ios::end);
        const std::streamoff size = in.tellg();
        in.seekg(0, std::ios::beg);
        if (size < 0 || !in) continue;
        std::string piece(ImportPiece, '\0');
        const auto readPiece = [&]() -> std::string_view {
            in.read(piece.data(), std::streamsize(piece.size()));
            return std::string_view(piece.data(), std::size_t(in.gcount()));
        };
        // UTF-16 is known by its byte order mark alone: read as bytes, its
        // text would end at the first zero byte of its first character.
        char mark[2] = {};
        in.read(mark, sizeof mark);
        const std::string_view head(mark, std::size_t(in.gcount()));
        const TUtf16 utf16 = head == "\xFF\xFE"   ? TUtf16::LittleEndian
                             : head == "\xFE\xFF" ? TUtf16::BigEndian
                                                  : TUtf16::None;
        in.clear();
        in.seekg(0, std::ios::beg);
        // First pass: whether the bytes are UTF-8 at all (text that is not
        // stays in the document's code page as it is).
        TUtf8Check check;
        if (utf16 == TUtf16::None)
            for (std::string_view got = readPiece(); !got.empty(); got = readPiece()) check.Feed(got);
        if (in.bad()) continue;
        in.clear();
        in.seekg(0, std::ios::beg);
        // Second pass: decoded and tagged, with the progress in between.
        std::string text;
        text.reserve(std::size_t(size) + std::size_t(size) / 16 + 16);
        TLineTagger tagger(text);
        // The UTF-16 decoder leaves out the byte order mark itself.
        TUnicodeDecoder decoder(utf16 == TUtf16::LittleEndian ? TUnicodeDecoder::Encoding::Utf16LE
                                : utf16 == TUtf16::BigEndian  ? TUnicodeDecoder::Encoding::Utf16BE
                                                              : TUnicodeDecoder::Encoding::Utf8);
        std::streamoff done = 0;
        bool firstPiece = true, bom = false;
        int fileUnmapped = 0;
        for (std::string_view got = readPiece(); !got.empty(); got = readPiece()) {
            if (firstPiece) {
                firstPiece = false;
                bom = utf16 == TUtf16::None && got.size() >= 3 && got.substr(0, 3) == "\xEF\xBB\xBF";
                if (bom) got.remove_prefix(3);
            }
            done += std::streamoff(in.gcount());
            // Same rule as for a whole text: UTF-8 when marked as such or
            // when it has non-ASCII bytes and decodes without a fault.
            if (utf16 != TUtf16::None || bom || (check.High() && check.Valid())) {
                int pieceUnmapped = 0;
                tagger.Feed(FromUnicode(decoder.Decode(got), CodePage(), '?', pieceUnmapped));
                fileUnmapped += pieceUnmapped;
            } else {
                tagger.Feed(got);
            }
            if (size > 0) ReportProgress(base + int(done * ProgressPerFile / size), total, 1);
            ProcessMessages();
        }
        if (in.bad()) continue;
        tagger.End();
        // A last byte without its pair is no character.
        if (utf16 != TUtf16::None && size % 2 != 0) ++fileUnmapped;
        unmapped += fileUnmapped;
        tabs += tagger.Tabs();
        zeros += tagger.Zeros();
        LastImport.path = files[n];
        // A text without a line end gets the system's when lines are added.
        LastImport.lineEnd = tagger.LineEnd().empty() ? std::string("\n") : tagger.LineEnd();
        LastImport.finalLineEnd = tagger.EndsWithBreak();
        LastImport.utf8 = utf16 == TUtf16::None && (bom || !check.High() || check.Valid());
        LastImport.byteOrderMark = bom || utf16 != TUtf16::None;
        LastImport.utf16 = utf16;
        LastImport.unmapped = fileUnmapped;
        LastImport.tabs = tagger.Tabs();
        LastImport.zeros = tagger.Zeros();
        LastImport.otherLineEnds = tagger.OtherLineEnds();
        if (text.empty()) text = "<Z S0 >";
        TOKWtesto* page = NewImportPage();
        if (!page) continue;
        SetMainText(*page, std::move(text));
        if (!any) {
            first = page->Index();
            any = true;
        }
    }
    ReturnFreedMemory();
    // Like the other imports, this one says what it could not keep.
    std::string lost;
    if (unmapped > 0) lost = UnmappedImportMessage(unmapped, CodePage());
    if (tabs > 0)
        lost += std::string(lost.empty() ? "" : "\r") + std::to_string(tabs) +
                (tabs == 1 ? " tab of the imported text was" : " tabs of the imported text were") +
                " replaced by blanks.";
    if (zeros > 0)
        lost +=
            std::string(lost.empty() ? "" : "\r") + std::to_string(zeros) +
            (zeros == 1 ? " zero character of the imported text was" : " zero characters of the imported text were") +
            " left out.";
    if (!lost.empty()) ShowWarning(lost);
    return first;
}

namespace {

// A block line: at least four characters, '.', a letter, a blank.
char BlockLetter(const std::string& line) {
    if (line.size() < 4 || line[0] != '.' || line[2] != ' ') return 0;
    const char l = line[1];
    return (l == 'N' || l == 'O' || l == 'P') ? l : 0;
}

TOKWtesto* FindPageByTitle(TOKWset& set, const std::vector<TOKWtesto*>& imported, const std::string& title) {
    for (TOKWtesto* page : imported)
        if (SameNameAZ(page->GetName(), title)) return page;
    for (std::int32_t i = 0; i < set.Count(testoHtml); ++i) {
        auto* page = dynamic_cast<TOKWtesto*>(set.GetObjectAt(testoHtml, i));
        if (page && !page->IsFree() && SameNameAZ(page->GetName(), title)) return page;
    }
    return nullptr;
}

}  // namespace

std::int32_t TOKWtoTxt::ImportStructuredText(const std::vector<std::string>& files) {
    StreamMode = false;
    TOKWset* set = LinkedOKWset();
    if (!set) return 0;
    TWaitCursor wait;
    std::int32_t first = 0;
    bool any = false;
    std::vector<TOKWtesto*> imported;

    for (std::size_t n = 0; n < files.size(); ++n) {
        ReportProgress(int(n), int(files.size()), 1);
        ProcessMessages();
        std::string pageText = "<Z S0 >";
        std::string raw;
        std::string title;
        char open = 0;
        const auto endBlock = [&] {
            if (open == 'N') {
                set->Header().SetStr(hdr::Title, 79, title);
                const std::string info = raw.substr(0, 1256);
                auto& bytes = set->Header().bytes;
                std::fill_n(bytes.begin() + hdr::OtherInfo, hdr::OtherInfoBytes, std::uint8_t(0));
                std::memcpy(bytes.data() + hdr::OtherInfo, info.data(), info.size());
                set->Modified = true;
            } else if (open == 'P') {
                if (TOKWtesto* page = NewImportPage()) {
                    SetMainText(*page, pageText.rfind("<Z S", 0) == 0 ? pageText : "<Z S0 >" + pageText);
                    page->SetName(title);
                    if (!any) {
                        first = page->Index();
                        any = true;
                    }
                    imported.push_back(page);
                }
            } else if (open == 0) {
                return;  // the text keeps growing into the first block
            }
            pageText = "<Z S0 >";
            raw.clear();
        };

        std::string bytes;
        if (!ReadFileBytes(files[n], bytes)) continue;
        for (const std::string& line : SplitLines(FileTextToCodePage(bytes, CodePage()))) {
            if (const char letter = BlockLetter(line)) {
                endBlock();
                open = letter;
                title = line.substr(3);
                continue;
            }
            raw += line + CrLf;
            pageText += EncodeHtmlTabs(line) + "<Z S0 >";
        }
        endBlock();
    }

    // The links: '~title~' pairs.
    for (TOKWtesto* page : imported) {
        const std::string text = MainText(*page);
        std::string result;
        std::size_t pos = 0;
        while (true) {
            const std::size_t open = text.find('~', pos);
            const std::size_t close = open == std::string::npos ? open : text.find('~', open + 1);
            if (close == std::string::npos) {
                result.append(text, pos);
                break;
            }
            result.append(text, pos, open - pos);
            const std::string title = text.substr(open + 1, close - open - 1);
            TOKWtesto* target = FindPageByTitle(*set, imported, DecodeEntities(title));
            TOKWoggetto* link = nullptr;
            if (target) {
                auto made = std::make_unique<TOKWoggetto>();
                made->SetKind(speclink);
                made->SetHypertext(set);
                made->Release();
                made->InitNew();
                // A plain jump to the page itself: a released record leaves
                // the jump kind unset, and such a link leads nowhere.
                TObjectRecord& r = made->Rec();
                r.Set<rec::slink::Action>(status::slink::ShowPage);
                r.Set<rec::slink::Target>(target->Index());
                r.Set<rec::slink::Anchor>(-1);
                r.Set<rec::slink::TargetKind>(1);
                r.Set<rec::slink::OpenMode>(5);
                r.SetStr<rec::slink::WindowName>("");
                made->Register(-1);
                if (made->Registered()) link = made.release();
            }
            if (link)
                result += MakeRefTag(std::uint32_t(link->GetId())) + title + "<%>";
            else
                result += "(link)" + title + "(link)";
            pos = close + 1;
        }
        SetMainText(*page, std::move(result));
    }
    return first;
}

// ---------------------------------------------------------------- paste stream

namespace {

// Every '!' that starts a placeholder becomes a new small object and the
// reference to its place in the inline list; the text around the
// placeholders is escaped for the tagged text. The placeholders are read
// from the line as typed, so a parameter name keeps its "&", "<" and ">".
std::string ExpandRefCodes(TOKWset* set, const std::string& line, std::vector<std::unique_ptr<TOKWoggetto>>& made) {
    std::string out, text;
    const auto flush = [&] {
        out += EncodeHtmlTabs(text);
        text.clear();
    };
    std::size_t i = 0;
    while (i < line.size()) {
        if (line[i] != '!') {
            text.push_back(line[i++]);
            continue;
        }
        int status = 0;
        for (int k = 0; k < 8; ++k)
            if (line.compare(i + 1, 5, RefCodeNames[k]) == 0) status = status::small::ImageRef + k;
        if (status == 0) {
            text.push_back(line[i++]);
            continue;
        }
        flush();
        auto object = std::make_unique<TOKWoggetto>();
        object->SetKind(shortObj);
        object->SetHypertext(set);
        object->Release();
        object->InitNew();
        object->SetStatus(std::uint8_t(status));
        const std::size_t start = i + 6;
        if (status == status::small::Parameter) {
            // The name runs to the next '!', or to the end of the line.
            const std::size_t bang = line.find('!', start);
            const std::size_t stop = bang == std::string::npos ? line.size() : bang;
            object->SetMainBlock(std::make_unique<TMemoryStream>(line.substr(start, stop - start)));
            object->Rec().Set<rec::small::Reference>(0);
            i = bang == std::string::npos ? line.size() : bang + 1;
        } else {
            char digits[9] = {};
            for (std::size_t k = 0; k < 8 && start + k < line.size(); ++k) digits[k] = line[start + k];
            object->Rec().Set<rec::small::Reference>(std::int32_t(ParseHex8(digits)));
            i = std::min(line.size(), start + 8);
        }
        out += "<$FF" + IntToHexLower(std::uint32_t(made.size()), 6) + ">";
        made.push_back(std::move(object));
    }
    flush();
    return out;
}

std::int32_t CodeStyle(TOKWset* set) {
    if (!set) return 0;
    if (TOKWoggetto* style = set->GetStyleByName("Code")) return style->Index();
    auto made = std::make_unique<TOKWoggetto>();
    made->SetKind(stileParagrafo);
    made->SetHypertext(set);
    made->Release();
    made->SetStatus(status::inuse::InUse);
    made->SetName("Code");
    made->Rec().SetStr<rec::style::FontName>("Courier New");
    made->Rec().Set<rec::style::Size>(10);
    made->Register(-1);
    if (!made->Registered()) return 0;
    return made.release()->Index();
}

}  // namespace

void TOKWtoTxt::ImportStream(TStream& source, TStream& dest, bool asCode, std::int32_t style) {
    StreamMode = true;
    std::string text;
    char buffer[4096];
    for (std::int64_t got; (got = source.Read(buffer, sizeof buffer)) > 0;) text.append(buffer, std::size_t(got));
    text.resize(std::min(text.size(), text.find('\0')));

    const std::int32_t paraStyle = asCode ? CodeStyle(LinkedOKWset()) : style;
    const std::string head = "<Z S" + std::to_string(paraStyle) + " >";
    std::vector<std::unique_ptr<TOKWoggetto>> made;
    const std::vector<std::string> lines = SplitLines(text);
    std::string tagged;
    for (const std::string& line : lines) {
        tagged += head + (asCode ? ExpandRefCodes(LinkedOKWset(), line, made) : EncodeHtmlTabs(line));
    }
    if (lines.empty()) tagged = head;

    std::vector<TPasteInline> inlines;
    for (std::size_t k = 0; k < made.size(); ++k) inlines.push_back({made[k].get(), std::int32_t(k)});
    WritePasteEntries(dest, PasteVersionText, {}, {}, inlines);
    const std::int32_t count = std::int32_t(std::max<std::size_t>(lines.size(), 1));
    dest.Write(&count, 4);
    dest.WriteBytes(tagged);
    dest.Write("\0\0", 2);
}

}  // namespace tavora
