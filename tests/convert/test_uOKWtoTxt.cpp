/*
 * Checks the conversion between tagged pages and plain text in both directions: pages written as
 * text, text files read as pages, structured text with its blocks and links, and text turned into
 * paste content. The input is a short tagged string or the exact bytes of a file, and the result
 * is compared byte for byte, with the zero that ends a page's text. Each converter must be linked
 * to a set first, because objects, styles and new pages live there. After an import LastImport
 * tells the form of the file and what was lost, and it can be handed back as WriteForm to write
 * the file in its old form.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <malloc.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "convert/uOKWimportStyles.h"
#include "convert/uOKWtoTxt.h"
#include "document/uOKWrecord.h"
#include "document/uOKWtagscan.h"
#include "document/uOKWstatus.h"
#include "editor/uOKWpaste.h"
#include "platform/Messages.h"
#include "tests/convert/ConvertTestKit.h"

namespace tavora {
namespace {

using namespace std::string_literals;

using testkit::TSite;

// Adds a table object of the given size. Its cells are not stored here: they are the paragraphs
// that follow its reference in the text, each cell ended by "<T>". The record keeps both counts in
// single bytes, hence the casts.
TOKWoggetto* Table(TOKWset& set, int rows, int columns) {
    TOKWoggetto* table = testkit::Add(set, tabellaHtml, "table");
    table->Rec().Set<rec::table::Rows>(std::uint8_t(rows));
    table->Rec().Set<rec::table::Columns>(std::uint8_t(columns));
    return table;
}
std::string Ref(TOKWoggetto* o) { return MakeRefTag(std::uint32_t(o->GetId())); }

// Runs one tagged text through the converter. The zero that ends a page's text is added to the
// input, and the one at the end of the output is checked and cut off, so that the rows need not
// show either.
std::string Plain(TOKWtoTxt& conv, const std::string& tagged) {
    TMemoryStream in(tagged + std::string(1, '\0')), out;
    conv.ConvertStream(in, out);
    EXPECT_EQ(out.Bytes().back(), '\0');
    return out.Bytes().substr(0, out.Bytes().size() - 1);
}

TEST(TextConverter, TaggedTextRows) {
    TSite site;
    TOKWtoTxt conv;
    conv.SetLinkedOKWset(&site.set);
    TOKWoggetto* t22 = Table(site.set, 2, 2);
    TOKWoggetto* empty = Table(site.set, 0, 3);
    TOKWoggetto* image = testkit::Add(site.set, shortObj, "code");
    // An object in this state stands for an image named in program text, so it comes out as that
    // reference and not as a picture.
    image->SetStatus(status::small::ImageRef);
    image->Rec().Set<rec::small::Reference>(0x0500000a);
    TOKWoggetto* numbered = testkit::Add(site.set, stileParagrafo, "Numbered");
    numbered->Rec().Set<rec::style::Numbering>(6);
    // The tag is left open, so that the rows can add attributes of their own before they close it.
    const std::string n = "<Z S" + std::to_string(numbered->Index()) + " ";
    // Cells are parted by a tab and rows by CR LF. Tags that are never closed are dropped, and so
    // is text before the first paragraph tag. In the last row the plain cell 3 breaks the count,
    // so cell 4 is number 1 again and the paragraph after the table number 2. The "N6" inside a
    // quoted font name is no numbering.
    struct Row {
        std::string tagged, plain;
    } rows[] = {
        {"<Z S0 >A<Z S0 >B", "A\r\nB"},
        {"<Z S0 >x &lt;a&gt; &#38; <Y c0000ff y1 >bold<Y >.", "x <a> & bold."},
        {"<Z S0 >" + Ref(t22) + "<Z S1 >1<T><Z S1 >2<T><Z S1 >3<T><Z S1 >4<T><Z S0 >after", "1\t2\r\n3\t4\r\nafter"},
        {"<Z S0 >a<D junk <d>b<F x<f><R<r>c", "abc"},
        {"<Z S0 >img " + Ref(image) + " end", "img !RefI:0500000a end"},
        // A table without cells is no table: its cell end is a paragraph end.
        {"<Z S0 >" + Ref(empty) + "<Z S1 >a<T><Z S1 >b", "\r\na\r\nb"},
        {"no tag at all", ""},
        {"<Z S0 >cut <Y c00", "cut "},
        // Numbered paragraphs keep their numbers, by their own numbering or
        // their style's; any other paragraph starts the count again.
        {"<Z S0 N6 >one<Z S0 N6 >two<Z S0 N10 >bullet<Z S0 N6 >again", "1. one\r\n2. two\r\nbullet\r\n1. again"},
        {n + ">a" + n + "c0000ff F\"Times New Roman\" s12 >b" + n + "A0 N0 >not" + n + ">c",
         "1. a\r\n2. b\r\nnot\r\n1. c"},
        {"<Z S0 F\"Face N6 x\" S6 >no number", "no number"},
        {"<Z S0 >" + Ref(t22) + "<Z S1 N6 >1<T><Z S1 N6 >2<T><Z S1 >3<T><Z S1 N6 >4<T><Z S0 N6 >after",
         "1. 1\t2. 2\r\n3\t1. 4\r\n2. after"},
    };
    for (const Row& r : rows) EXPECT_EQ(Plain(conv, r.tagged), r.plain) << r.tagged;
}

TEST(TextConverter, EveryParagraphOfACellEndsItsLineAtEveryDepth) {
    TSite site;
    TOKWtoTxt conv;
    conv.SetLinkedOKWset(&site.set);
    TOKWoggetto* outer = Table(site.set, 1, 2);
    TOKWoggetto* inner = Table(site.set, 1, 2);
    TOKWoggetto* deepest = Table(site.set, 1, 1);
    const std::string p = "<Z S1 >";
    // A paragraph end inside a cell gives CR LF, the end of a cell a tab, and the end of a row CR
    // LF. In the last row "y" ends the deepest table's only row, then a tab ends the inner cell
    // that held that table. "z" ends the inner row, and another tab ends the outer cell before
    // "w".
    struct Row {
        std::string tagged, plain;
    } rows[] = {
        {"<Z S0 >" + Ref(outer) + p + "first line" + p + "second line<T>" + p + "right cell<T>",
         "first line\r\nsecond line\tright cell\r\n"},
        // A table in a cell, after text of its own and before more.
        {"<Z S0 >" + Ref(outer) + p + "intro" + p + Ref(inner) + p + "a1" + p + "a2<T>" + p + "b1" + p + "b2<T>" + p +
             "after<T>" + p + "right<T>",
         "intro\r\na1\r\na2\tb1\r\nb2\r\nafter\tright\r\n"},
        // A cell that starts with a table, three deep.
        {"<Z S0 >" + Ref(outer) + p + Ref(inner) + p + Ref(deepest) + p + "x" + p + "y<T><T>" + p + "z<T><T>" + p +
             "w<T>",
         "x\r\ny\r\n\tz\r\n\tw\r\n"},
    };
    for (const Row& r : rows) EXPECT_EQ(Plain(conv, r.tagged), r.plain) << r.tagged;
}

TEST(TextConverter, ExportPagesWritesUtf8WithBreaksBetweenPages) {
    TSite site;
    QTemporaryDir dir;
    testkit::AddPage(site.set, "<Z S0 >one<Z S0 >caf\xe9");
    testkit::AddPage(site.set, "<Z S0 >two");
    TOKWtoTxt conv;
    conv.SetLinkedOKWset(&site.set);
    const std::string file = dir.path().toStdString() + "/out.txt";
    conv.SetExportFileName(file);
    conv.ExportPages({0, 1});
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The byte 0xE9 of the page comes out as C3 A9. The break stands between the pages only, with
    // none after the last.
    EXPECT_EQ(bytes, "one\r\ncaf\xc3\xa9\r\ntwo");
}

// Keeps the text of each message and gives the default answer, so that no dialog waits for a user.
// It is set as the global responder, so a test must withdraw it before it goes out of scope.
class Recorder : public IMessageResponder {
public:
    int Answer(const MessageRequest& request) override {
        messages.push_back(request.text);
        return DefaultAnswer(request.kind);
    }
    std::vector<std::string> messages;
};

// Binary mode lets line ends and zero bytes reach the disk as given. The stream is a temporary, so
// the file is closed before the caller goes on.
void WriteAll(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

TEST(TextConverter, ExportFailureIsReported) {
    TSite site;
    Recorder recorder;
    SetMessageResponder(&recorder);
    testkit::AddPage(site.set, "<Z S0 >one");
    TOKWtoTxt conv;
    conv.SetLinkedOKWset(&site.set);
    conv.SetExportFileName("/nonexistent-folder/x/out.txt");
    TObjectList files, written;
    conv.ExportPage(files, written, 0);
    SetMessageResponder(nullptr);
    // The last part is the system's own wording for a folder that is not there.
    EXPECT_EQ(recorder.messages,
              std::vector<std::string>{"Error writing file /nonexistent-folder/x/out.txt: No such file or directory"});
}

TEST(TextConverter, ImportFilesUtf8AndCp1252Alike) {
    TSite site;
    QTemporaryDir dir;
    const std::string d = dir.path().toStdString();
    WriteAll(d + "/a.txt", "caf\xc3\xa9 <b> & x\r\n\tend\n");
    WriteAll(d + "/b.txt", "caf\xe9 <b> & x\r\n\tend\n");
    // The mark stands in a literal of its own, since c, a and f are hexadecimal digits and would
    // be taken into the escape before them.
    WriteAll(d + "/c.txt",
             "\xef\xbb\xbf"
             "caf\xc3\xa9 <b> & x\r\n\tend");
    WriteAll(d + "/e.txt", "");
    TOKWtoTxt conv;
    conv.SetLinkedOKWset(&site.set);
    // Five names give four pages: the missing file is passed over without leaving an empty page,
    // while the empty file does get one. The result is the index of the first new page.
    const std::int32_t first =
        conv.ImportFiles({d + "/a.txt", d + "/missing.txt", d + "/b.txt", d + "/c.txt", d + "/e.txt"}, false);
    EXPECT_EQ(first, 0);
    ASSERT_EQ(site.set.Count(testoHtml), 4);
    // A tab becomes eight blanks, and "<" and "&" are written as entities so that they are not
    // taken for tags. The line end that closes the first two files adds no paragraph, so all three
    // give the same text.
    const std::string expected = std::string("<Z S0 >caf\xe9 &lt;b&gt; &#38; x<Z S0 >        end") + '\0';
    for (int i = 0; i < 3; ++i) {
        TOKWoggetto* page = site.set.GetObjectAt(testoHtml, i);
        page->LoadMainBlock();
        EXPECT_EQ(page->MainBlock()->Bytes(), expected) << i;
    }
    site.set.GetObjectAt(testoHtml, 3)->LoadMainBlock();
    EXPECT_EQ(site.set.GetObjectAt(testoHtml, 3)->MainBlock()->Bytes(), std::string("<Z S0 >") + '\0');
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A text file read and written back in the form it was read in is the file
// it was: its line ends, its last line end (or none), its encoding. Line
// ends of mixed kinds cannot all be kept: they are counted among what the
// file loses (so that writing it back asks first), and written as the first.
TEST(TextConverter, ATextFileWrittenBackInItsOwnFormIsTheSameFile) {
    const struct {
        const char* name;
        std::string bytes;
        const char* lineEnd;
        bool final;
        // Counts the line ends that differ from the first one. In "one\r\ntwo\nthree\r\nfour\n"
        // the first is CR LF, so the two single LFs make 2; a CR LF in a file that began with CR
        // counts once.
        int otherLineEnds = 0;
        std::string written = {};  // "" the same bytes
    } cases[] = {
        {"LF, last line ended", "one\ntwo\n", "\n", true},
        {"CR LF, last line open", "one\r\ntwo", "\r\n", false},
        {"CR", "one\rtwo\r", "\r", true},
        {"blank lines", "a\n\n\nb\n\n", "\n", true},
        {"blank lines between CR LF", "a\r\n\r\n\r\nb\r\n", "\r\n", true},
        {"one line end only", "\n", "\n", true},
        {"empty", "", "\n", false},
        {"markup characters", "<b> & x;\r\n", "\r\n", true},
        {"UTF-8 with its mark",
         "\xEF\xBB\xBF"
         "caf\xC3\xA9\n",
         "\n", true},
        {"bytes of the code page", "caf\xE9\r\nna\xEFve\r\n", "\r\n", true},
        {"UTF-16 little-endian with its mark",
         "\xFF\xFE"
         "c\0a\0f\0\xE9\0\n\0"s,
         "\n", true},
        {"UTF-16 big-endian with its mark",
         "\xFE\xFF"
         "\0c\0a\0f\0\xE9\0\r\0\n\0x"s,
         "\r\n", false},
        {"mixed: the first line end decides", "a\r\nb\nc", "\r\n", false, 1, "a\r\nb\r\nc"},
        {"mixed, last line ended", "one\r\ntwo\nthree\r\nfour\n", "\r\n", true, 2, "one\r\ntwo\r\nthree\r\nfour\r\n"},
        {"mixed: CR, then CR LF", "a\rb\r\nc\r", "\r", true, 1, "a\rb\rc\r"},
        {"mixed: a last lone CR", "a\nb\r", "\n", true, 1, "a\nb\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TSite site;
        QTemporaryDir dir;
        const std::string source = dir.path().toStdString() + "/notes.txt";
        WriteAll(source, c.bytes);
        TOKWtoTxt conv;
        conv.SetLinkedOKWset(&site.set);
        conv.ImportFiles({source}, false);
        EXPECT_EQ(conv.LastImport.path, source);
        EXPECT_EQ(conv.LastImport.lineEnd, c.lineEnd);
        EXPECT_EQ(conv.LastImport.finalLineEnd, c.final);
        EXPECT_EQ(conv.LastImport.otherLineEnds, c.otherLineEnds);
        // None of these files has tabs, zeros or letters outside the code page, so the odd line
        // ends are the whole loss.
        EXPECT_EQ(conv.LastImport.Lost(), c.otherLineEnds);
        const std::string back = dir.path().toStdString() + "/back.txt";
        // The form has to be handed over before the export. Without it a page is written in UTF-8
        // with CR LF, as the test of ExportPages shows.
        conv.WriteForm = conv.LastImport;
        conv.SetExportFileName(back);
        conv.ExportPages({0});
        EXPECT_FALSE(conv.WriteFailed);
        EXPECT_EQ(ReadAll(back), c.written.empty() ? c.bytes : c.written);
    }
}

// Letters outside the document's code page and tabs are counted and told,
// as the other imports tell theirs.
TEST(TextConverter, WhatTheTextImportCannotKeepIsCountedAndTold) {
    TSite site;
    QTemporaryDir dir;
    Recorder recorder;
    SetMessageResponder(&recorder);
    const std::string source = dir.path().toStdString() + "/notes.txt";
    // Polish and Greek in UTF-8: 7 + 3 letters outside code page 1252 ("ó" is in it).
    WriteAll(source,
             "Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87\tg\xC4\x99\xC5\x9B\xC5\x82\xC4\x85\n\xCE\xB1\xCE\xB2\xCE\xB3\n");
    TOKWtoTxt conv;
    conv.SetLinkedOKWset(&site.set);
    conv.ImportFiles({source}, false);
    SetMessageResponder(nullptr);
    EXPECT_EQ(conv.LastImport.unmapped, 10);
    EXPECT_EQ(conv.LastImport.tabs, 1);
    // All losses of one import are told in a single message, its parts joined by CR.
    ASSERT_EQ(recorder.messages.size(), 1u);
    EXPECT_EQ(recorder.messages[0],
              UnmappedImportMessage(10, 1252) + "\r1 tab of the imported text was replaced by blanks.");
    TOKWoggetto* page = site.set.GetObjectAt(testoHtml, 0);
    page->LoadMainBlock();
    // Each letter without a place in code page 1252 becomes one question mark: one before the
    // 0xF3, two after it, four after the "g" and three in the second line, 10 in all. The eight
    // blanks are the tab.
    EXPECT_EQ(page->MainBlock()->Bytes(), std::string("<Z S0 >Za?\xF3??        g????"
                                                      "<Z S0 >???") +
                                              '\0');
}

// UTF-16 with its byte order mark is text; a zero character, which would
// end the page's text, is left out. What cannot be kept is counted and told.
TEST(TextConverter, UTF16AndZeroCharactersAreReadAsTextAndCounted) {
    // Texts with zero bytes need the s suffix, as a plain literal would end at the first zero. In
    // the big-endian row 03 B1 becomes a question mark and 00 00 is left out, which gives "a?b". A
    // byte left over at the end of UTF-16 text is counted with the letters that could not be kept.
    const struct {
        const char* name;
        std::string bytes;
        std::string text;
        int unmapped, zeros;
        std::string message;
    } cases[] = {
        {"UTF-16 little-endian",
         "\xFF\xFE"
         "H\0i\0\r\0\n\0\xE9\0"s,
         "<Z S0 >Hi<Z S0 >\xE9", 0, 0, ""},
        {"UTF-16 big-endian, a Greek letter and a zero",
         "\xFE\xFF"
         "\0a\x03\xB1\0\0\0b"s,
         "<Z S0 >a?b", 1, 1, UnmappedImportMessage(1, 1252) + "\r1 zero character of the imported text was left out."},
        {"UTF-16 with a last byte alone",
         "\xFF\xFE"
         "o\0k\0!"s,
         "<Z S0 >ok", 1, 0, UnmappedImportMessage(1, 1252)},
        {"UTF-8 with a zero byte", "caf\xC3\xA9\0two\nthree"s, "<Z S0 >caf\xE9two<Z S0 >three", 0, 1,
         "1 zero character of the imported text was left out."},
        {"code page bytes with zeros", "caf\xE9\0\0!"s, "<Z S0 >caf\xE9!", 0, 2,
         "2 zero characters of the imported text were left out."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TSite site;
        QTemporaryDir dir;
        Recorder recorder;
        SetMessageResponder(&recorder);
        const std::string file = dir.path().toStdString() + "/a.txt";
        WriteAll(file, c.bytes);
        TOKWtoTxt conv;
        conv.SetLinkedOKWset(&site.set);
        conv.ImportFiles({file}, false);
        SetMessageResponder(nullptr);
        ASSERT_EQ(site.set.Count(testoHtml), 1);
        TOKWoggetto* page = site.set.GetObjectAt(testoHtml, 0);
        page->LoadMainBlock();
        EXPECT_EQ(page->MainBlock()->Bytes(), c.text + '\0');
        EXPECT_EQ(conv.LastImport.unmapped, c.unmapped);
        EXPECT_EQ(conv.LastImport.zeros, c.zeros);
        // A file read without loss must bring no message at all.
        EXPECT_EQ(recorder.messages,
                  c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
    }
}

// A UTF-8 file cut inside its last character (made by cutting a longer one
// at a size) is still read as UTF-8, without the cut character; a code page
// text ending in an accented letter, or UTF-8 broken before its end, stays
// in the code page as it is.
TEST(TextConverter, ImportFilesCutInsideTheLastCharacter) {
    // In the first two rows a whole UTF-8 character stands before the cut one, and the cut one is
    // dropped. In the third 0xE9 could also begin a character of three bytes, but no UTF-8 comes
    // before it and it stays a letter. In the last the broken character comes before the end, so
    // even the good one after it is kept as two bytes of the code page.
    const struct {
        const char* name;
        std::string bytes;
        std::string text;
    } cases[] = {
        {"two-byte character cut", "caf\xc3\xa9 caf\xc3", "caf\xe9 caf"},
        {"three-byte character cut", "caf\xc3\xa9 \xe2\x82", "caf\xe9 "},
        {"code page text ending in an accent", "caf\xe9", "caf\xe9"},
        {"code page text ending in a lead byte", "na\xefve caf\xe9", "na\xefve caf\xe9"},
        {"UTF-8 broken before the end", "caf\xc3 caf\xc3\xa9", "caf\xc3 caf\xc3\xa9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TSite site;
        QTemporaryDir dir;
        const std::string file = dir.path().toStdString() + "/a.txt";
        WriteAll(file, c.bytes);
        TOKWtoTxt conv;
        conv.SetLinkedOKWset(&site.set);
        conv.ImportFiles({file}, false);
        ASSERT_EQ(site.set.Count(testoHtml), 1);
        TOKWoggetto* page = site.set.GetObjectAt(testoHtml, 0);
        page->LoadMainBlock();
        EXPECT_EQ(page->MainBlock()->Bytes(), "<Z S0 >" + c.text + '\0');
    }
}

// Gives a page's text up to the zero that ends it, or the whole block if there is none. The block
// has to be loaded before it is asked for.
std::string MainOf(TOKWoggetto* o) {
    o->LoadMainBlock();
    const std::string& b = o->MainBlock()->Bytes();
    return b.substr(0, b.find('\0'));
}

// Bytes the program holds from the allocator right now.
long long HeldBytes() {
    const struct mallinfo2 info = mallinfo2();
    // Large blocks are mapped singly by the allocator and missing from the first count, so the
    // second has to be added, or buffers of megabytes would go unseen.
    return static_cast<long long>(info.uordblks + info.hblkhd);
}

// A file of some megabytes with no line end after its second line: a line
// break and a UTF-8 character fall on the borders of the pieces the file
// is read in. The progress moves while the one file is read, and the
// memory held meanwhile stays within a few times the file.
TEST(TextConverter, ALongLineImportsInPiecesWithMovingProgress) {
    // This must be the size of the pieces the import reads in. With another size the two breaks
    // below would fall inside a piece, and the test would no longer try the borders.
    const std::size_t piece = std::size_t(1) << 20;
    const std::string a(piece - 1, 'a');                        // "\r" ends the first piece, "\n" starts the next
    const std::string b = std::string(piece - 5, 'b') + "caf";  // "\xC3" ends the second piece
    const std::string c(3 * piece, 'c');
    const std::string content = a + "\r\n" + b + "\xC3\xA9" + c;
    // The "\n" is at offset piece, and the piece - 2 letters of b fill the room up to 2 * piece -
    // 2, so "\xC3" is the last byte of the second piece. The two checks stop the test if the
    // lengths above no longer add up.
    ASSERT_EQ(content[piece - 1], '\r');
    ASSERT_EQ(content[2 * piece - 1], '\xC3');
    TSite site;
    QTemporaryDir dir;
    const std::string file = dir.path().toStdString() + "/long.txt";
    WriteAll(file, content);
    TOKWtoTxt conv;
    conv.SetLinkedOKWset(&site.set);
    std::vector<std::pair<int, int>> progress;
    const long residentBefore = testkit::ResidentKb();
    const long long before = HeldBytes();
    long long peak = before;
    // The peak is measured at the moments when progress is told, while the buffers of the import
    // are still held.
    conv.OnExpProgress = [&](TOKWconv&, int pag, int tot, int) {
        progress.emplace_back(pag, tot);
        peak = std::max(peak, HeldBytes());
    };
    ASSERT_EQ(conv.ImportFiles({file}, false), 0);
    // The room of the pieces read and decoded goes back to the system, not
    // only to the allocator: what the process grew by is the page's text.
    const long residentGrowth = testkit::ResidentKb() - residentBefore;
    TOKWoggetto* page = site.set.GetObjectAt(testoHtml, 0);
    ASSERT_NE(page, nullptr);
    // Compared as a plain condition, so that a failure prints the length and not megabytes of
    // text.
    EXPECT_TRUE(MainOf(page) == "<Z S0 >" + a + "<Z S0 >" + b + "\xE9" + c) << MainOf(page).size();
    // Starts at 0, rises, ends at the whole.
    ASSERT_GE(progress.size(), 4u);
    EXPECT_EQ(progress.front().first, 0);
    EXPECT_EQ(progress.back().first, progress.back().second);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    // The file has about 5 MiB, so the peak may come to about 20 MiB above the start, and what is
    // held afterwards must stay under 10.
    EXPECT_LT(peak - before, 4LL * static_cast<long long>(content.size()));
    // What stays is the page's text, about the size of the file.
    EXPECT_LT(HeldBytes() - before, 2LL * static_cast<long long>(content.size()));
    // The bound is one and a half times the file, about 7.5 MiB. It is tighter than the ones above
    // because it is there to catch freed buffers that the process still keeps.
    EXPECT_LT(residentGrowth * 1024LL, 3LL * static_cast<long long>(content.size()) / 2);
}

// A structured text file in UTF-16 is read as text, and a zero character in
// one does not end its page.
TEST(TextConverter, StructuredTextInUTF16OrWithAZero) {
    // Good for ASCII only: each character is paired with a zero byte, after it or before it as the
    // byte order asks, with the mark in front. A zero character becomes two zero bytes.
    const auto utf16 = [](const std::string& ascii, bool little) {
        std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
        for (const char c : ascii) out += little ? std::string{c, '\0'} : std::string{'\0', c};
        return out;
    };
    const std::string text = ".P Intro\r\nbo\0dy\r\n"s;
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"UTF-16 little-endian", utf16(text, true)},
        {"UTF-16 big-endian", utf16(text, false)},
        {"bytes with a zero", text},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TSite site;
        QTemporaryDir dir;
        const std::string file = dir.path().toStdString() + "/s.txt";
        WriteAll(file, c.bytes);
        TOKWtoTxt conv;
        conv.SetLinkedOKWset(&site.set);
        ASSERT_EQ(conv.ImportStructuredText({file}), 0);
        ASSERT_EQ(site.set.Count(testoHtml), 1);
        TOKWoggetto* page = site.set.GetObjectAt(testoHtml, 0);
        EXPECT_EQ(page->GetName(), "Intro");
        // The zero between "bo" and "dy" is gone and the page goes on. Unlike in ImportFiles, the
        // last line end opens one more, empty paragraph.
        EXPECT_EQ(MainOf(page), "<Z S0 >body<Z S0 >");
    }
}

TEST(TextConverter, StructuredText) {
    TSite site;
    testkit::AddPage(site.set, "<Z S0 >old")->SetName("Old one");
    QTemporaryDir dir;
    const std::string file = dir.path().toStdString() + "/s.txt";
    // A dot and a letter at the start of a line open a block: ".N" gives the title, ".P" a page,
    // and ".O" one that is dropped with its lines. An unknown letter, or ".P" without a name, is
    // ordinary text. A name between two "~" asks for a link to that page.
    WriteAll(file,
             "lead\r\n.N Manual\r\nfirst line\r\nsecond line\r\n"
             ".P Intro\r\nsee ~Details~ and ~nowhere~ and ~old one~ and ~ alone\r\n.X not a block\r\n.P\r\n"
             ".O dropped\r\ngone\r\n.P Details\r\nbody\r\n");
    TOKWtoTxt conv;
    conv.SetLinkedOKWset(&site.set);
    // The page added above keeps index 0, so the first new one is 1.
    const std::int32_t first = conv.ImportStructuredText({file});
    EXPECT_EQ(site.set.Header().Str(hdr::Title, 79), "Manual");
    // Text outside the pages, both before ".N" and below it, is gathered in this field of the
    // header, which ends with a zero.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(site.set.Header().bytes.data() + hdr::OtherInfo)),
              "lead\r\nfirst line\r\nsecond line\r\n");
    ASSERT_EQ(site.set.Count(testoHtml), 3);
    EXPECT_EQ(first, 1);
    TOKWoggetto* intro = site.set.GetObjectAt(testoHtml, 1);
    TOKWoggetto* details = site.set.GetObjectAt(testoHtml, 2);
    EXPECT_EQ(intro->GetName(), "Intro");
    EXPECT_EQ(details->GetName(), "Details");
    EXPECT_EQ(MainOf(details), "<Z S0 >body<Z S0 >");
    const std::string text = MainOf(intro);
    TTagScanner scan(text);
    TTagInfo tag;
    ASSERT_TRUE(scan.NextRef(tag));
    TOKWoggetto* link = site.set.GetObject(std::int32_t(tag.id));
    ASSERT_TRUE(link);
    EXPECT_EQ(link->Kind(), speclink);
    EXPECT_EQ(link->Rec().Get<rec::slink::Action>(), 1);
    // Index 2 is "Details", which comes later in the file than the link to it, so a link may name
    // a page that is not yet read.
    EXPECT_EQ(link->Rec().Get<rec::slink::Target>(), 2);
    // A page link the export writes as one to the page's own file.
    int flags = 0;
    THtmlContext ctx;
    EXPECT_EQ(site.html.LinkHref(*link, flags, ctx).rfind("href=\"" + site.html.PageHref(details, wmPage) + "\"", 0),
              0u);
    ASSERT_TRUE(scan.NextRef(tag));
    // "~old one~" has found the page "Old one", which was in the set before the import: names are
    // compared without regard to case.
    EXPECT_EQ(site.set.GetObject(std::int32_t(tag.id))->Rec().Get<rec::slink::Target>(), 0);
    const std::string ref1 = MakeRefTag(std::uint32_t(link->GetId()));
    const std::string ref2 = text.substr(tag.offset, tag.length);
    // A link is the object's reference, then the words, then "<%>". A name that no page has is set
    // between two "(link)" marks, and a "~" without a partner stays as typed.
    EXPECT_EQ(text, "<Z S0 >see " + ref1 + "Details<%> and (link)nowhere(link) and " + ref2 +
                        "old one<%> and ~ alone<Z S0 >.X not a block<Z S0 >.P<Z S0 >");
}

// The parsed paste content together with its tagged text, cut out of the stream by the offsets the
// content gives.
struct TPasted {
    TPasteContent content;
    std::string text;
};

// Does what a paste does: converts the source into a stream and parses that stream. It also checks
// the two zeros at its end, which each caller would otherwise have to do.
TPasted Paste(TSite& site, const std::string& source, bool asCode, int style) {
    TOKWtoTxt conv;
    conv.SetLinkedOKWset(&site.set);
    TMemoryStream in(source + std::string(1, '\0')), out;
    conv.ImportStream(in, out, asCode, style);
    EXPECT_EQ(out.Bytes().substr(out.Bytes().size() - 2), std::string(2, '\0'));
    // The stream stands at its end after the writing, and the parser reads from where the stream
    // stands.
    out.SetPosition(0);
    TPasted p;
    EXPECT_EQ(ParsePasteStream(out, &site.set, p.content), TPasteParse::Ok);
    p.text = out.Bytes().substr(std::size_t(p.content.TextStart), std::size_t(p.content.TextEnd - p.content.TextStart));
    return p;
}

TEST(TextConverter, ImportStreamPlainAndCode) {
    TSite site;
    // With asCode false the reference stays plain text and makes no object. The style number given
    // goes into the tag of each paragraph.
    TPasted plain = Paste(site, "a<b\r\n\tx!RefI:0000000f", false, 3);
    EXPECT_EQ(plain.content.ParagraphCount, 2);
    EXPECT_EQ(plain.text, "<Z S3 >a&lt;b<Z S3 >        x!RefI:0000000f");
    EXPECT_TRUE(plain.content.Inline.empty());

    TPasted empty = Paste(site, "", false, 2);
    EXPECT_EQ(empty.content.ParagraphCount, 1);
    // Even an empty source gives one paragraph, so there is always a place for the text that
    // follows.
    EXPECT_EQ(empty.text, "<Z S2 >");

    EXPECT_FALSE(site.set.StyleExists("Code"));
    // Here the style given, 2, does not count: the text goes into the style "Code", which is made
    // on first use, as the check above shows that it was not there. "!x" begins no known reference
    // and stays text.
    TPasted code = Paste(site, "img !RefI:0000000f !x !ReCP:name! !ReCP:open", true, 2);
    TOKWoggetto* style = site.set.GetStyleByName("Code");
    ASSERT_TRUE(style);
    EXPECT_EQ(style->Rec().GetStr<rec::style::FontName>(), "Courier New");
    EXPECT_EQ(style->Rec().Get<rec::style::Size>(), 10);
    const std::string head = "<Z S" + std::to_string(style->Index()) + " >";
    // The objects are not in the set yet, so their tags do not hold real ids. They count up from
    // FF000000 in the order of the Inline list, the first being entry 0.
    EXPECT_EQ(code.text, head + "img <$FF000000> !x <$FF000001> <$FF000002>");
    ASSERT_EQ(code.content.Inline.size(), 3u);
    EXPECT_EQ(code.content.Inline[0].Object->Status(), 21);
    // The eight digits 0000000f are read as hexadecimal, which gives 15.
    EXPECT_EQ(code.content.Inline[0].Object->Rec().Get<rec::small::Reference>(), 15);
    EXPECT_EQ(code.content.Inline[1].Object->Status(), 27);
    EXPECT_EQ(MainOf(code.content.Inline[1].Object.get()), "name");
    // Without its closing '!' the name ends at the line end.
    EXPECT_EQ(MainOf(code.content.Inline[2].Object.get()), "open");
    // A second code paste takes the existing style.
    Paste(site, "x", true, 0);
    // The same pointer as before shows that the style was found again and not replaced by a new
    // one of that name.
    EXPECT_EQ(site.set.GetStyleByName("Code"), style);
}

}  // namespace
}  // namespace tavora
