// The window-free rules of the hypertext options: reader window setting,
// upgrade folder, other information, edit password, cart script file and
// page change stamps; the font charsets offered and what a page under each
// declares.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "convert/uOKWtoHtml.h"
#include "dialogs/u3opzHyp.h"
#include "document/uOKWheader.h"
#include "document/uOKWrecord.h"
#include "document/uOKWlistItems.h"
#include "foundation/CodePage.h"
#include "foundation/TextConvert.h"
#include "foundation/u3Utils.h"
#include "foundation/uDataFolders.h"
#include "tests/convert/GoldenPages.h"
#include "tests/document/DocumentTestKit.h"

namespace tavora {
namespace {

// The set a written page declares, from its content-type meta.
std::string DeclaredSet(const std::string& html) {
    const std::size_t at = html.find("charset=");
    if (at == std::string::npos) return {};
    return html.substr(at + 8, html.find('"', at) - at - 8);
}

// Under every font charset the options offer, and under those a stored
// hypertext may still carry, a page with every letter of its code page is
// written in bytes that read, in the set it declares, as that text.
TEST(HypertextOptions, APageDeclaresTheSetItsBytesAreIn) {
    struct Case {
        int fontCharset;
        std::string charset;   // the site's "Charset:"
        std::string declared;  // "" where the row's own set is right
    };
    std::vector<Case> cases;
    // "iso-8859-1" lacks the letters 1252 adds at 0x80..0x9F: such a page
    // declares its code page.
    for (int row = 0; row < CharsetRowCount; ++row) {
        const std::string html = CharsetRow(row).Html ? CharsetRow(row).Html : "iso-8859-1";
        cases.push_back({CharsetRow(row).Charset, html, html == "iso-8859-1" ? "windows-1252" : ""});
    }
    // Stored under charsets no longer offered: code page 1252 text.
    for (const auto& [font, set] : std::vector<std::pair<int, std::string>>{
             {222, "windows-874"}, {128, "windows-932"}, {134, "windows-936"}, {136, "windows-950"}})
        cases.push_back({font, set, "windows-1252"});
    // A set typed by hand that differs from the code page in a few bytes.
    cases.push_back({238, "iso-8859-2", "windows-1250"});
    cases.push_back({0, "utf-8", "windows-1252"});
    const bool literal = std::exchange(LiteralHighCharacters, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.fontCharset) + " " + c.charset);
        TOKWset set(&golden::GoldenEnv());
        golden::SetUpGoldenDocument(set);
        set.SetFontCharSet(c.fontCharset);
        set.SetCharSet(c.charset);
        const int codePage = DocumentCodePage(set);
        // Every byte past ASCII that is a character of the code page.
        std::string letters;
        for (int b = 0x80; b <= 0xFF; ++b) {
            QString one;
            int invalid = 0;
            if (FromCharset(std::string(1, char(b)), CodePageCharset(codePage), one, invalid) && !invalid)
                letters += char(b);
        }
        golden::AddGoldenPage(set, "Letters", "<Z S0 >" + letters);
        TOKWtoHtml writer;
        writer.SetLinkedOKWset(&set);
        TMemoryStream stream;
        TObjectList linked, files;
        writer.WritePage(*set.GetObjectAt(testoHtml, 1), stream, &linked, files, wmPage);
        const std::string html = stream.Bytes();
        const std::string declared = DeclaredSet(html);
        EXPECT_EQ(declared, c.declared.empty() ? c.charset : c.declared);
        QString read;
        int invalid = 0;
        ASSERT_TRUE(FromCharset(html, declared, read, invalid)) << declared;
        EXPECT_EQ(invalid, 0);
        // (The system's Vietnamese converter joins a letter and its accent.)
        EXPECT_EQ(read.normalized(QString::NormalizationForm_C),
                  ToUnicode(html, codePage).normalized(QString::NormalizationForm_C));
        EXPECT_TRUE(ReadsAsCodePage(html, declared, codePage));
    }
    LiteralHighCharacters = literal;
    // None of the sets of two bytes a character, nor Thai, is offered; a
    // hypertext stored under one shows as "Ansi", the code page it holds.
    for (int row = 0; row < CharsetRowCount; ++row)
        for (const int gone : {128, 129, 130, 134, 136, 222}) EXPECT_NE(CharsetRow(row).Charset, gone);
    for (const int gone : {128, 129, 130, 134, 136, 222}) EXPECT_EQ(CharsetRowOf(gone), 0);
    EXPECT_EQ(CharsetRowOf(204), 9);
    EXPECT_EQ(CharsetRowOf(99), 1);
}

TEST(HypertextOptions, ReaderWindowSetting) {
    const struct {
        const char* option;
        std::uint8_t mode;
        TReaderWindow expected;
    } cases[] = {
        // Absent: the three bars follow full-screen mode.
        {"", 0, {}},
        {"", 1, {false, true, true, true, 400, 400, 0, 0, false}},
        {"1,0,1,0,640,480,10,20,1,", 0, {true, false, true, false, 640, 480, 10, 20, true}},
        // Full screen never keeps a size.
        {"1,0,0,0,640,480,10,20,", 1, {false, false, false, false, 640, 480, 10, 20, false}},
        // No page-title field: the flag stays off.
        {"0,1,1,1,300,200,-5,7,", 0, {false, true, true, true, 300, 200, -5, 7, false}},
        // A damaged field stops the reading; the rest keep their defaults.
        {"1,1,x,1,640,480,", 0, {true, true, false, false, 400, 400, 0, 0, false}},
        {"1,1,1,1,640", 0, {true, true, true, true, 400, 400, 0, 0, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        EXPECT_EQ(ParseReaderWindow(c.option, c.mode), c.expected);
    }
    const TReaderWindow w{true, false, true, false, 640, 480, 10, 20, true};
    EXPECT_EQ(FormatReaderWindow(w), "1,0,1,0,640,480,10,20,1,");
    EXPECT_EQ(ParseReaderWindow(FormatReaderWindow(w), 0), w);
}

TEST(HypertextOptions, UpgradeFolderAndOtherInformation) {
    EXPECT_EQ(UpgradeLinkToStore("http://example.org/okw"), "http://example.org/okw/");
    EXPECT_EQ(UpgradeLinkToStore("http://example.org/okw/"), "http://example.org/okw/");
    EXPECT_EQ(UpgradeLinkToStore("http://"), "");
    EXPECT_EQ(UpgradeLinkToStore(""), "");
    EXPECT_EQ(OtherInfoToStore(std::string(1257, 'x')), std::string(1256, 'x'));
    EXPECT_EQ(OtherInfoToStore("short"), "short");
}

TEST(HypertextOptions, EditPasswordKeepsOnlyTheDigestLetters) {
    TOKWset set;
    set.NewDocument();
    // md5("secret") = 5e be 22 94 ec d0 e0 f0 ...: each byte low nibble then
    // high nibble as "A" + n gives OF OL CC EJ MO AN AO AP ...; letters 3 to
    // 16 are kept.
    EXPECT_TRUE(ApplyEditPassword(set, "secret", 1250));
    EXPECT_EQ(set.GetSiteOption("NewPHa_h"), "OLCCEJMOANAOAP");
    // Beside it, the code page its bytes were in.
    EXPECT_EQ(set.GetEditPasswordCodePage(), 1250);
    EXPECT_EQ(set.Header().Str(hdr::EditPassword, 16), EditPasswordMarker);
    EXPECT_EQ(set.Header().Byte(hdr::EditProtected), 1);
    const std::string header(reinterpret_cast<const char*>(set.Header().bytes.data()), HeaderBytes);
    EXPECT_EQ(header.find("secret"), std::string::npos);
    EXPECT_EQ(set.GetEditPasswordHash(), "OLCCEJMOANAOAP");

    // The shown placeholder changes nothing; an empty box removes the password.
    EXPECT_FALSE(ApplyEditPassword(set, PasswordAssignedText, 1251));
    EXPECT_EQ(set.Header().Str(hdr::EditPassword, 16), EditPasswordMarker);
    EXPECT_FALSE(ApplyEditPassword(set, "", 1251));
    EXPECT_EQ(set.Header().Str(hdr::EditPassword, 16), "");
    EXPECT_EQ(set.GetSiteOption("NewPHa_h"), "OLCCEJMOANAOAP");
}

TEST(HypertextOptions, OnlyAPlainCartFileNameIsReadOrWritten) {
    QTemporaryDir home, installed;
    qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
    SetInstalledDataFolder(installed.path().toStdString() + "/");
    QDir(installed.path()).mkpath("HtmlTemplates");
    {
        QFile f(installed.path() + "/HtmlTemplates/js.js");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("// cart");
    }
    const TCartScript shipped = ResolveCartScript("");
    EXPECT_EQ(shipped.Name, "js.js");
    EXPECT_TRUE(shipped.Honoured);
    EXPECT_EQ(shipped.ReadPath, installed.path().toStdString() + "/HtmlTemplates/js.js");
    ASSERT_TRUE(SaveCartScript(shipped, "// mine"));
    const std::string own = home.path().toStdString() + "/tavora/HtmlTemplates/js.js";
    EXPECT_TRUE(QFile::exists(QString::fromStdString(own)));
    EXPECT_EQ(ResolveCartScript("js.js").ReadPath, own);  // the user's copy first

    for (const char* foreign : {"../x", "/etc/passwd", "sub/js.js", "..\\x", "c:js.js"}) {
        SCOPED_TRACE(foreign);
        const TCartScript cart = ResolveCartScript(foreign);
        EXPECT_EQ(cart.Name, foreign);
        EXPECT_FALSE(cart.Honoured);
        EXPECT_EQ(cart.ReadPath, "");
        EXPECT_FALSE(SaveCartScript(cart, "overwritten"));
    }
    SetInstalledDataFolder("");
    qunsetenv("XDG_DATA_HOME");
}

TEST(HypertextOptions, PageStampsRiseToTheSaveCounterLessOne) {
    TOKWset set;
    set.NewDocument();
    set.Header().SetI32(hdr::SaveCounter, 10);
    TOKWtesto* old = testkit::AddPage(set, "<Z S0 >a");
    TOKWtesto* recent = testkit::AddPage(set, "<Z S0 >b");
    TOKWtesto* freed = testkit::AddPage(set, "<Z S0 >c");
    old->SetChangeStamp(3);
    recent->SetChangeStamp(10);
    freed->SetChangeStamp(2);
    freed->Release();
    EXPECT_EQ(MarkAllPagesChanged(set), 1);
    EXPECT_EQ(old->GetChangeStamp(), 9);
    EXPECT_EQ(recent->GetChangeStamp(), 10);

    SetBackgroundOfAllPages(set, 0x123456, 4);
    EXPECT_EQ(old->Rec().Get<rec::page::BackColor>(), 0x123456u);
    EXPECT_EQ(recent->Rec().Get<rec::page::BackImage>(), 4);
}

}  // namespace
}  // namespace tavora
