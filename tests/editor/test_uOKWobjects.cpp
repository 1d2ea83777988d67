// Page objects without windows: click zone entries and their clipboard
// body, option blocks, the text a form collects, sending it, and which
// control class an object kind gets.
#include <gtest/gtest.h>

#include "editor/uOKWform.h"
#include "editor/uOKWvisuKind.h"
#include "editor/uOKWzone.h"
#include "foundation/uMsgDir.h"
#include "platform/Messages.h"

namespace tavora {
namespace {

// ---- zones ----

TEST(Zones, EntriesRoundTripThroughRecordAndClipboard) {
    // A zone entry is the linked page id followed by left, top, width and height. The record has
    // 30 slots, 0 to 29, so the first and the last are tried here.
    TObjectRecord record;
    const TZoneEntry zone{0x6F000003, 10, 20, 30, 40};
    WriteZoneEntry(record, 29, zone);
    EXPECT_EQ(ReadZoneEntry(record, 29), zone);
    ClearZoneEntry(record, 0);
    EXPECT_TRUE(ReadZoneEntry(record, 0).Empty());
    // Slots outside the table are empty and never written.
    EXPECT_TRUE(ReadZoneEntry(record, 30).Empty());
    // The whole record is compared with this copy, so a write for slot -1 that lands in any other
    // field would be noticed too.
    const TObjectRecord before = record;
    WriteZoneEntry(record, -1, zone);
    EXPECT_EQ(record, before);

    const std::string body = EncodeZoneClip(zone);
    ASSERT_EQ(body.size(), ZoneClipBytes);
    // The length 4 is given because the literal contains zero bytes; without it the string would
    // end after the first byte.
    EXPECT_EQ(body.substr(0, 4), std::string("\x02\0\0\0", 4));
    EXPECT_EQ(DecodeZoneClip(body), zone);

    // A link to the first page (id 0) is told from no link, in the record and
    // on the clipboard.
    const TZoneEntry home{0, 1, 2, 3, 4, ZoneFirstPageMark}, none{0, 1, 2, 3, 4};
    // Both entries have page id 0 and the same rectangle, so only the mark tells them apart.
    EXPECT_TRUE(home.HasLink());
    EXPECT_FALSE(none.HasLink());
    for (const TZoneEntry& e : {home, none}) {
        WriteZoneEntry(record, 5, e);
        EXPECT_EQ(ReadZoneEntry(record, 5), e);
        // ZoneLinkAt takes a byte offset into the record, not a slot number: slot 5 starts five
        // entries after the beginning of the table. It gives the page id, or -1 where there is no
        // link.
        EXPECT_EQ(ZoneLinkAt(record, rec::pimg::ZonesOffset + 5 * rec::zone::Bytes), e.HasLink() ? 0 : -1);
        EXPECT_EQ(DecodeZoneClip(EncodeZoneClip(e)), e);
    }
}

// A body that is empty, cut short or starts with another marker decodes to nothing. Bytes after a
// complete body are ignored, so the last check succeeds.
TEST(Zones, DamagedClipboardBodiesAreRefused) {
    const std::string good = EncodeZoneClip(TZoneEntry{5, 1, 2, 3, 4});
    EXPECT_FALSE(DecodeZoneClip(""));
    EXPECT_FALSE(DecodeZoneClip(good.substr(0, 19)));
    std::string marker = good;
    marker[0] = 3;
    EXPECT_FALSE(DecodeZoneClip(marker));
    EXPECT_TRUE(DecodeZoneClip(good + "extra"));
}

// Each axis is scaled by new size / old size. In the second call the old width is 0, which cannot
// be divided by, so left 40 and width 60 stay while top and height are halved by 50 / 100.
TEST(Zones, ScaleWithTheImageAndSurviveAZeroSize) {
    const TZoneEntry zone{0, 40, 10, 60, 20};
    // 200 x 100 to 100 x 100: left and width halve, top and height stay.
    EXPECT_EQ(ScaleZone(zone, 200, 100, 100, 100), (TZoneEntry{0, 20, 10, 30, 20}));
    // An image that was 0 wide keeps that axis as it was.
    EXPECT_EQ(ScaleZone(zone, 0, 100, 100, 50), (TZoneEntry{0, 40, 5, 60, 10}));
}

// The zone keeps 10 px inside the image: x = 250 in a 200 px image gives 190, and y = 120 in a 100
// px one gives 90. Negative positions become 0.
TEST(Zones, NewZoneLandsAtTheMouseWithinTheImage) {
    struct Case {
        int x, y, left, top;
    } cases[] = {{-1, -1, 0, 0}, {15, 25, 15, 25}, {250, 25, 190, 25}, {15, 120, 15, 90}};
    for (const Case& c : cases) {
        // Starts at a value that no case expects, so an origin left unset shows up.
        int left = -5, top = -5;
        NewZoneOrigin(c.x, c.y, 200, 100, left, top);
        EXPECT_EQ(left, c.left) << c.x;
        EXPECT_EQ(top, c.top) << c.y;
    }
}

// ---- option blocks ----

const std::string AppleAndPear = "Apple\na\nn\nPear\np\ny\n";

// An option is three lines: the text shown, the value sent, and a flag that is "y" when it is
// selected. With no value given the flags decide, so Pear at index 1 is chosen.
TEST(Options, FillFromFlagsOrFromAValue) {
    TOptionFill single = FillOptions(AppleAndPear, "", false);
    EXPECT_EQ(single.Items, (std::vector<std::string>{"Apple", "Pear"}));
    EXPECT_EQ(single.ItemIndex, 1);
    EXPECT_EQ(OptionValueAt(AppleAndPear, single.ItemIndex), "p");

    // A given value selects by value, letters compared in lower case.
    EXPECT_EQ(FillOptions(AppleAndPear, "A", false).ItemIndex, 0);

    // Only "y" selects; "N" and an empty flag do not. With multiple selection the result is in
    // Selected, and ItemIndex stays -1.
    TOptionFill multiple = FillOptions("x\n1\ny\nz\n2\nN\nw\n3\n\n", "", true);
    EXPECT_EQ(multiple.Selected, (std::vector<bool>{true, false, false}));
    EXPECT_EQ(multiple.ItemIndex, -1);

    // A field without its LF ends the block; an option without flag is left out.
    EXPECT_EQ(FillOptions("Apple\na\nn\nPear\np", "", false).Items, std::vector<std::string>{"Apple"});
    // An index just past the end and the -1 of an empty selection both give an empty value, so
    // callers may pass ItemIndex on as it is.
    EXPECT_EQ(OptionValueAt(AppleAndPear, 2), "");
    EXPECT_EQ(OptionValueAt(AppleAndPear, -1), "");
}

// ---- collecting ----

std::vector<TFormFieldValue> Fields() {
    // Each field is a status, a name and a value. The check field with an empty value stands for
    // an unticked box and adds no pair; the "server" field appears in none of the expected results
    // either.
    return {{1, "a", "x y"},
            {status::field::Check, "c", "1"},
            {status::field::Check, "unchecked", ""},
            {12, "server", "no"}};
}

// Get ends each field's pair with "&" but puts nothing after the button's pair, while the other
// methods shown end theirs with CR LF. An empty button name leaves the button out. Get and Post
// escape the blank as %20; Mail keeps it.
TEST(FormData, PairsByMethod) {
    EXPECT_EQ(CollectFormData(status::form::Get, Fields(), "", "Go"), "a=x%20y&c=1&");
    EXPECT_EQ(CollectFormData(status::form::Get, Fields(), "b", "Go"), "a=x%20y&c=1&b=Go");
    EXPECT_EQ(CollectFormData(status::form::Post, Fields(), "", ""), "a=x%20y\r\nc=1\r\n");
    EXPECT_EQ(CollectFormData(status::form::Mail, Fields(), "b", "Go"), "a=x y\r\nc=1\r\nb=Go\r\n");
    EXPECT_EQ(CollectFormData(status::form::Save, {{status::field::Hidden, "h", "v"}}, "", ""), "h=v\r\n");
    EXPECT_EQ(CollectFormData(status::form::NoAction, Fields(), "", ""), "a=c=");
}

TEST(FormData, NamesCannotAddPairsOfTheirOwn) {
    // The "&" and "=" inside the name become %26 and %3d, so a receiver splitting at those signs
    // finds one pair, not two.
    EXPECT_EQ(CollectFormData(status::form::Get, {{1, "a&admin=1", "v"}}, "", ""), "a%26admin%3d1=v&");
}

// A mailed form escapes every name and value alike ("%" too), so the lines
// and pairs split and unescape back to what was there.
TEST(FormData, AMailedFormEscapesReversibly) {
    // The first value holds the three characters "%0d" as well as a real line break. They come out
    // as "%250d" and "%0d%0a", so unescaping can tell them apart.
    const std::vector<TFormFieldValue> fields = {
        {1, "typed", "50%0d\r\nx"}, {status::field::Hidden, "h=1", "a%b&c"}, {status::field::Check, "c", "on\r\nd=1"}};
    EXPECT_EQ(CollectFormData(status::form::Mail, fields, "go%", "Go=1"),
              "typed=50%250d%0d%0ax\r\nh%3d1=a%25b%26c\r\nc=on%0d%0ad%3d1\r\ngo%25=Go%3d1\r\n");
}

// ---- sending ----

struct FakeSubmitter : IFormSubmitter {
    // Each call is kept as one string with its arguments joined by "|", so a single comparison
    // checks all of them and also how often the call was made.
    std::vector<std::string> opened, posted, mailed, saved;
    bool OpenUrl(const std::string& url) override {
        opened.push_back(url);
        return true;
    }
    void Post(const std::string& url, const std::string& body) override { posted.push_back(url + "|" + body); }
    void SendMail(const std::string& to, const std::string& subject, const std::string& body, int codePage) override {
        mailed.push_back(to + "|" + subject + "|" + body + "|" + std::to_string(codePage));
    }
    bool SaveText(const std::string& title, const std::string& text) override {
        saved.push_back(title + "|" + text);
        return true;
    }
};

struct Answering : IMessageResponder {
    // Used for yes/no questions only; other kinds of message get their default answer. Tests set
    // it to idNo to refuse consent.
    int answer = idYes;
    std::vector<std::string> asked;
    int Answer(const MessageRequest& request) override {
        asked.push_back(request.text);
        return request.kind == MessageKind::YesNo ? answer : DefaultAnswer(request.kind);
    }
};

class Submit : public ::testing::Test {
protected:
    // Both setters take pointers to members of this fixture. TearDown clears them before the
    // members are destroyed, so no later test reaches a dead object.
    void SetUp() override {
        SetFormSubmitter(&fake);
        SetMessageResponder(&boxes);
    }
    void TearDown() override {
        SetFormSubmitter(nullptr);
        SetMessageResponder(nullptr);
    }
    FakeSubmitter fake;
    Answering boxes;
};

TEST_F(Submit, EachMethodGoesItsWayAfterTheUserAgrees) {
    // Get joins the action and the data with "?". The question put to the user has to contain that
    // complete address, not just the action.
    EXPECT_TRUE(SubmitForm(status::form::Get, "http://example.org/cgi", "a=x%20y&", "site.okw", 0, 1252));
    EXPECT_EQ(fake.opened, std::vector<std::string>{"http://example.org/cgi?a=x%20y&"});
    ASSERT_EQ(boxes.asked.size(), 1u);
    EXPECT_NE(boxes.asked[0].find("http://example.org/cgi?a=x%20y&"), std::string::npos);

    EXPECT_TRUE(SubmitForm(status::form::Post, "https://example.org/p", "a=1\r\nb=2\r\n", "site.okw", 0, 1252));
    EXPECT_EQ(fake.posted, std::vector<std::string>{"https://example.org/p|a=1\r\nb=2\r\n"});

    EXPECT_TRUE(SubmitForm(status::form::Mail, "mailto:me@example.org", "a=1\r\n", "site.okw", 0, 1250));
    // The "mailto:" prefix is removed, the document name goes into the subject, and the code page
    // is handed through unchanged.
    EXPECT_EQ(fake.mailed, std::vector<std::string>{"me@example.org|Email from: (site.okw)|a=1\r\n|1250"});

    EXPECT_TRUE(SubmitForm(status::form::Save, "Save the form", "a=1\r\n", "site.okw", 0, 1252));
    // For Save the action is the title of the dialog rather than an address, and the text gets a
    // heading and a separator line before the pairs.
    EXPECT_EQ(fake.saved, std::vector<std::string>{"Save the form|Form from: (site.okw)\r\n--\xA7\xA7--\r\na=1\r\n"});
}

TEST_F(Submit, NothingGoesOutWithoutAValidTargetOrConsent) {
    const std::pair<std::uint8_t, std::string> refused[] = {
        {status::form::Get, ""},
        {status::form::Get, "file:///etc/passwd"},
        {status::form::Get, "javascript:alert(1)"},
        {status::form::Get, "http:///nohost"},
        {status::form::Get, "http://a b/"},
        {status::form::Post, "cgi-bin/x.exe"},
        {status::form::Mail, "someone"},
        {status::form::Mail, "a@b@c"},
        {status::form::Mail, "me@x.org,other@y.org"},
        {status::form::NoAction, "http://example.org/"},
        {status::form::Save, ""},
    };
    // The responder still answers yes here, so each refusal comes from the method or target and
    // not from the user.
    for (const auto& [method, action] : refused)
        EXPECT_FALSE(SubmitForm(method, action, "a=1&", "d", 0, 1252)) << action;
    boxes.answer = idNo;
    // The address is acceptable this time, so only the answer no stops the form. The four lists
    // below cover this call and the whole loop.
    EXPECT_FALSE(SubmitForm(status::form::Get, "http://example.org/", "a=1&", "d", 0, 1252));
    EXPECT_TRUE(fake.opened.empty());
    EXPECT_TRUE(fake.posted.empty());
    EXPECT_TRUE(fake.mailed.empty());
    EXPECT_TRUE(fake.saved.empty());
}

// ---- classes ----

TEST(VisualKinds, EveryKindAndStatusHasItsClass) {
    using C = TVisualClass;
    // One row lists the statuses of a kind that share a class. The same status can mean different
    // controls: 6 is a radio button for inputStat but a list box for inputDin. Statuses without a
    // control give None.
    struct Case {
        TOggettiHel kind;
        std::vector<int> statuses;
        C expected;
    } cases[] = {
        {testoHtml, {0, 1}, C::Forbidden},
        {tabellaHtml, {0, 7}, C::Table},
        {shortObj, {5, 10, 11, 12, 13, 14, 15, 21, 25, 28}, C::BelPanel},
        {shortObj, {0, 4, 6, 9, 16, 20, 29}, C::None},
        {dbloc, {0, 7}, C::Multimedia},
        {multiMedia, {1, 5}, C::Multimedia},
        {immagineNew, {0, 3}, C::Image},
        {inputStat, {1, 2, 3}, C::Edit},
        {inputStat, {4}, C::Memo},
        {inputStat, {5}, C::BelPanel},
        {inputStat, {6}, C::RadioButton},
        {inputStat, {7}, C::CheckBox},
        {inputStat, {8}, C::ListBox},
        {inputStat, {9}, C::ComboBox},
        {inputStat, {18}, C::Floating},
        {inputStat, {0, 10, 17, 19}, C::None},
        {inputDin, {2}, C::Memo},
        {inputDin, {6}, C::ListBox},
        {inputDin, {7}, C::ComboBox},
        {inputDin, {11, 12}, C::BelPanel},
        {inputDin, {1}, C::Edit},
        {inputDin, {0, 3, 8}, C::None},
        {bottoneCGI, {1, 4}, C::Button},
        {inizioForm, {1, 5}, C::InizioForm},
        {immagine, {1}, C::None},
        {internetLink, {1}, C::None},
    };
    for (const Case& c : cases)
        for (int s : c.statuses)
            EXPECT_EQ(VisualClassFor(c.kind, std::uint8_t(s)), c.expected) << int(c.kind) << "/" << s;
}

TEST(VisualKinds, PercentArithmeticGuardsZero) {
    // 50 percent of 600 is 300, and 450 out of 600 is 75 percent. When the whole is 0 there is
    // nothing to divide by and the third argument is returned.
    EXPECT_EQ(PercentOf(600, 50), 300);
    EXPECT_EQ(ToPercent(450, 600, -1), 75);
    EXPECT_EQ(ToPercent(450, 0, 50), 50);
}

}  // namespace
}  // namespace tavora
