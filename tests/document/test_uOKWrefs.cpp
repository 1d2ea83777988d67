/*
 * Checks how objects of a hypertext set point at each other: how a reference id is resolved, what
 * kind of use one object makes of another, and what happens to those uses when the target is
 * deleted or swapped. Most tests build a small set through the fixture, write ids or indexes
 * straight into records and data blocks, call one operation and compare the raw fields and bytes
 * afterwards. Some record fields hold a full object id and others only an index within the kind,
 * so each setup has to store the form its field expects. Messages go to a recording responder,
 * which lets tests check error reports too.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "document/uOKWrefs.h"
#include "document/uOKWset.h"
#include "document/uOKWtagscan.h"
#include "document/uOKWtesto.h"
#include "document/uOKWstatus.h"
#include "foundation/u3Utils.h"
#include "platform/Messages.h"

namespace tavora {
namespace {

// Keeps a copy of each request and gives the default answer for its kind, so the code under test
// carries on while the test can later look at the text, the kind and the number of messages.
struct RecordingResponder : IMessageResponder {
    int Answer(const MessageRequest& request) override {
        seen.push_back(request);
        return DefaultAnswer(request.kind);
    }
    std::vector<MessageRequest> seen;
};

Environment TestEnv() {
    Environment env;
    env.userName = "tester";
    env.codePage = 1252;
    return env;
}

// Packs the values as 4 raw bytes each in the byte order of the machine, the form in which the
// binary blocks below are built. I32s({8, -1, 7}) is therefore 12 bytes long.
std::string I32s(std::initializer_list<std::int32_t> values) {
    std::string out;
    for (std::int32_t v : values) {
        char b[4];
        std::memcpy(b, &v, 4);
        out.append(b, 4);
    }
    return out;
}

// A property block: N, then the lines, each ended by CR LF.
std::string Props(std::initializer_list<std::string> lines) {
    // The count is of lines, not of name and value pairs: Props({"home", "-1"}) starts with 2 and
    // describes a single property.
    std::string out = I32s({static_cast<std::int32_t>(lines.size())});
    for (const auto& l : lines) out += l + "\r\n";
    return out;
}

// Two forms of the same tag: one takes the id from an object, the other takes a raw id, which also
// allows tags for ids that belong to no object.
std::string Ref(const TOKWoggetto* object) { return MakeRefTag(static_cast<std::uint32_t>(object->GetId())); }
std::string Ref(std::int32_t id) { return MakeRefTag(static_cast<std::uint32_t>(id)); }

// Members are built in the order they are declared and destroyed in reverse. The environment must
// stay ahead of the set, which is constructed from its address.
class RefsTest : public ::testing::Test {
protected:
    void SetUp() override { SetMessageResponder(&responder); }
    // The responder is a member of the fixture, so it is unhooked here, before it is destroyed;
    // otherwise a dangling pointer would stay installed after the test.
    void TearDown() override { SetMessageResponder(nullptr); }

    // Builds an object that knows its kind and its set but has no slot in the set. Kind and set
    // are assigned before Release and InitNew run, and the name comes last. Tests use this form
    // for objects that are to become local to one page, and for one that must not take a slot.
    template <typename T = TOKWoggetto>
    T* Make(TOggettiHel kind, const std::string& name = {}) {
        auto* object = new T;
        object->SetKind(kind);
        object->SetHypertext(&set);
        object->Release();
        object->InitNew();
        if (!name.empty()) object->SetName(name);
        return object;
    }
    // Makes the object and then registers it. Indexes count up within a kind, so after one filler
    // image the next image has index 1; tests that write literal indexes depend on the order of
    // their Add calls.
    template <typename T = TOKWoggetto>
    T* Add(TOggettiHel kind, const std::string& name = {}) {
        T* object = Make<T>(kind, name);
        object->Register(-1);
        return object;
    }
    TOKWtesto* AddPage(const std::string& title, const std::string& text = "<Z S0 >") {
        auto* page = Add<TOKWtesto>(testoHtml, title);
        // The text block ends with a zero byte. It is appended as a one-character string because
        // adding the literal "\0" would add nothing.
        page->SetMainBlock(std::make_unique<TMemoryStream>(text + std::string(1, '\0')));
        return page;
    }
    std::string TextOf(TOKWoggetto* page) { return MainText(*page); }

    RecordingResponder responder;
    Environment env = TestEnv();
    TOKWset set{&env};
};

// Local ids start at 0x6F000000 and count positions in the page's own list, while other ids are
// looked up in the set. Ids that fit neither, or that name something which cannot be a link
// target, must give null.
TEST_F(RefsTest, ResolvingReferenceIds) {
    TOKWtesto* page = AddPage("Home");
    TOKWtesto* other = AddPage("Other");
    auto* local = Make(internetLink, "http://local.example/");

    struct Case {
        std::int32_t id;
        TOKWoggetto* expected;
    };
    {
        SCOPED_TRACE("empty local list");
        EXPECT_EQ(page->GetObjectByRef(0x6F000000), nullptr);
    }
    // This call is what puts the link in the page's list. The same id gave null just above, when
    // the list was still empty, so the order of the two checks matters.
    EXPECT_EQ(local->IsContainedIn(page), 0x6F000000);
    const Case cases[] = {
        {-1, nullptr},
        {other->GetId(), other},
        {0x08000000, nullptr},  // embedded-object ids are not link targets
        {0x6F000000, local},
        {0x6F000001, nullptr},  // past the local list
        {static_cast<std::int32_t>(0xFF000000u), nullptr},
        {0x70000000, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(page->GetObjectByRef(c.id), c.expected);
    }
}

// IsContainedIn does more than ask: for an unregistered link or jump it adds the object to the
// page's list, records the owner and the local id in the object, and returns that id.
TEST_F(RefsTest, MakingReferencesForATextGivesEachLocalObjectOnePlace) {
    TOKWtesto* page = AddPage("Home");
    auto* link = Make(internetLink, "http://a.example/");
    const std::int32_t first = link->IsContainedIn(page);
    EXPECT_EQ(first, 0x6F000000);
    // A repeated call must return the same id and must not add a second entry, which the size
    // check below confirms.
    EXPECT_EQ(link->IsContainedIn(page), first);
    ASSERT_EQ(page->LocalObjects.size(), 1u);
    EXPECT_EQ(link->OwnerText, page);
    EXPECT_EQ(link->LocalId, first);

    auto* special = Make(speclink);
    // The second local object sits at position 1, hence 0x6F000000 + 1.
    EXPECT_EQ(special->IsContainedIn(page), 0x6F000001);

    // Registered objects and unregistered objects of other kinds keep their ids.
    TOKWoggetto* registered = Add(internetLink, "http://b.example/");
    EXPECT_EQ(registered->IsContainedIn(page), registered->GetId());
    auto* table = Make(tabellaHtml);
    // The table is not registered, so its index is set by hand. Its id is then made from kind and
    // index, and it does not enter the local list, whose size is still 2 below.
    table->SetIndex(4);
    EXPECT_EQ(table->IsContainedIn(page), MakeObjectId(tabellaHtml, 4));
    EXPECT_EQ(page->LocalObjects.size(), 2u);

    // Without a page there is no list to join: the result is -1 and exactly one error message.
    EXPECT_EQ(link->IsContainedIn(nullptr), -1);
    ASSERT_EQ(responder.seen.size(), 1u);
    EXPECT_EQ(responder.seen[0].text, "Bug calling IsContainedIn :( !");
    EXPECT_EQ(responder.seen[0].kind, MessageKind::Error);

    // Texts own their unregistered local objects.
    for (TOKWoggetto* o : page->LocalObjects) delete o;
    // The pointers have just been deleted, so the list is emptied before the page can use them
    // again.
    page->LocalObjects.clear();
}

// UsesObject answers with a number that tells how an object uses the given id, and 0 when it does
// not. The setup makes one user for each kind of use, and the table below pairs each with its
// code.
TEST_F(RefsTest, UsageCodes) {
    Add(immagine, "filler");
    // The filler took index 0, so this image has index 1. The literal 1s stored in image fields
    // below all mean this picture, and the assertion guards that assumption.
    TOKWoggetto* image = Add(immagine, "picture");  // index 1
    ASSERT_EQ(image->Index(), 1);
    const std::int32_t imageId = image->GetId();
    TOKWtesto* target = AddPage("Target");
    const std::int32_t targetId = target->GetId();
    TOKWoggetto* file = Add(genLink);
    TOKWoggetto* word = Add(keyword, "cats");

    // An image as the background of a table cell, the table inside a page.
    TOKWoggetto* table = Add(tabellaHtml);
    table->Rec().Set<rec::table::Rows>(2);
    table->Rec().Set<rec::table::Columns>(2);
    // One entry for each cell of the 2 by 2 table. A top byte of 03 marks a picture with its index
    // in the low bits, so 0x03000000 | 1 is image 1 in the third cell; 0x00FF00 is a plain colour
    // and -1 means no background.
    table->SetMainBlock(std::make_unique<TMemoryStream>(I32s({-1, 0x00FF00, 0x03000000 | 1, -1})));
    // The table's tag is followed by its four cells, each closed by <T>. The page does not name
    // the image itself and reaches it only through the table.
    TOKWtesto* cells = AddPage("Cells", "<Z S0 >" + Ref(table) + "<Z S1 >a<T><Z S1 >b<T><Z S1 ><T><Z S1 ><T><Z S0 >");

    TOKWtesto* background = AddPage("Background");
    background->Rec().Set<rec::page::BackImage>(1);

    TOKWoggetto* pageImage = Add(immagineNew);
    // With no main picture, the rollover picture is the only way this object can lead to the
    // image.
    pageImage->Rec().Set<rec::pimg::MainPicture>(-1);
    pageImage->Rec().Set<rec::pimg::RolloverPicture>(1);
    TOKWtesto* pictured = AddPage("Pictured", "<Z S0 >x" + Ref(pageImage) + "y");

    TOKWoggetto* button = Add(bottoneCGI);
    button->Rec().Set<rec::button::Image>(1);
    // A button stores its image as an index but its link as a full id.
    button->Rec().Set<rec::button::Link>(targetId);

    TOKWoggetto* frame = Add(inputStat);
    frame->SetStatus(status::field::Floating);
    frame->Rec().Set<rec::field::FrameImage>(1);
    // Unlike the button's link, the page in a floating frame is stored as an index.
    frame->Rec().Set<rec::field::FramePage>(target->Index());

    TOKWoggetto* sound = Add(multiMedia);
    sound->Rec().Set<rec::media::Preview>(1);
    sound->Rec().Set<rec::media::Media>(file->GetId());

    TOKWtesto* coded = AddPage("Coded");
    // The second block starts with a 4-byte number, and the raw HTML follows. A placeholder in it
    // is a marker such as !RefI: and then the id as exactly eight hex digits.
    coded->SetSecondBlock(std::make_unique<TMemoryStream>(
        I32s({0}) + "<img src=\"!RefI:" + IntToHexLower(std::uint32_t(imageId), 8) + "\">"));

    TOKWtesto* tagged = AddPage("Tagged");
    // Keyword slots are 4-byte indexes, so slot 3 lies 12 bytes past the start. Using a later slot
    // shows that the search does not stop at the first one.
    tagged->Rec().SetAt<std::int32_t>(rec::page::KeywordsOffset + 4 * 3, word->Index());

    TOKWtesto* framed = AddPage("Framed");
    framed->Rec().Set<rec::page::HeaderPage>(targetId);
    TOKWtesto* slides = AddPage("Slides");
    slides->Rec().Set<rec::page::SlidePage>(targetId);
    TOKWtesto* linking = AddPage("Linking", "<Z S0 >see " + Ref(targetId) + "there<%>");

    TOKWoggetto* jump = Add(speclink);
    jump->Rec().Set<rec::slink::Target>(targetId);
    // A zone that leads to the page through a jump counts as leading to it.
    TOKWoggetto* zoned = Add(immagineNew);
    // The link is the first number of a zone entry, here the fourth zone. It holds the id of the
    // jump, not of the page, so the page is found only by following the jump.
    zoned->Rec().SetAt<std::int32_t>(rec::pimg::ZonesOffset + 3 * rec::zone::Bytes, jump->GetId());

    TOKWoggetto* reference = Add(shortObj);
    reference->SetStatus(status::small::Reference);
    reference->Rec().Set<rec::small::Reference>(targetId);

    TOKWoggetto* prototype = Add(custom, "Card");
    // The block starts with the size in bytes of a file list, here 8 for the two ids 0 and the
    // file, and the property lines come after it. Each property is a name and a type number: type
    // 6 takes a page and type 7 an image, as the instance below shows.
    prototype->SetMainBlock(
        std::make_unique<TMemoryStream>(I32s({8, 0, file->GetId()}) + Props({"Home", "6", "Logo", "7"})));
    TOKWoggetto* instance = Add(multiMedia);
    // For an instance the media field names the prototype, and the block gives values for the
    // prototype's properties. Names are matched without regard to case: "home" finds "Home".
    instance->SetStatus(status::media::Instance);
    instance->Rec().Set<rec::media::Media>(prototype->GetId());
    // If the preview counted here, the image would be reported as 7; the table expects 15, which
    // comes from the "logo" value.
    instance->Rec().Set<rec::media::Preview>(1);  // not a use for an instance
    instance->SetMainBlock(
        std::make_unique<TMemoryStream>(Props({"home", std::to_string(targetId), "logo", std::to_string(imageId)})));

    TOKWoggetto* store = Add(dbloc);
    // Links are 4-byte ids, so offset 8 is the third one.
    store->Rec().SetAt<std::int32_t>(rec::db::LinksOffset + 8, targetId);
    store->Rec().Set<rec::db::Image>(imageId);

    TOKWtesto* freed = AddPage("Freed");
    freed->Rec().Set<rec::page::BackImage>(1);
    // The background is set before the release, so the expected 0 shows that a freed object counts
    // as using nothing.
    freed->Release();

    struct Case {
        const char* what;
        TOKWoggetto* object;
        std::int32_t id;
        int expected;
    };
    // The code names the kind of use, not the path to it: the cell picture gives 3 both for the
    // table and for the page that embeds it. A page image seen through its page gives 1, the same
    // as a link in the text.
    const Case cases[] = {
        {"image in a table cell, through the page", cells, imageId, 3},
        {"the table itself", table, imageId, 3},
        {"page background", background, imageId, 2},
        {"rollover picture through the page", pictured, imageId, 1},
        {"button image", button, imageId, 9},
        {"floating frame image", frame, imageId, 8},
        {"multimedia preview", sound, imageId, 7},
        {"raw-HTML placeholder", coded, imageId, 6},
        {"keyword slot", tagged, word->GetId(), 1},
        {"header page", framed, targetId, 4},
        {"slide page", slides, targetId, 5},
        {"link in the text", linking, targetId, 1},
        {"jump target", jump, targetId, 10},
        {"zone through a jump", zoned, targetId, 11},
        {"small object reference", reference, targetId, 12},
        {"prototype file list", prototype, file->GetId(), 13},
        {"multimedia file", sound, file->GetId(), 14},
        {"instance prototype", instance, prototype->GetId(), 15},
        {"instance page value", instance, targetId, 15},
        {"instance image value", instance, imageId, 15},
        {"data block link", store, targetId, 16},
        {"data block image", store, imageId, 16},
        {"button link", button, targetId, 9},
        {"floating frame page", frame, targetId, 8},
        {"free page", freed, imageId, 0},
        {"page without the image", linking, imageId, 0},
        {"keyword on a page without it", framed, word->GetId(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.object->UsesObject(c.id), c.expected);
    }
    // Asked for all of them at once, each object answers for every id what
    // it answers for that id alone.
    const std::vector<std::int32_t> ids{imageId, targetId, file->GetId(), word->GetId(), prototype->GetId()};
    // The batch search must agree with the single one, so the ids are handed over together and the
    // expected list is built by asking for them one at a time.
    const TGoneIds asked(ids);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", all ids at once");
        TObjectUses uses;
        ObjectsUsedBy(*c.object, asked, uses);
        TObjectUses alone;
        // Only nonzero codes go into the expected list, so the batch search must not report an id
        // that the object does not use.
        for (const std::int32_t id : ids)
            if (const int code = c.object->UsesObject(id)) alone.emplace_back(id, code);
        // Both lists are sorted because the order in which uses are found is not being tested.
        // Duplicates are kept, so an id reported twice would still fail the comparison.
        std::sort(uses.begin(), uses.end());
        std::sort(alone.begin(), alone.end());
        EXPECT_EQ(uses, alone);
    }
}

// One call on a page cleans its text, its record, its raw HTML, the zones of images embedded in it
// and the header of the set. Each place has its own value for "no page".
TEST_F(RefsTest, RemovingReferencesToADeletedPage) {
    TOKWtesto* gone = AddPage("Gone");
    const std::int32_t goneId = gone->GetId();
    TOKWtesto* other = AddPage("Other");
    set.Header().SetI32(hdr::HeaderPage, goneId);
    set.Header().SetI32(hdr::FooterPage, other->GetId());
    set.Header().SetI32(hdr::CoverPage, goneId);
    set.Header().SetI32(hdr::ContentsPage, goneId);

    TOKWoggetto* jump = Add(speclink);
    jump->Rec().Set<rec::slink::Target>(goneId);
    TOKWoggetto* zoned = Add(immagineNew);
    zoned->Rec().Set<rec::pimg::MainPicture>(-1);
    // The first zone reaches the page through the jump and the second names it directly, so both
    // paths are exercised.
    zoned->Rec().SetAt<std::int32_t>(rec::pimg::ZonesOffset, jump->GetId());
    zoned->Rec().SetAt<std::int32_t>(rec::pimg::ZonesOffset + rec::zone::Bytes, goneId);

    const std::string hex = IntToHexLower(std::uint32_t(goneId), 8);
    TOKWtesto* page = AddPage("Page", "<Z S0 >a " + Ref(goneId) + "link<%> " + Ref(zoned) + "b");
    page->Rec().Set<rec::page::SlidePage>(goneId);
    page->Rec().Set<rec::page::FooterPage>(goneId);
    // Two markers with different letters carry the deleted id, and a third carries another page's
    // id and must come through untouched.
    page->SetSecondBlock(std::make_unique<TMemoryStream>(I32s({0}) + "<a href=\"!RefP:" + hex + "\">!RefL:" + hex +
                                                         " !RefP:" + IntToHexLower(std::uint32_t(other->GetId()), 8)));

    page->RemoveReferences(goneId);

    // The header page is reset to -1, but the cover and contents pages to 0. The footer names the
    // other page and keeps it.
    EXPECT_EQ(set.Header().I32(hdr::HeaderPage), -1);
    EXPECT_EQ(set.Header().I32(hdr::FooterPage), other->GetId());
    EXPECT_EQ(set.Header().I32(hdr::CoverPage), 0);
    EXPECT_EQ(set.Header().I32(hdr::ContentsPage), 0);
    // The link ends where it began; the words stay as they were.
    EXPECT_EQ(TextOf(page), "<Z S0 >a <%>link<%> " + Ref(zoned) + "b");
    EXPECT_EQ(page->Rec().Get<rec::page::SlidePage>(), -1);
    EXPECT_EQ(page->Rec().Get<rec::page::FooterPage>(), -1);
    // Dead ids turn into eight f digits, the same width as before, so the block keeps its length
    // and the surrounding HTML does not move.
    EXPECT_EQ(page->SecondBlock()->Bytes(), I32s({0}) + "<a href=\"!RefP:ffffffff\">!RefL:ffffffff !RefP:" +
                                                IntToHexLower(std::uint32_t(other->GetId()), 8));
    // The zone that reached the page through the jump loses its link, and
    // stays (an entry of -1 would be no zone at all); the jump keeps its
    // target until it is cleaned itself.
    EXPECT_EQ(zoned->Rec().At<std::int32_t>(rec::pimg::ZonesOffset), 0);
    // The stored entry is 0, and ZoneLinkAt reads that as -1, meaning a zone without a link.
    EXPECT_EQ(ZoneLinkAt(zoned->Rec(), rec::pimg::ZonesOffset), -1);
    EXPECT_EQ(jump->Rec().Get<rec::slink::Target>(), goneId);
    // Cleaning the page left the jump's own target alone, so an object that is to lose the
    // reference must be asked itself.
    jump->RemoveReferences(goneId);
    EXPECT_EQ(jump->Rec().Get<rec::slink::Target>(), -1);
    EXPECT_EQ(zoned->Rec().At<std::int32_t>(rec::pimg::ZonesOffset + rec::zone::Bytes), 0);
    EXPECT_FALSE(zoned->IsFree());
}

// Cleaning one page after an image is deleted reaches the objects embedded in it. An object with
// nothing left to show is freed and loses its tag, while others only lose the field.
TEST_F(RefsTest, RemovingReferencesToADeletedImage) {
    TOKWoggetto* image = Add(immagine, "picture");
    const std::int32_t imageId = image->GetId();
    const std::int32_t index = image->Index();
    TOKWoggetto* kept = Add(immagine, "kept");
    // Image fields in the header hold an index, unlike the page fields there, which hold full ids.
    set.Header().SetI32(hdr::NewPageBackImage, index);

    TOKWoggetto* only = Add(immagineNew);  // shows nothing else
    only->Rec().Set<rec::pimg::MainPicture>(index);
    TOKWoggetto* both = Add(immagineNew);  // keeps its main picture
    both->Rec().Set<rec::pimg::MainPicture>(kept->Index());
    both->Rec().Set<rec::pimg::RolloverPicture>(index);
    TOKWoggetto* table = Add(tabellaHtml);
    table->Rec().Set<rec::table::Rows>(1);
    table->Rec().Set<rec::table::Columns>(3);
    table->Rec().Set<rec::table::Background>(0x03000000 | index);
    // The deleted image has index 0 and the kept one index 1, so the cells hold 0x03000000, a
    // colour and 0x03000001. Only the first may change, and it becomes -1.
    table->SetMainBlock(
        std::make_unique<TMemoryStream>(I32s({0x03000000 | index, 0x123456, 0x03000000 | kept->Index()})));

    TOKWtesto* page =
        AddPage("Page", "<Z S0 >" + Ref(only) + Ref(both) + Ref(table) + "<Z S1 >x<T><Z S1 ><T><Z S1 ><T>");
    page->Rec().Set<rec::page::BackImage>(index);

    page->RemoveReferences(imageId);

    EXPECT_EQ(set.Header().I32(hdr::NewPageBackImage), -1);
    EXPECT_EQ(page->Rec().Get<rec::page::BackImage>(), -1);
    // The page image that showed nothing else goes, its tag with it.
    EXPECT_EQ(TextOf(page), "<Z S0 >" + Ref(both) + Ref(table) + "<Z S1 >x<T><Z S1 ><T><Z S1 ><T>");
    EXPECT_TRUE(only->IsFree());
    // This one still has its main picture, so it stays in use and only its rollover field is
    // reset.
    EXPECT_FALSE(both->IsFree());
    EXPECT_EQ(both->Rec().Get<rec::pimg::RolloverPicture>(), -1);
    EXPECT_EQ(both->Rec().Get<rec::pimg::MainPicture>(), kept->Index());
    EXPECT_EQ(table->Rec().Get<rec::table::Background>(), -1);
    EXPECT_EQ(table->MainBlock()->Bytes(), I32s({-1, 0x123456, 0x03000000 | kept->Index()}));
}

// Every kind of use of an image moves to the other image; other pictures,
// other fields and the objects themselves stay as they were.
TEST_F(RefsTest, RepointingAnImageMovesEveryUseToTheOtherImage) {
    // The filler takes index 0, so from, to and other have indexes 1, 2 and 3. A cell holding
    // 0x03000001 must end as 0x03000002, while 0x03000003 stays.
    Add(immagine, "filler");
    TOKWoggetto* from = Add(immagine, "from");
    TOKWoggetto* to = Add(immagine, "to");
    TOKWoggetto* other = Add(immagine, "other");
    const std::int32_t f = from->Index(), t = to->Index(), o = other->Index();
    set.Header().SetI32(hdr::NewPageBackImage, f);

    TOKWoggetto* pageImage = Add(immagineNew);
    pageImage->Rec().Set<rec::pimg::MainPicture>(f);
    pageImage->Rec().Set<rec::pimg::LowResPicture>(o);
    pageImage->Rec().Set<rec::pimg::RolloverPicture>(f);
    // No page leads to this object, so moving its picture requires going through the objects of
    // the set and not just the texts.
    TOKWoggetto* loose = Add(immagineNew);  // on no page
    loose->Rec().Set<rec::pimg::MainPicture>(f);
    TOKWoggetto* table = Add(tabellaHtml);
    table->Rec().Set<rec::table::Rows>(1);
    table->Rec().Set<rec::table::Columns>(3);
    table->Rec().Set<rec::table::Background>(0x03000000 | f);
    table->SetMainBlock(std::make_unique<TMemoryStream>(I32s({0x03000000 | f, 0x123456, 0x03000000 | o})));
    TOKWoggetto* button = Add(bottoneCGI);
    button->Rec().Set<rec::button::Image>(f);
    TOKWoggetto* frame = Add(inputStat);
    frame->SetStatus(status::field::Floating);
    frame->Rec().Set<rec::field::FrameImage>(f);
    // A data block may name its image by full id or by bare index. Both are set up here, and each
    // must keep its form after the move.
    TOKWoggetto* byId = Add(dbloc);
    byId->Rec().Set<rec::db::Image>(from->GetId());
    TOKWoggetto* byIndex = Add(dbloc);
    byIndex->Rec().Set<rec::db::Image>(f);
    TOKWoggetto* sound = Add(multiMedia);
    sound->Rec().Set<rec::media::Preview>(f);
    const std::string marker = "!RefI:" + IntToHexLower(std::uint32_t(from->GetId()), 8);
    const std::string kept = "!RefI:" + IntToHexLower(std::uint32_t(other->GetId()), 8);
    TOKWtesto* page = AddPage("Page", "<Z S0 >" + Ref(pageImage) + Ref(table) + "<Z S1 >x<T><Z S1 ><T><Z S1 ><T>");
    page->Rec().Set<rec::page::BackImage>(f);
    page->SetSecondBlock(
        std::make_unique<TMemoryStream>(I32s({0}) + "<img src=\"" + marker + "\"><img src=\"" + kept + "\">"));
    // The text names the page image and the table, not the picture itself, so it is saved here to
    // show that it stays the same.
    const std::string text = TextOf(page);

    RepointImageUses(set, from->GetId(), to->GetId());

    // The page has a more specific pointer type than the others, and a braced list in a range-for
    // needs a single type, hence the cast. Each user must have dropped the old image, taken up the
    // new one and still be in use.
    for (TOKWoggetto* user :
         {static_cast<TOKWoggetto*>(page), pageImage, loose, table, button, frame, byId, byIndex, sound}) {
        SCOPED_TRACE(user->Kind());
        EXPECT_EQ(user->UsesObject(from->GetId()), 0);
        EXPECT_NE(user->UsesObject(to->GetId()), 0);
        EXPECT_FALSE(user->IsFree());
    }
    EXPECT_EQ(set.Header().I32(hdr::NewPageBackImage), t);
    EXPECT_EQ(page->Rec().Get<rec::page::BackImage>(), t);
    EXPECT_EQ(TextOf(page), text);
    EXPECT_EQ(page->SecondBlock()->Bytes(), I32s({0}) +
                                                "<img src=\"!RefI:" + IntToHexLower(std::uint32_t(to->GetId()), 8) +
                                                "\"><img src=\"" + kept + "\">");
    EXPECT_EQ(pageImage->Rec().Get<rec::pimg::LowResPicture>(), o);
    EXPECT_EQ(pageImage->Rec().Get<rec::pimg::RolloverPicture>(), t);
    EXPECT_EQ(table->MainBlock()->Bytes(), I32s({0x03000000 | t, 0x123456, 0x03000000 | o}));
    EXPECT_EQ(byId->Rec().Get<rec::db::Image>(), to->GetId());
    EXPECT_EQ(byIndex->Rec().Get<rec::db::Image>(), t);
}

TEST_F(RefsTest, RemovingReferencesFromPrototypesAndInstances) {
    TOKWtesto* gone = AddPage("Gone");
    TOKWoggetto* file = Add(genLink);
    TOKWoggetto* prototype = Add(custom, "Card");
    // The file list is again 8 bytes: the file's id and an unrelated 7 that has to survive.
    prototype->SetMainBlock(
        std::make_unique<TMemoryStream>(I32s({8, file->GetId(), 7}) + Props({"Home", "6", "Text", "1"})));
    TOKWoggetto* instance = Add(multiMedia);
    instance->SetStatus(status::media::Instance);
    instance->Rec().Set<rec::media::Media>(prototype->GetId());
    instance->SetMainBlock(
        std::make_unique<TMemoryStream>(Props({"home", std::to_string(gone->GetId()), "text", "0"})));

    // The instance's own block does not say what a value means; that comes from the prototype,
    // where "Home" has type 6 and "Text" type 1. Only the page value is reset.
    instance->RemoveReferences(gone->GetId());
    EXPECT_EQ(instance->MainBlock()->Bytes(), Props({"home", "-1", "text", "0"}));  // a text property is left alone
    prototype->RemoveReferences(file->GetId());
    // The first 12 bytes are the size and the two list entries. The removed id becomes -1 in
    // place, so the list keeps its length and the size of 8 stays true.
    EXPECT_EQ(prototype->MainBlock()->Bytes().substr(0, 12), I32s({8, -1, 7}));

    // A negative list size must be reported instead of being used to find the properties.
    prototype->SetMainBlock(std::make_unique<TMemoryStream>(I32s({-4})));
    prototype->RemoveReferences(file->GetId());
    // This stops the test if nothing was reported, because back() on an empty vector is undefined.
    ASSERT_FALSE(responder.seen.empty());
    EXPECT_EQ(responder.seen.back().text, "Error in custom comp.");
}

// Links are gathered without repeats: raw HTML first, then the text with its embedded objects,
// then the page fields. A jump counts as its target, so the second page is listed and the jump
// itself is not.
TEST_F(RefsTest, CollectingLinksVisitsTextEmbeddedObjectsAndPageFields) {
    TOKWtesto* first = AddPage("First");
    TOKWtesto* second = AddPage("Second");
    TOKWtesto* header = AddPage("Header");
    TOKWoggetto* web = Add(internetLink, "http://example.org/");
    TOKWoggetto* file = Add(genLink);
    TOKWoggetto* word = Add(keyword, "kw");
    TOKWoggetto* jump = Add(speclink);
    jump->Rec().Set<rec::slink::Target>(second->GetId());
    TOKWoggetto* button = Add(bottoneCGI);
    button->Rec().Set<rec::button::Link>(web->GetId());

    // The first page appears twice, and the button leads to the web link already seen; neither
    // adds a second entry. The keyword and the id 0x01FFFFFF give no link at all.
    TOKWtesto* page = AddPage("Page", "<Z S0 >" + Ref(first) + "a<%>" + Ref(web) + "b<%>" + Ref(jump) + "c<%>" +
                                          Ref(first) + "again<%>" + Ref(button) + Ref(word) + Ref(0x01FFFFFF));
    page->Rec().Set<rec::page::HeaderPage>(header->GetId());
    page->Rec().Set<rec::page::FooterPage>(-1);
    // Only the !RefF: marker counts. !RefI: stands for a picture and not a link, and the last
    // marker has four digits where eight are needed.
    page->SetSecondBlock(
        std::make_unique<TMemoryStream>(I32s({0}) + "!RefF:" + IntToHexLower(std::uint32_t(file->GetId()), 8) +
                                        " !RefI:" + IntToHexLower(std::uint32_t(file->GetId()), 8) + " !RefL:0000"));

    std::vector<std::int32_t> links;
    page->CollectLinks(links);
    const std::vector<std::int32_t> expected{file->GetId(), first->GetId(), web->GetId(), second->GetId(),
                                             header->GetId()};
    EXPECT_EQ(links, expected);

    page->Release();
    // Emptied first, so that whatever is found afterwards can only come from the released page,
    // which must yield nothing.
    links.clear();
    page->CollectLinks(links);
    EXPECT_TRUE(links.empty());
}

TEST_F(RefsTest, DescriptionsOfJumpKinds) {
    TOKWtesto* home = AddPage("Home");
    home->SetName("Home");
    TOKWoggetto* jump = Add(speclink);
    jump->Rec().Set<rec::slink::Target>(home->GetId());
    jump->Rec().SetStr<rec::slink::WindowName>("win");
    const std::string at = " @" + std::to_string(home->Index());

    // The position in this list is the open mode. A description is a short label, a bar and the
    // full sentence; mode 6 stays on the current page, so it has no label and no page number.
    const std::string expected[8] = {
        "Home|Here we replace current window with the page: Home" + at,
        "Home|Here we replace frame \"win\" with the page: Home" + at,
        "Home|Here we create in independent window \"win\"  the page: Home" + at,
        "Home|Here we create new browser \"win\"  the page: Home" + at,
        "Home|Here we create in popup \"win\"  the page: Home" + at,
        "Home|Here we jump to the page: Home" + at,
        "Here we jump in current page, to anchor: ",
        "Home|Here we create in mouseover popup \"win\"  the page: Home" + at,
    };
    for (int kind = 0; kind < 8; ++kind) {
        SCOPED_TRACE(kind);
        jump->Rec().Set<rec::slink::OpenMode>(static_cast<std::uint8_t>(kind));
        EXPECT_EQ(jump->GetDescription(), expected[kind]);
    }

    jump->Rec().Set<rec::slink::OpenMode>(6);
    // Anchor 3 is written as " #a3" with its own leading space, which is why two spaces follow the
    // colon in mode 6. The anchor stays set for the two checks after it.
    jump->Rec().Set<rec::slink::Anchor>(3);
    EXPECT_EQ(jump->GetDescription(), "Here we jump in current page, to anchor:  #a3");
    jump->Rec().Set<rec::slink::OpenMode>(5);
    // Target kind 1 only changes the word "page" to "frame set"; name, anchor and index follow as
    // before.
    jump->Rec().Set<rec::slink::TargetKind>(1);
    EXPECT_EQ(jump->GetDescription(), "Home|Here we jump to the frame set: Home #a3" + at);
    // With no target the name becomes "Error" and the index at the end is left out.
    jump->Rec().Set<rec::slink::Target>(-1);
    EXPECT_EQ(jump->GetDescription(), "Error|Here we jump to the frame set: Error #a3");
}

TEST_F(RefsTest, DescriptionsByKind) {
    // The main block is set only when there is some text, so an empty argument describes a link
    // that has no block, as in the plain "Auto import" case.
    auto special = [&](int action, const std::string& window, const std::string& text) {
        TOKWoggetto* link = Add(speclink);
        link->Rec().Set<rec::slink::Action>(static_cast<std::uint8_t>(action));
        link->Rec().SetStr<rec::slink::WindowName>(window);
        if (!text.empty()) link->SetMainBlock(std::make_unique<TMemoryStream>(text + std::string(1, '\0')));
        return link;
    };
    // The element number goes into the status and selects the kind of field. The flag decides
    // whether the edit box shows its value on a second line; the invisible field shows its value
    // even with the flag off.
    auto field = [&](int element, const std::string& name, const std::string& value, bool showValue) {
        TOKWoggetto* f = Add(inputStat, name);
        f->SetStatus(static_cast<std::uint8_t>(element));
        f->Rec().SetStr<rec::field::Value>(value);
        f->Rec().Set<rec::field::InitialValue>(showValue ? 1 : 0);
        return f;
    };
    TOKWtesto* home = AddPage("Home");
    TOKWoggetto* web = Add(internetLink, "http://example.org/");
    TOKWoggetto* file = Add(genLink);
    // Only the part after the last backslash is shown, so this file appears as manual.pdf, also
    // where the sound names it as its media.
    file->Rec().SetStr<rec::file::ArchiveName>("docs\\manual.pdf");
    TOKWoggetto* sound = Add(multiMedia);
    sound->Rec().Set<rec::media::Media>(file->GetId());
    TOKWoggetto* submit = Add(bottoneCGI, "go");
    submit->Rec().Set<rec::button::Link>(web->GetId());
    TOKWoggetto* reset = Add(bottoneCGI);
    reset->SetStatus(status::button::Clear);
    reset->SetName("");
    reset->Rec().Set<rec::button::Link>(-1);
    // Unregistered, so that no case below takes over its slot.
    std::unique_ptr<TOKWoggetto> freedLink(Make(internetLink, "x"));
    TOKWoggetto* freed = freedLink.get();
    freed->Release();
    TOKWoggetto* coded = special(8, "", "");
    // The raw HTML "ab" follows the leading 4-byte number and is expected below the description,
    // after a dashed line.
    coded->SetSecondBlock(std::make_unique<TMemoryStream>(I32s({0}) + "ab"));

    struct Case {
        TOKWoggetto* object;
        std::string expected;
    };
    const std::string crlf = "\r\n";
    // Some entries cover special text handling: the mailto: prefix is removed but prog: is kept
    // whole, the part enclosed in $$ marks is cut out with the marks, and the window name
    // _ShowPrint is left out of the description together with the short label.
    const Case cases[] = {
        {home, "Home|Link to: Home (" + std::to_string(home->Index()) + ")"},
        {web, "http://example.org/|Link to: http://example.org/"},
        {Add(internetLink, "mailto:me@example.org"), "me@example.org|Link to e-mail: me@example.org"},
        {Add(internetLink, "prog:calc"), "prog:calc"},
        {file, "manual.pdf|Link to file: manual.pdf"},
        {freed, "Undefined."},
        {special(2, "helpwin", ""), "Close window: helpwin|Close window: helpwin"},
        {special(3, "", ""), "Keywords|Link to: keywords window"},
        {special(4, "", ""), "previous page|Link to: previous page"},
        {special(5, "", ""), "next page|Link to: next page"},
        {special(6, "", "intro.htm"), "intro.htm|Auto import:intro.htm"},
        {special(6, "", ""), "Auto import"},
        {special(7, "", "Red shoes"), "Add in shopping cart: Red shoes|Add in shopping cart: Red shoes"},
        {special(7, "", ""), ""},
        {coded, "Print current frame/window.|Print current frame/window." + crlf + "----------" + crlf + "ab"},
        {special(9, "main", ""), "Print frame/window: main|Print frame/window: main"},
        {special(9, "_ShowPrint", ""), "Print frame/window: "},
        {special(10, "", "before$$ravo-heads$$after"), "Link plugin: beforeafter|Link plugin: beforeafter"},
        {field(1, "q", "hello", true), "Edit box: q" + crlf + "(hello)"},
        {field(2, "pw", "secret", false), "Password box: pw"},
        {field(5, "h", "v", false), "Invisible: h" + crlf + "(v)"},
        {field(9, "c", "", false), "Combo list: c"},
        {submit, "http://example.org/|Link to: http://example.org/ for submit: go"},
        {reset, "Button for reset [C]"},
        {sound, "Sound: " + crlf + "(manual.pdf)"},
        {Add(inizioForm, "/cgi"), "Form start: /cgi"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(c.object->GetDescription(), c.expected);
    }
}

// A local id has a meaning only within one page's list, so an object that stores one must know its
// page. The jump and the note therefore both join the page before their names are read.
TEST_F(RefsTest, LocalIdsResolveInTheOwningText) {
    TOKWtesto* page = AddPage("Page");
    auto* web = Make(internetLink, "http://local.example/");
    const std::int32_t localId = web->IsContainedIn(page);
    auto* jump = Make(speclink);
    jump->Rec().Set<rec::slink::Target>(localId);
    jump->Rec().Set<rec::slink::OpenMode>(5);
    jump->IsContainedIn(page);
    auto* note = Make(shortObj);
    note->SetStatus(status::small::Reference);
    note->Rec().Set<rec::small::Reference>(localId);
    note->IsContainedIn(page);

    EXPECT_EQ(jump->GetName(), "http://local.example/");
    EXPECT_EQ(note->GetName(), "http://local.example/");
    EXPECT_EQ(note->GetDescription(), "http://local.example/|Link to: http://local.example/");
    // The index in the text is the web link's own, although that link was never registered.
    EXPECT_EQ(jump->GetDescription(),
              "http://local.example/|Here we jump to the page: http://local.example/ @" + std::to_string(web->Index()));

    for (TOKWoggetto* o : page->LocalObjects) delete o;
    page->LocalObjects.clear();
}

// GetImage reads a different field for each kind of object. The filler gives the picture index 1,
// so an index read as 0 would return the wrong image.
TEST_F(RefsTest, ImageShownByAnObject) {
    Add(immagine, "filler");
    TOKWoggetto* image = Add(immagine, "picture");
    TOKWtesto* page = AddPage("Page");
    page->Rec().Set<rec::page::BackImage>(image->Index());
    TOKWoggetto* table = Add(tabellaHtml);
    table->Rec().Set<rec::table::Background>(0x03000000 | image->Index());
    TOKWoggetto* coloured = Add(tabellaHtml);
    // The low bits are 1, the picture's index, but the top byte is not 03, so this is a colour and
    // gives no image.
    coloured->Rec().Set<rec::table::Background>(0x00000001);
    TOKWoggetto* frame = Add(inputStat);
    frame->SetStatus(status::field::Floating);
    frame->Rec().Set<rec::field::FramePage>(0);
    frame->Rec().Set<rec::field::FrameImage>(image->Index());
    TOKWoggetto* media = Add(multiMedia);
    media->Rec().Set<rec::media::Media>(image->Index());

    EXPECT_EQ(page->GetImage(), image);
    EXPECT_EQ(table->GetImage(), image);
    EXPECT_EQ(coloured->GetImage(), nullptr);
    EXPECT_EQ(frame->GetImage(), image);
    // Checked before the media object is asked, so that the single message counted below can only
    // come from it.
    EXPECT_TRUE(responder.seen.empty());
    EXPECT_EQ(media->GetImage(), image);  // a bare index: reported, then looked up
    ASSERT_EQ(responder.seen.size(), 1u);
    EXPECT_EQ(responder.seen[0].text, "bug in aux");
    EXPECT_EQ(responder.seen[0].kind, MessageKind::Info);
}

TEST(PropertyPairs, ReadOnlyInsideTheBlockAndUpToN) {
    EXPECT_TRUE(ReadPropertyPairs("").empty());
    // Three bytes are too few for the 4-byte count, so there are no pairs. The length is passed
    // explicitly because the text contains zero bytes.
    EXPECT_TRUE(ReadPropertyPairs(std::string("\x02\x00\x00", 3)).empty());
    // A lone CR, a lone LF and CR LF each end a line here. The count of 3 limits reading to a, 1
    // and b, although six lines are present.
    const std::string block = I32s({3}) + "a\r\n1\rb\n2\r\nc\r\n3";
    const auto pairs = ReadPropertyPairs(block);
    ASSERT_EQ(pairs.size(), 1u);  // three lines: one pair and an odd line
    EXPECT_EQ(pairs[0], (std::pair<std::string, std::string>("a", "1")));
    // The count promises 100 lines but the block has four, the last without an ending. Reading
    // stops at the end of the data and yields two pairs.
    const auto all = ReadPropertyPairs(I32s({100}) + "a\n1\nb\n2");
    ASSERT_EQ(all.size(), 2u);
    // Writing does not repeat the wrong count: two pairs are stored as 4 lines, each ended by CR
    // LF whatever the input used.
    EXPECT_EQ(WritePropertyPairs(all), I32s({4}) + "a\r\n1\r\nb\r\n2\r\n");
}

}  // namespace
}  // namespace tavora
