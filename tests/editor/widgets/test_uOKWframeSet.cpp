// The editor component with real frames and pages: sizing of child frames,
// splitting by dragging a bar, deleting a squeezed frame, page changes and
// frame maps, link following with the history and the automatic advance
// under a manual clock, the editing services, printing from a copy, and a
// painted two-frame frameset.
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <utility>

#include <gtest/gtest.h>

#include "document/uOKWrecord.h"
#include "document/uOKWrefs.h"
#include "document/uOKWset.h"
#include "document/uOKWstatus.h"
#include "editor/uOKWbackup.h"
#include "editor/uOKWframeLayout.h"
#include "editor/uOKWzone.h"
#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWpage.h"
#include "editor/widgets/uOKWframeSet.h"
#include "foundation/u3Units.h"
#include "platform/Clock.h"
#include "platform/Messages.h"
#include "platform/Streams.h"
#include "tests/ArtifactFolder.h"
#include "tests/editor/EditorTestKit.h"
#include "tests/document/DocumentTestKit.h"

#include "tests/TestMain.h"

namespace tavora {
namespace {

using testkit::RecordingResponder;

// Presses the left button on a widget, moves by `by` and releases.
void Drag(QWidget* w, QPoint from, QPoint by) {
    const QPoint to = from + by;
    auto send = [w](QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(p), QPointF(w->mapToGlobal(p)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

TFrameLayoutRecord Child(std::uint8_t kind, std::uint8_t mode, std::int32_t percent, std::int32_t pixels,
                         std::int32_t page = -1) {
    TFrameLayoutRecord r = TFrameLayoutRecord::NewFrame(NewFrameIdentity());
    r.Set<frec::Kind>(kind);
    r.Set<frec::SizeMode>(mode);
    r.Set<frec::Percent>(percent);
    r.Set<frec::Pixels>(pixels);
    r.Set<frec::PageNumber>(page);
    return r;
}

// A layout stream: a root of `rootKind` with the given children.
TMemoryStream Layout(std::uint8_t rootKind, const std::vector<TFrameLayoutRecord>& children) {
    TNonVisCornice root;
    root.Record = TFrameLayoutRecord::NewFrame(NewFrameIdentity());
    root.Record.Set<frec::Kind>(rootKind);
    for (const auto& c : children) root.AddChild()->Record = c;
    TMemoryStream stream;
    root.SaveLayout(stream);
    return stream;
}

class FakePrinter : public IFramePrinter {
public:
    bool settings = true, setup = true;
    std::vector<std::string> printed;  // the body text of every page printed
    bool LoadSettings(const std::string& profile) override {
        profiles.push_back(profile);
        return settings;
    }
    bool RunPrinterSetup() override { return setup; }
    void SaveSettings() override {}
    void PrintPage(TOKWtesto& page, const TPagePrintOptions& options) override {
        EXPECT_FALSE(page.Registered());
        EXPECT_EQ(options.imageScale, 2500);
        printed.push_back(page.MainBlock() ? page.MainBlock()->Bytes() : std::string());
    }
    std::vector<std::string> profiles;
};

class FrameSet : public ::testing::Test {
public:
    void SetUp() override {
        SetMessageResponder(&responder);
        SetClock(&clock);
        ScreenPixelsPerInch = 96;
        window.resize(420, 320);
        fs = new TOKWCustomFrameSet(&window, &measurer);
        fs->setGeometry(0, 0, 400, 300);
        fs->SetLinkedOKWset(&set);
        window.show();
        QApplication::processEvents();
    }
    void TearDown() override {
        delete fs;
        fs = nullptr;
        SetClock(nullptr);
        SetMessageResponder(nullptr);
    }
    void Settle() {
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    }
    // Text of the page a frame shows, as its body box holds it.
    static std::string TextOf(TOKWFrame* f) {
        if (!f || !f->Page() || !f->Page()->Body || f->Page()->Body->Paragraphs.empty()) return "";
        std::string s;
        for (auto& p : f->Page()->Body->Paragraphs) s += p->Text + "|";
        return s;
    }

    RecordingResponder responder;
    ManualClock clock;
    TFixedTextMeasurer measurer;
    Environment env = testkit::TestEnv();
    TOKWset set{&env};
    QWidget window;
    TOKWCustomFrameSet* fs = nullptr;
};

// ---- sizing ----

TEST_F(FrameSet, ChildFramesAreSizedByPercentPixelsAndFree) {
    struct Case {
        const char* name;
        int width;  // of the frameset
        std::vector<TFrameLayoutRecord> children;
        std::vector<int> widths;
        std::vector<int> pixels;  // recorded afterwards (-1: not looked at)
    };
    const std::vector<Case> cases = {
        {"percent 50, pixels 100, free",
         400,
         {Child(1, fsPercent, 50, 0), Child(1, fsPixels, 0, 100), Child(5, fsFree, 0, 0)},
         {197, 100, 97},
         {-1, 100, -1}},
        // Free extent 394: 397 less one 3-pixel splitter. The rest frame
        // takes what is left (158), its record the shrunk 157.
        {"pixels shrink in proportion",
         397,
         {Child(1, fsPixels, 0, 300), Child(5, fsPixels, 0, 200)},
         {236, 158},
         {236, 157}},
    };
    fs->SetReadOnly(true);  // no bars: the frames get the whole width
    for (const Case& c : cases) {
        fs->resize(c.width, 300);
        TMemoryStream stream = Layout(0, c.children);
        ASSERT_TRUE(fs->LoadLayout(stream, true)) << c.name;
        Settle();
        TOKWFrame* root = fs->RootFrame();
        ASSERT_TRUE(root);
        ASSERT_EQ(root->ContentRect().width(), c.width) << c.name;
        ASSERT_EQ(root->ChildFrames().size(), c.widths.size()) << c.name;
        for (std::size_t i = 0; i < c.widths.size(); ++i) {
            EXPECT_EQ(root->ChildFrames()[i]->width(), c.widths[i]) << c.name << " child " << i;
            if (c.pixels[i] >= 0)
                EXPECT_EQ(root->ChildFrames()[i]->Record.Get<frec::Pixels>(), c.pixels[i]) << c.name << " child " << i;
        }
        // Frames and splitters tile the row without gaps.
        TOKWFrame* first = root->ChildFrames()[0];
        ASSERT_TRUE(first->OwnSplitter());
        EXPECT_EQ(first->OwnSplitter()->x(), first->width());
        EXPECT_EQ(first->OwnSplitter()->width(), 3);
    }
}

// ---- splitting and deleting ----

TEST_F(FrameSet, DraggingTheTopBarSplitsOnlyPastFourBarWidths) {
    TOKWtesto* page = testkit::AddPage(set, "<Z S0 >Main text");
    fs->SetMainPageNumber(page->Index());
    Settle();
    TOKWFrame* root = fs->RootFrame();
    ASSERT_TRUE(root);
    ASSERT_EQ(root->BarMode(), TFrameBarMode::Both);
    ASSERT_TRUE(root->TopBar()->isVisible());
    int changed = 0;
    fs->OnFrameSetChanged = [&](TOKWCustomFrameSet&, QObject*) { ++changed; };

    Drag(root->TopBar(), QPoint(50, 0), QPoint(0, 4 * root->BarWidth()));
    Settle();
    EXPECT_FALSE(root->HasChildFrames());
    EXPECT_EQ(root->TopBarPanel()->height(), 0);

    Drag(root->TopBar(), QPoint(50, 0), QPoint(0, 4 * root->BarWidth() + 1));
    Settle();
    ASSERT_EQ(root->ChildFrames().size(), 2u);
    TOKWFrame* top = root->ChildFrames()[0];
    TOKWFrame* rest = root->ChildFrames()[1];
    EXPECT_EQ(root->Record.Get<frec::Kind>(), 1);
    EXPECT_EQ(top->Record.Get<frec::Kind>(), 0);
    EXPECT_EQ(rest->Record.Get<frec::Kind>(), 3);
    EXPECT_EQ(rest->Record.Get<frec::SizeMode>(), fsFree);
    EXPECT_NEAR(top->height(), 41, 1);  // kept as a truncated percent of the free extent
    // The page moved into the rest; the top part shows a new empty page.
    EXPECT_EQ(TextOf(rest), "Main text|");
    EXPECT_EQ(TextOf(top), "|");
    EXPECT_EQ(root->Page(), nullptr);
    EXPECT_TRUE(fs->Modified());
    EXPECT_EQ(changed, 2);

    // The HTML of the split layout names rows: the top part by percent, the rest "*".
    TNonVisCornice tree;
    root->ToLayoutTree(tree, TLayoutPages::RegisteredOnly);
    TMemoryStream html;
    std::int64_t count = 0;
    tree.WriteHtml(html, nullptr, count, nullptr);
    EXPECT_NE(html.Bytes().find("ROWS="), std::string::npos);
    EXPECT_NE(html.Bytes().find("%,*"), std::string::npos) << html.Bytes();
}

// A frame diagram (frames only, as the frameset windows show it): a click
// on a frame, where the user's mouse lands, selects that frame and no frame
// around it, at every depth.
TEST_F(FrameSet, AClickInADiagramSelectsTheFrameUnderTheMouse) {
    TOKWtesto* page = testkit::AddPage(set, "<Z S0 >Main text");
    fs->SetShowFramesOnly(true);
    fs->SetMainPageNumber(page->Index());
    Settle();
    TOKWFrame* root = fs->RootFrame();
    ASSERT_TRUE(root);
    std::vector<QObject*> clicked;
    fs->OnClickFrame = [&](TOKWCustomFrameSet&, QObject* frame) { clicked.push_back(frame); };
    // The user drags the striped bar at the left out to split the diagram.
    Drag(root->LeftBar(), QPoint(0, 50), QPoint(150, 0));
    Settle();
    ASSERT_EQ(root->ChildFrames().size(), 2u);
    TOKWFrame* left = root->ChildFrames()[0];
    TOKWFrame* right = root->ChildFrames()[1];
    // The right part splits again along its own bar.
    ASSERT_TRUE(right->Split(0, 80));
    Settle();
    ASSERT_EQ(right->ChildFrames().size(), 2u);
    TOKWFrame* upper = right->ChildFrames()[0];
    TOKWFrame* lower = right->ChildFrames()[1];

    auto centre = [&](TOKWFrame* f) { return f->mapTo(&window, f->rect().center()); };
    for (TOKWFrame* f : {left, upper, lower, left}) {
        SCOPED_TRACE(f->FrameName());
        clicked.clear();
        // A diagram shows names only: no page of the frames may catch the click.
        for (TOKWFrame* any : {left, upper, lower})
            if (any->Page()) EXPECT_FALSE(any->Page()->isVisible());
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, centre(f));
        Settle();
        EXPECT_EQ(fs->SelectedFrame(), f);
        EXPECT_EQ(clicked, std::vector<QObject*>{f});
    }
}

TEST_F(FrameSet, SplitAcrossTheFramesDirectionIsRefused) {
    TOKWtesto* page = testkit::AddPage(set, "<Z S0 >x");
    fs->SetMainPageNumber(page->Index());
    Settle();
    TOKWFrame* root = fs->RootFrame();
    ASSERT_TRUE(root->Split(0, 60));
    ASSERT_EQ(root->ChildFrames().size(), 2u);
    responder.messages.clear();
    EXPECT_FALSE(root->Split(1, 60));
    EXPECT_EQ(root->ChildFrames().size(), 2u);
    EXPECT_EQ(responder.messages, std::vector<std::string>{"?"});
    // Along its own direction a new part is added in front.
    EXPECT_TRUE(root->Split(0, 50));
    EXPECT_EQ(root->ChildFrames().size(), 3u);
}

TEST_F(FrameSet, SqueezedFrameIsDeletedAfterTheDragOnlyWhileEditing) {
    TOKWtesto* page = testkit::AddPage(set, "<Z S0 >Body");
    for (bool readOnly : {true, false}) {
        fs->Clear();
        fs->SetReadOnly(false);
        fs->SetMainPageNumber(page->Index());
        Settle();
        TOKWFrame* root = fs->RootFrame();
        ASSERT_TRUE(root->Split(0, 80));
        Settle();
        fs->SetReadOnly(readOnly);
        TOKWFrame* top = root->ChildFrames()[0];
        TOKWSplit* split = top->OwnSplitter();
        ASSERT_TRUE(split);
        split->SetSizeable(true);
        // Up to a few pixels: below the bar width.
        Drag(split, QPoint(5, 0), QPoint(0, -(top->height() - 6)));
        EXPECT_EQ(root->ChildFrames().size(), 2u) << "deletion waits for the drag to end";
        Settle();
        if (readOnly) {
            EXPECT_EQ(root->ChildFrames().size(), 2u);
        } else {
            EXPECT_FALSE(root->HasChildFrames());
            EXPECT_EQ(TextOf(root), "Body|");
            EXPECT_EQ(root->BarMode(), TFrameBarMode::Both);
        }
    }
}

TEST_F(FrameSet, DeletingNextToANestedFrameIsRefused) {
    TOKWtesto* page = testkit::AddPage(set, "<Z S0 >x");
    fs->SetMainPageNumber(page->Index());
    Settle();
    TOKWFrame* root = fs->RootFrame();
    ASSERT_TRUE(root->Split(0, 80));
    TOKWFrame* rest = root->ChildFrames()[1];
    ASSERT_TRUE(rest->Split(1, 80));
    responder.messages.clear();
    root->DeleteChild(root->ChildFrames()[0]);
    EXPECT_EQ(root->ChildFrames().size(), 2u);
    EXPECT_EQ(responder.messages, std::vector<std::string>{"You should modify another frame before."});
    responder.messages.clear();
    root->DeleteChild(rest);
    EXPECT_EQ(responder.messages, std::vector<std::string>{"You should delete nested frames before!"});
}

// ---- pages ----

TEST_F(FrameSet, PageChangesFireEventsAndUnknownNumbersShowNothing) {
    TOKWtesto* a = testkit::AddPage(set, "<Z S0 >A");
    int changing = 0, changed = 0;
    fs->OnPageChanging = [&](TOKWCustomFrameSet&) { ++changing; };
    fs->OnPageChanged = [&](TOKWCustomFrameSet&) { ++changed; };
    fs->SetMainPageNumber(a->Index());
    EXPECT_EQ(fs->MainPageNumber(), a->Index());
    EXPECT_EQ(changed, 1);
    // The page already shown only refocuses.
    fs->SetMainPageNumber(a->Index());
    EXPECT_EQ(changing, 2);
    EXPECT_EQ(changed, 1);
    // A number that names no page makes no page.
    const std::int32_t slotCount = set.Count(testoHtml);
    fs->SetMainPageNumber(99);
    EXPECT_EQ(fs->MainPageNumber(), -1);
    EXPECT_EQ(set.Count(testoHtml), slotCount);
    EXPECT_EQ(fs->RootFrame(), nullptr);
    // After a failed change nothing happens, not even the changing event.
    fs->ShowPageFailed = true;
    fs->SetMainPageNumber(a->Index());
    EXPECT_EQ(changing, 3);
    EXPECT_EQ(fs->MainPageNumber(), -1);
}

TEST_F(FrameSet, LeavingASplitPageStoresItsFrameMapAndRemovingTheSplitReleasesIt) {
    TOKWtesto* a = testkit::AddPage(set, "<Z S0 >A");
    TOKWtesto* b = testkit::AddPage(set, "<Z S0 >B");
    // Committing puts the edited copy into the page's slot: the page is
    // looked up by its index afterwards.
    const std::int32_t aIndex = a->Index(), bIndex = b->Index();
    fs->SetSaveOnExit(true);
    fs->SetMainPageNumber(aIndex);
    Settle();
    ASSERT_TRUE(fs->RootFrame()->Split(1, 120));
    fs->SetMainPageNumber(bIndex);
    a = static_cast<TOKWtesto*>(set.GetObjectAt(testoHtml, aIndex));
    const std::int32_t map = a->Rec().Get<rec::page::FrameMap>();
    ASSERT_GE(map, 0);
    TOKWoggetto* mapObject = set.GetPageFrameMap(aIndex);
    ASSERT_TRUE(mapObject);
    EXPECT_TRUE(mapObject->Registered());

    // Back on the page its frameset is rebuilt, the rest frame showing the page.
    fs->SetMainPageNumber(aIndex);
    Settle();
    ASSERT_TRUE(fs->HasFrames());
    TOKWFrame* rest = fs->RootFrame()->ChildFrames()[1];
    EXPECT_EQ(TextOf(rest), "A|");

    // Without the split, leaving releases the map and the page names none.
    fs->RootFrame()->DeleteChild(fs->RootFrame()->ChildFrames()[0]);
    ASSERT_FALSE(fs->HasFrames());
    fs->SetMainPageNumber(bIndex);
    a = static_cast<TOKWtesto*>(set.GetObjectAt(testoHtml, aIndex));
    EXPECT_EQ(a->Rec().Get<rec::page::FrameMap>(), -1);
    EXPECT_TRUE(mapObject->IsFree());
}

// Storing the pages shown while they stay open (a template saved, an
// export) takes a split page's new frame too: its page becomes a page of
// the document, once, and the frames keep their pages, boxes and undo
// steps. A page only shown for display is never stored.
TEST_F(FrameSet, StoringAPageWhoseNewFrameHoldsANewPageKeepsEveryFrameOpen) {
    TOKWtesto* a = testkit::AddPage(set, "<Z S0 >A");
    const std::int32_t aIndex = a->Index();
    fs->SetSaveOnExit(true);
    fs->SetMainPageNumber(aIndex);
    Settle();
    ASSERT_TRUE(fs->RootFrame()->Split(1, 120));
    Settle();
    TOKWFrame* fresh = fs->RootFrame()->ChildFrames()[0];
    ASSERT_NE(fresh->Page(), nullptr);
    ASSERT_TRUE(fresh->Page()->IsNew);
    TOKWpage* freshPage = fresh->Page();
    TOKWboxView* freshBody = freshPage->Body;
    freshBody->setFocus();
    freshBody->SetSelection({freshBody->FirstBodyIndex(), 0}, {freshBody->FirstBodyIndex(), 0});
    QTest::keyClicks(freshBody, "new");
    const int steps = set.UndoList().UndoCount();
    ASSERT_GT(steps, 0);
    const std::int32_t pages = set.CountUsed(testoHtml);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(fs->StoreShownPages());
        EXPECT_EQ(fresh->Page(), freshPage);
        EXPECT_EQ(freshPage->Body, freshBody);
        EXPECT_FALSE(freshPage->IsNew);
        EXPECT_EQ(set.CountUsed(testoHtml), pages + 1);  // stored once, in one slot
        EXPECT_EQ(set.UndoList().UndoCount(), steps);
        TOKWoggetto* stored = set.GetObjectAt(testoHtml, freshPage->TextIndex);
        ASSERT_NE(stored, nullptr);
        EXPECT_NE(MainText(*stored).find("new"), std::string::npos) << MainText(*stored);
        // The layout names the new page.
        TOKWoggetto* map = set.GetPageFrameMap(aIndex);
        ASSERT_NE(map, nullptr);
    }
    fs->SetMainPageNumber(-1);
    EXPECT_EQ(set.CountUsed(testoHtml), pages + 1);
}

TEST_F(FrameSet, SaveLayoutWritesNothingForASinglePageAndCreateFrameMapObjectGivesNone) {
    TOKWtesto* a = testkit::AddPage(set, "<Z S0 >A");
    fs->SetMainPageNumber(a->Index());
    TMemoryStream out;
    fs->SaveLayout(out, TLayoutPages::RegisteredOnly);
    EXPECT_EQ(out.Size(), 0);
    EXPECT_EQ(fs->CreateFrameMapObject(), nullptr);
    // A damaged layout keeps the frames there were.
    TMemoryStream bad(std::string("\x34\x12\x00\x00\x3a\x00\x00\x00\x01\x02", 10));
    TOKWFrame* before = fs->RootFrame();
    EXPECT_FALSE(fs->LoadLayout(bad, true));
    EXPECT_EQ(fs->RootFrame(), before);
}

// ---- pages stored as they were, and document-wide changes ----

// The bytes of a BMP of the given size.
std::string Bitmap(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(0, 0, 255));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes.toStdString();
}

std::string RefTag(std::int32_t id) {
    char tag[16];
    std::snprintf(tag, sizeof tag, "<$%08x>", static_cast<unsigned>(id));
    return tag;
}

// Seven pages, each a heading spelled out run by run and a picture, the
// same picture on every page.
class SevenPages : public FrameSet {
public:
    void SetUp() override {
        FrameSet::SetUp();
        picture = Image(40, 20, "old");
        for (int i = 0; i < 7; ++i) {
            TOKWoggetto* use = testkit::Add(set, immagineNew, "use");
            TObjectRecord& r = use->Rec();
            r.Set<rec::pimg::MainPicture>(picture->Index());
            r.Set<rec::pimg::LowResPicture>(-1);
            r.Set<rec::pimg::RolloverPicture>(-1);
            r.Set<rec::pimg::NaturalWidth>(40);
            r.Set<rec::pimg::NaturalHeight>(20);
            r.Set<rec::pimg::Width>(40);
            r.Set<rec::pimg::Height>(20);
            for (int z = 0; z < MaxZones; ++z) ClearZoneEntry(r, z);
            TOKWtesto* page = testkit::AddPage(
                set, "<Z S0 ><Y c000000 F\"Arial\" s27 y1 p0 >Heading " + std::to_string(i) + RefTag(use->GetId()));
            pages.push_back(page->Index());
            texts.push_back(page->MainBlock()->Bytes());
        }
        fs->SetSaveOnExit(true);
    }
    TOKWoggetto* Image(int width, int height, const std::string& name) {
        TOKWoggetto* image = testkit::Add(set, immagine, name);
        image->SetFileName(name + ".bmp");
        image->SetMainBlock(std::make_unique<TMemoryStream>(Bitmap(width, height)));
        image->Rec().Set<rec::image::Width>(width);
        image->Rec().Set<rec::image::Height>(height);
        return image;
    }
    TOKWoggetto* Page(int i) { return set.GetObjectAt(testoHtml, pages[std::size_t(i)]); }
    std::string Text(int i) { return Page(i)->MainBlock()->Bytes(); }
    // The size of the picture the stored page shows.
    std::pair<int, int> PictureSize(int i) {
        const std::string text = Text(i);
        const std::size_t at = text.find("<$");
        if (at == std::string::npos) return {-1, -1};
        TOKWoggetto* use = set.GetObject(std::int32_t(std::stoul(text.substr(at + 2, 8), nullptr, 16)));
        if (!use) return {-1, -1};
        return {use->Rec().Get<rec::pimg::Width>(), use->Rec().Get<rec::pimg::Height>()};
    }
    // What the main window does once the shown pages are stored.
    void StoreShown() {
        ASSERT_TRUE(fs->StoreShownPages());
        fs->ClearModified();
        for (TOKWpage* page : fs->GetShownPages())
            if (page) page->Modified = false;
    }

    TOKWoggetto* picture = nullptr;
    std::vector<std::int32_t> pages;
    std::vector<std::string> texts;
};

TEST_F(SevenPages, ShownPagesKeepTheirTextAndAReplacedPictureChangesEveryPage) {
    // Two pages shown, the second one stored while shown, nothing edited:
    // every page stores the text it had, byte for byte.
    fs->SetMainPageNumber(pages[0]);
    Settle();
    fs->SetMainPageNumber(pages[1]);
    Settle();
    StoreShown();
    for (int i = 0; i < 7; ++i) EXPECT_EQ(Text(i), texts[std::size_t(i)]) << i;

    // A new picture of another size: every page shows it at its size, the
    // one on screen and those never opened alike.
    TOKWoggetto* bigger = Image(80, 60, "new");
    ASSERT_TRUE(picture->ReplaceContent(bigger));
    RelayoutFramePages(fs);
    StoreShown();
    for (int i = 0; i < 7; ++i) EXPECT_EQ(PictureSize(i), std::make_pair(80, 60)) << i;
    // Undone, every page has the old size back.
    set.UndoList().Undo();
    RelayoutFramePages(fs);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(PictureSize(i), std::make_pair(40, 20)) << i;

    // Leaving the shown page unedited keeps its text too.
    fs->SetMainPageNumber(pages[2]);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(Text(i), texts[std::size_t(i)]) << i;
}

TEST_F(SevenPages, AnEditedPageIsStoredAndSoIsAnUndoneEdit) {
    fs->SetMainPageNumber(pages[3]);
    Settle();
    TOKWboxView* body = fs->GetMainPageBox();
    ASSERT_NE(body, nullptr);
    body->setFocus();
    QTest::keyClicks(body, "Q");
    Settle();
    StoreShown();
    EXPECT_NE(Text(3).find('Q'), std::string::npos);
    EXPECT_EQ(Text(4), texts[4]);
    // An undo after the store is an edit of its own: the next store writes it.
    set.UndoList().Undo();
    Settle();
    StoreShown();
    EXPECT_EQ(Text(3).find('Q'), std::string::npos) << Text(3);
    EXPECT_NE(Text(3).find("Heading 3"), std::string::npos) << Text(3);
}

// ---- links, history, automatic advance ----

TEST_F(FrameSet, ClickedPageLinksFollowTheHistoryRules) {
    TOKWtesto* a = testkit::AddPage(set, "<Z S0 >A");
    TOKWtesto* b = testkit::AddPage(set, "<Z S0 >B");
    std::vector<TOKWoggetto*> done;
    fs->OnDoLink = [&](TOKWCustomFrameSet&, QObject*, TOKWoggetto* o) { done.push_back(o); };
    fs->SetMainPageNumber(a->Index());
    TOKWboxView* box = fs->GetActiveBox();
    ASSERT_TRUE(box);

    // AutoJump off, no recording: only the owner hears of it.
    fs->SetAutoJump(false);
    fs->PostLink(b, box);
    EXPECT_TRUE(done.empty()) << "a link is handled after the click";
    Settle();
    EXPECT_EQ(done, std::vector<TOKWoggetto*>{b});
    EXPECT_EQ(fs->MainPageNumber(), a->Index());
    EXPECT_TRUE(fs->History().empty());

    // AutoJump on: the page is shown and the one left is remembered.
    fs->SetAutoJump(true);
    fs->PostLink(b, fs->GetActiveBox());
    Settle();
    EXPECT_EQ(fs->MainPageNumber(), b->Index());
    EXPECT_EQ(fs->History(), std::vector<std::int32_t>{a->Index()});
    EXPECT_EQ(fs->GoBack(), a->Index());
    EXPECT_EQ(fs->MainPageNumber(), a->Index());
    EXPECT_TRUE(fs->History().empty());

    // Going back to a page deleted meanwhile takes the entry and shows nothing new.
    fs->PostLink(b, fs->GetActiveBox());
    Settle();
    a->Release();
    EXPECT_EQ(fs->GoBack(), a->Index());
    EXPECT_EQ(fs->MainPageNumber(), b->Index());
    EXPECT_TRUE(fs->History().empty());

    // A link of another document is not followed.
    TOKWset other{&env};
    TOKWtesto* foreign = testkit::AddPage(other, "<Z S0 >F");
    done.clear();
    fs->PostLink(foreign, fs->GetActiveBox());
    Settle();
    EXPECT_TRUE(done.empty());
}

TEST_F(FrameSet, AutomaticAdvanceRunsOnTheClockAndLeavesThePageChangeToTheOwner) {
    TOKWtesto* a = testkit::AddPage(set, "<Z S0 >A");
    TOKWtesto* b = testkit::AddPage(set, "<Z S0 >B");
    a->Rec().Set<rec::page::SlidePage>(b->GetId());
    a->Rec().Set<rec::page::SlideInterval>(0);
    std::vector<std::pair<QObject*, TOKWoggetto*>> done;
    bool advancingSeen = false;
    fs->OnDoLink = [&](TOKWCustomFrameSet& sender, QObject* control, TOKWoggetto* o) {
        done.emplace_back(control, o);
        advancingSeen = sender.AutoAdvancing;
    };
    fs->SetReadOnly(true);
    fs->ActivePreview = true;
    fs->SetMainPageNumber(a->Index());
    ASSERT_TRUE(fs->AdvanceTimerActive());
    EXPECT_EQ(fs->AdvanceInterval(), 100);  // a delay of 0 still waits 100 ms
    clock.Advance(99);
    Settle();
    EXPECT_TRUE(done.empty());
    clock.Advance(1);
    Settle();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].first, fs);
    EXPECT_EQ(done[0].second, b);
    EXPECT_TRUE(advancingSeen);
    EXPECT_FALSE(fs->AutoAdvancing);
    EXPECT_EQ(fs->MainPageNumber(), a->Index());
    EXPECT_EQ(fs->History(), std::vector<std::int32_t>{a->Index()});

    // A delay of 3 units waits 3 seconds; going back stops the timer.
    a->Rec().Set<rec::page::SlideInterval>(3);
    fs->PostReload();
    Settle();
    EXPECT_EQ(fs->AdvanceInterval(), 3000);
    fs->GoBack();
    EXPECT_FALSE(fs->AdvanceTimerActive());
}

TEST_F(FrameSet, APageDeletedSinceIsNeverShownInTheViewNorInAFrame) {
    // A deleted page keeps its object in its slot, marked free: asked for by
    // number, by object, by a link or by the timed change, it is refused and
    // the page shown stays.
    TOKWtesto* a = testkit::AddPage(set, "<Z S0 >A");
    TOKWtesto* gone = testkit::AddPage(set, "<Z S0 >Gone");
    TOKWtesto* c = testkit::AddPage(set, "<Z S0 >C");
    a->Rec().Set<rec::page::SlidePage>(gone->GetId());
    a->Rec().Set<rec::page::SlideInterval>(0);
    std::vector<TOKWoggetto*> links;
    fs->OnDoLink = [&](TOKWCustomFrameSet&, QObject*, TOKWoggetto* o) { links.push_back(o); };
    fs->SetReadOnly(true);
    fs->ActivePreview = true;
    fs->SetMainPageNumber(a->Index());
    ASSERT_TRUE(fs->RootFrame()->Split(1, 100));
    TOKWFrame* left = fs->RootFrame()->ChildFrames()[0];
    left->Record.SetName("Menu");
    // Deleted as the document deletes a page: told first, then freed. A page
    // made afterwards must not be taken for it by any way below.
    set.PageGoing(gone->Index());
    gone->SetStatus(std::uint8_t(status::FreeOf(testoHtml)));
    ASSERT_TRUE(gone->IsFree());
    TOKWtesto* made = testkit::AddPage(set, "<Z S0 >Made after");
    ASSERT_NE(made->Index(), gone->Index());
    ASSERT_TRUE(gone->IsFree());
    const std::string leftBefore = TextOf(left);

    const std::string told = "The page this leads to was deleted. The page shown stays.";
    const std::vector<std::pair<const char*, std::function<void()>>> ways{
        {"by number", [&] { fs->SetMainPageNumber(gone->Index()); }},
        {"in a frame", [&] { EXPECT_FALSE(fs->ShowInNamedFrame("Menu", gone, -1, 0)); }},
        {"in the root frame", [&] { fs->ShowInNamedFrame("_root", gone, -1, 0); }},
        {"by a link", [&] { fs->PostLink(gone, fs->GetActiveBox()); }},
        {"by the timed change", [&] { clock.Advance(100); }},
    };
    for (const auto& [way, go] : ways) {
        SCOPED_TRACE(way);
        responder.messages.clear();
        go();
        Settle();
        EXPECT_EQ(fs->MainPageNumber(), a->Index());
        ASSERT_TRUE(fs->HasFrames());
        EXPECT_EQ(TextOf(fs->RootFrame()->ChildFrames()[0]), leftBefore);
        EXPECT_EQ(responder.messages, std::vector<std::string>{told});
    }
    EXPECT_TRUE(links.empty());
    EXPECT_FALSE(fs->AdvanceTimerActive());

    // A page that is there is shown as before.
    responder.messages.clear();
    EXPECT_TRUE(fs->ShowInNamedFrame("Menu", c, -1, 0));
    EXPECT_EQ(TextOf(fs->FindFrameByName("Menu")), "C|");
    fs->SetMainPageNumber(c->Index());
    EXPECT_EQ(fs->MainPageNumber(), c->Index());
    EXPECT_TRUE(responder.messages.empty());
}

TEST_F(FrameSet, PausedPresentationStopsEveryAdvance) {
    TOKWtesto* a = testkit::AddPage(set, "<Z S0 >A");
    TOKWtesto* b = testkit::AddPage(set, "<Z S0 >B");
    a->Rec().Set<rec::page::SlidePage>(b->GetId());
    a->Rec().Set<rec::page::SlideInterval>(1);
    int links = 0;
    fs->OnDoLink = [&](TOKWCustomFrameSet&, QObject*, TOKWoggetto*) { ++links; };
    fs->SetReadOnly(true);
    fs->ActivePreview = true;
    fs->DelayUnit = 250;
    fs->SetMainPageNumber(a->Index());
    EXPECT_EQ(fs->AdvanceInterval(), 250);
    PresentationPaused = true;
    clock.Advance(1000);
    Settle();
    EXPECT_EQ(links, 0);
    PresentationPaused = false;
    fs->SetMainPageNumber(-1);
    fs->SetMainPageNumber(a->Index());
    clock.Advance(250);
    Settle();
    EXPECT_EQ(links, 1);
}

TEST_F(FrameSet, FramesAreFoundByNameAndObjectsShownInThem) {
    TOKWtesto* a = testkit::AddPage(set, "<Z S0 >A");
    fs->SetReadOnly(true);  // a preview: its frames stay while a temporary frameset is shown
    fs->SetMainPageNumber(a->Index());
    ASSERT_TRUE(fs->RootFrame()->Split(1, 100));
    TOKWFrame* left = fs->RootFrame()->ChildFrames()[0];
    left->Record.SetName("Menu");
    EXPECT_EQ(fs->FindFrameByName("MENU"), left);
    EXPECT_EQ(fs->FindFrameByName("nowhere"), nullptr);

    // "_root" with an object that is no page changes nothing.
    auto image = std::make_unique<TOKWoggetto>();
    image->SetKind(immagine);
    image->SetHypertext(&set);
    image->Release();
    image->InitNew();
    image->Rec().SetStr<rec::image::Name>("Logo");
    TOKWoggetto* img = image.release();
    img->Register(-1);
    EXPECT_TRUE(fs->ShowInNamedFrame("_ROOT", img, -1, 0));
    EXPECT_EQ(fs->MainPageNumber(), a->Index());

    // In a frame it gets a generated page offering a link to it; the
    // document keeps no page for it.
    const std::int32_t used = set.CountUsed(testoHtml);
    EXPECT_TRUE(fs->ShowInNamedFrame("menu", img, -1, 0));
    EXPECT_TRUE(fs->IsShowingTmpFrameSet());
    TOKWFrame* shown = fs->FindFrameByName("menu");
    ASSERT_TRUE(shown);
    EXPECT_EQ(TextOf(shown), "Here an object will be shown. Click here to display:|Logo|");
    EXPECT_EQ(set.CountUsed(testoHtml), used);
}

// Back after a link that filled a frame returns to the frameset as it was,
// the earlier page in that frame, not to the page before the frameset.
TEST_F(FrameSet, GoingBackRestoresThePagesLinksPutInFrames) {
    TOKWtesto* home = testkit::AddPage(set, "<Z S0 >Home");
    TOKWtesto* menu = testkit::AddPage(set, "<Z S0 >Menu");
    TOKWtesto* news = testkit::AddPage(set, "<Z S0 >News");
    TOKWtesto* shop = testkit::AddPage(set, "<Z S0 >Shop");
    const std::int32_t homeIndex = home->Index(), menuIndex = menu->Index();
    // The frameset page: "menu" at the left, "content" showing the page itself.
    fs->SetSaveOnExit(true);
    fs->SetMainPageNumber(homeIndex);
    Settle();
    TOKWtesto* framed = testkit::AddPage(set, "<Z S0 >Welcome");
    const std::int32_t framedIndex = framed->Index();
    fs->SetMainPageNumber(framedIndex);
    ASSERT_TRUE(fs->RootFrame()->Split(1, 100));
    fs->RootFrame()->ChildFrames()[0]->Record.SetName("menu");
    fs->RootFrame()->ChildFrames()[0]->ShowPage(static_cast<TOKWtesto*>(set.GetObjectAt(testoHtml, menuIndex)));
    fs->RootFrame()->ChildFrames()[1]->Record.SetName("content");
    fs->SetMainPageNumber(homeIndex);
    fs->SetSaveOnExit(false);
    fs->SetReadOnly(true);
    fs->SetAutoJump(true);
    auto content = [&] { return TextOf(fs->FindFrameByName("content")); };

    fs->PostLink(set.GetObjectAt(testoHtml, framedIndex), fs->GetActiveBox());
    Settle();
    ASSERT_EQ(fs->MainPageNumber(), framedIndex);
    ASSERT_EQ(content(), "Welcome|");
    ASSERT_EQ(TextOf(fs->FindFrameByName("menu")), "Menu|");
    int shown = 0;
    fs->OnFramePageShown = [&](TOKWCustomFrameSet&) { ++shown; };

    // Two menu links fill "content" one after the other.
    ASSERT_TRUE(fs->ShowInNamedFrame("content", news, -1, 0));
    ASSERT_TRUE(fs->ShowInNamedFrame("CONTENT", shop, -1, 0));
    EXPECT_EQ(content(), "Shop|");
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(fs->History(), (std::vector<std::int32_t>{homeIndex, framedIndex, framedIndex}));
    // A frame filled again keeps only its last visit.
    EXPECT_EQ(fs->FrameTrail(), (TFrameTrail{{"content", shop->GetId(), -1, 0}}));

    struct Step {
        std::int32_t page;
        const char* content;
    };
    const Step back[] = {{framedIndex, "News|"}, {framedIndex, "Welcome|"}, {homeIndex, ""}};
    shown = 0;
    for (const Step& step : back) {
        SCOPED_TRACE(step.content);
        EXPECT_EQ(fs->GoBack(), step.page);
        EXPECT_EQ(fs->MainPageNumber(), step.page);
        if (*step.content) {
            EXPECT_EQ(content(), step.content);
            EXPECT_EQ(TextOf(fs->FindFrameByName("menu")), "Menu|");
        } else {
            EXPECT_FALSE(fs->HasFrames());
        }
    }
    EXPECT_TRUE(fs->History().empty());
    EXPECT_EQ(shown, 1);  // only the step back to "News" filled a frame again
}

// ---- services ----

TEST_F(FrameSet, SelectionSearchAndPositionsActOnTheActiveBox) {
    TOKWtesto* a = testkit::AddPage(set, "<Z S0 >alpha beta<Z S0 >gamma beta");
    fs->SetMainPageNumber(a->Index());
    Settle();
    TOKWboxView* box = fs->GetActiveBox();
    ASSERT_TRUE(box);
    EXPECT_TRUE(fs->SelectAll()) << "focusing first makes the page's box active";
    EXPECT_EQ(fs->ActiveControl(), box);
    EXPECT_TRUE(box->HasSelection);
    EXPECT_TRUE(fs->ClearSelection());

    ASSERT_TRUE(fs->FindFirst("beta"));
    TParaCharPos s, e;
    box->GetSelStart(s);
    box->GetSelEnd(e);
    EXPECT_EQ(s, (TParaCharPos{0, 6}));
    EXPECT_EQ(e, (TParaCharPos{0, 10}));
    ASSERT_TRUE(fs->FindNext("beta"));
    box->GetSelStart(s);
    EXPECT_EQ(s, (TParaCharPos{1, 6}));
    EXPECT_FALSE(fs->FindNext(""));

    // Positions survive a reload of the page.
    fs->SetActiveControl(box);
    box->SetSelectionAndRepaint({1, 1}, {1, 3});
    std::vector<TPosListEl> list;
    fs->SavePositions(list);
    ASSERT_EQ(list.size(), 1u);
    fs->Clear();
    fs->SetMainPageNumber(a->Index());
    fs->RestorePositions(list);
    TOKWboxView* again = fs->GetActiveBox();
    ASSERT_TRUE(again);
    again->GetSelStart(s);
    again->GetSelEnd(e);
    EXPECT_EQ(s, (TParaCharPos{1, 1}));
    EXPECT_EQ(e, (TParaCharPos{1, 3}));
}

TEST_F(FrameSet, PrintingUsesADetachedCopyAndLeavesTheDocumentAlone) {
    TOKWtesto* a = testkit::AddPage(set, "<Z S0 >Print me");
    FakePrinter printer;
    fs->Printer = &printer;
    fs->SetMainPageNumber(a->Index());
    set.Modified = false;
    const std::int32_t slotCount = set.Count(testoHtml);

    fs->PrintPage(true, nullptr);
    EXPECT_TRUE(printer.printed.empty()) << "only a read-only display prints";

    fs->SetReadOnly(true);
    fs->PrintPage(true, nullptr);
    ASSERT_EQ(printer.printed.size(), 1u);
    EXPECT_NE(printer.printed[0].find("Print me"), std::string::npos);
    EXPECT_EQ(printer.profiles.front(), "PrinterSettings1");

    printer.setup = false;  // the user cancels the printer setup
    fs->PrintPage(true, nullptr);
    EXPECT_EQ(printer.printed.size(), 1u);

    printer.settings = false;
    responder.messages.clear();
    fs->PrintPage(true, nullptr);
    EXPECT_EQ(responder.messages, std::vector<std::string>{"Use \"Printer setup\""});

    EXPECT_EQ(set.Count(testoHtml), slotCount);
    EXPECT_FALSE(set.Modified);
    EXPECT_EQ(set.UndoList().UndoCount(), 0);
}

// ---- a painted two-frame frameset ----

TEST_F(FrameSet, TwoFramesShowTheirPagesSideBySide) {
    TOKWtesto* main = testkit::AddPage(set, "<Z S0 >main");
    TOKWtesto* left = testkit::AddPage(set, "<Z S0 >Left frame text");
    TOKWtesto* right = testkit::AddPage(set, "<Z S0 >Right frame text");
    TNonVisCornice tree;
    tree.Record = TFrameLayoutRecord::NewFrame(NewFrameIdentity());
    tree.Record.Set<frec::Kind>(0);
    tree.AddChild()->Record = Child(1, fsPercent, 40, 0, left->Index());
    tree.AddChild()->Record = Child(5, fsFree, 0, 0, right->Index());
    std::unique_ptr<TOKWoggetto> map = CreateFrameMapObject(&set, tree);
    ASSERT_TRUE(map);
    TOKWoggetto* registered = map.release();
    registered->Register(-1);
    main->Rec().Set<rec::page::FrameMap>(registered->Index());

    TQtTextMeasurer qtMeasurer;
    TOKWCustomFrameSet view(&window, &qtMeasurer);
    view.setGeometry(0, 0, 400, 300);
    view.SetLinkedOKWset(&set);
    view.SetReadOnly(true);
    view.SetMainPageNumber(main->Index());
    view.show();
    Settle();
    ASSERT_TRUE(view.HasFrames());
    TOKWFrame* l = view.RootFrame()->ChildFrames()[0];
    TOKWFrame* r = view.RootFrame()->ChildFrames()[1];
    EXPECT_EQ(TextOf(l), "Left frame text|");
    EXPECT_EQ(TextOf(r), "Right frame text|");

    const QImage shot = view.grab().toImage();
    EXPECT_TRUE(shot.save(testkit::ArtifactFolder() + "/frameset_two_frames.png"));

    // Dark text pixels in the upper part of each frame, none in the splitter.
    auto darkIn = [&](QRect area) {
        int dark = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (qGray(shot.pixel(x, y)) < 100) ++dark;
        return dark;
    };
    const QRect leftText(l->x() + 2, 2, l->width() - 25, 30);
    const QRect rightText(r->x() + 2, 2, r->width() - 25, 30);
    EXPECT_GT(darkIn(leftText), 20);
    EXPECT_GT(darkIn(rightText), 20);
    const int splitX = l->OwnSplitter()->x() + 1;
    EXPECT_EQ(darkIn(QRect(splitX, 40, 1, 100)), 0);
    EXPECT_EQ(l->width(), 159);  // 40 percent of 400 less the 3-pixel splitter, rounded
    view.SetLinkedOKWset(nullptr);
}

// ---- the hypertext and its pages going ----

TEST_F(FrameSet, AHypertextFreedBeforeItsEditorsIsLetGoQuietly) {
    // A window may free its own hypertext before the editors that show it.
    auto other = std::make_unique<TOKWset>(&env);
    TOKWtesto* split = testkit::AddPage(*other, "<Z S0 >Split");
    TOKWtesto* side = testkit::AddPage(*other, "<Z S0 >Side");
    auto* view = new TOKWCustomFrameSet(&window, &measurer);
    view->setGeometry(0, 0, 400, 300);
    view->show();
    view->SetLinkedOKWset(other.get());
    view->SetMainPageNumber(split->Index());
    ASSERT_TRUE(view->RootFrame()->Split(1, 100));
    view->RootFrame()->ChildFrames()[0]->ShowPage(side);
    auto undoOnly = std::make_unique<TUndoFrameSet>(*other);
    const std::int32_t registered = other->FrameSetCount();
    ASSERT_GE(registered, 2);
    int events = 0;
    view->OnPageChanging = [&](TOKWCustomFrameSet&) { ++events; };
    view->OnPageChanged = [&](TOKWCustomFrameSet&) { ++events; };

    other.reset();
    EXPECT_EQ(view->LinkedOKWset(), nullptr);
    EXPECT_EQ(view->MainPageNumber(), -1);
    EXPECT_EQ(view->RootFrame(), nullptr);
    EXPECT_EQ(view->UndoFrameSet(), nullptr);
    EXPECT_EQ(events, 0);  // the owner may be half gone: no event reaches it
    // Going afterwards touches nothing of the freed hypertext (the sanitized
    // build fails here otherwise); the view is usable again.
    undoOnly.reset();
    view->SetLinkedOKWset(&set);
    view->SetMainPageNumber(testkit::AddPage(set, "<Z S0 >Again")->Index());
    EXPECT_EQ(TextOf(view->RootFrame()), "Again|");
    delete view;
}

TEST_F(FrameSet, APageDeletedIsLetGoWhereverItIsShownAndLeavesTheHistory) {
    struct Case {
        const char* what;
        bool inFrame;    // shown in a frame of another page, not as the main page
        bool shownLast;  // shown when deleted, or only in the history
    } cases[] = {
        {"the main page", false, true},
        {"a page in a frame", true, true},
        {"a page in the history only", false, false},
    };
    fs->SetAutoJump(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TOKWtesto* home = testkit::AddPage(set, "<Z S0 >Home");
        TOKWtesto* gone = testkit::AddPage(set, "<Z S0 >Gone");
        const std::int32_t homeIndex = home->Index(), goneIndex = gone->Index();
        fs->SetMainPageNumber(homeIndex);
        Settle();
        if (c.inFrame) {
            ASSERT_TRUE(fs->RootFrame()->Split(1, 100));
            fs->RootFrame()->ChildFrames()[1]->ShowPage(gone);
        } else {
            fs->PostLink(gone, fs->GetActiveBox());
            Settle();
            ASSERT_EQ(fs->MainPageNumber(), goneIndex);
            if (!c.shownLast) {
                fs->PostLink(home, fs->GetActiveBox());
                Settle();
            }
        }
        ASSERT_TRUE(fs->ShowsPage(goneIndex) == c.shownLast);
        std::vector<std::pair<std::int32_t, bool>> told;
        fs->OnPageDeleted = [&](TOKWCustomFrameSet& sender, std::int32_t page, bool shown) {
            told.emplace_back(page, shown);
            // The page is still whole while the editors let go of it.
            EXPECT_FALSE(sender.LinkedOKWset()->GetObjectAt(testoHtml, page)->IsFree());
        };
        responder.messages.clear();
        // As a deletion does it: the editors hear of it, then the page goes.
        set.PageGoing(goneIndex);
        gone->Release();
        EXPECT_EQ(told, (std::vector<std::pair<std::int32_t, bool>>{{goneIndex, c.shownLast}}));
        EXPECT_FALSE(fs->ShowsPage(goneIndex));
        const std::vector<std::int32_t> history = fs->History();
        EXPECT_EQ(std::count(history.begin(), history.end(), goneIndex), 0);
        if (!c.shownLast) EXPECT_EQ(fs->MainPageNumber(), homeIndex);
        // Showing another page, or none, asks nothing of the page that went.
        fs->SetMainPageNumber(homeIndex);
        fs->SetMainPageNumber(-1);
        EXPECT_TRUE(responder.messages.empty()) << responder.messages.front();
        fs->OnPageDeleted = nullptr;
    }
}

}  // namespace
}  // namespace tavora

TAVORA_TEST_APPLICATION(QApplication);
