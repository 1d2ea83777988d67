/*
 * Checks the byte records behind hypertext objects and the names, sizes and comparisons worked out
 * from them. Objects get their kind first, and Release then fills the record with that kind's
 * defaults, taken partly from the hypertext header and the environment. InitNew and Register
 * follow where a test needs an object in use or reachable by its id. Names may come from the
 * record, from the data blocks or from another object found through the set. The environment and
 * the untitled counter are global, so the tests that pin them put them back afterwards.
 */
#include "document/uOKWoggetto.h"

#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "document/uOKWstatus.h"
#include "platform/Environment.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace tavora;

namespace {

// A new object as every factory makes it: kind, hypertext, free defaults.
std::unique_ptr<TOKWoggetto> Fresh(TOggettiHel kind, TOKWset* set = nullptr) {
    // Pages need the derived class TOKWtesto, while every other kind is the base class with a kind
    // number.
    std::unique_ptr<TOKWoggetto> o =
        kind == testoHtml ? std::make_unique<TOKWtesto>() : std::make_unique<TOKWoggetto>();
    // Kind and hypertext have to be set before Release, which picks the defaults by kind and reads
    // colours and counters from the set. With a null set the colours come from the current
    // environment.
    o->SetKind(kind);
    o->SetHypertext(set);
    o->Release();
    return o;
}

// Made, initialised and registered in any slot; the hypertext owns it.
TOKWoggetto* Add(TOKWset& set, TOggettiHel kind) {
    auto o = Fresh(kind, &set);
    // InitNew comes after the release inside Fresh: it takes the object out of the free state
    // before it gets a slot.
    o->InitNew();
    o->Register(-1);
    EXPECT_TRUE(o->Registered());
    // The set owns the object once it is registered, so the local unique_ptr has to let go of it
    // or it would be deleted twice. The returned pointer is valid as long as the set keeps the
    // object.
    return o.release();
}

// Takes the whole record array, not just the size of the kind, so a stray write behind the kind's
// last field shows up too.
std::string Bytes(const TObjectRecord& r) {
    return std::string(reinterpret_cast<const char*>(r.data()), r.bytes.size());
}

// Bytes that a golden record holds at an offset in place of the fill byte.
struct Patch {
    std::size_t offset;
    std::string bytes;
};

std::string Golden(char fill, const std::vector<Patch>& patches) {
    std::string g(ObjectRecordBytes, fill);
    // Replaces as many bytes as the patch brings, so the length stays at ObjectRecordBytes as long
    // as the patch ends inside the record. Patches apply in order, and a later one wins where two
    // overlap.
    for (const auto& p : patches) g.replace(p.offset, p.bytes.size(), p.bytes);
    return g;
}

// Builds strings from numbers, so zero bytes are kept and values above 127 need no cast where they
// are listed.
std::string B(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s += static_cast<char>(b);
    return s;
}

std::string Repeat(int byte, std::size_t n) { return std::string(n, static_cast<char>(byte)); }

// Pins the two system colours that free tables copy and saves the untitled counter. Both are
// global, so without the restore in TearDown the results of other tests would depend on the order
// they run in.
class EnvPinned : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = CurrentEnvironment();
        // The three colour bytes differ, which makes their order visible: 0x00C1C2C3 must appear
        // in the record as C3 C2 C1 00.
        CurrentEnvironment().buttonHighlight = 0x00C1C2C3;
        CurrentEnvironment().buttonShadow = 0x00404142;
        savedCounter_ = UntitledCounter;
    }
    void TearDown() override {
        CurrentEnvironment() = saved_;
        UntitledCounter = savedCounter_;
    }
    Environment saved_;
    int savedCounter_ = 0;
};

}  // namespace

TEST(uOKWrecords, ObjectRecordSizeByKind) {
    // One entry for each kind from 0 to 26. A 0 stands for a kind number without a record.
    const int sizes[27] = {292, 133, 93,  93,  80, 667, 667, 465, 220, 112, 47, 28, 80, 67,
                           0,   0,   553, 103, 38, 75,  192, 460, 203, 364, 46, 0,  0};
    for (int k = 0; k < 27; ++k) {
        EXPECT_EQ(ObjectRecordSize(AsKind(k)), sizes[k]) << k;
        // The high bit of the kind byte does not count for the size: 130 is 128 + 2 and gives 93,
        // as kind 2 does.
        EXPECT_EQ(ObjectRecordSize(AsKind(k + 128)), sizes[k]) << k + 128;
    }
    // Kinds from 27 on have size 0, and the high bit must not change that for 155 to 255.
    for (int k = 27; k < 128; ++k) {
        EXPECT_EQ(ObjectRecordSize(AsKind(k)), 0) << k;
        EXPECT_EQ(ObjectRecordSize(AsKind(k + 128)), 0) << k + 128;
    }
}

TEST_F(EnvPinned, FreeRecordOfEveryKindMatchesGolden) {
    // The counter is raised before it is used, so the page freed in this test is called Untitled
    // 42.
    UntitledCounter = 41;
    const std::string zero4 = B({0, 0, 0, 0});
    // A golden record is the fill byte everywhere plus the patches. Strings start with a length
    // byte, so 0x0B stands before the 11 characters of "Untitled 42". Some are split after that
    // byte because a following letter such as d or A would be read as part of the hex escape. The
    // paragraph style is the one case filled with zeros instead of FF.
    const struct {
        TOggettiHel kind;
        char fill;
        std::vector<Patch> patches;
    } cases[] = {
        {testoHtml,
         '\xFF',
         {{4, B({3})},
          {5, "\x0BUntitled 42"},
          {89, zero4},
          {93, B({0, 0, 0xFF, 0})},
          {97, B({0xFF, 0, 0, 0})},
          {101, B({0xF0, 0xF0, 0xF0, 0})},
          {189, B({1})},
          {191, B({0x09, 0x04})},
          {195, B({2})},
          {196, zero4},
          {200, B({0})},
          {288, zero4}}},
        {internetLink, '\xFF', {{4, B({5})}}},
        {zipLink, '\xFF', {}},
        {genLink, '\xFF', {{4, B({5})}, {89, zero4}}},
        {keyword, '\xFF', {{0, "\x01-"}}},
        {immagine, '\xFF', {{4, B({3})}, {77, zero4}, {666, B({0})}}},
        {mappaClic, '\xFF', {}},
        {programma, '\xFF', {{4, B({1})}}},
        {tabellaHtml,
         '\xFF',
         {{4, B({0})},
          {5, Repeat(1, 50)},
          {55, B({1})},
          {88, B({100, 100, 2, 2, 0, 1, 1, 0, 0})},
          {97, Repeat(0, 100)},
          {197, Repeat(0, 10)},
          {211, B({0xC3, 0xC2, 0xC1, 0})},
          {215, B({0x42, 0x41, 0x40, 0})},
          {219, B({2})}}},
        {mappaFrame, '\xFF', {{4, B({1})}, {5, "\x03Map"}}},
        {speclink, '\xFF', {{4, B({0})}, {19, "\x02Rv"}}},
        {shortObj, '\xFF', {{4, B({0})}}},
        {custom, '\xFF', {{4, B({0})}, {17, "\x0DNew prototype"}}},
        {dbloc,
         '\xFF',
         {{4, B({0})},
          {17,
           "\x02"
           "db"},
          {46, B({0})}}},
        {immagineNew, '\xFF', {{4, B({0})}}},
        {stileParagrafo,
         '\0',
         {{39,
           "\x05"
           "Arial"},
          {72, B({10, 0})},
          {79, B({0xFF, 0xFF})},
          {81, B({0, 0, 0xFF, 0})},
          {85, B({4})},
          {86, B({10, 0, 10, 0})},
          {94, B({0x00, 0x83})},
          {98, B({1})}}},
        {fontFace, '\xFF', {{4, B({0})}}},
        {formato, '\xFF', {{4, B({0})}}},
        {inputStat, '\xFF', {{4, B({0})}}},
        {inputDin, '\xFF', {{4, B({0})}}},
        {bottoneCGI, '\xFF', {{4, B({0})}}},
        {inizioForm, '\xFF', {{4, B({0})}}},
        {multiMedia, '\xFF', {{4, B({0})}}},
    };
    for (const auto& c : cases) {
        auto o = std::make_unique<TOKWoggetto>();
        o->SetKind(c.kind);
        o->Rec().Fill(0x5A);  // whatever was there before must not survive
        o->ExternalFileName = "old.gif";
        o->Release();
        EXPECT_EQ(Bytes(o->Rec()), Golden(c.fill, c.patches)) << "kind " << int(c.kind);
        EXPECT_TRUE(o->ExternalFileName.empty());
        // The golden records of these two kinds are nothing but fill bytes, and the test makes no
        // claim about IsFree for them.
        if (c.kind != zipLink && c.kind != mappaClic) {
            EXPECT_TRUE(o->IsFree()) << "kind " << int(c.kind);
        }
    }
}

TEST_F(EnvPinned, FreePageAndTableTakeTheirDefaultsFromTheHypertext) {
    Environment env;
    // These colours differ from the ones pinned in SetUp, so the table below can only match if it
    // asks the environment given to its set.
    env.buttonHighlight = 0x00112233;
    env.buttonShadow = 0x00445566;
    TOKWset set(&env);
    THypertextHeader& h = set.Header();
    h.SetI32(hdr::NewPageBackColor, 0x00010203);
    h.SetI32(hdr::NewPageBackImage, 7);
    h.SetI32(hdr::TextColor, 0x00040506);
    h.SetI32(hdr::LinkColor, 0x00070809);
    h.SetI32(hdr::VisitedColor, 0x000A0B0C);
    // The save counter becomes the change stamp of a page, a file and an image freed in this set,
    // which is why 33 is expected for all three.
    h.SetI32(hdr::SaveCounter, 33);

    // The header values have to be in place by now, since they are copied into the record on
    // release.
    auto page = Fresh(testoHtml, &set);
    const TObjectRecord& r = page->Rec();
    EXPECT_EQ(r.Get<rec::page::BackColor>(), 0x00010203u);
    EXPECT_EQ(r.Get<rec::page::BackImage>(), 7);
    EXPECT_EQ(r.Get<rec::page::TextColor>(), 0x00040506u);
    EXPECT_EQ(r.Get<rec::page::LinkColor>(), 0x00070809u);
    EXPECT_EQ(r.Get<rec::page::VisitedColor>(), 0x000A0B0Cu);
    EXPECT_EQ(r.Get<rec::page::ChangeStamp>(), 33);

    auto table = Fresh(tabellaHtml, &set);
    EXPECT_EQ(table->Rec().Get<rec::table::BorderLight>(), 0x00112233u);
    EXPECT_EQ(table->Rec().Get<rec::table::BorderDark>(), 0x00445566u);

    for (TOggettiHel k : {genLink, immagine}) EXPECT_EQ(Fresh(k, &set)->GetChangeStamp(), 33) << int(k);
}

TEST_F(EnvPinned, FreedPagesGetConsecutiveUntitledNumbers) {
    UntitledCounter = 0;
    auto first = Fresh(testoHtml);
    auto second = Fresh(testoHtml);
    EXPECT_EQ(first->GetName(), "Untitled 1");
    EXPECT_EQ(second->GetName(), "Untitled 2");
    // A second release takes a new number. Untitled 1 is not handed out again, although its page
    // has just been freed.
    first->Release();
    EXPECT_EQ(first->GetName(), "Untitled 3");
}

TEST(uOKWrecords, SetNameCutsToTheKindsLength) {
    // Longer than every cut length in the table. Where max is 300 the name must come back whole.
    const std::string longName(300, 'n');
    const struct {
        TOggettiHel kind;
        std::size_t max;
    } cases[] = {
        {testoHtml, 71}, {internetLink, 300}, {genLink, 78},        {keyword, 79},
        {immagine, 71},  {programma, 75},     {mappaFrame, 79},     {custom, 40},
        {dbloc, 15},     {immagineNew, 32},   {stileParagrafo, 32}, {fontFace, 32},
        {inputStat, 79}, {inputDin, 79},      {bottoneCGI, 79},     {inizioForm, 300},
    };
    // A link's address and a form's action are kept whole: cut short they
    // would lead elsewhere.
    for (const auto& c : cases) {
        auto o = Fresh(c.kind);
        o->SetName(longName);
        EXPECT_EQ(o->GetName(), longName.substr(0, c.max)) << int(c.kind);
        // The short name follows the long one in the same record, so a length or text left over
        // from before would show here.
        o->SetName("short");
        EXPECT_EQ(o->GetName(), "short") << int(c.kind);
    }
    // A page title of 100 characters keeps its first 71 and leaves the field after it alone.
    auto page = Fresh(testoHtml);
    page->SetName(std::string(100, 't'));
    // Byte 5 is the length byte of the title and bytes 6 to 76 hold its 71 characters.
    EXPECT_EQ(page->Rec().Byte(5), 71);
    // A free page holds FF bytes in this field, which read as -1. Title text running past its end
    // would change the value.
    EXPECT_EQ(page->Rec().Get<rec::page::BrowseGroup>(), -1);

    for (TOggettiHel k : {zipLink, tabellaHtml, speclink, shortObj, multiMedia}) {
        auto o = Fresh(k);
        // The whole record is compared, so a name written into any field of a kind that takes none
        // is noticed.
        const TObjectRecord before = o->Rec();
        o->SetName("ignored");
        EXPECT_EQ(o->Rec(), before) << int(k);
    }
}

TEST(uOKWrecords, FileNamesBelongToFilesImagesAndPrograms) {
    const std::string longName(200, 'f');
    const struct {
        TOggettiHel kind;
        std::size_t max;
    } cases[] = {{genLink, 78}, {immagine, 75}, {programma, 127}};
    for (const auto& c : cases) {
        auto o = Fresh(c.kind);
        // These objects have no hypertext, so there are no other files to avoid and the result is
        // simply the cut name.
        o->SetFileName(longName);
        EXPECT_EQ(o->GetFileName(), longName.substr(0, c.max)) << int(c.kind);
    }
    // Kinds without a file name must neither store one nor answer with bytes that belong to other
    // fields.
    for (TOggettiHel k : {keyword, zipLink, mappaClic, testoHtml, tabellaHtml}) {
        auto o = Fresh(k);
        const TObjectRecord before = o->Rec();
        o->SetFileName("file.zip");
        EXPECT_EQ(o->Rec(), before) << int(k);
        EXPECT_EQ(o->GetFileName(), "") << int(k);
    }
}

TEST(uOKWrecords, SetFileNameAvoidsNamesOtherFilesUse) {
    TOKWset set;
    // Both objects are registered in the same set, because that is how the second one can find the
    // name taken by the first.
    TOKWoggetto* taken = Add(set, immagine);
    taken->SetFileName("logo.gif");
    ASSERT_EQ(taken->GetFileName(), "logo.gif");
    TOKWoggetto* file = Add(set, genLink);
    file->SetFileName("logo.gif");
    EXPECT_FALSE(file->GetFileName().empty());
    // The comparison is made in lower case, so a new name that differs from the taken one only by
    // capitals would fail as well.
    EXPECT_NE(LowerAZ(file->GetFileName()), "logo.gif");
}

TEST(uOKWrecords, DataSizeByKind) {
    auto page = Fresh(testoHtml);
    EXPECT_EQ(page->GetDataSize(), 0);
    page->SetMainBlock(std::make_unique<TMemoryStream>(std::string(9, 'x')));
    // A page with no block counts 0, and with one it counts the bytes actually held in memory.
    EXPECT_EQ(page->GetDataSize(), 9);

    auto file = Fresh(genLink);
    file->Rec().Set<rec::file::MainSize>(1234);
    // No block is in memory here, so the size stored in the record is the answer.
    EXPECT_EQ(file->GetDataSize(), 1234);

    auto image = Fresh(immagine);
    image->Rec().Set<rec::image::MainSize>(99);
    EXPECT_EQ(image->GetDataSize(), 99);  // data still in the document file
    image->SetMainBlock(std::make_unique<TMemoryStream>(std::string(5, 'i')));
    // The record still says 99, but a block in memory takes precedence over the stored size.
    EXPECT_EQ(image->GetDataSize(), 5);

    auto proto = Fresh(custom);
    proto->Rec().Set<rec::proto::MainSize>(10);
    proto->Rec().Set<rec::proto::SecondSize>(5);
    // Prototypes and dbloc objects count both blocks: 10 + 5 here, 3 + 4 below.
    EXPECT_EQ(proto->GetDataSize(), 15);

    auto db = Fresh(dbloc);
    db->Rec().Set<rec::db::MainSize>(3);
    db->Rec().Set<rec::db::SecondSize>(4);
    EXPECT_EQ(db->GetDataSize(), 7);

    // A table counts no data here, whatever its stored main size says.
    auto table = Fresh(tabellaHtml);
    table->Rec().Set<rec::table::EmptyMainMark>(0);
    table->Rec().Set<rec::table::MainSize>(500);
    EXPECT_EQ(table->GetDataSize(), 0);
}

TEST(uOKWrecords, StylesCompareStoredAttributesAndFontsExceptForTheDefaults) {
    TOKWset set;
    TOKWoggetto* body = set.DefaultStyle();
    TOKWoggetto* inTable = set.DefaultTableStyle();
    ASSERT_TRUE(body && inTable);
    // The two default styles sit at indexes 0 and 1, and the special comparison below applies to
    // them.
    ASSERT_EQ(body->Index(), 0);
    ASSERT_EQ(inTable->Index(), 1);

    auto other = Fresh(stileParagrafo);
    other->InitNew();
    other->SetName("mine");
    const std::size_t at = rec::style::AttributesOffset;
    // Copies the 31 attribute bytes but not the font name, so that the font can be made different
    // on its own in the next line.
    std::memcpy(other->Rec().data() + at, body->Rec().data() + at, 31);
    other->Rec().SetStr<rec::style::FontName>(body->Rec().GetStr<rec::style::FontName>() + "X");
    // The in-memory tail differs the way it does after a save and a reload.
    std::memset(other->Rec().data() + 103, 0xFF, 12);

    // The comparison is not symmetric. Called on a default style it leaves the font out, called on
    // the other style it includes it, so swapping the object and the argument changes the answer.
    EXPECT_TRUE(body->SameContent(*other));
    EXPECT_TRUE(body->SameStyleAttributes(*other));
    EXPECT_TRUE(other->SameStyleAttributes(*body));
    EXPECT_FALSE(other->SameContent(*body));  // an unregistered style compares fonts too

    auto twin = Fresh(stileParagrafo);
    twin->InitNew();
    // Copying the complete record makes attributes and font equal. Changing the size alone must
    // then be enough to make both comparisons fail.
    twin->Rec() = other->Rec();
    EXPECT_TRUE(other->SameContent(*twin));
    twin->Rec().Set<rec::style::Size>(12);
    EXPECT_FALSE(other->SameContent(*twin));
    EXPECT_FALSE(other->SameStyleAttributes(*twin));

    // Same attributes as the table default, different font.
    std::memcpy(other->Rec().data() + at, inTable->Rec().data() + at, 31);
    EXPECT_TRUE(inTable->SameContent(*other));

    auto freeStyle = Fresh(stileParagrafo);
    auto freeTwin = Fresh(stileParagrafo);
    // Both records have just been filled with the same defaults, yet free styles do not count as
    // the same.
    EXPECT_FALSE(freeStyle->SameContent(*freeTwin));
    EXPECT_FALSE(freeStyle->SameStyleAttributes(*freeTwin));
}

TEST(uOKWrecords, SameContentOfLinksKeywordsAndImages) {
    auto a = Fresh(internetLink);
    auto b = Fresh(internetLink);
    a->InitNew();
    b->InitNew();
    a->SetName("http://x.org/");
    b->SetName("http://x.org/");
    EXPECT_TRUE(a->SameContent(*b));
    // One more character in the address is a different link.
    b->SetName("http://x.org/A");
    EXPECT_FALSE(a->SameContent(*b));

    auto k1 = Fresh(keyword);
    auto k2 = Fresh(keyword);
    EXPECT_FALSE(k1->SameContent(*k2));  // "-" is a free keyword
    // A name is enough to take a keyword out of the free state, so InitNew is not called for these
    // two.
    k1->SetName("Logo");
    k2->SetName("Logo");
    EXPECT_TRUE(k1->SameContent(*k2));
    // Objects of different kinds are not the same, whatever they hold.
    EXPECT_FALSE(k1->SameContent(*a));

    auto i1 = Fresh(immagine);
    auto i2 = Fresh(immagine);
    i1->InitNew();
    i2->InitNew();
    // Images match only if the stored size and the bytes in memory both agree, so both are set and
    // then changed one at a time. GIF9 has the right length but other bytes, while a stored size
    // of 5 fails with equal bytes.
    i1->Rec().Set<rec::image::MainSize>(4);
    i2->Rec().Set<rec::image::MainSize>(4);
    i1->SetMainBlock(std::make_unique<TMemoryStream>(std::string("GIF8")));
    i2->SetMainBlock(std::make_unique<TMemoryStream>(std::string("GIF8")));
    EXPECT_TRUE(i1->SameContent(*i2));
    i2->MainBlock()->Assign("GIF9");
    EXPECT_FALSE(i1->SameContent(*i2));
    i2->MainBlock()->Assign("GIF8");
    i2->Rec().Set<rec::image::MainSize>(5);
    EXPECT_FALSE(i1->SameContent(*i2));
    i2->Rec().Set<rec::image::MainSize>(4);
    i1->SetMainInDocumentFile(true);  // not readable yet: never the same
    EXPECT_FALSE(i1->SameContent(*i2));

    auto t1 = Fresh(tabellaHtml);
    auto t2 = Fresh(tabellaHtml);
    t1->InitNew();
    t2->InitNew();
    // Two tables made in the same way are still not treated as the same content.
    EXPECT_FALSE(t1->SameContent(*t2));
}

TEST(uOKWrecords, IdNamesOfFormElements) {
    // A control that always reports index 7, so the generated names below are known in advance.
    struct Index7 : TObjectControl {
        std::int32_t ControlIndex() const override { return 7; }
    };
    // The factory is global. It is set back to null at the end of the test, otherwise objects in
    // later tests would get these controls as well.
    SetVisualFactory([](TOKWoggetto&, TControlHost&) { return std::make_unique<Index7>(); });
    // Declared before the objects, so it is destroyed after them and their controls do not outlive
    // their host.
    TControlHost page;

    auto field = Fresh(inputStat);
    field->InitNew();
    field->SetName("");
    ASSERT_NE(field->CreateVisual(&page), nullptr);
    // With an empty name the id is built from the index of the control, which is why CreateVisual
    // has to run first.
    EXPECT_EQ(field->GetIdName(), "element7");
    field->SetName("MyField");
    // A name that is present wins over the index and is put in lower case.
    EXPECT_EQ(field->GetIdName(), "myfield");

    auto db = Fresh(dbloc);
    db->SetName("");
    // Without a control the index is -1, and it goes into the name as it stands.
    EXPECT_EQ(db->GetIdName(), "element-1");  // no control yet

    auto form = Fresh(inizioForm);
    form->InitNew();
    form->SetName("http://x.org/cgi");
    form->CreateVisual(&page);
    // The name of a form is its action address, so the id does not use it and takes the control
    // index with a prefix of its own.
    EXPECT_EQ(form->GetIdName(), "formstart7");

    // Kinds that are not form elements have no id name.
    EXPECT_EQ(Fresh(internetLink)->GetIdName(), "");
    SetVisualFactory(nullptr);
}

TEST(uOKWrecords, DisplayNamesOfSpecialLinksAndSmallObjects) {
    TOKWset set;
    TOKWoggetto* page = Add(set, testoHtml);
    page->SetName("Home");

    auto link = Fresh(speclink, &set);
    link->Rec().SetStr<rec::slink::WindowName>("a-rather-long-name!");
    // The action number alone picks the text. Only 2 and 9 add the window name, 7 and 10 stop
    // after their colon because this link supplies nothing to put there, and the unknown numbers 0
    // and 11 give an empty name.
    const struct {
        int action;
        std::string name;
    } actions[] = {
        {2, "Close window: a-rather-long-name!"},
        {3, "keywords window"},
        {4, "previous page"},
        {5, "next page"},
        {6, "Auto import"},
        {7, "Add in shopping cart: "},
        {8, "Print current frame/window."},
        {9, "Print frame/window: a-rather-long-name!"},
        {10, "Link plugin: "},
        {11, ""},
        {0, ""},
    };
    for (const auto& c : actions) {
        link->Rec().Set<rec::slink::Action>(static_cast<std::uint8_t>(c.action));
        EXPECT_EQ(link->GetName(), c.name) << c.action;
    }
    link->Rec().Set<rec::slink::Action>(status::slink::ShowPage);
    link->Rec().Set<rec::slink::OpenMode>(0);
    // To show a page, the link stores its id and the name is looked up through the set, so the
    // page has to be registered.
    link->Rec().Set<rec::slink::Target>(page->GetId());
    EXPECT_EQ(link->GetName(), "Home");
    link->Rec().Set<rec::slink::Target>(-1);
    EXPECT_EQ(link->GetName(), "");
    // Open mode 6 gives a fixed text where mode 0, with the same missing target, gave an empty
    // name.
    link->Rec().Set<rec::slink::OpenMode>(6);
    EXPECT_EQ(link->GetName(), "--");

    auto small = Fresh(shortObj, &set);
    // The status decides how the reference is read: as an object id, as a plain number or not at
    // all. The same object is used throughout, so blocks set further down stay in place for the
    // calls that follow.
    auto named = [&](int status, std::int32_t ref) {
        small->SetStatus(static_cast<std::uint8_t>(status));
        small->Rec().Set<rec::small::Reference>(ref);
        return small->GetName();
    };
    // An id with a valid kind but a slot that nothing occupies in this set. The lookup has to fail
    // quietly: status 13 gives an empty name, and status 22 keeps its label up to the colon.
    const std::int32_t missing = MakeObjectId(testoHtml, 999);
    EXPECT_EQ(named(13, page->GetId()), "Home");
    EXPECT_EQ(named(13, missing), "");
    EXPECT_EQ(named(14, 3), "Anchor: a3");
    EXPECT_EQ(named(21, page->GetId()), "Image reference: Home");
    EXPECT_EQ(named(22, missing), "Page or link reference:");
    EXPECT_EQ(named(23, page->GetId()), "Put here the text of page #: Home");
    EXPECT_EQ(named(24, page->GetId()), "Master object reference: Home");
    // Statuses 25 and 26 ignore the reference, even though it leads to a page with a name.
    EXPECT_EQ(named(25, page->GetId()), "X size");
    EXPECT_EQ(named(26, page->GetId()), "Y size");
    EXPECT_EQ(named(28, 4), "File #4");
    EXPECT_EQ(named(1, 4), "");
    // Nine characters and a closing zero byte make 10. Status 10 decodes &amp; and status 27 shows
    // the text as stored, and neither lets the zero byte through.
    small->SetMainBlock(std::make_unique<TMemoryStream>(std::string("a &amp; b\0", 10)));
    EXPECT_EQ(named(10, 0), "a & b");
    EXPECT_EQ(named(27, 0), "a &amp; b");
    // Four bytes of leading length 0 and 11 characters of code make 15. Statuses 11 and 12 read
    // this block from byte 4 and ignore the main block, which is still set.
    small->SetSecondBlock(std::make_unique<TMemoryStream>(std::string("\0\0\0\0<b>code</b>", 15)));
    EXPECT_EQ(named(11, 0), "<b>code</b>");
    EXPECT_EQ(named(12, 0), "<b>code</b>");
}

TEST(uOKWrecords, ReferencesInACircleGiveAnEmptyName) {
    TOKWset set;
    TOKWoggetto* a = Add(set, shortObj);
    TOKWoggetto* b = Add(set, shortObj);
    a->SetStatus(status::small::Reference);
    b->SetStatus(status::small::Reference);
    // The name of a leads to b and from there back to a. Without a stop GetName would call itself
    // without end. Both objects are registered, so the ids really do resolve.
    a->Rec().Set<rec::small::Reference>(b->GetId());
    b->Rec().Set<rec::small::Reference>(a->GetId());
    EXPECT_EQ(a->GetName(), "");

    // The shortest circle: a link that targets itself, this time through the target field of a
    // speclink.
    TOKWoggetto* self = Add(set, speclink);
    self->Rec().Set<rec::slink::OpenMode>(0);
    self->Rec().Set<rec::slink::Target>(self->GetId());
    EXPECT_EQ(self->GetName(), "");
}

TEST(uOKWtesto, ExportNameReadFromTheSecondBlock) {
    TOKWtesto page;
    page.SetKind(testoHtml);
    page.Release();
    EXPECT_EQ(page.GetExportName(), "");
    // The name starts at byte 8, behind two four-byte numbers, and the second number is its
    // length. Length 8 cuts intro.htmXYZ to intro.ht, and the 7 in the first number does not move
    // the start.
    page.SetSecondBlock(std::make_unique<TMemoryStream>(std::string("\x07\0\0\0\x08\0\0\0intro.htmXYZ", 20)));
    EXPECT_EQ(page.GetExportName(), "intro.ht");
    // Seven bytes are too few for the two numbers, so there is no name.
    page.SecondBlock()->Assign("nothing");
    EXPECT_EQ(page.GetExportName(), "");  // read anew: a replaced block never leaves a stale name

    TOKWtesto damaged;
    damaged.SetKind(testoHtml);
    // The length reads as 65535 with only two bytes behind it, so the name is cut to what is
    // there.
    damaged.SetSecondBlock(std::make_unique<TMemoryStream>(std::string("\0\0\0\0\xFF\xFF\0\0ab", 10)));
    EXPECT_EQ(damaged.GetExportName(), "ab");
    TOKWtesto negative;
    negative.SetKind(testoHtml);
    // The length is read as signed, so FF FF FF FF is -1 and gives no name. Taken as unsigned it
    // would be a huge count, cut to ab like the case before.
    negative.SetSecondBlock(
        std::make_unique<TMemoryStream>(std::string("\0\0\0\0\xFF\xFF\xFF\xFF"
                                                    "ab",
                                                    10)));
    EXPECT_EQ(negative.GetExportName(), "");
}
