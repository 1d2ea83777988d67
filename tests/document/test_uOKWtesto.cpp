/*
 * Checks text pages through their editing cycle. MakeWorkingCopy gives an unregistered copy whose
 * tags name copies of the embedded objects, CreateVisual hands those to a page view and rewrites
 * the tags to control indices, and Commit stores the edited text in the page's slot and registers
 * the objects. Other tests cover what a released page takes along and the conversion of older
 * tags. Reference tags hold eight hex digits, where a leading ff marks a placed object and 6f a
 * link local to the copy. Fakes play the view, the text box and the message window.
 */
#include "document/uOKWtesto.h"

#include "document/uOKWset.h"
#include "document/uOKWtagscan.h"
#include "document/uOKWtextHost.h"
#include "document/uOKWstatus.h"
#include "platform/Messages.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace tavora;

namespace {

// Installs itself as the message responder for its lifetime. The destructor sets null and does not
// restore an earlier responder, so two of these must not overlap.
class RecordingResponder : public IMessageResponder {
public:
    RecordingResponder() { SetMessageResponder(this); }
    ~RecordingResponder() override { SetMessageResponder(nullptr); }
    // Answers OK at once, so a Commit that reports an error can go on without a user.
    int Answer(const MessageRequest& request) override {
        texts.push_back(request.text);
        return idOK;
    }
    std::vector<std::string> texts;
};

// Gives an object that belongs to the set but is not registered; the caller owns it.
std::unique_ptr<TOKWoggetto> Fresh(TOggettiHel kind, TOKWset& set) {
    std::unique_ptr<TOKWoggetto> o =
        kind == testoHtml ? std::make_unique<TOKWtesto>() : std::make_unique<TOKWoggetto>();
    o->SetKind(kind);
    o->SetHypertext(&set);
    o->Release();
    o->InitNew();
    return o;
}

// Register(-1) leaves the choice of slot to the set. The smart pointer then lets go, so callers
// merely borrow the pointer they get.
TOKWoggetto* Add(TOKWset& set, TOggettiHel kind) {
    auto o = Fresh(kind, set);
    o->Register(-1);
    return o.release();
}

TOKWoggetto* AddLink(TOKWset& set, const std::string& address) {
    TOKWoggetto* link = Add(set, internetLink);
    link->Rec().SetStr<rec::link::Address>(address);
    return link;
}

TOKWtesto* AddPage(TOKWset& set, const std::string& text) {
    auto* page = static_cast<TOKWtesto*>(Add(set, testoHtml));
    page->MainBlock()->Assign(text);
    // The value -2 means no header or footer. Tests that want one set the field afterwards; the
    // others get a copy without parts, whatever the document's own header is.
    page->Rec().Set<rec::page::HeaderPage>(-2);
    page->Rec().Set<rec::page::FooterPage>(-2);
    return page;
}

std::string Text(const TOKWoggetto& o) { return o.MainBlock() ? o.MainBlock()->Bytes() : std::string("<none>"); }

// The tag looks like <$6f0000ab>, so the eight digits start at position 2. They are lower case,
// which the exact text comparisons rely on.
std::string Hex8(std::int32_t id) { return MakeRefTag(static_cast<std::uint32_t>(id)).substr(2, 8); }

// An inline control registered in the fake page view.
struct FakeControl : TObjectControl {
    explicit FakeControl(std::int32_t i) : index(i) {}
    std::int32_t index;
    std::int32_t ControlIndex() const override { return index; }
};

struct FakeView;

struct FakeBox : TTextBoxControl {
    FakeView* view = nullptr;
    TOKWtesto* text = nullptr;
    // While false, SaveText changes nothing and Commit works on the text as CreateVisual left it,
    // with control indices in its tags.
    bool saveGiven = false;
    std::string saveAs;  // what SaveText writes when given
    std::string loaded;
    std::vector<TOKWoggetto*> stored;
    std::vector<bool> busy;
    void SaveText(TOKWtesto& t) override {
        if (saveGiven) t.MainBlock()->Assign(saveAs);
    }
    // Takes down the text at the moment of loading, which shows whether the tags had been
    // rewritten by then.
    void LoadText() override { loaded = Text(*text); }
    // Defined below FakeView, since it needs the complete type.
    TOKWoggetto* ObjectByUndoIndex(std::int32_t index) override;
    void StoreVisualState(TOKWoggetto& object) override { stored.push_back(&object); }
    void SetBusy(bool b) override { busy.push_back(b); }
};

// The page view: makes boxes, keeps the control registry. Control indices
// start at 5 so that they differ from working ids.
struct FakeView : TControlHost, ITextHost {
    // The object at position i has control index i + 5. Entries are borrowed pointers.
    std::vector<TOKWoggetto*> registry;
    FakeBox* box = nullptr;
    std::vector<std::pair<TOKWoggetto*, bool>> headerFooter;
    std::unique_ptr<TTextBoxControl> MakeTextBox(TOKWtesto& t) override {
        auto b = std::make_unique<FakeBox>();
        b->view = this;
        b->text = &t;
        // The box itself goes to the caller; this pointer is good as long as the copy keeps its
        // visual.
        box = b.get();
        return b;
    }
    void AddHeaderFooterObject(TOKWoggetto& object, bool footer) override {
        headerFooter.emplace_back(&object, footer);
    }
    // Turns a control index back into the object: 5 gives the first entry. An index below 5 or
    // past the last entry gives null, and the subtraction's result is not used in that case.
    TOKWoggetto* Lookup(std::int32_t index) {
        const auto i = static_cast<std::size_t>(index - 5);
        return index >= 5 && i < registry.size() ? registry[i] : nullptr;
    }
};

TOKWoggetto* FakeBox::ObjectByUndoIndex(std::int32_t index) { return view->Lookup(index); }

// Installs factories that make fake controls in place of real ones, and holds the set and the
// message recorder the tests use.
class TextObject : public ::testing::Test {
protected:
    void SetUp() override {
        SetVisualFactory([](TOKWoggetto& o, TControlHost& p) -> std::unique_ptr<TObjectControl> {
            auto* view = dynamic_cast<FakeView*>(&p);
            // Leaves before anything is registered when the parent is some other kind of host.
            if (!view) return nullptr;
            view->registry.push_back(&o);
            // The object is already in the registry here, so the first one gets 1 + 4 = 5.
            return std::make_unique<FakeControl>(static_cast<std::int32_t>(view->registry.size()) + 4);
        });
        SetPrintFactory([](TOKWoggetto&, void*) { return std::make_unique<FakeControl>(0); });
    }
    void TearDown() override {
        // The factories outlive a test unless they are cleared, and the print test installs one
        // that refers to a local variable.
        SetVisualFactory(nullptr);
        SetPrintFactory(nullptr);
        SetTextPrintFactory(nullptr);
    }
    // Declared before the set, so the recorder is still installed while the set is destroyed.
    RecordingResponder messages;
    TOKWset set;
};

}  // namespace

// ---- working copy ----

TEST_F(TextObject, WorkingCopyEndsItsTextWithAZeroByte) {
    // The lengths are spelled out because the texts contain a zero byte, at which the constructor
    // would otherwise stop: 7 for the head, 3 for abc and 1 for the zero byte make 11.
    const struct {
        const char* name;
        bool hasBlock;
        std::string text, expected;
    } cases[] = {
        {"no zero byte", true, "<Z S0 >abc", std::string("<Z S0 >abc\0", 11)},
        {"zero byte kept", true, std::string("<Z S0 >x\0", 9), std::string("<Z S0 >x\0", 9)},
        {"empty memory", true, "", std::string("<Z S0 >\0", 8)},
        {"no block", false, "", std::string("<Z S0 >\0", 8)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TOKWtesto* page = AddPage(set, c.text);
        if (!c.hasBlock) page->DropMainBlock();
        auto copy = page->MakeWorkingCopy(TWorkingCopyPart::Page, TWorkingCopyMode::Edit, nullptr, nullptr);
        ASSERT_TRUE(copy);
        EXPECT_EQ(Text(*copy), c.expected);
        // The copy carries the page's slot number without taking the slot, so the stored page
        // stays in the document during the edit.
        EXPECT_FALSE(copy->Registered());
        EXPECT_EQ(copy->Index(), page->Index());
    }
}

TEST_F(TextObject, WorkingCopyCopiesEmbeddedObjectsAndLinks) {
    TOKWoggetto* link = AddLink(set, "http://a.example/");
    TOKWoggetto* table = Add(set, tabellaHtml);
    TOKWoggetto* gone = Add(set, shortObj);
    // Released but still named by the text, as can be found in a stored document.
    gone->Release();
    const std::string text = "<Z S0 ><$" + Hex8(link->GetId()) + ">a<%><$" + Hex8(table->GetId()) + "><$10000063><$" +
                             Hex8(gone->GetId()) + "><$00000000>p<%><$03000000>f<%>";
    TOKWtesto* page = AddPage(set, text);
    int caller = 0;
    auto copy = page->MakeWorkingCopy(TWorkingCopyPart::Page, TWorkingCopyMode::Edit, nullptr, &caller);
    ASSERT_TRUE(copy);

    // The stored page is not touched; the copy carries local and working ids.
    EXPECT_EQ(Text(*page), text);
    // Two tags of 11 characters, one whose id names nothing and one for the released object,
    // become 22 exclamation marks, so positions in the text hold. The ids starting with 00 and 03
    // pass unchanged.
    EXPECT_EQ(Text(*copy), "<Z S0 ><$6f000000>a<%><$ff000000>!!!!!!!!!!!!!!!!!!!!!!<$00000000>p<%><$03000000>f<%>" +
                               std::string(1, '\0'));
    EXPECT_EQ(page->CallerData, &caller);
    EXPECT_EQ(copy->CallerData, &caller);

    // The copies fall into two lists: links go to LocalObjects under 6f ids, other embedded
    // objects to WorkingObjects under ff ids. Both count from 0.
    ASSERT_EQ(copy->LocalObjects.size(), 1u);
    TOKWoggetto* localLink = copy->LocalObjects[0];
    EXPECT_NE(localLink, link);
    EXPECT_EQ(localLink->Kind(), internetLink);
    EXPECT_FALSE(localLink->Registered());
    EXPECT_EQ(localLink->OwnerText, copy.get());
    EXPECT_EQ(copy->GetObjectByRef(0x6F000000), localLink);

    ASSERT_EQ(copy->WorkingObjects().size(), 1u);
    TOKWoggetto* workingTable = copy->WorkingObjects()[0];
    EXPECT_NE(workingTable, table);
    EXPECT_EQ(workingTable->Kind(), tabellaHtml);
    EXPECT_TRUE(copy->Holds(workingTable));
    // An object from the page's own body can be edited; one that comes from a header is locked, as
    // the header test shows.
    EXPECT_FALSE(workingTable->Locked);
    EXPECT_EQ(workingTable->CallerData, &caller);
}

TEST_F(TextObject, WorkingCopyGivesLinkFieldsLocalCopies) {
    TOKWoggetto* target = AddLink(set, "http://t.example/");
    TOKWoggetto* jump = Add(set, speclink);
    jump->Rec().Set<rec::slink::Target>(target->GetId());
    TOKWtesto* other = AddPage(set, "<Z S0 >");
    TOKWoggetto* image = Add(set, immagineNew);
    // Byte position of the link field of zone z: the start of the zones, z whole zones further,
    // plus the field's place within a zone.
    const auto zoneLink = [](int z) { return rec::pimg::ZonesOffset + rec::zone::Bytes * z + rec::zone::Link; };
    // The three zones try the three outcomes: a special link that is copied, a page id that is
    // kept, and an id without an object that is cleared.
    image->Rec().SetAt<std::int32_t>(zoneLink(0), jump->GetId());
    image->Rec().SetAt<std::int32_t>(zoneLink(1), other->GetId());
    image->Rec().SetAt<std::int32_t>(zoneLink(2), MakeObjectId(speclink, 77));  // names nothing
    TOKWtesto* page = AddPage(set, "<Z S0 ><$" + Hex8(image->GetId()) + ">");

    auto copy = page->MakeWorkingCopy(TWorkingCopyPart::Page, TWorkingCopyMode::Edit, nullptr, nullptr);
    ASSERT_EQ(copy->WorkingObjects().size(), 1u);
    const TOKWoggetto& placed = *copy->WorkingObjects()[0];
    // The field holds a local id now, so it is looked up through the copy and not through the set.
    const std::int32_t jumpRef = placed.Rec().At<std::int32_t>(zoneLink(0));
    TOKWoggetto* localJump = copy->GetObjectByRef(jumpRef);
    ASSERT_NE(localJump, nullptr);
    EXPECT_NE(localJump, jump);
    EXPECT_EQ(localJump->Kind(), speclink);
    // The copied special link's own target became a local copy too.
    TOKWoggetto* localTarget = copy->GetObjectByRef(localJump->Rec().Get<rec::slink::Target>());
    ASSERT_NE(localTarget, nullptr);
    EXPECT_NE(localTarget, target);
    EXPECT_EQ(localTarget->GetName(), "http://t.example/");
    // A page is a target and not a part of the image, so its registered id stays.
    EXPECT_EQ(placed.Rec().At<std::int32_t>(zoneLink(1)), other->GetId());
    EXPECT_EQ(placed.Rec().At<std::int32_t>(zoneLink(2)), 0);  // the zone stays, without link
    // The registered originals keep their ids.
    EXPECT_EQ(jump->Rec().Get<rec::slink::Target>(), target->GetId());
    EXPECT_EQ(image->Rec().At<std::int32_t>(zoneLink(0)), jump->GetId());
}

TEST_F(TextObject, HeaderAndFooterCopiesFollowThePageAndTheDocument) {
    TOKWoggetto* table = Add(set, tabellaHtml);
    TOKWtesto* global = AddPage(set, "<Z S0 >global");
    TOKWtesto* own = AddPage(set, "<Z S0 >own<$" + Hex8(table->GetId()) + ">");
    set.Header().SetI32(hdr::HeaderPage, global->Index());
    set.Header().SetI32(hdr::FooterPage, global->Index());

    // Marks the case whose real index is known only inside the loop, once the page has been made
    // and released.
    constexpr std::int32_t FreedPage = -100;
    // Here -1 takes the document's header page, -2 takes none, and an index names a page of its
    // own. A released page or an index past the table gives no header.
    const struct {
        std::int32_t field;
        TOKWtesto* expected;
    } cases[] = {{-1, global}, {-2, nullptr}, {own->Index(), own}, {FreedPage, nullptr}, {999, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        TOKWtesto* page = AddPage(set, "<Z S0 >body");
        std::int32_t field = c.field;
        if (field == FreedPage) {
            // Made after the page: a free slot is taken by the next registration.
            TOKWtesto* freed = AddPage(set, "<Z S0 >");
            freed->Release();
            field = freed->Index();
        }
        page->Rec().Set<rec::page::HeaderPage>(field);
        auto copy = page->MakeWorkingCopy(TWorkingCopyPart::Page, TWorkingCopyMode::Edit, nullptr, nullptr);
        ASSERT_TRUE(copy);
        if (!c.expected) {
            EXPECT_EQ(copy->HeaderCopy(), nullptr);
            continue;
        }
        ASSERT_NE(copy->HeaderCopy(), nullptr);
        EXPECT_NE(copy->HeaderCopy(), c.expected);
        // Compares the head and the first letters alone, 10 characters, because after that the
        // copy's object ids differ from the stored ones.
        EXPECT_EQ(Text(*copy->HeaderCopy()).substr(0, 10), Text(*c.expected).substr(0, 10));
        EXPECT_EQ(copy->HeaderCopy()->HeaderCopy(), nullptr);  // a part has no parts
        // The document names a footer page, but AddPage wrote -2 into the page, and that wins.
        EXPECT_EQ(copy->FooterCopy(), nullptr);
    }

    // The objects of a header go to the page's copy and are locked.
    TOKWtesto* page = AddPage(set, "<Z S0 >body");
    page->Rec().Set<rec::page::HeaderPage>(own->Index());
    auto copy = page->MakeWorkingCopy(TWorkingCopyPart::Page, TWorkingCopyMode::Edit, nullptr, nullptr);
    // The header's table is listed with the page's copy, so one list serves the body and the
    // header, and the header copy's own list is empty.
    ASSERT_EQ(copy->WorkingObjects().size(), 1u);
    EXPECT_TRUE(copy->WorkingObjects()[0]->Locked);
    EXPECT_TRUE(copy->HeaderCopy()->WorkingObjects().empty());
    // The length is 7 for the head, 3 for own, 11 for the tag and 1 for the zero byte. The tag's
    // working id refers to the list of the page's copy.
    EXPECT_EQ(Text(*copy->HeaderCopy()), std::string("<Z S0 >own<$ff000000>\0", 22));
}

// ---- visuals ----

TEST_F(TextObject, VisualMakesTheBoxAndGivesTagsControlIndices) {
    TOKWoggetto* table = Add(set, tabellaHtml);
    TOKWoggetto* floating = Add(set, immagineNew);
    // A floating object of a header is also reported to the view through AddHeaderFooterObject;
    // the table in the body is not.
    floating->SetFloating(true);
    TOKWtesto* header = AddPage(set, "<Z S0 ><$" + Hex8(floating->GetId()) + ">");
    TOKWtesto* page = AddPage(set, "<Z S0 ><$" + Hex8(table->GetId()) + ">");
    page->Rec().Set<rec::page::HeaderPage>(header->Index());
    auto copy = page->MakeWorkingCopy(TWorkingCopyPart::Page, TWorkingCopyMode::Edit, nullptr, nullptr);

    // A plain control host can't show a text. The attempt gives null and must leave the copy
    // usable, as the next call needs its working objects.
    TControlHost notAView;
    EXPECT_EQ(copy->CreateVisual(&notAView), nullptr);

    FakeView view;
    TObjectControl* box = copy->CreateVisual(&view);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box, view.box);
    EXPECT_EQ(copy->Visual(), box);
    // Once the controls exist, tags name objects by control index and the list of working objects
    // is emptied. The copy still holds the objects, as the last two checks confirm.
    EXPECT_TRUE(copy->WorkingObjects().empty());
    ASSERT_EQ(view.registry.size(), 2u);
    // Control indices 5 (table) and 6 (the header's floating image).
    EXPECT_EQ(view.box->loaded, std::string("<Z S0 ><$ff000005>\0", 19));
    // The body is handled before the header, which is why the table has 5 and the image 6.
    EXPECT_EQ(Text(*copy->HeaderCopy()), std::string("<Z S0 ><$ff000006>\0", 19));
    ASSERT_EQ(view.headerFooter.size(), 1u);
    EXPECT_EQ(view.headerFooter[0].first, view.registry[1]);
    // False stands for the header, true would be the footer.
    EXPECT_FALSE(view.headerFooter[0].second);
    // The visuals only borrow the objects.
    EXPECT_TRUE(copy->Holds(view.registry[0]));
    EXPECT_TRUE(copy->Holds(view.registry[1]));
}

TEST_F(TextObject, PrintualListsTheWorkingObjects) {
    struct FakePrintBox : TTextPrintBox {
        bool loaded = false;
        void LoadPageText() override { loaded = true; }
    };
    FakePrintBox* made = nullptr;
    // Captures a local variable by reference, so the factory must not be used after this test;
    // TearDown clears it.
    SetTextPrintFactory([&made](TOKWtesto&, void*) {
        auto box = std::make_unique<FakePrintBox>();
        made = box.get();
        return box;
    });
    TOKWoggetto* a = Add(set, tabellaHtml);
    TOKWoggetto* b = Add(set, bottoneCGI);
    TOKWtesto* page = AddPage(set, "<Z S0 ><$" + Hex8(a->GetId()) + ">x<$" + Hex8(b->GetId()) + ">");
    auto copy = page->MakeWorkingCopy(TWorkingCopyPart::Page, TWorkingCopyMode::Edit, nullptr, nullptr);
    ASSERT_NE(copy->CreatePrintual(nullptr), nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->loaded);
    EXPECT_EQ(copy->GetPrintObject(0)->Kind(), tabellaHtml);
    EXPECT_EQ(copy->GetPrintObject(1)->Kind(), bottoneCGI);
    // The print index is the object's place in the list, the same number its ff tag carries.
    EXPECT_EQ(copy->GetPrintObject(1)->PrintIndex, 1);
    EXPECT_NE(copy->GetPrintObject(1)->Printual(), nullptr);
    // Both ends are checked: an index past the last object and a negative one give null.
    EXPECT_EQ(copy->GetPrintObject(2), nullptr);
    EXPECT_EQ(copy->GetPrintObject(-1), nullptr);
    // Unlike CreateVisual, printing keeps the working ids in the tags.
    EXPECT_EQ(Text(*copy), std::string("<Z S0 ><$ff000000>x<$ff000001>\0", 31));
}

// ---- commit ----

TEST_F(TextObject, CommitWithoutTextBoxLeavesThePageAlone) {
    TOKWoggetto* table = Add(set, tabellaHtml);
    const std::string text = "<Z S0 ><$" + Hex8(table->GetId()) + ">";
    TOKWtesto* page = AddPage(set, text);
    auto copy = page->MakeWorkingCopy(TWorkingCopyPart::Page, TWorkingCopyMode::Edit, nullptr, nullptr);

    // CreateVisual was not called, so there is no box to take the text from. Commit reports this,
    // returns null, and leaves the page, its text and its table as they were.
    EXPECT_EQ(copy->Commit(page->Index(), true), nullptr);
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_EQ(messages.texts[0].rfind("Internal error!\rIt may be possible to use \"Save as...\"", 0), 0u);
    EXPECT_FALSE(copy->Registered());
    EXPECT_EQ(set.GetObjectAt(testoHtml, page->Index()), page);
    EXPECT_EQ(Text(*page), text);
    EXPECT_FALSE(table->IsFree());
}

TEST_F(TextObject, CommitRegistersObjectsAndMergesLinks) {
    TOKWoggetto* known = AddLink(set, "http://known.example/");
    TOKWoggetto* table = Add(set, tabellaHtml);
    TOKWtesto* page = AddPage(set, "<Z S0 ><$" + Hex8(table->GetId()) + ">");
    // A value that stands out, so that the later comparison with the save counter shows that
    // Commit wrote the stamp.
    page->Rec().Set<rec::page::ChangeStamp>(-5);
    const std::int32_t slot = page->Index();
    auto copy = page->MakeWorkingCopy(TWorkingCopyPart::Page, TWorkingCopyMode::Edit, nullptr, nullptr);
    FakeView view;
    ASSERT_NE(copy->CreateVisual(&view), nullptr);
    TOKWoggetto* workingTable = view.registry.at(0);

    // Links the editor placed in the text: a special link named twice, a
    // copy of a registered link and a new link.
    std::unique_ptr<TOKWoggetto> jump = Fresh(speclink, set);
    std::unique_ptr<TOKWoggetto> same = std::make_unique<TOKWoggetto>();
    // A copy of a registered link with equal contents, which is what Commit has to recognise and
    // merge.
    same->Assign(*known);
    std::unique_ptr<TOKWoggetto> fresh = Fresh(internetLink, set);
    fresh->Rec().SetStr<rec::link::Address>("http://new.example/");
    // Kept aside because release() empties the smart pointer on the next line, and the object is
    // needed for the checks after the commit.
    TOKWoggetto* jumpObject = jump.get();
    // IsContainedIn puts the object into the copy and returns its local id. The smart pointer has
    // to let go first, or the object would have two owners.
    const std::string jumpRef = Hex8(jump.release()->IsContainedIn(copy.get()));
    const std::string sameRef = Hex8(same.release()->IsContainedIn(copy.get()));
    TOKWoggetto* freshLink = fresh.get();
    const std::string freshRef = Hex8(fresh.release()->IsContainedIn(copy.get()));
    // Counted before the commit: two internet links are in the copy, and only the new one may add
    // to the count.
    const std::int32_t linksBefore = set.Count(internetLink);

    view.box->saveGiven = true;
    // The table's tag carries control index 5, the number the view gave it, as a text box would
    // write it. The links carry the local ids from above.
    view.box->saveAs = "<Z S0 ><Y s12 >a<$ff000005><Y s12 >b<$" + jumpRef + ">x<%><$" + jumpRef + ">y<%><$" + sameRef +
                       ">z<%><$" + freshRef + ">w<%>" + std::string(1, '\0');
    // The page object stays what holders of it hold and takes the text; the
    // copy stays the caller's, unregistered.
    TOKWtesto* committed = copy->Commit(slot, true);
    ASSERT_EQ(committed, page);
    EXPECT_FALSE(copy->Registered());

    EXPECT_TRUE(committed->Registered());
    EXPECT_EQ(set.GetObjectAt(testoHtml, slot), committed);
    EXPECT_EQ(committed->Rec().Get<rec::page::TextVersion>(), 2);
    EXPECT_EQ(committed->GetChangeStamp(), set.SaveCounter());
    EXPECT_TRUE(committed->LocalObjects.empty());
    // The state of the visual is fetched for the table alone; the links in the text have no
    // controls.
    ASSERT_EQ(view.box->stored.size(), 1u);
    EXPECT_EQ(view.box->stored[0], workingTable);

    // The embedded table is registered anew; the old page's table is released.
    EXPECT_TRUE(workingTable->Registered());
    // The new table is registered while the old one still holds its slot, so the two indices
    // differ. The old table is released with the text that named it.
    EXPECT_NE(workingTable->Index(), table->Index());
    EXPECT_TRUE(table->IsFree());
    // One special link for both tags; the copy of a known link merges into it.
    ASSERT_TRUE(jumpObject->Registered());
    const std::int32_t jumpId = jumpObject->GetId();
    // Two links were committed, but one matched the known link, so the count grows by one.
    EXPECT_EQ(set.Count(internetLink), linksBefore + 1);
    EXPECT_TRUE(freshLink->Registered());
    // A table ends the run of the run head before it: both stay.
    const std::string expected = "<Z S0 ><Y s12 >a<$" + Hex8(workingTable->GetId()) + "><Y s12 >b<$" + Hex8(jumpId) +
                                 ">x<%><$" + Hex8(jumpId) + ">y<%><$" + Hex8(known->GetId()) + ">z<%><$" +
                                 Hex8(freshLink->GetId()) + ">w<%>" + std::string(1, '\0');
    EXPECT_EQ(Text(*committed), expected);
    EXPECT_FALSE(set.GetObject(jumpId)->IsFree());
}

TEST_F(TextObject, CommitTextRefsBlanksRepeatedRunHeadsAndMissingObjects) {
    // Eight bytes, the length of <Y s12 >, so that blanking a repeated head leaves the rest of the
    // text in place.
    const std::string blank(8, '\x03');
    // A run head is blanked when it equals the last one in force. With s12, s14, s14, s14 the
    // first two stay and the last two go. A paragraph head, a cell end or an F block clears that
    // memory, so the same head after it stays; a link does not. Reference tags with ff or 6f ids
    // that find no object become 11 number signs, other ids are kept, and a tag left open at the
    // end is not touched.
    const struct {
        const char* name;
        std::string text, expected;
    } cases[] = {
        {"repeated run head", "<Z S0 ><Y s12 >a<Y s12 >b", "<Z S0 ><Y s12 >a" + blank + "b"},
        {"three in a row", "<Y s12 >a<Y s14 >b<Y s14 >c<Y s14 >", "<Y s12 >a<Y s14 >b" + blank + "c" + blank},
        {"paragraph between", "<Y s12 >a<Z S0 ><Y s12 >b", "<Y s12 >a<Z S0 ><Y s12 >b"},
        {"cell end between", "<Y s12 >a<T><Y s12 >", "<Y s12 >a<T><Y s12 >"},
        {"legacy block between", "<Y s12 >a<F><f><Y s12 >", "<Y s12 >a<F><f><Y s12 >"},
        {"link between", "<Y s12 >a<$00000000>b<%><Y s12 >", "<Y s12 >a<$00000000>b<%>" + blank},
        {"exclamation run is text", "<Z S0 >!!!!!!!!!!!x", "<Z S0 >!!!!!!!!!!!x"},
        {"working object missing", "<Z S0 ><$ff000003>x", "<Z S0 >###########x"},
        {"local object missing", "<Z S0 ><$6f000009>x<%>", "<Z S0 >###########x<%>"},
        {"other ids alone", "<Z S0 ><$01000004>x<%><$08000001>", "<Z S0 ><$01000004>x<%><$08000001>"},
        {"run head left open", "<Y s12 >a<Y s12 ", "<Y s12 >a<Y s12 "},
        {"reference left open", "<Z S0 >a<$ff0000", "<Z S0 >a<$ff0000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A bare text with a set but no box, working objects or local objects, so the ff and 6f
        // ids in the cases can't be resolved.
        TOKWtesto text;
        text.SetHypertext(&set);
        text.SetMainBlock(std::make_unique<TMemoryStream>(c.text));
        CommitTextRefs(text);
        EXPECT_EQ(Text(text), c.expected);
    }
}

TEST_F(TextObject, CommitLinkFieldsRegistersTheLinkedSpecialLinks) {
    TOKWoggetto* target = AddLink(set, "http://t.example/");
    TOKWoggetto* jump = Add(set, speclink);
    jump->Rec().Set<rec::slink::Target>(target->GetId());
    TOKWoggetto* button = Add(set, bottoneCGI);
    button->Rec().Set<rec::button::Link>(jump->GetId());
    TOKWtesto* page = AddPage(set, "<Z S0 ><$" + Hex8(button->GetId()) + ">");
    auto copy = page->MakeWorkingCopy(TWorkingCopyPart::Page, TWorkingCopyMode::Edit, nullptr, nullptr);
    FakeView view;
    copy->CreateVisual(&view);
    TOKWoggetto* workingButton = view.registry.at(0);
    // The field holds a local id at this point. It means something only within the copy, so Commit
    // has to replace it with the id of a registered link.
    ASSERT_TRUE(IdKind(workingButton->Rec().Get<rec::button::Link>()) == 0x6F);

    TOKWtesto* committed = copy->Commit(page->Index(), false);
    ASSERT_EQ(committed, page);
    // Looked up through the set, which succeeds only if the field was rewritten and the link
    // registered.
    TOKWoggetto* newJump = set.GetObject(workingButton->Rec().Get<rec::button::Link>());
    ASSERT_NE(newJump, nullptr);
    EXPECT_EQ(newJump->Kind(), speclink);
    // The button in the new text gets a special link of its own and does not share the old one, so
    // the old one can go with the old button.
    EXPECT_NE(newJump, jump);
    EXPECT_FALSE(newJump->IsFree());
    // The target equals the registered link: the special link names that one.
    EXPECT_EQ(newJump->Rec().Get<rec::slink::Target>(), target->GetId());
    // The old button went with the old page, and with it its special link.
    EXPECT_TRUE(button->IsFree());
    EXPECT_TRUE(jump->IsFree());
    EXPECT_EQ(Text(*committed), "<Z S0 ><$" + Hex8(workingButton->GetId()) + ">" + std::string(1, '\0'));
}

TEST_F(TextObject, LongTextsCommitUnderTheBusyCursor) {
    // The two sizes sit on either side of the limit: exactly 1000000 bytes does not switch the
    // cursor, one byte more does.
    for (const std::size_t size : {std::size_t(1000000), std::size_t(1000001)}) {
        TOKWtesto* page = AddPage(set, "<Z S0 >");
        auto copy = page->MakeWorkingCopy(TWorkingCopyPart::Page, TWorkingCopyMode::Edit, nullptr, nullptr);
        FakeView view;
        copy->CreateVisual(&view);
        view.box->saveGiven = true;
        // The head takes 7 bytes and the zero byte 1, so size - 8 letters bring the text to
        // exactly the wanted length.
        view.box->saveAs = "<Z S0 >" + std::string(size - 8, 'a') + std::string(1, '\0');
        ASSERT_EQ(copy->Commit(page->Index(), false), page);
        // The cursor must be switched on once and off again; a short text makes no call at all.
        const std::vector<bool> expected = size > 1000000 ? std::vector<bool>{true, false} : std::vector<bool>{};
        EXPECT_EQ(view.box->busy, expected);
    }
}

// ---- release ----

TEST_F(TextObject, ReleaseTakesTheEmbeddedObjectsAlong) {
    TOKWoggetto* link = AddLink(set, "http://a.example/");
    TOKWoggetto* table = Add(set, tabellaHtml);
    TOKWoggetto* field = Add(set, inputStat);
    TOKWtesto* page = AddPage(
        set, "<Z S0 ><$" + Hex8(link->GetId()) + ">a<%><$" + Hex8(table->GetId()) + "><$" + Hex8(field->GetId()) + ">");
    page->Release();
    // A released object stays in memory as a free entry, so the pointers can still be asked about
    // it.
    EXPECT_TRUE(page->IsFree());
    EXPECT_TRUE(table->IsFree());
    EXPECT_TRUE(field->IsFree());
    EXPECT_FALSE(link->IsFree());  // links are shared, not embedded

    // An unregistered page releases only itself.
    TOKWoggetto* kept = Add(set, tabellaHtml);
    // Names the table in its text but holds no slot in the document.
    auto loose = Fresh(testoHtml, set);
    loose->MainBlock()->Assign("<Z S0 ><$" + Hex8(kept->GetId()) + ">");
    loose->Release();
    EXPECT_FALSE(kept->IsFree());
}

// A document written elsewhere may name one embedded object from two pages,
// or one special link from the buttons of two pages: it stays while either
// page does, whichever goes first, and goes with the last. A page that names
// its own object twice still takes it along.
TEST_F(TextObject, AnObjectNamedFromTwoPagesGoesWithTheLast) {
    // Both orders are tried, since the outcome must not depend on which page was added first.
    for (const bool firstA : {true, false}) {
        SCOPED_TRACE(firstA ? "A goes first" : "B goes first");
        TOKWset doc;
        TOKWoggetto* cart = Add(doc, speclink);
        TOKWoggetto* table = Add(doc, tabellaHtml);
        TOKWoggetto* jump = Add(doc, speclink);
        TOKWoggetto* buttonA = Add(doc, bottoneCGI);
        TOKWoggetto* buttonB = Add(doc, bottoneCGI);
        // Neither page names this link directly. It is reached through a button's field, so uses
        // have to be followed through embedded objects as well as tags.
        buttonA->Rec().Set<rec::button::Link>(jump->GetId());
        buttonB->Rec().Set<rec::button::Link>(jump->GetId());
        // Named twice by page A and not at all by B. Two tags in one page must count as one user,
        // or the link would outlive the page.
        TOKWoggetto* ownTwice = Add(doc, speclink);
        const auto ref = [](const TOKWoggetto* o) { return "<$" + Hex8(o->GetId()) + ">"; };
        const std::string textB = "<Z S0 >" + ref(cart) + "add to cart<%>" + ref(table) + ref(buttonB);
        TOKWtesto* a = AddPage(doc, "<Z S0 >" + ref(cart) + "add to cart<%>" + ref(table) + ref(buttonA) +
                                        ref(ownTwice) + "x<%>" + ref(ownTwice) + "y<%>");
        TOKWtesto* b = AddPage(doc, textB);
        TOKWtesto* first = firstA ? a : b;
        TOKWtesto* last = firstA ? b : a;

        first->Release();
        EXPECT_TRUE(first->IsFree());
        // Each of these still has a user in the other page. The special link jump has one through
        // the other button.
        for (TOKWoggetto* shared : {cart, table, jump}) EXPECT_FALSE(shared->IsFree()) << shared->GetId();
        EXPECT_TRUE((firstA ? buttonA : buttonB)->IsFree());
        // Free exactly when A, the one page that names it, was the first to go.
        EXPECT_EQ(ownTwice->IsFree(), firstA);
        // B's text must come through unchanged, with none of its tags blanked when A goes.
        if (firstA) EXPECT_EQ(Text(*b), textB);

        last->Release();
        for (TOKWoggetto* o : {cart, table, jump, buttonA, buttonB, ownTwice}) EXPECT_TRUE(o->IsFree()) << o->GetId();
    }
}

// An edited page puts a copy of each object it embeds in its text: the
// object it named before stays for the page that shares it, and goes with
// that page. An object a commit names directly (linked from the text while
// it was edited) is one more user of it.
TEST_F(TextObject, ACommitLeavesTheObjectsAnotherPageSharesAndCountsItsOwnUses) {
    TOKWoggetto* cart = Add(set, speclink);
    const std::string cartRef = "<$" + Hex8(cart->GetId()) + ">";
    TOKWtesto* a = AddPage(set, "<Z S0 >" + cartRef + "add to cart<%>");
    TOKWtesto* b = AddPage(set, "<Z S0 >" + cartRef + "buy<%>");
    auto copy = a->MakeWorkingCopy(TWorkingCopyPart::Page, TWorkingCopyMode::Edit, nullptr, nullptr);
    FakeView view;
    ASSERT_NE(copy->CreateVisual(&view), nullptr);
    // No text was given to the box, so the page is stored as it was loaded, with its special link
    // now a copy under a new id.
    ASSERT_EQ(copy->Commit(a->Index(), true), a);
    // Page A lets go of the original here, but B still names it.
    EXPECT_FALSE(cart->IsFree());
    EXPECT_EQ(Text(*a).find(cartRef), std::string::npos) << "the page names its own copy";
    b->Release();
    EXPECT_TRUE(cart->IsFree());

    // Linked directly from an edited page after the document was looked
    // through once: the page that had it alone no longer takes it along.
    TOKWoggetto* link = Add(set, speclink);
    const std::string linkRef = "<$" + Hex8(link->GetId()) + ">";
    TOKWtesto* owner = AddPage(set, "<Z S0 >" + linkRef + "go<%>");
    TOKWtesto* edited = AddPage(set, "<Z S0 >plain");
    auto second = edited->MakeWorkingCopy(TWorkingCopyPart::Page, TWorkingCopyMode::Edit, nullptr, nullptr);
    FakeView other;
    ASSERT_NE(second->CreateVisual(&other), nullptr);
    other.box->saveGiven = true;
    // Carries the registered id itself and not a local one, so no copy is made and the edited page
    // becomes a second user of the same link.
    other.box->saveAs = "<Z S0 >" + linkRef + "go too<%>" + std::string(1, '\0');
    ASSERT_EQ(second->Commit(edited->Index(), true), edited);
    // The owner was the link's single user when the document was last looked through; the commit
    // must have added the edited page.
    owner->Release();
    EXPECT_FALSE(link->IsFree());
    edited->Release();
    EXPECT_TRUE(link->IsFree());
}

// A text being stored is a user of what it names before the text it
// replaces lets go: a special link that the old and the new text both name
// directly, or that a button of the new text names, stays (and no later
// special link takes its place); one only the old text named goes. Whether
// the editor hands the old page over or the slot's registration releases it,
// and whether the document was looked through for shared objects before.
TEST_F(TextObject, AStoredTextKeepsWhatItNamesAsTheTextItReplacesGoes) {
    const auto ref = [](const TOKWoggetto* o) { return "<$" + Hex8(o->GetId()) + ">"; };
    for (const bool handedOver : {false, true})
        for (const bool lookedThrough : {false, true}) {
            SCOPED_TRACE(std::string(handedOver ? "handed over" : "released by the slot") +
                         (lookedThrough ? ", looked through" : ""));
            TOKWset doc;
            TOKWoggetto* kept = Add(doc, speclink);
            TOKWoggetto* dropped = Add(doc, speclink);
            TOKWoggetto* jump = Add(doc, speclink);
            TOKWoggetto* button = Add(doc, bottoneCGI);
            // The old text names both special links directly and the button. The link jump is not
            // tied to anything yet.
            TOKWtesto* page =
                AddPage(doc, "<Z S0 >" + ref(kept) + "k<%>" + ref(dropped) + "d<%>" + ref(button) + "<Z S0 >");
            // The id names no object, so the answer does not matter. The call is made so that the
            // document has already been looked through before the commit.
            if (lookedThrough) (void)doc.LastUserOf(MakeObjectId(speclink, 999), *page);
            auto copy = page->MakeWorkingCopy(TWorkingCopyPart::Page, TWorkingCopyMode::Edit, nullptr, nullptr);
            FakeView view;
            ASSERT_NE(copy->CreateVisual(&view), nullptr);
            TOKWoggetto* workingButton = view.registry.at(0);
            ASSERT_EQ(workingButton->Kind(), bottoneCGI);
            // Linked from a window to the document's special link while edited.
            workingButton->Rec().Set<rec::button::Link>(jump->GetId());
            view.box->saveGiven = true;
            ASSERT_EQ(view.Lookup(5), workingButton);  // the control index its tag carries
            // Leaves out dropped, names kept by its registered id, and names the button by control
            // index 5. The upper-case digits must be accepted as well.
            view.box->saveAs = "<Z S0 >" + ref(kept) + "k<%><$FF000005><Z S0 >" + std::string(1, '\0');
            // With the third argument the caller hands over the old page; with null, putting the
            // text into the slot releases what was there. The outcome must be the same.
            ASSERT_EQ(copy->Commit(page->Index(), true, handedOver ? page : nullptr), page);
            EXPECT_FALSE(kept->IsFree());
            EXPECT_TRUE(dropped->IsFree());
            EXPECT_FALSE(jump->IsFree());
            // The field already held a registered id, so Commit keeps it and does not register
            // another link.
            EXPECT_EQ(workingButton->Rec().Get<rec::button::Link>(), jump->GetId());
            const std::string text = Text(*page);
            EXPECT_NE(text.find(ref(kept)), std::string::npos) << text;
            EXPECT_NE(text.find(ref(workingButton)), std::string::npos) << text;
            // A new special link takes a free slot first. Three additions are enough to run
            // through the slots of kept, dropped and jump if they had been freed, so an equal id
            // would expose a wrong release.
            for (int k = 0; k < 3; ++k) {
                TOKWoggetto* next = Add(doc, speclink);
                EXPECT_NE(next->GetId(), kept->GetId());
                EXPECT_NE(next->GetId(), jump->GetId());
            }
        }
}

// ---- older tag set ----

namespace {

// The page stores the colour with red in the lowest byte, so 0xFF0000 is written as 0000FF in a
// tag.
const std::string Link = "0000FF";  // link colour 0xFF0000 as RRGGBB
// The defaults describe text without formatting: black Arial, size 10. In style, 1 is bold and 2
// italic, so 3 is both.
std::string RunHead(const std::string& colour = "000000", const std::string& font = "Arial", int size = 10,
                    int style = 0) {
    return "<Y c" + colour + " F\"" + font + "\" s" + std::to_string(size) + " y" + std::to_string(style) + " p0 >";
}
// A paragraph head followed at once by the default run head. Alignment is 0 for left, 1 for right
// and 2 for centre; S1 marks a cell, and the indent is left out when it is 0.
std::string Head(int alignment = 0, int indent = 0, bool cell = false) {
    return std::string(cell ? "<Z S1 " : "<Z S0 ") + "A" + std::to_string(alignment) + " " +
           (indent > 0 ? "l" + std::to_string(indent) + " " : "") + "C" + Link + " >" + RunHead();
}
// The head put in front of a converted text. It has no alignment and no run head, unlike the
// result of Head.
const std::string Start = "<Z S0 C" + Link + " >";
const std::string End(1, '\0');

}  // namespace

TEST_F(TextObject, ConvertOldTagsTable) {
    TOKWoggetto* table = Add(set, tabellaHtml);
    table->Rec().Set<rec::table::Rows>(2);
    table->Rec().Set<rec::table::Columns>(3);
    // Right alignment, which differs from the page's default, so the first cell shows that the
    // table's value is used.
    table->Rec().Set<rec::table::Alignment>(1);
    const std::string tableRef = "<$" + Hex8(table->GetId()) + ">";
    // The first cell end pops the alignment from before the table; the later
    // ones find the stack empty and keep it.
    const std::string cellEnd = "<T>" + Head(0, 0, true) + RunHead();

    // Some results worth tracing: each UL adds 40 to the indent, giving 40, 80, 40, 0, and the
    // surplus closing tag stays at 0. SIZE=5 gives 19, while SIZE=9 changes nothing, so x and y
    // share one head. A tag left open is dropped with all that follows it. In the table of 2 x 3
    // the sixth cell end closes the table, so y gets an ordinary paragraph head again.
    const struct {
        const char* name;
        std::string old, expected;
    } cases[] = {
        {"plain text", "abc", Start + "abc" + End},
        {"control bytes dropped", "a\x01\tb\x1F", Start + "ab" + End},
        {"entity copied", "&amp;x", Start + "&amp;x" + End},
        {"bold", "<B>x</B>y", Start + RunHead("000000", "Arial", 10, 1) + "x" + RunHead() + "y" + End},
        {"italic and bold", "<B><I>x", Start + RunHead("000000", "Arial", 10, 3) + "x" + End},
        {"font size", "<FONT SIZE=5>x<FONT SIZE=9>y", Start + RunHead("000000", "Arial", 19) + "xy" + End},
        {"font colour", "<FONT COLOR=#FF8000>x", Start + RunHead("FF8000") + "x" + End},
        {"fixed font", "<TT>x</TT>y<PRE>z</PRE>",
         Start + RunHead("000000", "Courier New") + "x" + RunHead() + "y" + RunHead("000000", "Courier New") + "z" +
             End},
        {"line break", "a<BR>b", Start + "a" + Head() + "b" + End},
        {"centre", "<CENTER>x", Start + Head(2) + "x" + End},
        {"division right", "<DIV ALIGN=RIGHT>x", Start + Head(1) + "x" + End},
        {"division left", "<DIV ALIGN=LEFT>x", Start + Head(0) + "x" + End},
        {"short division", "<DIV>x", Start + Head(0) + "x" + End},
        {"lists", "<UL>a<UL>b</UL>c</UL>d</UL>e",
         Start + Head(0, 40) + "a" + Head(0, 80) + "b" + Head(0, 40) + "c" + Head() + "d" + Head() + "e" + End},
        {"link end and other tags", "<%><HR><A HREF=x>", Start + "<%><HR><A HREF=x>" + End},
        {"tag left open", "ab<FONT SIZE=", Start + "ab" + End},
        {"zero byte ends", std::string("ab\0<B>c", 7), Start + "ab" + End},
        {"missing old file link", "<$02000009>x<%>", Start + "<$00000000>x<%>" + End},
        {"link keeps the font for later", "<B><$01000000>x<%>",
         Start + "<$01000000>" + RunHead("000000", "Arial", 10, 1) + "x<%>" + End},
        {"table of 2 x 3", "x" + tableRef + "1<TE>2<TE>3<TE>4<TE>5<TE>6<TE>y",
         Start + "x" + Head() + tableRef + Head(1, 0, true) + "1" + cellEnd + "2" + cellEnd + "3" + cellEnd + "4" +
             cellEnd + "5" + cellEnd + "6" + "<T>" + Head() + RunHead() + "y" + End},
        {"cell end with the table alignment", tableRef + "<TF>x",
         Start + tableRef + Head(1, 0, true) + "<T>" + Head(1, 0, true) + RunHead() + "x" + End},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TOKWtesto* page = AddPage(set, c.old);
        // Version 1 marks the text as written in the older tags. Conversion raises it to 2, after
        // which ConvertOldTags leaves the text alone.
        page->Rec().Set<rec::page::TextVersion>(1);
        page->Rec().Set<rec::page::TextColor>(0);
        // Has to agree with the constant Link above, which the expected heads are built from.
        page->Rec().Set<rec::page::LinkColor>(0xFF0000);
        page->ConvertOldTags();
        EXPECT_EQ(Text(*page), c.expected);
        EXPECT_EQ(page->Rec().Get<rec::page::TextVersion>(), 2);
    }
}

// Conversion also replaces older objects: a bare picture gets a placed image around it, and a
// small object filed as a form field moves to its proper kind. The tags are rewritten to the new
// ids.
TEST_F(TextObject, ConvertOldTagsBringsObjectsUpToDate) {
    TOKWoggetto* image = Add(set, immagine);
    image->Rec().SetStr<rec::image::Name>("pic");
    TOKWoggetto* field = Add(set, inputStat);
    field->SetStatus(status::small::ProgramCode);  // a small object filed as a form field
    TOKWoggetto* plain = Add(set, inputStat);
    // An ordinary form field, which must keep its kind and id.
    plain->SetStatus(status::field::Edit);
    TOKWtesto* page =
        AddPage(set, "<$" + Hex8(image->GetId()) + "><$" + Hex8(field->GetId()) + "><$" + Hex8(plain->GetId()) + ">");
    page->Rec().Set<rec::page::TextVersion>(1);
    page->Rec().Set<rec::page::LinkColor>(0xFF0000);
    page->ConvertOldTags();

    ASSERT_EQ(set.Count(immagineNew), 1);
    TOKWoggetto* placed = set.GetObjectAt(immagineNew, 0);
    // The new object refers to the old picture by index, not by full id.
    EXPECT_EQ(placed->Rec().Get<rec::pimg::MainPicture>(), image->Index());
    ASSERT_EQ(set.Count(shortObj) >= 1, true);
    // A new object is appended or takes a free slot; in this set it is found as the last one of
    // its kind.
    TOKWoggetto* small = set.GetObjectAt(shortObj, set.Count(shortObj) - 1);
    EXPECT_EQ(small->Kind(), shortObj);
    EXPECT_EQ(small->Status(), 12);
    // The field's contents have moved to the small object, so the old entry is given up.
    EXPECT_TRUE(field->IsFree());
    EXPECT_FALSE(plain->IsFree());
    EXPECT_EQ(Text(*page), Start + "<$" + Hex8(placed->GetId()) + "><$" + Hex8(small->GetId()) + "><$" +
                               Hex8(plain->GetId()) + ">" + End);

    // A text in the current tag set is left as it is.
    const std::string current = "<Z S0 ><B>x";
    // A page from AddPage already has the current version, so even the old-style <B> must be left
    // as text.
    TOKWtesto* now = AddPage(set, current);
    now->ConvertOldTags();
    EXPECT_EQ(Text(*now), current);
}
