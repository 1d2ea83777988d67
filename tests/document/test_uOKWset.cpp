#include "document/uOKWset.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "document/uOKWlistItems.h"
#include "document/uOKWtesto.h"
#include "document/uOKWstatus.h"
#include "platform/Streams.h"
#include "tests/document/DocumentTestKit.h"

namespace tavora {
namespace {

Environment TestEnv() {
    Environment env;
    env.userName = "tester";
    env.codePage = 1252;
    env.pixelsPerInch = 96;
    env.tempRoot = "/tmp/";
    return env;
}

// A new object of the kind, made the usual way and registered at `index`.
template <typename T = TOKWoggetto>
T* Add(TOKWset& set, TOggettiHel kind, const std::string& name, std::int32_t index = -1) {
    auto* object = new T;
    object->SetKind(kind);
    object->SetHypertext(&set);
    object->Release();
    object->InitNew();
    if (!name.empty()) object->SetName(name);
    object->Register(index);
    return static_cast<T*>(object);
}

// Records what the hypertext does to an object it holds.
struct Probe : TOKWoggetto {
    int* releases = nullptr;
    bool* destroyed = nullptr;
    void Release() override {
        if (releases) ++*releases;
        TOKWoggetto::Release();
    }
    ~Probe() override {
        if (destroyed) *destroyed = true;
    }
};

class TOKWsetTest : public ::testing::Test {
protected:
    Environment env = TestEnv();
    TOKWset set{&env};
};

TEST_F(TOKWsetTest, AnySlotTakesTheOwnFreeSlotThenTheFirstFreeOneThenAppends) {
    TOKWoggetto* k[5];
    for (int i = 0; i < 5; ++i) k[i] = Add(set, keyword, "kw" + std::to_string(i));
    k[1]->Release();
    k[3]->Release();
    ASSERT_TRUE(k[3]->IsFree());

    set.Modified = false;
    TOKWoggetto* first = Add(set, keyword, "first");  // its own index 0 is in use
    EXPECT_EQ(first->Index(), 1);
    EXPECT_TRUE(set.Modified);

    auto* own = new TOKWoggetto;
    own->SetKind(keyword);
    own->SetHypertext(&set);
    own->Release();
    own->SetName("own");
    own->SetIndex(3);
    set.Modified = false;
    own->Register(-1);
    EXPECT_EQ(own->Index(), 3);
    EXPECT_EQ(set.GetObjectAt(keyword, 3), own);
    EXPECT_TRUE(own->Registered());
    EXPECT_TRUE(set.Modified);

    set.Modified = false;
    TOKWoggetto* last = Add(set, keyword, "last");
    EXPECT_EQ(last->Index(), 5);
    EXPECT_EQ(set.Count(keyword), 6);
    EXPECT_EQ(set.CountUsed(keyword), 6);
    EXPECT_TRUE(set.Modified);
}

// However an object in use becomes free, the next object made takes the
// lowest free slot, as a search through every slot would find it: the ids
// stored in records, page texts and the page tree depend on it.
TEST_F(TOKWsetTest, FreedSlotsAreTakenAgainLowestFirstHoweverTheirObjectsWereFreed) {
    const auto freeRecord = [](TOggettiHel kind) {
        TOKWoggetto blank;
        blank.SetKind(kind);
        blank.Release();
        return blank.Rec();
    };
    struct Case {
        const char* how;
        TOggettiHel kind;
        std::function<void(TOKWset&, TOKWoggetto&)> free;
    };
    const Case cases[] = {
        {"released", testoHtml, [](TOKWset&, TOKWoggetto& o) { o.Release(); }},
        {"status set", testoHtml,
         [](TOKWset&, TOKWoggetto& o) { o.SetStatus(std::uint8_t(status::FreeOf(o.Kind()))); }},
        {"status byte written", testoHtml,
         [](TOKWset&, TOKWoggetto& o) { o.Rec().SetByte(rec::StatusOffset, std::uint8_t(status::FreeOf(o.Kind()))); }},
        {"free record copied in", testoHtml, [&](TOKWset&, TOKWoggetto& o) { o.Rec() = freeRecord(o.Kind()); }},
        {"read back from a free copy", testoHtml,
         [](TOKWset&, TOKWoggetto& o) {
             TOKWtesto copy;
             copy.SetKind(testoHtml);
             copy.Release();
             TMemoryStream stream;
             copy.SaveToStream(stream);
             stream.SetPosition(0);
             ASSERT_TRUE(o.LoadFromStream(stream));
         }},
        {"assigned a free object", testoHtml,
         [](TOKWset& set, TOKWoggetto& o) {
             TOKWtesto copy;
             copy.SetKind(testoHtml);
             copy.SetHypertext(&set);
             copy.Release();
             copy.SetIndex(o.Index());
             o.Assign(copy);
         }},
        {"slot emptied", testoHtml,
         [](TOKWset& set, TOKWoggetto& o) {
             set.ClearSlot(o.Kind(), o.Index());
             delete &o;  // ours again once the slot let it go
         }},
        {"keyword named -", keyword, [](TOKWset&, TOKWoggetto& o) { o.SetName("-"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        TOKWset fresh{&env};
        const auto make = [&] {
            return c.kind == testoHtml ? Add<TOKWtesto>(fresh, testoHtml, "page") : Add(fresh, keyword, "kw");
        };
        const std::int32_t first = fresh.Count(c.kind);
        std::vector<TOKWoggetto*> made;
        for (int i = 0; i < 60; ++i) made.push_back(make());
        ASSERT_EQ(made.back()->Index(), first + 59);
        const auto freeAt = [&](int i) {
            c.free(fresh, *made[std::size_t(i)]);
            if (TOKWoggetto* held = fresh.GetObjectAt(c.kind, first + i)) EXPECT_TRUE(held->IsFree());
        };
        freeAt(40);
        freeAt(7);
        freeAt(23);
        EXPECT_EQ(make()->Index(), first + 7);
        freeAt(3);  // below the slot just taken
        EXPECT_EQ(make()->Index(), first + 3);
        EXPECT_EQ(make()->Index(), first + 23);
        EXPECT_EQ(make()->Index(), first + 40);
        EXPECT_EQ(make()->Index(), first + 60);
        EXPECT_EQ(fresh.Count(c.kind), first + 61);
    }
}

// Making objects one after another looks at each slot about once, not at
// every slot for every object; freed slots are still found lowest first.
TEST_F(TOKWsetTest, MakingManyObjectsLooksAtEachSlotAboutOnce) {
    constexpr int Pages = 3000;
    const std::int32_t first = set.Count(testoHtml);
    const std::uint64_t before = set.SlotsSearched();
    for (int i = 0; i < Pages; ++i) ASSERT_EQ(Add<TOKWtesto>(set, testoHtml, "p")->Index(), first + i);
    EXPECT_LT(set.SlotsSearched() - before, std::uint64_t(4 * Pages));

    for (int i = 0; i < Pages; i += 10) set.GetObjectAt(testoHtml, first + i)->Release();
    const std::uint64_t again = set.SlotsSearched();
    for (int i = 0; i < Pages; i += 10) ASSERT_EQ(Add<TOKWtesto>(set, testoHtml, "again")->Index(), first + i);
    EXPECT_LT(set.SlotsSearched() - again, std::uint64_t(4 * Pages));
    EXPECT_EQ(Add<TOKWtesto>(set, testoHtml, "last")->Index(), first + Pages);
}

// A document read from its file brings its own tables: their free slots are
// found, whatever was searched in the document before.
TEST_F(TOKWsetTest, ADocumentReadFromItsFileHasItsFreeSlotsFound) {
    const std::string file =
        (std::filesystem::temp_directory_path() / ("tavora-slots-" + std::to_string(::getpid()) + ".okw")).string();
    TOKWset saved{&env};
    const std::int32_t first = saved.Count(testoHtml);
    for (int i = 0; i < 10; ++i) Add<TOKWtesto>(saved, testoHtml, "p" + std::to_string(i));
    saved.GetObjectAt(testoHtml, first + 4)->Release();
    ASSERT_TRUE(saved.SaveToFile(file, 2, TSaveMode::Copy));

    for (int i = 0; i < 20; ++i) Add<TOKWtesto>(set, testoHtml, "mine");  // searched far past slot 4
    set.LockOnLoad = false;
    ASSERT_TRUE(set.LoadFromFile(file));
    EXPECT_EQ(Add<TOKWtesto>(set, testoHtml, "new")->Index(), first + 4);
    EXPECT_EQ(Add<TOKWtesto>(set, testoHtml, "next")->Index(), first + 10);
    std::filesystem::remove(file);
}

// Windows, lists, reader histories and the texts readers show name pages by
// number: the slot of a page deleted while the document is open goes to no
// new page, across saves, until the document is read anew. Its own page put
// back (an undo) takes it; other kinds' slots are taken again as before.
TEST_F(TOKWsetTest, ADeletedPagesSlotGoesToNoNewPageUntilTheDocumentIsReadAnew) {
    const std::string file =
        (std::filesystem::temp_directory_path() / ("tavora-retired-" + std::to_string(::getpid()) + ".okw")).string();
    set.LockOnLoad = false;
    const std::int32_t first = set.Count(testoHtml);
    for (int i = 0; i < 5; ++i) Add<TOKWtesto>(set, testoHtml, "p" + std::to_string(i));
    const std::int32_t gone = first + 2;
    // As deleting a page does: the hypertext is told, then the page released.
    set.PageGoing(gone);
    set.GetObjectAt(testoHtml, gone)->Release();
    TOKWoggetto* word = Add(set, keyword, "word");
    const std::int32_t wordSlot = word->Index();
    word->Release();

    EXPECT_EQ(Add<TOKWtesto>(set, testoHtml, "new")->Index(), first + 5);
    EXPECT_TRUE(set.GetObjectAt(testoHtml, gone)->IsFree());
    EXPECT_EQ(Add(set, keyword, "another")->Index(), wordSlot);

    // A save reads the document back: the slot stays out of use.
    ASSERT_TRUE(set.SaveToFile(file));
    ASSERT_TRUE(set.GetObjectAt(testoHtml, gone)->IsFree());
    EXPECT_EQ(Add<TOKWtesto>(set, testoHtml, "after the save")->Index(), first + 6);

    // Its page put back into its own slot takes it.
    auto back = std::make_unique<TOKWtesto>();
    back->SetKind(testoHtml);
    back->SetHypertext(&set);
    back->Release();
    back->InitNew();
    back->SetName("back");
    EXPECT_EQ(set.RegisterObject(testoHtml, gone, back.get()), gone);
    EXPECT_FALSE(set.GetObjectAt(testoHtml, gone)->IsFree());

    // Read anew, a page free in the file is free for the next page.
    TOKWset read{&env};
    read.LockOnLoad = false;
    ASSERT_TRUE(read.LoadFromFile(file));
    ASSERT_TRUE(read.GetObjectAt(testoHtml, gone)->IsFree());
    EXPECT_EQ(Add<TOKWtesto>(read, testoHtml, "new")->Index(), gone);
    std::filesystem::remove(file);
    std::filesystem::remove(std::filesystem::path(file).replace_extension(".bak"));
}

// A window or an undo step may hold the object in a slot: a new version put
// into that slot leaves the object where it is, released, with the new
// content, and the version stays its caller's.
TEST_F(TOKWsetTest, ExplicitSlotKeepsTheObjectItHeldAndGivesItTheNewContent) {
    int releases = 0;
    bool destroyed = false;
    Probe* held = Add<Probe>(set, keyword, "held");
    held->releases = &releases;
    held->destroyed = &destroyed;
    Add(set, keyword, "other");

    set.Modified = false;
    EXPECT_EQ(set.RegisterObject(keyword, 0, held), 0);  // the object itself stays
    EXPECT_EQ(releases, 0);
    EXPECT_FALSE(destroyed);

    auto version = std::make_unique<TOKWoggetto>();
    version->SetKind(keyword);
    version->SetHypertext(&set);
    version->Release();
    version->InitNew();
    version->SetName("taker");
    version->Register(0);
    EXPECT_EQ(releases, 1);
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(set.GetObjectAt(keyword, 0), held);
    EXPECT_TRUE(held->Registered());
    EXPECT_EQ(held->Index(), 0);
    EXPECT_EQ(held->GetName(), "taker");
    EXPECT_FALSE(version->Registered());
    EXPECT_TRUE(version->IsFree()) << "the version keeps what the slot's object had: released";
    EXPECT_TRUE(set.Modified);

    // An index past the table appends: the result is the new last index.
    TOKWoggetto* far = Add(set, keyword, "far", 100);
    EXPECT_EQ(far->Index(), 2);
    EXPECT_EQ(set.Count(keyword), 3);
}

TEST_F(TOKWsetTest, KindsOutsideTheTablesAreRefused) {
    auto object = std::make_unique<TOKWoggetto>();
    set.Modified = false;
    for (int kind : {-1, 25, 26, 27, 255}) EXPECT_EQ(set.RegisterObject(AsKind(kind), -1, object.get()), -1) << kind;
    EXPECT_FALSE(object->Registered());
    EXPECT_FALSE(set.Modified);
    EXPECT_EQ(set.RegisterObject(keyword, -1, nullptr), -1);
}

TEST_F(TOKWsetTest, LookupsOfBadIdsAnswerNothing) {
    Add<TOKWtesto>(set, testoHtml, "");
    Add(set, keyword, "kw");
    ASSERT_EQ(set.Count(testoHtml), 1);
    struct Case {
        std::int32_t id;
        const char* what;
    } cases[] = {
        {-1, "no object"},
        {static_cast<std::int32_t>(0x6F000000), "local id"},
        {static_cast<std::int32_t>(0x6F000001), "local id"},
        {static_cast<std::int32_t>(0xFF000001), "working id"},
        {MakeObjectId(testoHtml, 1), "page index == count"},
        {MakeObjectId(none, 0), "none"},
        {MakeObjectId(testoHtmlRtf, 0), "testoHtmlRtf"},
    };
    for (const Case& c : cases) EXPECT_EQ(set.GetObject(c.id), nullptr) << c.what;
    EXPECT_NE(set.GetObject(MakeObjectId(keyword, 0)), nullptr);
    EXPECT_EQ(set.GetObjectAt(keyword, -1), nullptr);
    EXPECT_EQ(set.GetObjectAt(keyword, 0x1000000), nullptr);

    EXPECT_EQ(set.Count(none), 0);
    EXPECT_EQ(set.Count(testoHtmlRtf), 0);
    EXPECT_EQ(set.Count(AsKind(-1)), 0);
    EXPECT_EQ(set.CountUsed(testoHtmlRtf), 0);
}

TEST_F(TOKWsetTest, Version1IdsResolveThroughTheRemap) {
    TOKWoggetto* image = Add(set, immagine, "pic");
    TOKWoggetto* file = Add(set, genLink, "doc.pdf");
    set.OldIds() = {MakeObjectId(mappaClic, 7), MakeObjectId(zipLink, 2)};
    set.NewIds() = {image->GetId(), file->GetId()};

    EXPECT_EQ(set.GetObject(MakeObjectId(mappaClic, 7)), image);
    EXPECT_EQ(set.GetObject(MakeObjectId(zipLink, 2)), file);
    EXPECT_EQ(set.GetObject(MakeObjectId(mappaClic, 2)), nullptr);  // not remapped, table empty
}

TEST_F(TOKWsetTest, ClearSlotEmptiesTheSlotWithoutDestroyingTheObject) {
    TOKWoggetto* moving = Add(set, keyword, "moving");
    Add(set, keyword, "stays");
    set.ClearSlot(keyword, 0);
    std::unique_ptr<TOKWoggetto> owned(moving);  // ours again
    EXPECT_EQ(set.GetObjectAt(keyword, 0), nullptr);
    EXPECT_EQ(set.Count(keyword), 2);
    EXPECT_EQ(owned->GetName(), "moving");

    TOKWoggetto* next = Add(set, keyword, "next");  // an empty slot counts as free
    EXPECT_EQ(next->Index(), 0);
}

TEST_F(TOKWsetTest, UniqueNameCountsOnlyObjectsInUse) {
    Add(set, keyword, "Logo");
    Add(set, keyword, "Logo 1");
    Add(set, keyword, "Logo 2")->Release();  // a free keyword is named "-"
    EXPECT_EQ(set.UniqueName("Logo", keyword), "Logo 2");
    EXPECT_EQ(set.UniqueName("LOGO", keyword), "LOGO 2");
    EXPECT_EQ(set.UniqueName("Other", keyword), "Other");

    // A free style keeps its name, which must not count either.
    Add(set, stileParagrafo, "Logo")->SetStatus(status::inuse::InUse);
    Add(set, stileParagrafo, "Logo 1")->SetStatus(status::inuse::InUse);
    Add(set, stileParagrafo, "Logo 2")->SetStatus(status::inuse::Free);
    EXPECT_EQ(set.UniqueName("Logo", stileParagrafo), "Logo 2");
    EXPECT_FALSE(set.NameExists("Logo 2", stileParagrafo));
    EXPECT_TRUE(set.NameExists("logo 1", stileParagrafo));
}

TEST_F(TOKWsetTest, FindSameNameAnswersTheFirstObjectInUse) {
    TOKWoggetto* first = Add(set, keyword, "Home");
    Add(set, keyword, "home");
    TOKWoggetto probe;
    probe.SetKind(keyword);
    probe.SetName("HOME");
    EXPECT_EQ(set.FindSameName(probe), first);
    probe.SetName("away");
    EXPECT_EQ(set.FindSameName(probe), nullptr);
}

TEST_F(TOKWsetTest, SpecialObjectsAreMadeOnceAndRemadeWhenTheirIdLeadsNowhere) {
    TOKWoggetto* props = set.GetGlobalProps();  // the new document made it
    EXPECT_EQ(props->Kind(), dbloc);
    EXPECT_EQ(props->Rec().Get<rec::db::Role>(), 1);
    EXPECT_EQ(set.Header().I32(hdr::GlobalPropsId), props->GetId());
    EXPECT_EQ(set.GetGlobalProps(), props);

    TOKWoggetto* tree = set.GetPageTreeObject();
    EXPECT_EQ(tree->Kind(), shortObj);
    EXPECT_EQ(tree->Status(), 10);
    EXPECT_EQ(set.Header().I32(hdr::PageTreeId), tree->GetId());
    EXPECT_EQ(set.GetPageTreeObject(), tree);
    TOKWoggetto* custom = set.GetCustomTreeObject();
    EXPECT_NE(custom, tree);
    EXPECT_EQ(set.Header().I32(hdr::CustomTreeId), custom->GetId());

    set.Header().SetI32(hdr::GlobalPropsId, MakeObjectId(dbloc, 500));
    TOKWoggetto* remade = set.GetGlobalProps();
    EXPECT_NE(remade, props);
    EXPECT_EQ(set.Header().I32(hdr::GlobalPropsId), remade->GetId());
}

TEST_F(TOKWsetTest, CharSetAndGlobalMarginAreSiteOptions) {
    set.SetCharSet("utf-8");
    EXPECT_EQ(set.GetCharSet(), "utf-8");
    EXPECT_EQ(set.GetSiteOption("charset"), "utf-8");

    EXPECT_EQ(set.GetGlobalMargin(), -1);
    set.SetGlobalMargin(12);
    EXPECT_EQ(set.GetGlobalMargin(), 12);
    EXPECT_EQ(set.GetSiteOption("GlobalMargin"), "12");

    set.SetFontCharSet(204);
    EXPECT_EQ(set.GetFontCharSet(), 204);
    EXPECT_EQ(set.GetSiteOption("fcharset"), "204");
}

TEST(TOKWsetMemory, ADocumentThatClosesGivesItsMemoryBackToTheSystem) {
    const Environment env = TestEnv();
    struct Case {
        const char* name;
        std::function<void(std::unique_ptr<TOKWset>&)> close;
    };
    const Case cases[] = {
        {"a new document", [](std::unique_ptr<TOKWset>& set) { set->NewDocument(); }},
        {"the document freed", [](std::unique_ptr<TOKWset>& set) { set.reset(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const long before = testkit::ResidentKb();
        ASSERT_GT(before, 0);
        auto set = std::make_unique<TOKWset>(&env);
        // Many pages of a few KB: their blocks come from the allocator's
        // heap, not from mappings of their own that go back as they are freed.
        const std::string words(2000, 'w');
        for (int i = 0; i < 5000; ++i) testkit::AddPage(*set, "<Z S0 >" + std::to_string(i) + words);
        // Made after the pages, as the program's other blocks are: the room
        // the pages leave is not at the heap's end, which goes back on its own.
        auto above = std::make_unique<char[]>(100 * 1024);
        above[0] = 1;
        const long full = testkit::ResidentKb();
        const long grown = full - before;
        ASSERT_GT(grown, 8 * 1024) << "the pages should take several MB";
        c.close(set);
        const long closed = testkit::ResidentKb();
        EXPECT_LT(closed - before, grown / 2)
            << "before " << before << " KB, full " << full << " KB, closed " << closed << " KB";
    }
}

TEST(TOKWsetOptions, FontCharSetFromTheStoredOption) {
    struct Case {
        const char* stored;
        int expected;
    } cases[] = {{"", 1}, {"-1", 1}, {"abc", 1}, {"0", 0}, {"204", 204}};
    Environment env = TestEnv();
    for (const Case& c : cases) {
        TOKWset set(&env);
        set.SetSiteOption("FCharSet", c.stored);
        EXPECT_EQ(set.GetFontCharSet(), c.expected) << '"' << c.stored << '"';
    }
}

TEST_F(TOKWsetTest, ExportPrefixIsLowerCaseAndLongOnesLiveInTheOption) {
    set.Header().SetStr(hdr::ExportPrefix, 16, "MySITE");
    EXPECT_EQ(set.GetExpPrefix(), "mysite");

    set.SetExpPrefix("short");
    EXPECT_EQ(set.Header().Str(hdr::ExportPrefix, 16), "short");
    EXPECT_EQ(set.GetSiteOption("extendedprefix"), "");  // stays unused

    const std::string twenty = "ABCDEFGHIJKLMNOPQRST";
    set.SetExpPrefix(twenty);
    EXPECT_EQ(set.Header().Str(hdr::ExportPrefix, 16), twenty.substr(0, 16));
    EXPECT_EQ(set.GetSiteOption("extendedprefix"), twenty);
    EXPECT_EQ(set.GetExpPrefix(), "abcdefghijklmnopqrst");

    set.SetExpPrefix("again");  // the option is in use now, so it follows
    EXPECT_EQ(set.GetSiteOption("extendedprefix"), "again");
    EXPECT_EQ(set.Header().Str(hdr::ExportPrefix, 16), "again");
}

struct FakeEditor : IFrameSetEditor {
    int clears = 0;
    void* frame = nullptr;
    void ClearFrames() override { ++clears; }
    void* FindFrame(const std::string& name) override { return name == "main" ? frame : nullptr; }
};

TEST_F(TOKWsetTest, ClearEmptiesTheDocumentAndTellsTheEditors) {
    FakeEditor a, b, gone;
    int frameA = 0, frameB = 0;
    a.frame = &frameA;
    b.frame = &frameB;
    const std::int32_t atA = set.RegisterFrameSet(&a);
    set.LeaveFrameSet(set.RegisterFrameSet(&gone));
    const std::int32_t atB = set.RegisterFrameSet(&b);
    EXPECT_EQ(set.FindFrame("main", nullptr), &frameA);
    EXPECT_EQ(set.FindFrame("main", &a), &frameB);
    EXPECT_EQ(set.FindFrame("side", nullptr), nullptr);

    Add(set, keyword, "kw");
    set.OKWFileName = "site.okw";
    set.SetUndoDeep(30);
    set.SetCharSet("utf-8");
    set.Clear();

    EXPECT_EQ(a.clears, 1);
    EXPECT_EQ(b.clears, 1);
    EXPECT_EQ(gone.clears, 0);
    EXPECT_FALSE(set.Modified);
    EXPECT_EQ(set.OKWFileName, "");
    for (int kind = 0; kind < KindCount; ++kind) EXPECT_EQ(set.Count(AsKind(kind)), 0) << kind;
    EXPECT_EQ(set.DefaultStyle(), nullptr);
    EXPECT_EQ(set.DefaultTableStyle(), nullptr);
    EXPECT_EQ(set.UndoList().Depth(), 30);

    set.SetUndoDeep(1);  // below 2 the list keeps its own depth
    set.Clear();
    EXPECT_EQ(set.UndoList().Depth(), 10);
    // The editors go before the hypertext: they leave it first.
    set.LeaveFrameSet(atA);
    set.LeaveFrameSet(atB);
}

// A cache of the hypertext's objects forgets them before every way the
// hypertext lets go of them all, and finds the hypertext gone when it goes
// first; a cache that goes first is no longer told.
TEST(TOKWsetObjectCache, IsEmptiedWithItsHypertextBeforeTheObjectsGo) {
    struct Cache : TObjectCache {
        using TObjectCache::TObjectCache;
        TOKWoggetto* held = nullptr;
        bool* destroyed = nullptr;
        int forgets = 0;
        void ObjectsGone() override {
            ++forgets;
            EXPECT_FALSE(*destroyed) << "told after the object went";
            held = nullptr;
        }
    };
    const Environment env = TestEnv();
    const std::string file = ::testing::TempDir() + "cache_" + std::to_string(::getpid()) + ".okw";
    {
        TOKWset saved(&env);
        Add(saved, keyword, "kw");
        ASSERT_TRUE(saved.SaveToFile(file, 2, TSaveMode::Copy));
    }
    const std::vector<std::pair<const char*, std::function<void(TOKWset&)>>> ways = {
        {"new document", [](TOKWset& set) { set.NewDocument(); }},
        {"clear", [](TOKWset& set) { set.Clear(); }},
        {"a document read", [&](TOKWset& set) { EXPECT_TRUE(set.LoadFromFile(file)); }},
    };
    for (const auto& [name, way] : ways) {
        SCOPED_TRACE(name);
        TOKWset set(&env);
        bool destroyed = false;
        Cache cache(set);
        { Cache early(set); }  // left the list with its end
        Probe* probe = Add<Probe>(set, keyword, "probe");
        probe->destroyed = &destroyed;
        cache.held = probe;
        cache.destroyed = &destroyed;
        way(set);
        EXPECT_TRUE(destroyed);
        EXPECT_GE(cache.forgets, 1);
        EXPECT_EQ(cache.held, nullptr);
        EXPECT_EQ(cache.Hypertext(), &set);
    }
    bool destroyed = false;
    auto set = std::make_unique<TOKWset>(&env);
    Cache cache(*set);
    cache.destroyed = &destroyed;
    Add<Probe>(*set, keyword, "probe")->destroyed = &destroyed;
    set.reset();
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(cache.forgets, 1);
    EXPECT_EQ(cache.Hypertext(), nullptr);  // and its end touches nothing
    std::remove(file.c_str());
}

TEST_F(TOKWsetTest, UniqueArchiveNameAvoidsEveryArchivedFile) {
    Add(set, immagine, "pic")->Rec().SetStr<rec::image::ArchiveName>("pic.gif");
    TOKWoggetto* freeFile = Add(set, genLink, "doc.PDF");
    freeFile->SetStatus(status::file::Free);  // free, but still counts
    ASSERT_TRUE(freeFile->IsFree());

    set.Random().seed(7);
    EXPECT_EQ(set.UniqueArchiveName("/home/u/other.gif"), "other.gif");
    const std::regex generated("ed[0-9a-f]{6}\\.(gif|GIF|pdf)");
    for (const char* file : {"C:\\pics\\PIC.GIF", "pic.gif", "/tmp/doc.pdf"}) {
        const std::string name = set.UniqueArchiveName(file);
        EXPECT_TRUE(std::regex_match(name, generated)) << file << " -> " << name;
    }
    EXPECT_EQ(set.UniqueArchiveName("pic.gif").substr(8), ".gif");
}

TEST_F(TOKWsetTest, PageFrameMapComesFromThePageRecord) {
    auto* page = Add<TOKWtesto>(set, testoHtml, "");
    TOKWoggetto* map = Add(set, mappaFrame, "map");
    const std::pair<std::int32_t, TOKWoggetto*> cases[] = {{0, map}, {5, nullptr}, {-1, nullptr}, {0x1000000, nullptr}};
    for (const auto& [field, expected] : cases) {
        page->Rec().Set<rec::page::FrameMap>(field);
        EXPECT_EQ(set.GetPageFrameMap(0), expected) << field;
    }
    EXPECT_EQ(set.GetPageFrameMap(1), nullptr);
}

// A scratch hypertext serving another reads its bytes in the other's code
// page: by the same font charset, or, where the served one's default charset
// stands for its own environment's page, by the charset of that page. It
// declares the same set and counts as unchanged.
TEST(ScratchHypertext, TakesTheCodePageOfTheHypertextItServes) {
    struct Case {
        int servedEnvironment, servedCharset, scratchEnvironment, codePage;
    };
    const Case cases[] = {
        {1252, 238, 1252, 1250}, {1252, 204, 1250, 1251}, {1251, 1, 1252, 1251},
        {1250, 1, 1250, 1250},   {1251, 0, 1251, 1252},   {1252, 1, 1251, 1252},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.servedEnvironment) + " " + std::to_string(c.servedCharset) + " " +
                     std::to_string(c.scratchEnvironment));
        Environment servedEnv = TestEnv(), scratchEnv = TestEnv();
        servedEnv.codePage = c.servedEnvironment;
        scratchEnv.codePage = c.scratchEnvironment;
        TOKWset served(&servedEnv), scratch(&scratchEnv);
        served.NewDocument();
        served.SetFontCharSet(c.servedCharset);
        served.SetCharSet("windows-" + std::to_string(c.codePage));
        scratch.NewDocumentFor(served);
        EXPECT_EQ(DocumentCodePage(served), c.codePage);
        EXPECT_EQ(DocumentCodePage(scratch), c.codePage);
        EXPECT_EQ(scratch.GetCharSet(), served.GetCharSet());
        EXPECT_FALSE(scratch.Modified);
    }
}

}  // namespace
}  // namespace tavora
