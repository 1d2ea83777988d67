/*
 * Checks the fixed-layout header of a hypertext document, from the defaults of a new TOKWset to
 * the upgrade of a version 1 header. Fields are read back at their byte offsets, so the tests pin
 * the stored layout as well as the values. User name and code page reach the set through the
 * Environment given to its constructor, which a test therefore fills in first. Other tests follow
 * the callbacks while a document is replaced, and a clear edit password on its way to a digest.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/uOKWnewdoc.h"
#include "document/uOKWset.h"
#include "foundation/u3Utils.h"

namespace tavora {
namespace {

Environment TestEnv(int codePage = 1252, std::string user = "tester") {
    Environment env;
    env.userName = std::move(user);
    env.codePage = codePage;
    env.pixelsPerInch = 96;
    env.tempRoot = "/tmp/";
    return env;
}

TEST(NewDocumentHeader, HoldsTheDefaultsOfANewDocument) {
    Environment env = TestEnv();
    // Differs from the 96 of TestEnv, so the PixelsPerInch row proves that the header takes the
    // environment's value and not a constant.
    env.pixelsPerInch = 120;
    TOKWset set(&env);
    const THypertextHeader& h = set.Header();

    EXPECT_EQ(std::string(reinterpret_cast<const char*>(h.bytes.data()), 4), "RAVO");
    struct Str {
        std::size_t offset, max;
        const char* value;
    } strings[] = {
        {hdr::Title, 79, "Untitled"},
        {hdr::ExportPrefix, 16, ""},
        {hdr::EditPassword, 16, ""},
        {hdr::Company, 79, ""},
        {hdr::Copyright, 79, ""},
        {hdr::Authors, 79, "tester"},
        {hdr::FixedFont, 39, "Courier New"},
        {hdr::PropFont, 39, "Arial"},
    };
    for (const Str& s : strings) EXPECT_EQ(h.Str(s.offset, s.max), s.value) << s.offset;
    EXPECT_EQ(h.OtherInfo(), "");

    struct Int {
        std::size_t offset;
        std::int64_t value;
        int width;
    } ints[] = {
        {hdr::LastKind, 26, 1},
        {hdr::Version, 2, 2},
        {hdr::EditProtected, 0, 1},
        {hdr::ContentsPage, 0, 4},
        {hdr::CoverPage, 0, 4},
        {hdr::SaveCounter, 2, 4},
        {hdr::ContentsButton, 0, 1},
        {hdr::SearchButton, 0, 1},
        {hdr::GuideButton, 0, 1},
        {hdr::NoCoverButton, 1, 1},
        {1640, 0, 1},
        {hdr::NoButtons, 1, 1},
        {hdr::PixelsPerInch, 120, 2},
        {hdr::HeaderPage, -1, 4},
        {hdr::FooterPage, -1, 4},
        {hdr::CustomTreeId, 0, 4},
        {hdr::NewPageBackColor, 0xF0F0F0, 4},
        {hdr::NewPageBackImage, -1, 4},
        {hdr::Language, 1033, 2},
        {hdr::TextColor, 0, 4},
        {hdr::LinkColor, 0xFF0000, 4},
        {hdr::VisitedColor, 0x0000FF, 4},
        {hdr::CoverAsIndex, 1, 1},
        {1763, 0, 1},
        {hdr::ReaderShowsContents, 0, 1},
        {hdr::TableImagesAtOrigin, 1, 1},
        {hdr::ReaderFullScreen, 0, 1},
        {hdr::ReaderWindowMode, 0, 1},
    };
    for (const Int& i : ints) {
        std::int64_t got = i.width == 1   ? h.Byte(i.offset)
                           : i.width == 2 ? static_cast<std::int64_t>(h.At<std::int16_t>(i.offset))
                                          : h.I32(i.offset);
        // Language is an unsigned word: read as signed, an identifier above 32767 would come out
        // negative.
        if (i.offset == hdr::Language) got = h.At<std::uint16_t>(i.offset);
        EXPECT_EQ(got, i.value) << "offset " << i.offset;
    }
    for (std::size_t off = 1765; off <= 1782; ++off) EXPECT_EQ(h.Byte(off), 0) << off;
    for (std::size_t off = 1787; off < HeaderBytes; ++off) EXPECT_EQ(h.Byte(off), 0) << off;

    // The special objects made for a new document leave their ids behind.
    EXPECT_GT(h.I32(hdr::GlobalPropsId), 0);
    EXPECT_EQ(h.I32(hdr::PageTreeId), 0);
    EXPECT_EQ(set.GetVersion(), 2);
    EXPECT_EQ(set.SaveCounter(), 2);
    // Filling in the defaults must not count as an edit, or an untouched new document would look
    // changed.
    EXPECT_FALSE(set.Modified);
    EXPECT_EQ(set.GetSiteOption("index"), "index.htm");
    EXPECT_EQ(set.GetSiteOption("cart"), "js.js");
}

// Code pages 1252 and 874 share iso-8859-1, while the other four give windows- and their number.
// Storing the choice as a site option leaves Modified false.
TEST(NewDocumentHeader, SiteCharSetFollowsTheUsersCodePage) {
    struct Case {
        int codePage;
        const char* charset;
    } cases[] = {{1252, "iso-8859-1"},   {1251, "windows-1251"}, {1250, "windows-1250"},
                 {1253, "windows-1253"}, {1258, "windows-1258"}, {874, "iso-8859-1"}};
    for (const Case& c : cases) {
        Environment env = TestEnv(c.codePage);
        TOKWset set(&env);
        EXPECT_EQ(set.GetCharSet(), c.charset) << c.codePage;
        EXPECT_EQ(set.GetSiteOption("CharSet"), c.charset) << c.codePage;
        EXPECT_FALSE(set.Modified) << c.codePage;
    }
}

TEST(NewDocumentHeader, AuthorsTakeAtMost79CharactersOfTheUserName) {
    Environment env = TestEnv(1252, std::string(100, 'u'));
    TOKWset set(&env);
    // The field's first byte is the stored length, so a name of 100 characters gives 79 there and
    // 79 characters after it.
    EXPECT_EQ(set.Header().Byte(hdr::Authors), 79);
    EXPECT_EQ(set.Header().Str(hdr::Authors, 79), std::string(79, 'u'));
    EXPECT_EQ(set.Header().Byte(hdr::Company), 0);  // the name does not spill into the next field
}

TEST(NewDocumentHeader, OtherInformationEndsWithAZeroByte) {
    THypertextHeader h;
    h.SetOtherInfo(std::string(2000, 'x'));
    // Of 2000 characters 1257 are kept, at positions 0 to 1256 of the field, and position 1257
    // holds the closing zero.
    EXPECT_EQ(h.Byte(hdr::OtherInfo + 1257), 0);
    EXPECT_EQ(h.OtherInfo().size(), 1257u);
}

TEST(NewDocument, RunsItsStepsInOrderAndReplacesTheDocument) {
    Environment env = TestEnv(1251);
    TOKWset set(&env);
    auto* kw = new TOKWoggetto;
    kw->SetKind(keyword);
    kw->SetHypertext(&set);
    kw->Release();
    kw->SetName("old");
    kw->Register(-1);
    set.SetUndoDeep(25);

    std::vector<std::string> seen;
    set.OnBeforeNew = [&](TOKWset& s) { seen.push_back("before, keywords " + std::to_string(s.Count(keyword))); };
    set.OnAfterNew = [&](TOKWset& s) {
        seen.push_back("after, styles " + std::to_string(s.Count(stileParagrafo)) + ", " + s.GetCharSet());
    };
    set.NewDocument();

    // OnBeforeNew still sees the old keyword. OnAfterNew finds the two paragraph styles of the new
    // document but iso-8859-1, although the environment says 1251: the user's character set is put
    // in after that callback, as the windows-1251 check below shows.
    EXPECT_EQ(seen, (std::vector<std::string>{"before, keywords 1", "after, styles 2, iso-8859-1"}));
    EXPECT_EQ(set.Count(keyword), 0);
    EXPECT_EQ(set.GetCharSet(), "windows-1251");
    EXPECT_EQ(set.UndoList().Depth(), 25);
    EXPECT_FALSE(set.Modified);
}

// Without protection the result is a single dot in both versions. With protection a version 1
// header gives an empty string, while in version 2 the marker sends the lookup to the site option
// NewPHa_h, and a clear password is digested on the spot, taking 14 letters from index 2 of a
// 16-letter digest.
TEST(EditPassword, HashByProtectionAndField) {
    const std::string marker(EditPasswordMarker);
    struct Case {
        int version;
        bool isProtected;
        std::string field;
        std::string expected;
    } cases[] = {
        {2, false, "secret", "."},
        {2, true, marker, "OPTIONDIGEST14"},
        {2, true, "secret", DigestLetters("secret", 16).substr(2, 14)},
        {1, true, "secret", ""},
        {1, false, "", "."},
    };
    Environment env = TestEnv();
    for (const Case& c : cases) {
        TOKWset set(&env);
        // Set for each row, so the digest row also proves that the option is ignored while the
        // field holds clear text.
        set.SetSiteOption("NewPHa_h", "OPTIONDIGEST14");
        set.Header().SetAt<std::int16_t>(hdr::Version, static_cast<std::int16_t>(c.version));
        set.Header().SetByte(hdr::EditProtected, c.isProtected ? 1 : 0);
        set.Header().SetStr(hdr::EditPassword, 16, c.field);
        EXPECT_EQ(set.GetEditPasswordHash(), c.expected) << c.version << " " << c.isProtected << " " << c.field;
    }
    EXPECT_EQ(DigestLetters("secret", 16).substr(2, 14).size(), 14u);
}

TEST(EditPassword, SecureKeepsOnlyTheDigestOfAClearPassword) {
    Environment env = TestEnv();
    TOKWset set(&env);
    set.Header().SetByte(hdr::EditProtected, 1);
    // Sixteen characters fill the field to its end, so old bytes would remain behind the shorter
    // marker unless they are cleared.
    set.Header().SetStr(hdr::EditPassword, 16, "longpassword1234");
    // Taken while the field is still clear, so it is computed from the password; afterwards the
    // same value has to come from the option.
    const std::string before = set.GetEditPasswordHash();
    set.Modified = false;

    EXPECT_TRUE(set.SecureEditPassword());
    EXPECT_EQ(set.Header().Str(hdr::EditPassword, 16), EditPasswordMarker);
    // No byte of the clear text stays behind the shorter marker.
    for (std::size_t i = hdr::EditPassword + 1 + EditPasswordMarker.size(); i <= hdr::EditPassword + 16; ++i)
        EXPECT_EQ(set.Header().Byte(i), 0) << i;
    EXPECT_EQ(set.GetSiteOption("NewPHa_h"), before);
    EXPECT_EQ(set.GetEditPasswordHash(), before);
    EXPECT_TRUE(set.Modified);

    EXPECT_FALSE(set.SecureEditPassword());  // already the marker
    set.Header().SetStr(hdr::EditPassword, 16, "");
    EXPECT_FALSE(set.SecureEditPassword());
    set.Header().SetByte(hdr::EditProtected, 0);
    set.Header().SetStr(hdr::EditPassword, 16, "secret");
    EXPECT_FALSE(set.SecureEditPassword());  // not protected: nothing to guard
}

TEST(Version1Header, UpgradeResetsWhatOlderFilesKeptElsewhere) {
    THypertextHeader h;
    // The filler makes a checked field that the upgrade leaves alone fail its test. It goes in
    // first because it would overwrite the version, password and title.
    h.bytes.fill(0x55);
    h.SetAt<std::int16_t>(hdr::Version, 1);
    h.SetStr(hdr::EditPassword, 16, "pw");
    h.SetStr(hdr::Title, 79, "Old title");
    UpgradeVersion1Header(h, "C:\\Sites\\My Site!.okw");

    for (std::size_t field : {hdr::Company, hdr::Copyright, hdr::Authors}) EXPECT_EQ(h.Str(field, 79), "") << field;
    // Seventeen bytes: the length byte and 16 characters. Comparing the string alone would accept
    // a zero length with "pw" still behind it.
    for (std::size_t i = 0; i <= 16; ++i) EXPECT_EQ(h.Byte(hdr::EditPassword + i), 0) << i;
    // The prefix comes from the file name without folder and extension: "My Site!" is lower-cased,
    // and the blank and the exclamation mark each become an underscore.
    EXPECT_EQ(h.Str(hdr::ExportPrefix, 16), "my_site_");
    EXPECT_EQ(h.I32(hdr::HeaderPage), -1);
    EXPECT_EQ(h.I32(hdr::FooterPage), -1);
    EXPECT_EQ(h.I32(hdr::PageTreeId), 0);
    EXPECT_EQ(h.I32(hdr::CustomTreeId), 0);
    EXPECT_EQ(h.I32(hdr::NewPageBackColor), 0xF0F0F0);
    EXPECT_EQ(h.I32(hdr::TextColor), 0);
    EXPECT_EQ(h.I32(hdr::LinkColor), 0xFF0000);
    EXPECT_EQ(h.I32(hdr::VisitedColor), 0x0000FF);
    EXPECT_EQ(h.I32(hdr::NewPageBackImage), -1);
    EXPECT_EQ(h.At<std::uint16_t>(hdr::Language), 1033);
    EXPECT_EQ(h.At<std::int16_t>(hdr::Version), 1);
    EXPECT_EQ(h.Str(hdr::Title, 79), "Old title");
}

}  // namespace
}  // namespace tavora
