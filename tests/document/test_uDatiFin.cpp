// The 22-byte window-settings record against bytes worked out by hand.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "document/uDatiFin.h"
#include "document/uOKWoggetto.h"
#include "platform/Streams.h"

namespace tavora {
namespace {

// Reads the file as raw bytes. If it cannot be opened the result is an empty string, which the
// 22-byte size check in the first test turns into a failure that names the file.
std::string Golden(const char* name) {
    std::ifstream in(std::string(TAVORA_TEST_DATA) + "/../golden/windowsettings/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The negative screenY makes the sign of a field part of every comparison with popup.fin. Fields
// not assigned here keep the defaults of a fresh record.
TDatiFinRec Popup() {
    TDatiFinRec r;
    r.left = 10;
    r.top = 20;
    r.width = 640;
    r.height = 480;
    r.screenX = 5;
    r.screenY = -7;
    r.dependent = r.resizable = r.scrollbars = r.status = 1;
    return r;
}

TEST(WindowSettingsRecord, EncodesAndDecodesTheGoldens) {
    TDatiFinRec noPosition = Popup();
    noPosition.left = TDatiFinRec::NotGiven;
    const struct {
        const char* file;
        TDatiFinRec record;
    } cases[] = {{"defaults.fin", TDatiFinRec{}}, {"popup.fin", Popup()}, {"no_position.fin", noPosition}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string golden = Golden(c.file);
        ASSERT_EQ(golden.size(), 22u);
        EXPECT_EQ(c.record.EncodeString(), golden);
        TDatiFinRec back;
        // Dirties the target first, so the comparison also depends on Decode overwriting what the
        // record held before.
        back.width = 1;
        ASSERT_TRUE(TDatiFinRec::Decode(golden, back));
        EXPECT_EQ(back, c.record);
    }
    EXPECT_FALSE(TDatiFinRec{}.HasPosition());
    EXPECT_TRUE(TDatiFinRec{}.HasSize());
    EXPECT_FALSE(TDatiFinRec{}.HasScreenPosition());
}

// The fields the reader windows use, from bytes set one by one.
TEST(WindowSettingsRecord, FieldsAtTheirOffsets) {
    unsigned char bytes[22] = {};
    // Stores the low byte first. 640 is 0x0280 and becomes 80 02; -20000 is 0xB1E0 in two's
    // complement and becomes E0 B1.
    auto put16 = [&](int at, int value) {
        bytes[at] = static_cast<unsigned char>(value & 0xff);
        bytes[at + 1] = static_cast<unsigned char>((value >> 8) & 0xff);
    };
    // A left of -20000 is enough to make HasPosition false, even though top holds 7.
    put16(0, -20000);
    put16(2, 7);
    put16(4, 640);
    put16(6, 480);
    // Of the flags checked below only fullscreen, location and toolbar may read 1, so a flag taken
    // from a neighbouring offset shows up as a wrong 0 or 1.
    bytes[15] = 1;
    bytes[16] = 1;
    bytes[18] = 0;
    bytes[21] = 1;
    TDatiFinRec r;
    ASSERT_TRUE(TDatiFinRec::Decode(std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes), r));
    EXPECT_FALSE(r.HasPosition());
    EXPECT_TRUE(r.HasSize());
    EXPECT_EQ(r.width, 640);
    EXPECT_EQ(r.height, 480);
    EXPECT_EQ(r.fullscreen, 1);
    EXPECT_EQ(r.location, 1);
    EXPECT_EQ(r.menubar, 0);
    EXPECT_EQ(r.resizable, 0);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.toolbar, 1);

    TDatiFinRec untouched;
    untouched.width = 1;
    // One byte short of a record. The marker width of 1 shows that a refused Decode leaves the
    // target alone instead of filling it partly.
    EXPECT_FALSE(TDatiFinRec::Decode(std::string_view(reinterpret_cast<const char*>(bytes), 21), untouched));
    EXPECT_EQ(untouched.width, 1);
}

TEST(WindowSettingsRecord, ReservedBytesAreReadButWrittenZero) {
    std::string bytes = Golden("popup.fin");
    // Byte 12 can be read back through reserved12, while byte 14 is checked only through the
    // encoding, where both have to be zero again.
    bytes[12] = 7;
    bytes[14] = 9;
    TDatiFinRec r;
    ASSERT_TRUE(TDatiFinRec::Decode(bytes, r));
    EXPECT_EQ(r.reserved12, 7);
    EXPECT_EQ(r.EncodeString(), Golden("popup.fin"));
}

TEST(WindowSettingsRecord, StreamsReadFromTheStartAndShortDataIsNoRecord) {
    TMemoryStream stream;
    // At 37 bytes this is longer than a record, so WriteDatiFin has to cut the stream. Overwriting
    // in place would leave 15 old bytes behind the record.
    stream.WriteBytes("leftover that is longer than a record");
    EXPECT_EQ(WriteDatiFin(stream, Popup()), 22);
    EXPECT_EQ(stream.Bytes(), Golden("popup.fin"));

    // Positioned at its end, the stream is still read from its start.
    TDatiFinRec r;
    ASSERT_TRUE(ReadDatiFin(stream, r));
    EXPECT_EQ(r, Popup());

    // Fewer than 22 bytes leave the record as it was.
    for (std::size_t n : {0u, 1u, 21u}) {
        TMemoryStream cut(Golden("popup.fin").substr(0, n));
        TDatiFinRec kept;
        EXPECT_FALSE(ReadDatiFin(cut, kept));
        EXPECT_EQ(kept, TDatiFinRec{});
    }
    // Bytes after the record are ignored.
    TDatiFinRec longer;
    EXPECT_TRUE(TDatiFinRec::Decode(Golden("popup.fin") + "xyz", longer));
    EXPECT_EQ(longer, Popup());
}

TEST(WindowSettingsRecord, ObjectsWithoutABlockHaveNoSettings) {
    TOKWoggetto link;
    link.SetKind(speclink);
    TDatiFinRec r;
    EXPECT_FALSE(WindowSettingsOf(link, r));
    // A block of 10 bytes counts the same as no block at all: the call returns false and the
    // record keeps its defaults.
    link.SetMainBlock(std::make_unique<TMemoryStream>(Golden("popup.fin").substr(0, 10)));
    EXPECT_FALSE(WindowSettingsOf(link, r));
    EXPECT_EQ(r, TDatiFinRec{});
    link.SetMainBlock(std::make_unique<TMemoryStream>(Golden("popup.fin")));
    EXPECT_TRUE(WindowSettingsOf(link, r));
    EXPECT_EQ(r, Popup());
}

}  // namespace
}  // namespace tavora
