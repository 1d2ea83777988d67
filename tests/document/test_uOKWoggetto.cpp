#include "document/uOKWoggetto.h"

#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "document/uOKWstatus.h"
#include "platform/Messages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace tavora;

namespace {

std::unique_ptr<TOKWoggetto> Fresh(TOggettiHel kind, TOKWset* set = nullptr) {
    std::unique_ptr<TOKWoggetto> o =
        kind == testoHtml ? std::make_unique<TOKWtesto>() : std::make_unique<TOKWoggetto>();
    o->SetKind(kind);
    o->SetHypertext(set);
    o->Release();
    return o;
}

TOKWoggetto* Add(TOKWset& set, TOggettiHel kind) {
    auto o = Fresh(kind, &set);
    o->InitNew();
    o->Register(-1);
    EXPECT_TRUE(o->Registered());
    return o.release();
}

class RecordingResponder : public IMessageResponder {
public:
    RecordingResponder() { SetMessageResponder(this); }
    ~RecordingResponder() override { SetMessageResponder(nullptr); }
    int Answer(const MessageRequest& request) override {
        texts.push_back(request.text);
        return idOK;
    }
    std::vector<std::string> texts;
};

struct FakeControl : TObjectControl {
    std::int32_t index = 7;
    bool hidden = false;
    std::int32_t ControlIndex() const override { return index; }
    bool IsHidden(int) const override { return hidden; }
    int Width() const override { return 30; }
    int Height() const override { return 20; }
};

// Installs factories that make a FakeControl for every object, and removes them.
class Factories : public ::testing::Test {
protected:
    void SetUp() override {
        SetVisualFactory([](TOKWoggetto&, TControlHost&) { return std::make_unique<FakeControl>(); });
        SetPrintFactory([](TOKWoggetto&, void*) { return std::make_unique<FakeControl>(); });
    }
    void TearDown() override {
        SetVisualFactory(nullptr);
        SetPrintFactory(nullptr);
    }
    TControlHost page;
};

}  // namespace

TEST(uOKWoggetto, NewObjectIsUnassignedAndUnregistered) {
    TOKWoggetto o;
    EXPECT_EQ(o.Kind(), testoHtmlRtf);
    EXPECT_FALSE(o.Registered());
    EXPECT_EQ(o.Hypertext(), nullptr);
    EXPECT_FALSE(o.HasMainBlock());
    EXPECT_EQ(o.SecondBlock(), nullptr);
    EXPECT_EQ(o.PrintIndex, -1);
    EXPECT_EQ(o.LocalId, -1);
    EXPECT_EQ(o.Visual(), nullptr);
    o.SetIndex(0x123);
    o.SetKind(immagineNew);
    EXPECT_EQ(o.GetId(), 0x10000123);
}

TEST(uOKWoggetto, InitNewSetsTheInUseStatusOfEachKind) {
    const struct {
        TOggettiHel kind;
        std::uint8_t status;
        bool stillFree;
    } cases[] = {
        {testoHtml, 0, false},  {internetLink, 4, false}, {zipLink, 0xFF, false},     {genLink, 4, false},
        {immagine, 0, false},   {mappaClic, 0xFF, false}, {programma, 1, true},       {tabellaHtml, 2, false},
        {mappaFrame, 2, false}, {speclink, 1, false},     {shortObj, 1, false},       {custom, 1, false},
        {dbloc, 7, false},      {immagineNew, 1, false},  {stileParagrafo, 1, false}, {fontFace, 1, false},
        {formato, 1, false},    {inputStat, 1, false},    {inputDin, 1, false},       {bottoneCGI, 1, false},
        {inizioForm, 1, false}, {multiMedia, 1, false},
    };
    for (const auto& c : cases) {
        auto o = Fresh(c.kind);
        o->InitNew();
        EXPECT_EQ(o->Status(), c.status) << int(c.kind);
        EXPECT_EQ(o->IsFree(), c.stillFree) << int(c.kind);
    }
    auto kw = Fresh(keyword);
    kw->InitNew();
    EXPECT_TRUE(kw->IsFree());  // a keyword is in use once it has a name

    auto page = Fresh(testoHtml);
    page->SetMainBlock(std::make_unique<TMemoryStream>(std::string("old text")));
    page->InitNew();
    ASSERT_NE(page->MainBlock(), nullptr);
    EXPECT_EQ(page->MainBlock()->Bytes(), std::string("<Z S0 >\0", 8));
}

TEST(uOKWoggetto, InitNewStampsWithTheSaveCounter) {
    TOKWset set;
    set.Header().SetI32(hdr::SaveCounter, 12);
    for (TOggettiHel k : {testoHtml, genLink, immagine}) {
        auto o = Fresh(k, &set);
        o->SetChangeStamp(3);
        o->InitNew();
        EXPECT_EQ(o->GetChangeStamp(), 12) << int(k);
        o->SetChangeStamp(5);
        EXPECT_EQ(o->GetChangeStamp(), 5) << int(k);
    }
    // Other kinds keep no stamp and answer the current counter.
    auto table = Fresh(tabellaHtml, &set);
    const TObjectRecord before = table->Rec();
    table->SetChangeStamp(5);
    EXPECT_EQ(table->Rec(), before);
    EXPECT_EQ(table->GetChangeStamp(), 12);
    EXPECT_EQ(Fresh(tabellaHtml)->GetChangeStamp(), 0);
}

TEST(uOKWoggetto, RegisterOnceAndSetKindLeavesTheSlot) {
    TOKWset set;
    TOKWoggetto* o = Add(set, internetLink);
    const std::int32_t index = o->Index();
    EXPECT_EQ(set.GetObjectAt(internetLink, index), o);
    const std::int32_t count = set.Count(internetLink);

    o->Register(5);  // already registered: nothing changes
    EXPECT_EQ(o->Index(), index);
    EXPECT_EQ(set.Count(internetLink), count);
    EXPECT_EQ(set.GetObjectAt(internetLink, index), o);

    o->SetKind(speclink);
    EXPECT_FALSE(o->Registered());
    EXPECT_EQ(set.GetObjectAt(internetLink, index), nullptr);
    EXPECT_EQ(set.Count(internetLink), count);  // the slot stays, empty

    std::unique_ptr<TOKWoggetto> owned(o);  // the caller owns it again
    owned->Release();
    owned->InitNew();
    owned->Register(-1);
    ASSERT_TRUE(owned->Registered());
    EXPECT_EQ(set.GetObject(owned->GetId()), owned.get());
    owned.release();

    TOKWoggetto loose;
    loose.SetKind(keyword);
    loose.Register(-1);  // no hypertext: stays unregistered
    EXPECT_FALSE(loose.Registered());
}

TEST(uOKWoggetto, KeywordIsFreeOnlyWhenNamedDash) {
    auto kw = Fresh(keyword);
    EXPECT_TRUE(kw->IsFree());
    kw->SetName("x");
    EXPECT_FALSE(kw->IsFree());
    kw->Rec().SetByte(4, 0);  // no status byte: whatever lies there does not count
    EXPECT_FALSE(kw->IsFree());
    kw->SetName("-");
    EXPECT_TRUE(kw->IsFree());
}

TEST(uOKWoggetto, FloatingPageImages) {
    const struct {
        std::uint8_t alignment;
        bool floating;
        bool set;
        std::uint8_t after;
    } cases[] = {
        {254, true, true, 255}, {3, false, false, 3},  {255, true, false, 4},
        {254, true, false, 4},  {2, false, true, 255},
    };
    for (const auto& c : cases) {
        auto image = Fresh(immagineNew);
        image->Rec().Set<rec::pimg::Alignment>(c.alignment);
        EXPECT_EQ(image->IsFloating(), c.floating) << int(c.alignment);
        EXPECT_EQ(image->GetAlignment(), c.alignment);
        image->SetFloating(c.set);
        EXPECT_EQ(image->Rec().Get<rec::pimg::Alignment>(), c.after) << int(c.alignment) << " " << c.set;
    }
    auto table = Fresh(tabellaHtml);
    const TObjectRecord before = table->Rec();
    table->SetFloating(true);
    EXPECT_EQ(table->Rec(), before);
    EXPECT_FALSE(table->IsFloating());
    EXPECT_EQ(table->GetAlignment(), 4);
    EXPECT_EQ(Fresh(shortObj)->GetAlignment(), 5);
}

TEST(uOKWoggetto, HypertextLinks) {
    const struct {
        std::uint8_t status;
        std::string address;
        bool hypertext;
    } cases[] = {
        {6, "anything", true},
        {7, "ondix://doc.okw#3", true},
        {7, "http://x.org/", false},
        {4, "ondix:", false},
    };
    for (const auto& c : cases) {
        auto link = Fresh(internetLink);
        link->SetStatus(c.status);
        link->SetName(c.address);
        EXPECT_EQ(link->IsHypertextLink(), c.hypertext) << c.address;
    }
    auto special = Fresh(speclink);
    special->SetStatus(status::slink::AutoImport);
    EXPECT_FALSE(special->IsHypertextLink());
}

TEST(uOKWoggetto, AssignImageMakesAPageImage) {
    TOKWset set;
    Add(set, immagine);
    TOKWoggetto* image = Add(set, immagine);
    image->SetName("A picture name longer than thirty-two characters");
    image->Rec().Set<rec::image::Width>(120);
    image->Rec().Set<rec::image::Height>(80);
    image->Rec().Set<rec::image::Alignment>(2);
    image->SetMainBlock(std::make_unique<TMemoryStream>(std::string("GIF89a")));

    TOKWoggetto copy;
    copy.Assign(*image);
    EXPECT_EQ(copy.Kind(), immagineNew);
    EXPECT_FALSE(copy.HasMainBlock());
    EXPECT_EQ(copy.SecondBlock(), nullptr);
    EXPECT_EQ(copy.Hypertext(), &set);
    const TObjectRecord& r = copy.Rec();
    EXPECT_EQ(r.Get<rec::pimg::MainPicture>(), image->Index());
    EXPECT_EQ(r.Get<rec::pimg::Status>(), 1);
    EXPECT_EQ(r.Get<rec::pimg::LowResPicture>(), -1);
    EXPECT_EQ(r.Get<rec::pimg::RolloverPicture>(), -1);
    EXPECT_EQ(r.Get<rec::pimg::Alignment>(), 2);
    EXPECT_EQ(r.Get<rec::pimg::Byte14>(), 0);
    EXPECT_EQ(r.Get<rec::pimg::Byte23>(), 0);
    EXPECT_EQ(r.Get<rec::pimg::NaturalWidth>(), 120);
    EXPECT_EQ(r.Get<rec::pimg::NaturalHeight>(), 80);
    EXPECT_EQ(r.Get<rec::pimg::Width>(), 120);
    EXPECT_EQ(r.Get<rec::pimg::Height>(), 80);
    EXPECT_EQ(r.Get<rec::pimg::Color24>(), 0xFF0000u);
    EXPECT_EQ(copy.GetName(), "A picture name longer than thirt");
    EXPECT_EQ(r.Get<rec::pimg::Link>(), -1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.data()) + rec::pimg::ZonesOffset, 480),
              std::string(480, '\xFF'));
    EXPECT_FALSE(copy.IsFree());

    // Zones of an image made from an old clickable map are handed on.
    image->Rec().Set<rec::image::OldMapId>(0x42);
    image->Rec().SetAt<std::int32_t>(rec::image::ZonesOffset + 16, 0x01000002);
    TOKWoggetto mapped;
    mapped.Assign(*image);
    EXPECT_EQ(mapped.Rec().At<std::int32_t>(rec::pimg::ZonesOffset + 16), 0x01000002);
    EXPECT_EQ(
        std::memcmp(mapped.Rec().data() + rec::pimg::ZonesOffset, image->Rec().data() + rec::image::ZonesOffset, 480),
        0);
}

TEST(uOKWoggetto, AssignCopiesBlocksIntoOwnStreams) {
    auto source = Fresh(tabellaHtml);
    source->InitNew();
    source->SetIndex(4);
    source->SetMainBlock(std::make_unique<TMemoryStream>(std::string("cells")));
    source->SetSecondBlock(std::make_unique<TMemoryStream>(std::string("attrs")));

    TOKWoggetto copy;
    copy.Assign(*source);
    EXPECT_EQ(copy.Kind(), tabellaHtml);
    EXPECT_EQ(copy.Index(), 4);
    EXPECT_EQ(copy.Rec(), source->Rec());
    ASSERT_TRUE(copy.MainBlock() && copy.SecondBlock());
    source->MainBlock()->Assign("changed");
    source->SecondBlock()->Assign("changed");
    EXPECT_EQ(copy.MainBlock()->Bytes(), "cells");
    EXPECT_EQ(copy.SecondBlock()->Bytes(), "attrs");

    // A source without blocks leaves the copy's own; data in the document file is shared.
    auto bare = Fresh(tabellaHtml);
    bare->InitNew();
    copy.Assign(*bare);
    EXPECT_EQ(copy.MainBlock()->Bytes(), "cells");
    EXPECT_EQ(copy.SecondBlock()->Bytes(), "attrs");
    auto inFile = Fresh(genLink);
    inFile->SetMainInDocumentFile(true);
    copy.Assign(*inFile);
    EXPECT_EQ(copy.Kind(), genLink);
    EXPECT_TRUE(copy.MainInDocumentFile());
    EXPECT_EQ(copy.MainBlock(), nullptr);
}

TEST(uOKWoggetto, ReleaseFreesDependentSpecialLinks) {
    TOKWset set;
    TOKWoggetto* page = Add(set, testoHtml);
    // Each case: the kind, how to make it name `id` in its record, and the status it needs.
    const struct {
        TOggettiHel kind;
        std::uint8_t status;
        std::size_t field;
        bool floating;
    } cases[] = {
        {shortObj, 13, rec::small::Reference::offset, false},
        {dbloc, 7, rec::db::LinksOffset + 12, false},
        {immagineNew, 1, rec::pimg::ZonesOffset + 29 * rec::zone::Bytes, false},
        {immagineNew, 1, rec::pimg::Link::offset, true},
        {bottoneCGI, 1, rec::button::Link::offset, false},
    };
    for (const auto& c : cases) {
        TOKWoggetto* link = Add(set, speclink);
        ASSERT_FALSE(link->IsFree());
        TOKWoggetto* holder = Add(set, c.kind);
        holder->SetStatus(c.status);
        holder->Rec().SetAt<std::int32_t>(c.field, link->GetId());
        if (c.floating) holder->SetFloating(true);
        holder->Release();
        EXPECT_TRUE(holder->IsFree()) << int(c.kind);
        EXPECT_TRUE(link->IsFree()) << int(c.kind) << " at " << c.field;
    }

    // Only special links are released; a link field naming a page leaves it alone,
    // and a non-floating image keeps the link of its whole area.
    TOKWoggetto* keep = Add(set, speclink);
    TOKWoggetto* holder = Add(set, immagineNew);
    holder->Rec().SetAt<std::int32_t>(rec::pimg::ZonesOffset, page->GetId());
    holder->Rec().Set<rec::pimg::Link>(keep->GetId());
    holder->Rec().Set<rec::pimg::Alignment>(4);
    holder->Release();
    EXPECT_FALSE(page->IsFree());
    EXPECT_FALSE(keep->IsFree());

    TOKWoggetto* small = Add(set, shortObj);
    small->SetStatus(status::small::Comment);
    small->Rec().Set<rec::small::Reference>(keep->GetId());
    small->Release();
    EXPECT_FALSE(keep->IsFree());
}

TEST(uOKWoggetto, ReleaseDropsBlocksAndKeepsTheSlot) {
    TOKWset set;
    TOKWoggetto* page = Add(set, testoHtml);
    page->SetSecondBlock(std::make_unique<TMemoryStream>(std::string("meta")));
    page->ExternalFileName = "x.htm";
    const std::int32_t id = page->GetId();
    page->Release();
    EXPECT_TRUE(page->IsFree());
    EXPECT_FALSE(page->HasMainBlock());
    EXPECT_EQ(page->SecondBlock(), nullptr);
    EXPECT_TRUE(page->ExternalFileName.empty());
    EXPECT_EQ(set.GetObject(id), page);
    EXPECT_TRUE(page->Registered());

    auto file = Fresh(genLink);
    file->SetMainInDocumentFile(true);
    file->Release();
    EXPECT_FALSE(file->HasMainBlock());
}

TEST_F(Factories, ControlsComeFromTheFactories) {
    RecordingResponder messages;
    auto page0 = Fresh(testoHtml);
    EXPECT_EQ(static_cast<TOKWoggetto*>(page0.get())->TOKWoggetto::CreateVisual(&page), nullptr);
    EXPECT_EQ(static_cast<TOKWoggetto*>(page0.get())->TOKWoggetto::CreatePrintual(nullptr), nullptr);
    EXPECT_EQ(messages.texts, (std::vector<std::string>{"Internal error: this must not be used!",
                                                        "Internal error: this must not be used!"}));
    EXPECT_FALSE(page0->PlacementPending);

    auto field = Fresh(inputStat);
    field->InitNew();
    EXPECT_EQ(field->CreateVisual(nullptr), nullptr);  // not a page view
    EXPECT_EQ(field->GetControlIndex(), -1);
    int w = 1, h = 1;
    field->GetVisualExtent(100, w, h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);

    TObjectControl* visual = field->CreateVisual(&page);
    ASSERT_NE(visual, nullptr);
    EXPECT_TRUE(field->PlacementPending);
    EXPECT_EQ(field->Visual(), visual);
    EXPECT_EQ(field->GetControlIndex(), 7);
    field->GetVisualExtent(100, w, h);
    EXPECT_EQ(w, 30);
    EXPECT_EQ(h, 22);  // form fields stand 2 pixels taller
    static_cast<FakeControl*>(visual)->hidden = true;
    field->GetVisualExtent(100, w, h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 12);

    auto image = Fresh(immagineNew);
    image->CreateVisual(&page);
    image->GetVisualExtent(100, w, h);
    EXPECT_EQ(h, 20);
    EXPECT_EQ(image->GetControlIndex(), 7);

    // Kinds whose controls keep no stable index.
    auto link = Fresh(internetLink);
    link->CreateVisual(&page);
    EXPECT_EQ(link->GetControlIndex(), -1);

    auto button = Fresh(bottoneCGI);
    EXPECT_NE(button->CreatePrintual(nullptr), nullptr);
    EXPECT_TRUE(button->PlacementPending);
}

TEST(uOKWoggetto, NoFactoryMeansNoControl) {
    auto field = Fresh(inputStat);
    TControlHost page;
    EXPECT_EQ(field->CreateVisual(&page), nullptr);
    EXPECT_EQ(field->CreatePrintual(nullptr), nullptr);
    EXPECT_FALSE(field->PlacementPending);
}
