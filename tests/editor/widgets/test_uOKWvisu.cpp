// Page objects on a page view: the factory, images and their click zones,
// form fields, the button's form submission, floating frames, placeholders,
// and a painted page of them.
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QLabel>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <tuple>
#include <vector>

#include "document/uOKWrecord.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "document/uOKWstatus.h"
#include "editor/uOKWform.h"
#include "editor/widgets/uOKWbutton.h"
#include "editor/widgets/uOKWfields.h"
#include "editor/widgets/uOKWfloating.h"
#include "editor/widgets/uOKWimage.h"
#include "editor/widgets/uOKWmedia.h"
#include "editor/widgets/uOKWpage.h"
#include "editor/widgets/uOKWvisu.h"
#include "foundation/u3Units.h"
#include "foundation/uMsgDir.h"
#include "platform/Clock.h"
#include "platform/Environment.h"
#include "platform/Messages.h"
#include "tests/ArtifactFolder.h"
#include "tests/document/DocumentTestKit.h"

#include "tests/TestMain.h"

namespace tavora {
namespace {

// Stands in for message boxes, so no test waits for a click. It keeps the texts in the order they
// were raised and answers yes to yes/no questions and the default to others. Tests clear the list
// just before the step whose messages they want to check.
class Responder : public IMessageResponder {
public:
    int Answer(const MessageRequest& request) override {
        messages.push_back(request.text);
        return request.kind == MessageKind::YesNo ? idYes : DefaultAnswer(request.kind);
    }
    std::vector<std::string> messages;
};

// Notes which link was followed and whose properties were asked for, and opens nothing. A double
// click on a page object is checked through the properties list.
struct FakeFrameSet : IBoxFrameSet {
    std::vector<TOKWoggetto*> posted, properties;
    void PostLink(TOKWoggetto* link, TOKWbox*) override { posted.push_back(link); }
    void ShowProperties(TOKWoggetto* object) override { properties.push_back(object); }
};

// Collects what a form would send. The entries in opened are told apart by their start: a bare
// address from OpenUrl, "POST " or "MAIL " before the others. Body and code page are kept for the
// last mail only, so a test has to read them before sending again.
struct FakeSubmitter : IFormSubmitter {
    std::vector<std::string> opened;
    std::string mailBody;
    int mailCodePage = 0;
    bool OpenUrl(const std::string& url) override {
        opened.push_back(url);
        return true;
    }
    void Post(const std::string& url, const std::string&) override { opened.push_back("POST " + url); }
    void SendMail(const std::string& to, const std::string&, const std::string& body, int codePage) override {
        opened.push_back("MAIL " + to);
        mailBody = body;
        mailCodePage = codePage;
    }
    bool SaveText(const std::string&, const std::string&) override { return false; }
};

// Declared ahead because Add() in the fixture uses it. The default for value stands here and may
// not be repeated at the definition.
void SetField(TOKWoggetto& o, const std::string& name, const std::string& value = "");
std::string RedBitmap();

// Holds one document and the page views opened on it. A test makes objects with Add(), writes
// their Tag() into a page text, opens that text with Show(), and fetches the resulting widget with
// Control(). Messages, form submissions, links and property requests end up in the fakes, where
// the test reads them.
class Objects : public ::testing::Test {
public:
    void SetUp() override {
        SetMessageResponder(&responder);
        SetClock(&clock);
        SetFormSubmitter(&submitter);
        ScreenPixelsPerInch = 96;
        InstallPageObjectFactory();
        SetFormSubmitter(&submitter);
        frameSet = std::make_unique<TUndoFrameSet>(set);
        window.resize(640, 480);
    }
    void TearDown() override {
        // The views are destroyed first, while the factory, submitter, clock and responder they
        // were shown with are still installed. The globals are then reset because the objects
        // behind them end with the fixture.
        pages.clear();
        SetVisualFactory(nullptr);
        SetFormSubmitter(nullptr);
        SetClock(nullptr);
        SetMessageResponder(nullptr);
    }

    // A 128x64 picture object showing a red bitmap, without click zones;
    // `fill` adds to its record.
    TOKWoggetto* AddRedPicture(const std::function<void(TOKWoggetto&)>& fill = {}) {
        // An image takes two objects: this one holds the file name and the bytes, and the
        // immagineNew object below refers to it by id and carries the shown size. The bitmap
        // itself is 64 x 32, so it is shown at twice its size.
        TOKWoggetto* picture = Add(immagine, 1, [](TOKWoggetto& o) {
            o.SetFileName("red.bmp");
            o.SetMainBlock(std::make_unique<TMemoryStream>(RedBitmap()));
        });
        return Add(immagineNew, 1, [&](TOKWoggetto& o) {
            o.Rec().Set<rec::pimg::MainPicture>(picture->GetId());
            o.Rec().Set<rec::pimg::RolloverPicture>(-1);
            o.Rec().Set<rec::pimg::Width>(128);
            o.Rec().Set<rec::pimg::Height>(64);
            // Each zone entry is cleared before fill runs, so the image has just the zones that
            // fill writes. Running fill earlier would wipe them again.
            for (int s = 0; s < MaxZones; ++s) ClearZoneEntry(o.Rec(), s);
            if (fill) fill(o);
        });
    }

    // A registered object of kind and status; `fill` sets its record.
    TOKWoggetto* Add(TOggettiHel kind, std::uint8_t status, const std::function<void(TOKWoggetto&)>& fill = {}) {
        // The unique_ptr holds the object while it is being filled and lets go just before
        // registration. InitNew comes before the status and the fields, as it sets the record's
        // defaults. The object is registered last, with its contents complete, and -1 leaves the
        // choice of slot open.
        auto o = std::make_unique<TOKWoggetto>();
        o->SetKind(kind);
        o->SetHypertext(&set);
        o->Release();
        o->InitNew();
        o->SetStatus(status);
        if (kind == inputStat) {
            // Form fields start plain: no size, unchecked, no initial value.
            for (std::size_t at = rec::field::Columns::offset; at <= rec::field::Multiple::offset; ++at)
                o->Rec().SetByte(at, 0);
            SetField(*o, "");
        }
        if (fill) fill(*o);
        TOKWoggetto* r = o.release();
        r->Register(-1);
        return r;
    }
    // Turns the object's id into the tag that stands for it in page text, always with eight hex
    // digits: id 0x1A gives "<$0000001A>". That is 11 characters and the closing zero, which fits
    // the 16-byte buffer.
    static std::string Tag(const TOKWoggetto* o) {
        char tag[16];
        std::snprintf(tag, sizeof tag, "<$%08X>", unsigned(o->GetId()));
        return tag;
    }
    TOKWtesto* AddPage(const std::string& tagged) { return testkit::AddPage(set, tagged); }
    // A page view showing `text`, 600 x 400 of client area.
    TOKWpage& Show(TOKWtesto* text, bool readOnly = false) {
        // Frame set, undo frame set, size and mode are all in place before Open() builds the page,
        // so its objects start in the right mode. The returned reference stays valid when later
        // calls add more views: the vector may move its pointers, but not the views they own.
        auto page = std::make_unique<TOKWpage>(&window, &set, &measurer);
        page->FrameSet = &fs;
        page->SetUndoFrameSet(frameSet.get());
        page->setGeometry(0, 0, 640, 480);
        page->SetReadOnly(readOnly);
        window.show();
        page->Open(text);
        page->show();
        QApplication::processEvents();
        pages.push_back(std::move(page));
        return *pages.back();
    }
    TOKWpage& Show(const std::string& tagged, bool readOnly = false) { return Show(AddPage(tagged), readOnly); }
    // The control of the n-th inline object of the first paragraph.
    template <typename T>
    T* Control(TOKWpage& page, int n) {
        // An inline object takes up one character of the paragraph, and ObjectAt is null for
        // ordinary letters. n counts objects from 0 in text order, so in "a<tag>b" the object is
        // number 0. The result is null when there are fewer objects, or when the control is not a
        // T.
        const TOKWparag& p = *page.Body->Paragraphs[0];
        int seen = 0;
        for (int i = 0; i < int(p.Text.size()); ++i)
            if (TOKWoggetto* o = p.ObjectAt(i))
                if (seen++ == n) return dynamic_cast<T*>(o->Visual());
        return nullptr;
    }

    Responder responder;
    ManualClock clock;
    FakeSubmitter submitter;
    TFixedTextMeasurer measurer;
    // Must stand before set, which takes its address on construction. The views in pages are
    // declared last, as they hold pointers to set, measurer, fs and window.
    Environment env = testkit::TestEnv();
    TOKWset set{&env};
    std::unique_ptr<TUndoFrameSet> frameSet;
    FakeFrameSet fs;
    QWidget window;
    std::vector<std::unique_ptr<TOKWpage>> pages;
};

void SetField(TOKWoggetto& o, const std::string& name, const std::string& value) {
    o.Rec().SetStr<rec::field::Name>(name);
    o.Rec().SetStr<rec::field::Value>(value);
}

TEST_F(Objects, FactoryMakesTheClassOfEveryKindAndStatus) {
    // A row with a null cls expects that no control is made for that kind and status. The others
    // name the class that the new control must report.
    struct Case {
        TOggettiHel kind;
        std::uint8_t status;
        const char* cls;
    } cases[] = {
        {shortObj, status::small::Comment, "TZadBelPanel"},
        {shortObj, status::small::Parameter, "TZadBelPanel"},
        {shortObj, 3, nullptr},  // no small object has this status
        {multiMedia, status::media::Sound, "TZadMultimedia"},
        {dbloc, status::db::InUse, "TZadMultimedia"},
        {immagineNew, status::inuse::Free, "TZadImage"},
        {inputStat, status::field::Password, "TZadEdit"},
        {inputStat, status::field::TextArea, "TZadMemo"},
        {inputStat, status::field::Hidden, "TZadBelPanel"},
        {inputStat, status::field::Radio, "TZadRadioButton"},
        {inputStat, status::field::Check, "TZadCheckBox"},
        {inputStat, status::field::List, "TZadListBox"},
        {inputStat, status::field::Combo, "TZadComboBox"},
        {inputStat, status::field::Floating, "TZadFloating"},
        {inputStat, 12, nullptr},  // no element of a form field
        {inputDin, status::dyn::Memo, "TZadMemo"},
        {inputDin, status::dyn::List, "TZadListBox"},
        {inputDin, status::dyn::Combo, "TZadComboBox"},
        {inputDin, status::dyn::LiveList, "TZadBelPanel"},
        {inputDin, status::dyn::Edit, "TZadEdit"},
        {inputDin, 3, nullptr},  // no server-side element
        {bottoneCGI, status::button::Submit, "TZadButton"},
        {inizioForm, status::form::Get, "TZadInizioForm"},
        {internetLink, 0, nullptr},  // a link has no visual, whatever its status
    };
    TOKWpage& page = Show("<Z S0 >x");
    for (const Case& c : cases) {
        // The object lives on the stack and is not registered in the document; CreateVisual needs
        // only its kind, status, record and set.
        TOKWoggetto object;
        object.SetKind(c.kind);
        object.SetHypertext(&set);
        object.Release();
        object.InitNew();
        object.SetStatus(c.status);
        TObjectControl* control = object.CreateVisual(&page);
        auto* visual = dynamic_cast<TZadVisual*>(control);
        if (!c.cls) {
            EXPECT_EQ(control, nullptr) << int(c.kind) << "/" << int(c.status);
            continue;
        }
        ASSERT_NE(visual, nullptr) << c.cls;
        EXPECT_STREQ(visual->ClassName(), c.cls);
        // Registered, with its object, hidden until placed.
        EXPECT_EQ(ObjectByUndoIndex(page.undoIndices, visual->UndoIndex), &object);
        EXPECT_FALSE(visual->isVisible());
        EXPECT_TRUE(object.PlacementPending);
        // The index is saved first because FreeVisual destroys the control that holds it.
        // Afterwards the page may no longer list anything under that number.
        const std::int32_t index = visual->UndoIndex;
        object.FreeVisual();
        EXPECT_EQ(page.undoIndices.Get(index), nullptr);
    }
    // Anything but a page view gets no control.
    TControlHost other;
    TOKWoggetto image;
    image.SetKind(immagineNew);
    EXPECT_EQ(MakePageObjectControl(image, other), nullptr);
}

TEST_F(Objects, ImageZonesLoadStoreScaleAndStopAtThirty) {
    // A zone entry lists link, left, top, width and height, so {0, 40, 10, 60, 20} becomes the
    // rectangle (40, 10, 60, 20). The other entries are cleared first, which is why exactly two
    // zones are loaded.
    TOKWoggetto* image = Add(immagineNew, 1, [](TOKWoggetto& o) {
        o.Rec().Set<rec::pimg::Width>(200);
        o.Rec().Set<rec::pimg::Height>(100);
        for (int s = 0; s < MaxZones; ++s) ClearZoneEntry(o.Rec(), s);
        WriteZoneEntry(o.Rec(), 0, TZoneEntry{0, 40, 10, 60, 20});
        WriteZoneEntry(o.Rec(), 1, TZoneEntry{0, 100, 50, 20, 30});
    });
    TOKWpage& page = Show("<Z S0 >a" + Tag(image) + "b");
    auto* visual = Control<TZadImage>(page, 0);
    ASSERT_NE(visual, nullptr);
    ASSERT_EQ(visual->Zones.size(), 2u);
    EXPECT_EQ(visual->size(), QSize(200, 100));
    // The last list element is entry 0.
    EXPECT_EQ(visual->Zones.back()->geometry(), QRect(40, 10, 60, 20));

    // Resizing the image from 200 x 100 to 100 x 100 halves left and width.
    visual->BeforeBoundsChange();
    visual->resize(100, 100);
    visual->AfterBoundsChange();
    // The width ratio is 100 / 200, so left 40 becomes 20 and width 60 becomes 30. Top and height
    // stay because the height is still 100. The scaling needs both calls around the resize: the
    // first sees the old bounds and the second the new ones.
    EXPECT_EQ(visual->Zones.back()->geometry(), QRect(20, 10, 30, 20));
    EXPECT_EQ(visual->Zones.front()->geometry(), QRect(50, 50, 10, 30));
    EXPECT_EQ(visual->Object()->Rec().Get<rec::pimg::Width>(), 100);
    EXPECT_EQ(set.UndoList().UndoCaptions().front(), "Image resize");

    // Stored back in list order; a zone without link is written with 0.
    visual->StoreToObject();
    // Entry 0 now holds the scaled rectangle of the list's last zone. The document has two zones,
    // so entry 2 must come out empty.
    EXPECT_EQ(ReadZoneEntry(visual->Object()->Rec(), 0), (TZoneEntry{0, 20, 10, 30, 20}));
    EXPECT_TRUE(ReadZoneEntry(visual->Object()->Rec(), 2).Empty());

    // Up to 30 zones; the 31st is refused with the message and no undo step.
    visual->LastMouseX = visual->LastMouseY = -1;
    while (visual->Zones.size() < 30) ASSERT_NE(visual->AddZone(), nullptr);
    EXPECT_EQ(visual->Zones.front()->pos(), QPoint(0, 0));  // mouse left: at 0, 0
    // Taken after the zones have been filled up to 30, so any difference later would come from the
    // refused one.
    const int steps = set.UndoList().UndoCount();
    responder.messages.clear();
    EXPECT_EQ(visual->AddZone(), nullptr);
    EXPECT_EQ(visual->Zones.size(), 30u);
    EXPECT_EQ(responder.messages, std::vector<std::string>{"No more areas available for this image."});
    EXPECT_EQ(set.UndoList().UndoCount(), steps);

    // Undo brings the record back (the zone count before the last add).
    set.UndoList().UndoStep();
    // visual is used again after the undo, so the step has to refresh this same control. If it
    // were replaced, the pointer would dangle.
    EXPECT_EQ(visual->Zones.size(), 29u);
}

TEST_F(Objects, FormFieldsValuesAndOptions) {
    // Each option is three lines: the text shown, the value sent, and y or n for preselected. Here
    // Pear is marked, so row 1 is current at first and the value is "p".
    const std::string block = "Apple\na\nn\nPear\np\ny\n";
    auto list = [&](bool multiple) {
        return Add(inputStat, 8, [&](TOKWoggetto& o) {
            SetField(o, "fruit");
            o.Rec().Set<rec::field::FieldSize>(3);
            o.Rec().Set<rec::field::Multiple>(multiple ? 1 : 0);
            o.SetMainBlock(std::make_unique<TMemoryStream>(block));
        });
    };
    TOKWoggetto* single = list(false);
    TOKWoggetto* multiple = list(true);
    TOKWoggetto* combo = Add(inputStat, 9, [&](TOKWoggetto& o) {
        SetField(o, "c");
        o.SetMainBlock(std::make_unique<TMemoryStream>(block));
    });
    TOKWoggetto* box = Add(inputStat, 7, [](TOKWoggetto& o) { SetField(o, "c", "1"); });
    TOKWoggetto* edit = Add(inputStat, 1, [](TOKWoggetto& o) {
        SetField(o, "a", "start");
        o.Rec().Set<rec::field::FieldSize>(10);
        o.Rec().Set<rec::field::InitialValue>(1);
    });
    TOKWpage& page = Show("<Z S0 >" + Tag(single) + Tag(multiple) + Tag(combo) + Tag(box) + Tag(edit));

    auto* l = Control<TZadListBox>(page, 0);
    ASSERT_NE(l, nullptr);
    ASSERT_EQ(l->FList->count(), 2);
    EXPECT_EQ(l->FList->item(0)->text(), "Apple");
    EXPECT_EQ(l->FList->currentRow(), 1);
    EXPECT_EQ(l->GetValue(), "p");
    // The "A" passed in wins over the y mark on Pear: row 0 becomes current, though the value
    // stored for Apple is a small "a".
    FillOptionList(block, *l->FList, "A", l->TextHypertext());
    EXPECT_EQ(l->FList->currentRow(), 0);
    // With Multiple set the same option block gives an empty value, even though Pear is marked in
    // it.
    EXPECT_EQ(Control<TZadListBox>(page, 1)->GetValue(), "");

    auto* c = Control<TZadComboBox>(page, 2);
    EXPECT_EQ(c->GetValue(), "p");
    EXPECT_EQ(c->GetText(), "Pear");
    EXPECT_EQ(c->width(), MetricListWidth);  // size 0: the list width

    auto* check = Control<TZadCheckBox>(page, 3);
    EXPECT_FALSE(check->Checked());
    // A check box takes the word "checked", in capitals or not, as a tick, and another word such
    // as "on" as no tick. Reading it gives the value from its record, here "1", or an empty string
    // when it is not ticked.
    check->SetValue("CHECKED");
    EXPECT_TRUE(check->Checked());
    EXPECT_EQ(check->GetValue(), "1");
    check->SetValue("on");
    EXPECT_FALSE(check->Checked());
    EXPECT_EQ(check->GetValue(), "");

    auto* e = Control<TZadEdit>(page, 4);
    EXPECT_EQ(e->GetValue(), "start");
    EXPECT_EQ(e->width(), MetricCharWidth * 10);
    // ResetValue empties the field whatever its record says, while RefreshFromObject goes back to
    // the record. The pair is what tells a clear button from a reset button.
    e->ResetValue();
    EXPECT_EQ(e->GetValue(), "");
    e->RefreshFromObject();  // a reset button re-reads the initial value
    EXPECT_EQ(e->GetValue(), "start");
    e->DblClick();
    // Compared with the control's own object and not with edit, because the page works on copies
    // of the objects in its text.
    EXPECT_EQ(fs.properties, std::vector<TOKWoggetto*>{e->Object()});
}

// A form: start (GET to `action`), text field a, check box c, `button`.
struct Form {
    TOKWoggetto *start, *a, *c, *button;
};

TEST_F(Objects, ButtonSubmitsItsFormOnlyInPreview) {
    // Builds a page whose text holds form start, text field, check box and button in that order.
    // The start has to come before the fields it covers, and the order fixes the numbers used with
    // Control(): 1 for the text field and 3 for the button.
    auto build = [&](const std::string& action, const std::string& buttonName) {
        Form f;
        f.start = Add(inizioForm, 1, [&](TOKWoggetto& o) {
            o.Rec().Set<rec::form::Method>(status::form::Get);
            o.Rec().SetStr<rec::form::Action>(action);
        });
        f.a = Add(inputStat, 1, [](TOKWoggetto& o) { SetField(o, "a"); });
        f.c = Add(inputStat, 7, [](TOKWoggetto& o) {
            SetField(o, "c", "1");
            o.Rec().Set<rec::field::Checked>(1);
        });
        f.button = Add(bottoneCGI, 1, [&](TOKWoggetto& o) {
            o.Rec().Set<rec::button::Image>(-1);
            o.Rec().Set<rec::button::Link>(-1);
            o.Rec().SetStr<rec::button::Name>(buttonName);
            o.Rec().SetStr<rec::button::Caption>("Go");
        });
        return AddPage("<Z S0 >" + Tag(f.start) + Tag(f.a) + Tag(f.c) + Tag(f.button));
    };
    // Types a value with a space, so that the encoding shows in the address, and runs the button's
    // action directly without a mouse click.
    auto run = [&](TOKWpage& page) {
        Control<TZadEdit>(page, 1)->SetValue("x y");
        Control<TZadButton>(page, 3)->FormAction();
    };

    TOKWpage& edit = Show(build("http://example.org/cgi", ""));
    run(edit);
    EXPECT_TRUE(submitter.opened.empty()) << "edit mode only collects";

    TOKWpage& preview = Show(build("http://example.org/cgi", ""), true);
    run(preview);
    // The fields are joined in page order, each followed by "&": "x y" is sent as x%20y and the
    // ticked box as 1. This button has no name and adds nothing, so the address ends in "&". The
    // named one below adds "b=Go" from its name and caption.
    EXPECT_EQ(submitter.opened, std::vector<std::string>{"http://example.org/cgi?a=x%20y&c=1&"});

    TOKWpage& named = Show(build("http://example.org/cgi", "b"), true);
    run(named);
    EXPECT_EQ(submitter.opened.back(), "http://example.org/cgi?a=x%20y&c=1&b=Go");

    submitter.opened.clear();
    TOKWpage& empty = Show(build("", ""), true);
    // The fields hold the same values as before, so the missing address alone has to stop the
    // submission.
    run(empty);
    EXPECT_TRUE(submitter.opened.empty()) << "an empty action sends nothing";

    // Clear empties the text and unchecks; reset re-reads the objects.
    TOKWoggetto* clear = Add(bottoneCGI, 4, [](TOKWoggetto& o) { o.Rec().Set<rec::button::Image>(-1); });
    Form f;
    f.start = Add(inizioForm, 1);
    f.a = Add(inputStat, 1, [](TOKWoggetto& o) {
        SetField(o, "a", "init");
        o.Rec().Set<rec::field::InitialValue>(1);
    });
    f.c = Add(inputStat, 7, [](TOKWoggetto& o) { o.Rec().Set<rec::field::Checked>(1); });
    TOKWoggetto* reset = Add(bottoneCGI, 3, [](TOKWoggetto& o) { o.Rec().Set<rec::button::Image>(-1); });
    // Two buttons follow the same form: object 3 has status 4 and clears, object 4 has status 3
    // and resets. The box starts ticked and the text starts as "init", so clearing changes both
    // fields and resetting has something to restore.
    TOKWpage& page = Show("<Z S0 >" + Tag(f.start) + Tag(f.a) + Tag(f.c) + Tag(clear) + Tag(reset), true);
    Control<TZadButton>(page, 3)->FormAction();
    EXPECT_EQ(Control<TZadEdit>(page, 1)->GetValue(), "");
    EXPECT_FALSE(Control<TZadCheckBox>(page, 2)->Checked());
    Control<TZadButton>(page, 4)->FormAction();
    EXPECT_EQ(Control<TZadEdit>(page, 1)->GetValue(), "init");
    EXPECT_TRUE(Control<TZadCheckBox>(page, 2)->Checked());
}

// A character set chosen while the form's page is open holds for what is
// typed into it from then on: the field keeps the letters, the mail carries
// them as bytes of that set and names it, and the field shows them back.
TEST_F(Objects, AFormTakesTheCharacterSetChosenWhileItsPageIsOpen) {
    // Each case gives a font character set, the typed text, the bytes expected for it and the code
    // page that the mail must name. The first byte string is split after \xD8 because a hex escape
    // swallows the hex digits that follow it, and the "e" of "eho" is one.
    const struct {
        int fontCharSet;
        QString typed;
        std::string bytes;
        int codePage;
    } cases[] = {
        {238, QStringLiteral(u"\u0158eho\u0159 \u010Eur\u00EDk"),
         "\xD8"
         "eho\xF8 \xCFur\xEDk",
         1250},
        {204, QStringLiteral(u"\u0416\u0443\u043A \u20AC"), "\xC6\xF3\xEA \x88", 1251},
    };
    for (const auto& c : cases) {
        // The page opens under character set 1 and is switched only after Show(). Without this
        // line the second pass would open under the set left by the first.
        set.SetFontCharSet(1);
        Form f;
        f.start = Add(inizioForm, 1, [](TOKWoggetto& o) {
            o.Rec().Set<rec::form::Method>(status::form::Mail);
            o.Rec().SetStr<rec::form::Action>("mailto:me@example.org");
        });
        f.a = Add(inputStat, 1, [](TOKWoggetto& o) { SetField(o, "a"); });
        f.button = Add(bottoneCGI, 1, [](TOKWoggetto& o) {
            o.Rec().Set<rec::button::Image>(-1);
            o.Rec().Set<rec::button::Link>(-1);
        });
        TOKWpage& page = Show("<Z S0 >" + Tag(f.start) + Tag(f.a) + Tag(f.button), true);
        set.SetFontCharSet(c.fontCharSet);
        TZadEdit* edit = Control<TZadEdit>(page, 1);
        ASSERT_NE(edit, nullptr);
        // The text goes into the inner Qt edit as Unicode, as typing would put it there. GetValue
        // then converts it to bytes of the current set, and a count of 0 unmapped characters means
        // that nothing was lost on the way.
        edit->Inner()->setText(c.typed);
        EXPECT_EQ(edit->UnmappedInValue(), 0) << c.fontCharSet;
        EXPECT_EQ(edit->GetValue(), c.bytes) << c.fontCharSet;
        Control<TZadButton>(page, 2)->FormAction();
        EXPECT_NE(submitter.mailBody.find(c.bytes), std::string::npos) << c.fontCharSet;
        EXPECT_EQ(submitter.mailCodePage, c.codePage);
        // The way back: the bytes are given to the field, which must show the same Unicode text
        // again.
        edit->SetValue(c.bytes);
        EXPECT_EQ(edit->Inner()->text(), c.typed);
    }
}

// What the reader typed or ticked in preview is the reader's: back in edit
// mode every field shows its own initial state again.
TEST_F(Objects, LeavingPreviewForgetsWhatWasTypedIntoTheForm) {
    // The objects come in pairs, one with an initial state and one without, so that a field
    // restored to blank and one restored to its value are both covered.
    TOKWoggetto* withValue = Add(inputStat, 1, [](TOKWoggetto& o) {
        SetField(o, "a", "init");
        o.Rec().Set<rec::field::InitialValue>(1);
    });
    TOKWoggetto* plain = Add(inputStat, 1, [](TOKWoggetto& o) { SetField(o, "b"); });
    TOKWoggetto* checked = Add(inputStat, 7, [](TOKWoggetto& o) {
        SetField(o, "c", "1");
        o.Rec().Set<rec::field::Checked>(1);
    });
    TOKWoggetto* unchecked = Add(inputStat, 7, [](TOKWoggetto& o) { SetField(o, "d", "1"); });
    TOKWoggetto* list = Add(inputStat, 8, [](TOKWoggetto& o) {
        SetField(o, "fruit");
        o.Rec().Set<rec::field::FieldSize>(3);
        o.SetMainBlock(std::make_unique<TMemoryStream>(std::string("Apple\na\nn\nPear\np\ny\n")));
    });
    TOKWpage& page = Show("<Z S0 >" + Tag(withValue) + Tag(plain) + Tag(checked) + Tag(unchecked) + Tag(list), true);
    Control<TZadEdit>(page, 0)->SetValue("typed");
    Control<TZadEdit>(page, 1)->SetValue("typed too");
    Control<TZadCheckBox>(page, 2)->SetValue("");
    Control<TZadCheckBox>(page, 3)->SetValue("checked");
    Control<TZadListBox>(page, 4)->FList->setCurrentRow(0);
    // Makes sure that the choice really moved to Apple. The "p" expected later then shows that the
    // list went back to its marked option and had not simply stayed there.
    ASSERT_EQ(Control<TZadListBox>(page, 4)->GetValue(), "a");

    // Leaving preview is the only step between the typed values and the checks, so this call has
    // to restore the fields.
    page.SetReadOnly(false);
    EXPECT_EQ(Control<TZadEdit>(page, 0)->GetValue(), "init");
    EXPECT_EQ(Control<TZadEdit>(page, 1)->GetValue(), "");
    EXPECT_TRUE(Control<TZadCheckBox>(page, 2)->Checked());
    EXPECT_FALSE(Control<TZadCheckBox>(page, 3)->Checked());
    EXPECT_EQ(Control<TZadListBox>(page, 4)->GetValue(), "p");
    // The objects themselves were never touched.
    EXPECT_EQ(withValue->Rec().GetStr<rec::field::Value>(), "init");
}

TEST_F(Objects, FloatingFrameInPercentTakesItsShareOfThePageWhenShown) {
    TOKWtesto* other = AddPage("<Z S0 >inner page");
    // The frame stores the index of the page it shows. With FrameInPercent set, its width and
    // height are shares of the space available and not pixels.
    TOKWoggetto* frame = Add(inputStat, 18, [&](TOKWoggetto& o) {
        o.Rec().Set<rec::field::FramePage>(other->Index());
        o.Rec().Set<rec::field::FrameInPercent>(1);
        o.Rec().Set<rec::field::FrameWidth>(70);
        o.Rec().Set<rec::field::FrameHeight>(70);
    });
    TOKWpage& page = Show("<Z S0 >" + Tag(frame));
    QApplication::processEvents();
    auto* f = Control<TZadFloating>(page, 0);
    ASSERT_NE(f, nullptr);
    // 70% of the text's width and of the window's height, from the first
    // layout on.
    ASSERT_GT(f->AvailableWidth, 300);
    // Whole-number arithmetic that multiplies before it divides: an available width of 600 gives
    // 420. Dividing first would give 0.
    EXPECT_EQ(f->width(), f->AvailableWidth * 70 / 100);
    EXPECT_EQ(f->height(), page.ClientHeight() * 70 / 100);
}

TEST_F(Objects, FloatingFrameSizesInPercentAndStopsOnItsOwnPage) {
    TOKWtesto* other = AddPage("<Z S0 >inner page");
    TOKWoggetto* frame = Add(inputStat, 18, [&](TOKWoggetto& o) {
        o.Rec().Set<rec::field::FramePage>(other->Index());
        o.Rec().Set<rec::field::FrameInPercent>(1);
        o.Rec().Set<rec::field::FrameWidth>(50);
        o.Rec().Set<rec::field::FrameHeight>(25);
    });
    TOKWpage& page = Show("<Z S0 >" + Tag(frame));
    auto* f = Control<TZadFloating>(page, 0);
    ASSERT_NE(f, nullptr);
    // Gives the frame a round width to work with: 50 percent of 600 is 300. Dragged to 450 it is
    // stored as 75, so a resize is written back in percent and not in pixels.
    f->SetAvailableWidth(600);
    EXPECT_EQ(f->width(), 300);
    f->BeforeBoundsChange();
    f->resize(450, f->height());
    f->AfterBoundsChange();
    EXPECT_EQ(f->Object()->Rec().Get<rec::field::FrameWidth>(), 75);
    EXPECT_EQ(set.UndoList().UndoCaptions().front(), "Independent frame resize");
    // The inner page is looked for only after the pending events have run.
    QApplication::processEvents();
    ASSERT_NE(f->Inner(), nullptr);
    EXPECT_FALSE(f->Stopped());
    EXPECT_EQ(f->Inner()->Body->Paragraphs[0]->Text, "inner page");

    // A frame that shows the page it stands on is stopped.
    TOKWtesto* self = AddPage("<Z S0 >");
    TOKWoggetto* loop = Add(inputStat, 18, [&](TOKWoggetto& o) {
        o.Rec().Set<rec::field::FramePage>(self->Index());
        o.Rec().Set<rec::field::FrameWidth>(200);
        o.Rec().Set<rec::field::FrameHeight>(100);
    });
    // Page and frame need each other: the frame's record wants the page's index, and the page's
    // text wants the frame's tag. So the page is made with no object first and its text is
    // replaced here, with the closing zero byte that such a block ends in.
    self->MainBlock()->Bytes() = "<Z S0 >" + Tag(loop) + std::string(1, '\0');
    TOKWpage& selfPage = Show(self);
    auto* l = Control<TZadFloating>(selfPage, 0);
    ASSERT_NE(l, nullptr);
    QApplication::processEvents();
    EXPECT_TRUE(l->Stopped());
    EXPECT_EQ(l->Inner(), nullptr);
}

// Pressing a selected object's resize handle resizes it and keeps it
// selected: the press on the handles (drawn beside the object, over the
// text box that holds it) must not hand the focus to that text box.
TEST_F(Objects, DraggingAResizeHandleResizesTheObjectAndKeepsItSelected) {
    TOKWtesto* other = AddPage("<Z S0 >inner page");
    TOKWoggetto* frame = Add(inputStat, 18, [&](TOKWoggetto& o) {
        o.Rec().Set<rec::field::FramePage>(other->Index());
        o.Rec().Set<rec::field::FrameWidth>(200);
        o.Rec().Set<rec::field::FrameHeight>(100);
    });
    TOKWoggetto* image = AddRedPicture();
    TOKWpage& page = Show("<Z S0 >" + Tag(frame) + " " + Tag(image));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The same steps run on a frame, whose inner page covers it, and on an image that receives the
    // click itself, because the press reaches the two by different ways.
    for (TZadVisual* object :
         std::initializer_list<TZadVisual*>{Control<TZadFloating>(page, 0), Control<TZadImage>(page, 1)}) {
        ASSERT_NE(object, nullptr);
        SCOPED_TRACE(object->ClassName());
        // A click selects the object (inside the frame, its inner page takes the press).
        QWidget* target = object->childAt(object->width() / 2, object->height() / 2);
        // childAt gives null when no child lies at the centre; the object itself is clicked then.
        if (!target) target = object;
        QTest::mouseClick(target, Qt::LeftButton, {},
                          target->mapFrom(object, QPoint(object->width() / 2, object->height() / 2)));
        QApplication::processEvents();
        ASSERT_TRUE(object->Selected());
        TDragBorderGroup* group = object->BorderGroup();
        // The handles are drawn on an overlay beside the object, so mouse events have to go to the
        // overlay. A handle's geometry is converted to overlay coordinates below by subtracting
        // the overlay's position.
        QWidget* overlay = group->Overlay();
        ASSERT_NE(overlay, nullptr);
        ASSERT_TRUE(group->Handle(4)->Visible());
        const QSize before = object->size();
        // The bottom-right handle, dragged 30 right and 20 down.
        const QPoint start = group->Handle(4)->Geometry().center() - overlay->pos();
        // The end point is kept in screen coordinates and mapped back for each event. If the
        // overlay moves while the object grows, the pointer still stays at the same place on the
        // screen.
        const QPoint end = overlay->mapToGlobal(start) + QPoint(30, 20);
        QTest::mousePress(overlay, Qt::LeftButton, {}, start);
        EXPECT_TRUE(object->Selected()) << "the press deselected the object";
        QTest::mouseMove(overlay, overlay->mapFromGlobal(end));
        QTest::mouseRelease(overlay, Qt::LeftButton, {}, overlay->mapFromGlobal(end));
        QApplication::processEvents();
        EXPECT_EQ(object->size(), before + QSize(30, 20));
        EXPECT_TRUE(object->Selected());
        EXPECT_TRUE(group->Handle(4)->Visible());
    }
}

// An arrow on a selected inline picture puts the caret beside it and ends
// the picture's selection: a key typed next goes there and never replaces
// the picture.
TEST_F(Objects, AnArrowFromASelectedPictureLeavesTheCaretBesideIt) {
    const struct {
        Qt::Key key;
        // The picture counts as one character, at index 2. Right leaves the caret at 3, so "x"
        // follows the picture; Left leaves it at 2, so "x" takes that index and pushes the picture
        // to 3.
        int typedAt;  // where "x" lands in "ab<picture>cd"
    } cases[] = {{Qt::Key_Right, 3}, {Qt::Key_Left, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        TOKWoggetto* image = AddRedPicture();
        TOKWpage& page = Show("<Z S0 >ab" + Tag(image) + "cd");
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        auto* picture = Control<TZadImage>(page, 0);
        ASSERT_NE(picture, nullptr);
        QTest::mouseClick(picture, Qt::LeftButton, {}, QPoint(picture->width() / 2, picture->height() / 2));
        QApplication::processEvents();
        ASSERT_TRUE(picture->Selected());
        QTest::keyClick(picture, c.key);
        QApplication::processEvents();
        TOKWboxView& box = *page.Body;
        // The caret belongs to the text box, so the box must hold the focus for the next key to
        // reach the text.
        EXPECT_EQ(QApplication::focusWidget(), &box);
        EXPECT_FALSE(picture->Selected());
        EXPECT_FALSE(box.HasSelection);
        EXPECT_FALSE(picture->BorderGroup()->HasHandles());
        QTest::keyClick(&box, Qt::Key_X);
        const TOKWparag& p = *box.Paragraphs[0];
        // Five characters with the picture counted as one, plus the typed letter. A replaced
        // picture would leave only five.
        ASSERT_EQ(p.Text.size(), 6u);
        EXPECT_EQ(p.Text[std::size_t(c.typedAt)], 'x');
        // The page edits copies of its objects: the picture is the one image there.
        const TOKWoggetto* kept = p.ObjectAt(c.typedAt == 2 ? 3 : 2);
        ASSERT_NE(kept, nullptr) << "the picture was replaced";
        EXPECT_EQ(kept->Kind(), image->Kind());
        // Closes the view before the next pass, which shows its own page at the same place in the
        // same window.
        pages.clear();
    }
}

// The body's paragraphs as text, "#" for an inline object, "|" between them.
std::string BodyText(const TOKWboxView& box) {
    // The bar is written only once the text has something in it, so an empty first paragraph
    // leaves no mark: paragraphs "" and "ef" give "ef".
    std::string text;
    for (const auto& p : box.Paragraphs) {
        if (!text.empty()) text += '|';
        for (int i = 0; i < int(p->Text.size()); ++i) text += p->ObjectAt(i) ? '#' : char(p->Text[std::size_t(i)]);
    }
    return text;
}

// Every key that moves the caret away from a selected inline picture ends
// the picture's selection, not only the arrows: its handles go, the text box
// takes the focus, and what is typed or deleted next acts on the text at the
// caret, never on the picture.
TEST_F(Objects, EveryCaretMoveFromASelectedPictureEndsItsSelection) {
    // Caret positions count the picture as one character: "ab#cd" runs from 0 to 5 and "ef" from 0
    // to 2. End therefore gives paragraph 0 at 5, and Ctrl+End gives paragraph 1 at 2.
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int para, at;       // where the caret lands in "ab#cd|ef"
        const char* typed;  // the text after typing "q" there
    } cases[] = {
        {"End", Qt::Key_End, {}, 0, 5, "ab#cdq|ef"},
        {"Ctrl+End", Qt::Key_End, Qt::ControlModifier, 1, 2, "ab#cd|efq"},
        {"Home", Qt::Key_Home, {}, 0, 0, "qab#cd|ef"},
        {"Ctrl+Home", Qt::Key_Home, Qt::ControlModifier, 0, 0, "qab#cd|ef"},
        {"Ctrl+Right", Qt::Key_Right, Qt::ControlModifier, 0, 3, "ab#qcd|ef"},
        {"Ctrl+Left", Qt::Key_Left, Qt::ControlModifier, 0, 2, "abq#cd|ef"},
        {"PgDn", Qt::Key_PageDown, {}, 1, 2, "ab#cd|efq"},
        {"PgUp", Qt::Key_PageUp, {}, 0, 2, "abq#cd|ef"},
        {"Down", Qt::Key_Down, {}, 1, 2, "ab#cd|efq"},
        {"Up", Qt::Key_Up, {}, 0, 2, "abq#cd|ef"},
        {"Right", Qt::Key_Right, {}, 0, 3, "ab#qcd|ef"},
        {"Left", Qt::Key_Left, {}, 0, 2, "abq#cd|ef"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TOKWoggetto* image = AddRedPicture();
        TOKWpage& page = Show("<Z S0 >ab" + Tag(image) + "cd<Z S0 >ef");
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        TOKWboxView& box = *page.Body;
        auto* picture = Control<TZadImage>(page, 0);
        ASSERT_NE(picture, nullptr);
        QTest::mouseClick(picture, Qt::LeftButton, {}, QPoint(picture->width() / 2, picture->height() / 2));
        QApplication::processEvents();
        ASSERT_TRUE(picture->Selected());
        ASSERT_TRUE(picture->BorderGroup()->HasHandles());
        // The caret key is sent to the picture, which has the focus. The keys after it go to
        // whatever widget has the focus then, so they also show that the focus moved to the text.
        QTest::keyClick(picture, c.key, c.modifiers);
        QApplication::processEvents();
        EXPECT_EQ(QApplication::focusWidget(), &box);
        EXPECT_FALSE(picture->Selected());
        EXPECT_FALSE(picture->BorderGroup()->HasHandles());
        EXPECT_FALSE(box.HasSelection);
        EXPECT_EQ(box.Caret.ParaIndex, c.para);
        EXPECT_EQ(box.Caret.CharIndex, c.at);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Q);
        EXPECT_EQ(BodyText(box), c.typed);
        // Removes the "q" again. The body must match the start exactly, so Backspace may take the
        // letter before the caret but not the picture.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
        EXPECT_EQ(BodyText(box), "ab#cd|ef");
        pages.clear();
    }
    // As met: End, then Delete joins the next paragraph at the caret and
    // BackSpace takes the letter before it; the picture stays.
    TOKWoggetto* image = AddRedPicture();
    TOKWpage& page = Show("<Z S0 >ab" + Tag(image) + "cd<Z S0 >ef");
    auto* picture = Control<TZadImage>(page, 0);
    ASSERT_NE(picture, nullptr);
    QTest::mouseClick(picture, Qt::LeftButton, {}, QPoint(picture->width() / 2, picture->height() / 2));
    QApplication::processEvents();
    // From "ab#cd|ef", End puts the caret at 5, Delete joins the paragraphs to "ab#cdef", and
    // Backspace takes the "d", which leaves "ab#cef".
    for (const Qt::Key key : {Qt::Key_End, Qt::Key_Delete, Qt::Key_Backspace}) {
        QTest::keyClick(QApplication::focusWidget(), key);
        QApplication::processEvents();
    }
    EXPECT_EQ(BodyText(*page.Body), "ab#cef");
    EXPECT_FALSE(picture->BorderGroup()->HasHandles());
    pages.clear();
}

// Delete and BackSpace move no caret: on a picture shown selected, one of
// them takes the picture away, in one undo step that brings it back.
TEST_F(Objects, OneDeleteTakesASelectedPictureAway) {
    for (const Qt::Key key : {Qt::Key_Delete, Qt::Key_Backspace}) {
        SCOPED_TRACE(key);
        // Placed in the line, as a picture inserted at the caret is.
        TOKWoggetto* image = AddRedPicture([](TOKWoggetto& o) { o.SetFloating(false); });
        ASSERT_FALSE(image->IsFloating());
        TOKWpage& page = Show("<Z S0 >ab " + Tag(image) + " cd");
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        TOKWboxView& box = *page.Body;
        auto* picture = Control<TZadImage>(page, 0);
        ASSERT_NE(picture, nullptr);
        QTest::mouseClick(picture, Qt::LeftButton, {}, QPoint(picture->width() / 2, picture->height() / 2));
        QApplication::processEvents();
        ASSERT_TRUE(picture->Selected());
        // Counted after the click, so that selecting the picture cannot be mistaken for part of
        // the deletion.
        const int steps = set.UndoList().UndoCount();
        QTest::keyClick(picture, key);
        QApplication::processEvents();
        // The spaces on both sides of the picture stay, so two remain side by side. The undo step
        // has to put the picture back between them.
        EXPECT_EQ(BodyText(box), "ab  cd");
        EXPECT_EQ(set.UndoList().UndoCount(), steps + 1);
        set.UndoList().UndoStep();
        QApplication::processEvents();
        EXPECT_EQ(BodyText(box), "ab # cd");
        pages.clear();
    }
}

TEST_F(Objects, PlaceholdersHideInPreviewAndAnswerDoubleClicks) {
    TOKWoggetto* comment = Add(shortObj, 10);
    TOKWpage& page = Show("<Z S0 >" + Tag(comment));
    auto* p = Control<TZadBelPanel>(page, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->size(), QSize(18, 18));
    EXPECT_FALSE(p->IsHiddenIn(false));
    // In preview the panel is not only reported as hidden but also shrinks from 18 x 18 to 1 x 12,
    // so it takes up almost no room in the line. Leaving preview must bring the full size back.
    p->SetReadOnly(true);
    EXPECT_EQ(p->size(), QSize(1, 12));
    EXPECT_TRUE(p->IsHiddenIn(true));
    p->SetReadOnly(false);
    EXPECT_EQ(p->size(), QSize(18, 18));
    p->DblClick();
    EXPECT_EQ(fs.properties, std::vector<TOKWoggetto*>{p->Object()});
}

// A player that makes no sound and only follows its own state. Players are made by the factory and
// belong to the control, so Play() counts through a pointer to a variable in the test, which has
// to outlive them. Later tests derive from it and replace Open or Unavailable.
struct FakePlayer : IMediaPlayer {
    int* plays;
    explicit FakePlayer(int* counter) : plays(counter) {}
    bool Open(const std::string&, QWidget*, std::string&) override { return open = true; }
    void Play() override {
        ++*plays;
        playing = true;
    }
    void Pause() override { playing = false; }
    void Stop() override { playing = false; }
    void Close() override { open = playing = false; }
    bool IsOpen() const override { return open; }
    bool Playing() const override { return playing; }
    bool open = false, playing = false;
};

TEST_F(Objects, SoundStartsInPreviewAndPlaysItsCount) {
    int plays = 0;
    // The factory refers to a local variable of this test, so it has to be taken out again before
    // the test ends.
    SetMediaPlayerFactory([&](bool) { return std::make_unique<FakePlayer>(&plays); });
    // The sound is kept in the document; it is unpacked to play.
    TOKWoggetto* fileLink = Add(genLink, 1, [&](TOKWoggetto& o) {
        o.SetFileName("sound.wav");
        o.SetMainBlock(std::make_unique<TMemoryStream>(std::string("RIFF")));
    });
    TOKWoggetto* sound = Add(multiMedia, 1, [&](TOKWoggetto& o) {
        o.Rec().Set<rec::media::Media>(fileLink->GetId());
        o.Rec().Set<rec::media::AutoStart>(1);
        o.Rec().Set<rec::media::Plays>(3);
    });
    TOKWpage& page = Show("<Z S0 >" + Tag(sound));
    auto* m = Control<TZadMultimedia>(page, 0);
    ASSERT_NE(m, nullptr);
    QApplication::processEvents();
    EXPECT_EQ(m->size(), QSize(18, 18));
    EXPECT_EQ(plays, 0) << "edit mode plays nothing";
    ASSERT_NE(m->Player(), nullptr) << m->Message << " / " << m->MediaPath();
    // Entering preview starts the sound once because AutoStart is set. Each reported end starts it
    // again until three plays are reached: 1, then 2 and 3, and the third end starts nothing more.
    m->SetReadOnly(true);
    EXPECT_EQ(plays, 1);
    m->PlayEnded();
    m->PlayEnded();
    EXPECT_EQ(plays, 3);
    m->PlayEnded();
    EXPECT_EQ(plays, 3);
    // Going back to edit mode must close the player and not merely pause it.
    m->SetReadOnly(false);
    EXPECT_FALSE(m->Player()->IsOpen());
    SetMediaPlayerFactory(nullptr);
}

// Sets environment variables for the life of the object and puts back what
// was there before.
class ScopedEnvironment {
public:
    explicit ScopedEnvironment(std::vector<std::pair<const char*, QByteArray>> values) {
        // The old value is read before the new one is written. Whether the variable was set at all
        // is kept as well, because an unset variable and an empty one both read as empty. Names
        // are stored as pointers and have to outlive the object; literals do.
        for (auto& [name, value] : values) {
            saved_.emplace_back(name, qEnvironmentVariableIsSet(name), qgetenv(name));
            qputenv(name, value);
        }
    }
    ~ScopedEnvironment() {
        // Values go back in the order they were saved, so a name should be listed only once; the
        // second entry would restore the value set by the first.
        for (const auto& [name, wasSet, value] : saved_) {
            if (wasSet)
                qputenv(name, value);
            else
                qunsetenv(name);
        }
    }

private:
    std::vector<std::tuple<const char*, bool, QByteArray>> saved_;
};

// Without a usable media back end the player is made all the same, opens
// nothing and says why; the program goes on. The back end is taken away
// by hiding GStreamer's plug-ins (a registry of its own, so the user's stays
// as it is) or by naming a back end that does not exist; both end a process
// that starts Qt Multimedia's player.
TEST(MediaBackEnd, APlayerWithoutAUsableBackEndTellsWhyInsteadOfEndingTheProgram) {
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    const QByteArray folder = QFile::encodeName(empty.path());
    const QByteArray registry = folder + "/registry.bin";
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, QByteArray>> environment;
    } cases[] = {
        {"GStreamer without plug-ins",
         {{"QT_MEDIA_BACKEND", "gstreamer"},
          {"GST_PLUGIN_SYSTEM_PATH_1_0", folder},
          {"GST_PLUGIN_SYSTEM_PATH", folder},
          {"GST_PLUGIN_PATH_1_0", folder},
          {"GST_PLUGIN_PATH", folder},
          {"GST_REGISTRY_1_0", registry},
          {"GST_REGISTRY", registry}}},
        {"a back end that does not exist", {{"QT_MEDIA_BACKEND", "nonexistent"}}},
    };
    // Takes out any factory, so MakeMediaPlayer gives the program's own player and not a fake.
    SetMediaPlayerFactory(nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnvironment environment(c.environment);
        // The result of the back end check is remembered, so it has to be dropped after the
        // variables change, or the player would be judged by an earlier environment.
        ForgetMediaBackEndCheck();
        std::unique_ptr<IMediaPlayer> player = MakeMediaPlayer(false);
        ASSERT_NE(player, nullptr);
        const std::string why = player->Unavailable();
        EXPECT_NE(why.find("Sound and video cannot be played"), std::string::npos) << why;
        EXPECT_NE(why.find("gstreamer1.0-plugins-good"), std::string::npos) << why;
        std::string error;
        // The folder has no sound.wav in it, yet the error must be the text from Unavailable():
        // the missing back end is reported before the file matters.
        EXPECT_FALSE(player->Open(empty.path().toStdString() + "/sound.wav", nullptr, error));
        EXPECT_EQ(error, why);
        EXPECT_FALSE(player->IsOpen());
    }
    // As tools/install-deps.sh sets the machine up, the back end starts, and
    // the player comes from the module that is loaded on first use.
    ForgetMediaBackEndCheck();
    // The last case's variables were restored when its loop pass ended, so this check sees the
    // machine's own settings. It needs a working media back end to pass.
    EXPECT_EQ(MediaBackEndProblem(), "");
    std::unique_ptr<IMediaPlayer> player = MakeMediaPlayer(false);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->Unavailable(), "");
    EXPECT_FALSE(player->IsOpen());
    ForgetMediaBackEndCheck();
}

// A WAVE file of 8-bit mono sound holding `samples`, with `data` as the id of
// its sound chunk.
std::string Wave(const std::string& samples, const char* data = "data") {
    // Writes a number as four bytes with the lowest first, as RIFF sizes are stored: 16 becomes 10
    // 00 00 00 in hex.
    auto le32 = [](std::uint32_t v) {
        return std::string{char(v & 0xFF), char(v >> 8 & 0xFF), char(v >> 16 & 0xFF), char(v >> 24 & 0xFF)};
    };
    // The length is given because the bytes contain zeros; without it the string would end at the
    // first one.
    const std::string format("\x01\x00\x01\x00\x40\x1F\x00\x00\x40\x1F\x00\x00\x01\x00\x08\x00", 16);
    // The size written after "RIFF" counts from "WAVE" on. Without samples that is 4 + 8 + 16 + 8
    // = 36 bytes, and the whole file has 44.
    const std::string body = "WAVE" + std::string("fmt ") + le32(16) + format + data + le32(samples.size()) + samples;
    return "RIFF" + le32(std::uint32_t(body.size())) + body;
}

// A sound file that holds no sound is refused when the player opens it, with
// the reason, instead of playing nothing without a word; a file of another
// kind is left to the player.
TEST(MediaBackEnd, ASoundFileWithoutSoundIsRefusedWithItsReason) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // In cut.wav the first 36 bytes are kept: 12 for the RIFF header, 8 for the start of the
    // format chunk and 16 for its contents. It stops just before the sound chunk. In
    // no-data-chunk.wav there are samples, but under another chunk id, so they do not count as
    // sound.
    const struct Case {
        const char* name;
        std::string bytes;
        const char* problem;  // "" when the file may play
    } cases[] = {
        {"empty.wav", "", "is empty"},
        {"header-only.wav", Wave(""), "holds no sound data"},
        {"cut.wav", Wave("").substr(0, 36), "holds no sound data"},
        {"no-data-chunk.wav", Wave("\x80\x80", "LIST"), "holds no sound data"},
        {"text.wav", "Hello, this is no sound.\n", "is no WAVE sound"},
        {"tone.wav", Wave(std::string(800, '\x80')), ""},
        {"TONE.WAV", Wave(std::string(800, '\x80')), ""},
        {"song.mp3", "ID3\x03\x00 not checked here", ""},
        {"empty.mp3", "", "is empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.path().toStdString() + "/" + c.name;
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before it is read.
        std::ofstream(path, std::ios::binary) << c.bytes;
        const std::string problem = SoundFileProblem(path);
        if (*c.problem == 0) {
            EXPECT_EQ(problem, "");
        } else {
            EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
            // The reason must also name the file, as the user sees this text without other
            // context.
            EXPECT_NE(problem.find(c.name), std::string::npos) << problem;
        }
    }
    // The program's own player refuses what holds no sound and opens the rest.
    SetMediaPlayerFactory(nullptr);
    ForgetMediaBackEndCheck();
    std::unique_ptr<IMediaPlayer> player = MakeMediaPlayer(false);
    ASSERT_NE(player, nullptr);
    // The back end has to work here, or the refusal below could come from it and not from the
    // file.
    ASSERT_EQ(player->Unavailable(), "");
    std::string error;
    EXPECT_FALSE(player->Open(folder.path().toStdString() + "/header-only.wav", nullptr, error));
    EXPECT_NE(error.find("holds no sound data"), std::string::npos) << error;
    EXPECT_FALSE(player->IsOpen());
    error.clear();
    EXPECT_TRUE(player->Open(folder.path().toStdString() + "/tone.wav", nullptr, error)) << error;
    player->Close();
    ForgetMediaBackEndCheck();
}

// The page's sound object says why nothing plays, in edit mode and in
// preview, and opens no error box.
TEST_F(Objects, ASoundThatCannotPlayShowsWhy) {
    // Opens and plays like the fake but reports itself unavailable, so only that report can keep
    // the sound from playing.
    struct NoPlayer : FakePlayer {
        using FakePlayer::FakePlayer;
        std::string Unavailable() const override { return "Sound and video cannot be played: no back end."; }
    };
    int plays = 0;
    SetMediaPlayerFactory([&](bool) { return std::make_unique<NoPlayer>(&plays); });
    TOKWoggetto* fileLink = Add(genLink, 1, [&](TOKWoggetto& o) {
        o.SetFileName("sound.wav");
        o.SetMainBlock(std::make_unique<TMemoryStream>(std::string("RIFF")));
    });
    TOKWoggetto* sound = Add(multiMedia, 1, [&](TOKWoggetto& o) { o.Rec().Set<rec::media::Media>(fileLink->GetId()); });
    TOKWpage& page = Show("<Z S0 >" + Tag(sound));
    auto* m = Control<TZadMultimedia>(page, 0);
    ASSERT_NE(m, nullptr);
    // Edit mode comes twice, so the message must also survive the return from preview.
    for (const bool preview : {false, true, false}) {
        SCOPED_TRACE(preview ? "preview" : "edit mode");
        m->SetReadOnly(preview);
        EXPECT_EQ(m->Message, "Sound and video cannot be played: no back end.");
        ASSERT_NE(m->MessageLabel(), nullptr);
        // isVisibleTo asks whether the label would show if m did, so the result does not depend on
        // the window being on the screen.
        EXPECT_TRUE(m->MessageLabel()->isVisibleTo(m));
        EXPECT_EQ(m->MessageLabel()->text(), QStringLiteral("Sound and video cannot be played: no back end."));
    }
    EXPECT_EQ(plays, 0);
    EXPECT_TRUE(responder.messages.empty());
    SetMediaPlayerFactory(nullptr);
}

// Play on a sound whose file the player refuses says why, once per click,
// instead of nothing.
TEST_F(Objects, PlayOnASoundThatCannotOpenSaysWhy) {
    struct Refusing : FakePlayer {
        using FakePlayer::FakePlayer;
        // Fails with a reason of its own, while Unavailable is left as it is. The refusal
        // therefore comes from opening this file and not from the back end.
        bool Open(const std::string&, QWidget*, std::string& error) override {
            error = "The sound file sound.wav holds no sound data: there is nothing to play.";
            return false;
        }
    };
    int plays = 0;
    SetMediaPlayerFactory([&](bool) { return std::make_unique<Refusing>(&plays); });
    TOKWoggetto* fileLink = Add(genLink, 1, [&](TOKWoggetto& o) {
        o.SetFileName("sound.wav");
        o.SetMainBlock(std::make_unique<TMemoryStream>(std::string("RIFF")));
    });
    TOKWoggetto* sound = Add(multiMedia, 1, [&](TOKWoggetto& o) { o.Rec().Set<rec::media::Media>(fileLink->GetId()); });
    TOKWpage& page = Show("<Z S0 >" + Tag(sound));
    auto* m = Control<TZadMultimedia>(page, 0);
    ASSERT_NE(m, nullptr);
    QToolButton* play = nullptr;
    // The play button is found by its text, the triangle character U+25B6, because the control is
    // searched through its children and not through a named member.
    for (QToolButton* b : m->findChildren<QToolButton*>())
        if (b->text() == QString(QChar(0x25B6))) play = b;
    ASSERT_NE(play, nullptr);
    // Drops what was said while the page was shown, so the one message counted below belongs to
    // the click.
    responder.messages.clear();
    play->click();
    EXPECT_EQ(plays, 0);
    ASSERT_EQ(responder.messages.size(), 1u);
    EXPECT_NE(responder.messages[0].find("holds no sound data"), std::string::npos) << responder.messages[0];
    EXPECT_EQ(m->Message, responder.messages[0]);
    SetMediaPlayerFactory(nullptr);
}

// A sound kept in the document plays from a copy in the temporary folder:
// what is said of a file that cannot play names the file the user chose, as
// a sentence, in preview and on Play alike.
TEST_F(Objects, WhyASoundCannotPlayNamesTheChosenFile) {
    struct Checking : FakePlayer {
        using FakePlayer::FakePlayer;
        // Points to a variable of the test that receives the path the player was asked to open.
        // The check itself is the program's own SoundFileProblem, so the reason it gives names the
        // temporary copy, and the control has to put the chosen name in its place.
        std::string* opened;
        Checking(int* counter, std::string* path) : FakePlayer(counter), opened(path) {}
        bool Open(const std::string& path, QWidget*, std::string& error) override {
            *opened = path;
            error = SoundFileProblem(path);
            return error.empty();
        }
    };
    int plays = 0;
    std::string opened;
    SetMediaPlayerFactory([&](bool) { return std::make_unique<Checking>(&plays, &opened); });
    const struct {
        bool preview;
        const char* name;
    } cases[] = {{true, "beep.wav"}, {false, "ring.wav"}};
    for (const auto& c : cases) {
        const bool preview = c.preview;
        SCOPED_TRACE(preview ? "preview" : "Play");
        // A file of that name in the temporary folder already: the copy gets
        // a made-up name.
        std::ofstream(set.GetTempFolder() + "/" + c.name) << "taken";
        TOKWoggetto* fileLink = Add(genLink, 1, [&](TOKWoggetto& o) {
            // The stored name is a full Windows path, but the message may show only its last part.
            o.SetFileName(std::string("C:\\Sounds\\") + c.name);
            o.SetMainBlock(std::make_unique<TMemoryStream>(Wave("")));
        });
        TOKWoggetto* sound = Add(multiMedia, 1, [&](TOKWoggetto& o) {
            o.Rec().Set<rec::media::Media>(fileLink->GetId());
            // Each case has one way to start the sound: in the first, entering preview does it by
            // AutoStart; in the second, only the click on Play does.
            o.Rec().Set<rec::media::AutoStart>(preview ? 1 : 0);
        });
        TOKWpage& page = Show("<Z S0 >" + Tag(sound));
        auto* m = Control<TZadMultimedia>(page, 0);
        ASSERT_NE(m, nullptr);
        responder.messages.clear();
        if (preview) {
            m->SetReadOnly(true);
        } else {
            for (QToolButton* b : m->findChildren<QToolButton*>())
                if (b->text() == QString(QChar(0x25B6))) b->click();
        }
        // Takes the part after the last slash. When nothing was opened the path is empty and so is
        // the result, which the next check catches.
        const std::string copy = opened.substr(opened.find_last_of('/') + 1);
        ASSERT_NE(copy, "") << "nothing was opened";
        // The copy must have another name than the chosen file; otherwise the message could name
        // the right file without any replacing.
        ASSERT_NE(copy, c.name);
        EXPECT_EQ(plays, 0);
        const std::string why =
            std::string("The sound file ") + c.name + " holds no sound data: there is nothing to play.";
        EXPECT_EQ(m->Message, why);
        ASSERT_FALSE(responder.messages.empty());
        // Each message box must say exactly what the control shows, so neither the temporary name
        // nor a second wording may slip in.
        for (const std::string& said : responder.messages) EXPECT_EQ(said, why);
        pages.clear();
    }
    SetMediaPlayerFactory(nullptr);
}

// Flash movies and generic objects (Java, ActiveX, embedded files) share a
// subtype: only a ".swf" file is a Flash movie with its icon and message.
TEST_F(Objects, OnlyAFlashMovieSaysFlashCannotPlay) {
    const struct Case {
        const char* file;  // nullptr: a generic object, its code only
        const char* message;
        bool flashIcon;
    } cases[] = {
        {"movie.swf", "Flash movies cannot be played on this system.", true},
        {"MOVIE.SWF", "Flash movies cannot be played on this system.", true},
        {"applet.class", "applet.class", false},
        {nullptr, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file ? c.file : "generic object");
        // -1 stands for no media file and stays for the generic object. The other cases store the
        // id of a link object that holds the file.
        std::int32_t media = -1;
        if (c.file) {
            media = Add(genLink, 1, [&](TOKWoggetto& o) {
                        o.SetFileName(c.file);
                        o.SetMainBlock(std::make_unique<TMemoryStream>(std::string("data")));
                    })->GetId();
        }
        TOKWoggetto* object = Add(multiMedia, 5, [&](TOKWoggetto& o) { o.Rec().Set<rec::media::Media>(media); });
        TOKWpage& page = Show("<Z S0 >" + Tag(object));
        auto* m = Control<TZadMultimedia>(page, 0);
        ASSERT_NE(m, nullptr);
        // A file that is no Flash movie shows just its own name, and an object without a file
        // shows nothing. The two Flash rows also show that the extension counts in capitals.
        EXPECT_EQ(m->Message, c.message);
        EXPECT_EQ(m->Icon != nullptr && m->Icon == PlaceholderIcon("flashlo"), c.flashIcon);
        if (!c.flashIcon) EXPECT_EQ(m->Icon, nullptr);
    }
}

// A picture for an image object: the bytes of a 64 x 32 red BMP.
std::string RedBitmap() {
    QImage image(64, 32, QImage::Format_RGB32);
    image.fill(QColor(255, 0, 0));
    QByteArray bytes;
    // The buffer writes straight into bytes, so saving the image as BMP yields the file contents
    // without a file on disk.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes.toStdString();
}

TEST_F(Objects, ScreenshotOfAPageOfObjects) {
    TOKWoggetto* image = AddRedPicture([](TOKWoggetto& o) {
        WriteZoneEntry(o.Rec(), 0, TZoneEntry{0, 10, 10, 40, 30});
    });
    TOKWoggetto* start = Add(inizioForm, 1);
    TOKWoggetto* edit = Add(inputStat, 1, [](TOKWoggetto& o) {
        SetField(o, "a", "text");
        o.Rec().Set<rec::field::FieldSize>(12);
        o.Rec().Set<rec::field::InitialValue>(1);
    });
    TOKWoggetto* check = Add(inputStat, 7, [](TOKWoggetto& o) { o.Rec().Set<rec::field::Checked>(1); });
    TOKWoggetto* button = Add(bottoneCGI, 1, [](TOKWoggetto& o) {
        o.Rec().Set<rec::button::Image>(-1);
        o.Rec().SetStr<rec::button::Caption>("Send");
    });
    TOKWoggetto* comment = Add(shortObj, 10);
    // The order in the text fixes the numbers used with Control() below: image 0, form start 1,
    // edit 2, check box 3, button 4 and comment 5. The spaces between them are no objects and do
    // not count.
    TOKWpage& page = Show("<Z S0 >" + Tag(image) + " " + Tag(start) + Tag(edit) + " " + Tag(check) + " " + Tag(button) +
                          " " + Tag(comment));
    Control<TZadImage>(page, 0)->SetHandlesEnabled(true);
    Control<TZadImage>(page, 0)->Zones[0]->SetHandlesEnabled(true);
    page.Body->update();
    QApplication::processEvents();
    // This first picture is thrown away. It paints the whole window once, so that whatever the
    // painting sets off can run before the picture that is checked.
    window.grab();
    QApplication::processEvents();
    const QImage shot = window.grab().toImage();
    // Kept in the artifacts folder (page-objects.png) for people to look at.
    ASSERT_TRUE(shot.save(testkit::ArtifactFolder() + QStringLiteral("/page-objects.png")));

    // Takes a point in a widget's own coordinates and reads it from the picture of the whole
    // window, so the checks hold wherever the layout puts the widget.
    auto at = [&](QWidget* w, int x, int y) { return shot.pixelColor(w->mapTo(&window, QPoint(x, y))); };
    auto* img = Control<TZadImage>(page, 0);
    ASSERT_TRUE(img->isVisible());
    // The zone covers x from 10 to 50 and y from 10 to 40, so this point lies beside it and shows
    // the picture alone.
    EXPECT_EQ(at(img, 100, 50), QColor(255, 0, 0)) << "the picture fills the image";
    EXPECT_EQ(img->size(), QSize(128, 64));
    auto* e = Control<TZadEdit>(page, 2);
    ASSERT_TRUE(e->isVisible());
    int dark = 0;  // the initial text drawn in the field
    // Counts dark pixels in the left half, where the initial text begins. The limit is low, since
    // the exact number depends on the font; the next check takes a point near the right edge,
    // behind the text.
    for (int y = 0; y < e->height(); ++y)
        for (int x = 0; x < e->width() / 2; ++x) dark += at(e, x, y).lightness() < 80 ? 1 : 0;
    EXPECT_GT(dark, 10) << "the edit shows its initial text";
    EXPECT_EQ(at(e, e->width() - 8, e->height() / 2), QColor(Qt::white)) << "and is blank after it";
    auto* c = Control<TZadCheckBox>(page, 3);
    ASSERT_TRUE(c->isVisible());
    EXPECT_EQ(at(c, 6, 9), QColor(Qt::black)) << "the tick of a checked box";
    auto* b = Control<TZadButton>(page, 4);
    ASSERT_TRUE(b->isVisible());
    EXPECT_GE(b->width(), 70);
    auto* p = Control<TZadBelPanel>(page, 5);
    ASSERT_TRUE(p->isVisible());
    EXPECT_EQ(at(p, 3, 3), QColor(255, 255, 170)) << "the comment icon";
    auto* f = Control<TZadInizioForm>(page, 1);
    ASSERT_TRUE(f->isVisible());
    EXPECT_EQ(at(f, 3, 3), QColor(255, 180, 180)) << "the form start icon";
}

}  // namespace
}  // namespace tavora

TAVORA_TEST_APPLICATION(QApplication);
