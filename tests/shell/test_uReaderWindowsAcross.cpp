// Reader windows and the cart go on through what happens to the hypertext
// they show: a save keeps them showing and following it, a deleted page
// leaves every window that showed or remembers it, and an address that names
// no file, or a pipe or a device, is refused at once.
#include <QFile>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QPointer>
#include <QButtonGroup>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "convert/widgets/u3ScegliApriHtml.h"
#include "convert/widgets/u3newHyp.h"
#include "dialogs/uDialogHost.h"
#include "dialogs/widgets/u3cancellaF.h"
#include "dialogs/widgets/u3keywordsF.h"
#include "dialogs/widgets/u3ricerca.h"
#include "dialogs/widgets/u3trovaF.h"
#include "document/uOKWoggetto.h"
#include "document/uOKWrecord.h"
#include "document/uOKWrefs.h"
#include "document/uOKWset.h"
#include "document/uOKWstatus.h"
#include "document/uOKWtagscan.h"
#include "document/uOKWtesto.h"
#include "document/widgets/uOKWListView.h"
#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWframeSet.h"
#include "editor/widgets/uOKWpage.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/uRegOptions.h"
#include "platform/Clock.h"
#include "platform/Streams.h"
#include "shell/u3cart.h"
#include "shell/u3separatoF.h"
#include "shell/uMainForm.h"
#include "shell/uReaderHistory.h"
#include "shell/uSpecialLinkFollow.h"
#include "tests/document/DocumentTestKit.h"
#include "tests/shell/ShellTestKit.h"

#include "tests/TestMain.h"

namespace tavora {
namespace {

void Settle() {
    for (int i = 0; i < 6; ++i) QApplication::processEvents();
}

class ReaderWindowsAcross : public testkit::MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        site = data.path().toStdString() + "/site";
        ::mkdir(site.c_str(), 0700);
        TOKWset& set = form->mainOKWset();
        set.OKWFileName = site + "/shop.okw";
        pa = testkit::AddPage(set, "<Z S0 >Page A")->Index();
        pb = testkit::AddPage(set, "<Z S0 >Page B")->Index();
        pc = testkit::AddPage(set, "<Z S0 >Page C")->Index();
        fs = form->FrameSet();
        fs->SetMainPageNumber(pa);
        Settle();
    }
    void TearDown() override {
        SetModalRunner({});
        std::vector<QPointer<TFseparato>> readers;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* reader = qobject_cast<TFseparato*>(w)) readers.emplace_back(reader);
        for (const QPointer<TFseparato>& reader : readers) delete reader.data();
        delete CartWindow();
        MainWindowFixture::TearDown();
    }
    TOKWset& Set() { return form->mainOKWset(); }
    TOKWoggetto* Page(std::int32_t number) { return Set().GetObjectAt(testoHtml, number); }
    TOKWoggetto* Special(std::uint8_t action, TOKWoggetto* target, std::uint8_t windowKind, const std::string& name) {
        auto* link = testkit::Add(Set(), speclink, "special");
        link->Rec().Set<rec::slink::Action>(action);
        link->Rec().Set<rec::slink::Anchor>(-1);
        link->Rec().Set<rec::slink::Target>(target ? target->GetId() : -1);
        link->Rec().Set<rec::slink::TargetKind>(0);
        link->Rec().Set<rec::slink::OpenMode>(windowKind);
        link->Rec().SetStr<rec::slink::WindowName>(name);
        return link;
    }
    // A reader window opened by a link of the main page: named, or a new one.
    TFseparato* OpenReader(std::int32_t page, const std::string& name) {
        const std::vector<TFseparato*> before = form->ReaderWindows();
        form->EditorDoLink(*fs, fs->GetMainPageBox(),
                           Special(status::slink::ShowPage, Page(page), name.empty() ? 3 : 2, name));
        Settle();
        for (TFseparato* w : form->ReaderWindows())
            if (std::find(before.begin(), before.end(), w) == before.end()) return w;
        return name.empty() ? nullptr : form->ReaderWindows().front();
    }
    // A click in the reader on a link of its page.
    static void ClickIn(TFseparato& reader, TOKWoggetto* link) {
        reader.PreviewDoLink(reader.Preview->GetMainPageBox(), link);
        Settle();
    }
    static std::vector<std::string> History(const QComboBox& combo) {
        std::vector<std::string> entries;
        for (int i = 0; i < combo.count(); ++i) entries.push_back(HistoryAddress(combo, i));
        return entries;
    }
    std::string Entry(std::int32_t page) const { return "ondix://" + site + "/shop.okw|" + std::to_string(page); }
    void Save() {
        saveAs = site + "/shop.okw";
        form->Action("FileSaveAs")->trigger();
        Settle();
    }
    void DeletePage(std::int32_t page) {
        SetModalRunner([](QDialog& dialog) {
            auto* window = qobject_cast<TFCancella*>(&dialog);
            if (!window) return int(QDialog::Rejected);
            window->show();
            testkit::WaitUntil([&] { return !window->Searching(); });
            window->BOkClick();
            return window->result();
        });
        DialogHost().DeleteObjectsDialog({Page(page)}, false);
        SetModalRunner({});
        Settle();
    }
    bool Said(const std::string& part) const {
        return std::any_of(responder.messages.begin(), responder.messages.end(),
                           [&](const std::string& m) { return m.find(part) != std::string::npos; });
    }

    std::string site;
    std::int32_t pa = -1, pb = -1, pc = -1;
    TOKWCustomFrameSet* fs = nullptr;
    ManualClock clock;
};

TEST_F(ReaderWindowsAcross, ReaderWindowsAndTheCartGoOnShowingAndFollowingTheHypertextAfterASave) {
    fs->SetReadOnly(true);
    TFseparato* side = OpenReader(pb, "side");
    ASSERT_NE(side, nullptr);
    ClickIn(*side, Page(pc));
    ASSERT_EQ(side->Preview->MainPageNumber(), pc);
    const QString title = side->windowTitle();
    Set().SetSiteOption("cartemail", "mailto:old@example.com");
    auto* item = testkit::Add(Set(), speclink, "cart");
    item->Rec().Set<rec::slink::Action>(status::slink::CartItem);
    item->SetMainBlock(std::make_unique<TMemoryStream>(std::string("A-1\r\n2.50\r\nEUR\r\nA thing\r\n")));
    form->FollowSpecialLink(item);
    Settle();
    ASSERT_NE(CartWindow(), nullptr);
    ASSERT_EQ(CartWindow()->Destination(), "mailto:old@example.com");

    for (const char* how : {"the first save", "a save of the saved document"}) {
        SCOPED_TRACE(how);
        Save();
        ASSERT_EQ(Set().OKWFileName, site + "/shop.okw");
        // The window shows the same page of the same hypertext, under the same title.
        EXPECT_EQ(side->Preview->LinkedOKWset(), &Set());
        EXPECT_EQ(side->Preview->MainPageNumber(), pc);
        EXPECT_EQ(side->windowTitle(), title);
        EXPECT_NE(side->Preview->GetMainPageBox(), nullptr);
    }
    // Its Back and its links work (the objects are the saved document's now).
    side->GoToHistoryEntry(0);
    EXPECT_EQ(side->Preview->MainPageNumber(), pb);
    ClickIn(*side, Page(pa));
    EXPECT_EQ(side->Preview->MainPageNumber(), pa);
    // The cart still follows the hypertext's settings.
    Set().SetSiteOption("cartemail", "mailto:new@example.com");
    EXPECT_EQ(CartWindow()->Destination(), "mailto:new@example.com");
}

// The main window edits page A while a reader window shows A too; storing
// A (as a preview, an export or "Save page as" does) or leaving it and coming
// back puts the edits into A's page object, which stays the object the
// reader holds: its links go on working from that page.
TEST_F(ReaderWindowsAcross, AReaderShowingThePageTheMainWindowStoresKeepsFollowingItsLinks) {
    TOKWoggetto* toC = Special(status::slink::ShowPage, Page(pc), 5, "");
    fs->SetMainPageNumber(pb);  // the editor lets go of A before its text changes
    TOKWoggetto* pageA = Page(pa);
    pageA->MainBlock()->Assign("<Z S0 >Page A " + MakeRefTag(std::uint32_t(toC->GetId())) + "to C<%>" +
                               std::string(1, '\0'));
    struct Way {
        const char* what;
        std::function<void()> run;
    };
    const Way ways[] = {
        {"the shown page stored", [&] { EXPECT_TRUE(form->StoreShownPage()); }},
        {"the page left and shown again",
         [&] {
             fs->SetMainPageNumber(pb);
             fs->SetMainPageNumber(pa);
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        fs->SetMainPageNumber(pb);
        fs->SetReadOnly(true);
        fs->SetMainPageNumber(pa);
        Settle();
        TFseparato* side = OpenReader(pa, "side");
        ASSERT_NE(side, nullptr);
        ASSERT_EQ(side->Preview->MainPageNumber(), pa);
        fs->SetReadOnly(false);
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        TOKWboxView* box = fs->GetMainPageBox();
        ASSERT_NE(box, nullptr);
        box->setFocus();
        box->SetSelectionAndRepaint({box->FirstBodyIndex(), 0}, {box->FirstBodyIndex(), 0});
        QTest::keyClicks(box, "typed ");
        Settle();

        way.run();
        Settle();
        EXPECT_EQ(Page(pa), pageA) << "the page object stays the one every window holds";
        EXPECT_NE(MainText(*Page(pa)).find("typed "), std::string::npos) << MainText(*Page(pa));

        // A click on the link the reader shows: its own copy of it.
        TOKWboxView* shown = side->Preview->GetMainPageBox();
        ASSERT_NE(shown, nullptr);
        auto* readerPage = dynamic_cast<TOKWpage*>(shown->Page);
        ASSERT_NE(readerPage, nullptr);
        EXPECT_EQ(TextOf(readerPage), pageA);
        ASSERT_NE(readerPage->WorkText, nullptr);
        const auto& locals = readerPage->WorkText->LocalObjects;
        const auto link =
            std::find_if(locals.begin(), locals.end(), [](const TOKWoggetto* o) { return o && o->Kind() == speclink; });
        ASSERT_NE(link, locals.end());
        side->Preview->repaint();
        ClickIn(*side, *link);
        EXPECT_EQ(side->Preview->MainPageNumber(), pc);
        side->close();
        Settle();
    }
}

// A file may name one cart link (and one table) from two pages. Deleting
// either page leaves the other whole: its link still adds to the cart from
// a reader window. The link goes with the second page.
TEST_F(ReaderWindowsAcross, AnObjectTwoPagesOfAFileShareStaysUntilBothAreDeleted) {
    for (const bool firstA : {true, false}) {
        SCOPED_TRACE(firstA ? "A deleted first" : "B deleted first");
        if (CartWindow()) {
            CartWindow()->ClearRows();
            delete CartWindow();
        }
        const std::int32_t a = testkit::AddPage(Set(), "<Z S0 >A")->Index();
        const std::int32_t b = testkit::AddPage(Set(), "<Z S0 >B")->Index();
        auto* cart = testkit::Add(Set(), speclink, "cart");
        cart->Rec().Set<rec::slink::Action>(status::slink::CartItem);
        cart->SetMainBlock(std::make_unique<TMemoryStream>(std::string("A-1\r\n2.50\r\nEUR\r\nA thing\r\n")));
        auto* table = testkit::Add(Set(), tabellaHtml, "table");
        const std::string shared =
            MakeRefTag(std::uint32_t(cart->GetId())) + "add to cart<%>" + MakeRefTag(std::uint32_t(table->GetId()));
        for (const std::int32_t page : {a, b})
            Page(page)->MainBlock()->Assign("<Z S0 >Page " + shared + std::string(1, '\0'));
        const std::int32_t cartId = cart->GetId(), tableId = table->GetId();
        // Written and read back: the document is the file's.
        Save();
        ASSERT_EQ(Set().OKWFileName, site + "/shop.okw");
        const std::int32_t first = firstA ? a : b, second = firstA ? b : a;

        fs->SetReadOnly(false);
        DeletePage(first);
        ASSERT_TRUE(Page(first)->IsFree());
        EXPECT_NE(MainText(*Page(second)).find(shared), std::string::npos) << MainText(*Page(second));
        for (const std::int32_t id : {cartId, tableId}) EXPECT_FALSE(Set().GetObject(id)->IsFree()) << id;

        fs->SetReadOnly(true);
        TFseparato* side = OpenReader(second, "side");
        ASSERT_NE(side, nullptr);
        ClickIn(*side, Set().GetObject(cartId));
        ASSERT_NE(CartWindow(), nullptr);
        EXPECT_EQ(CartWindow()->Rows().size(), 1u);
        side->close();
        Settle();

        fs->SetReadOnly(false);
        DeletePage(second);
        for (const std::int32_t id : {cartId, tableId}) EXPECT_TRUE(Set().GetObject(id)->IsFree()) << id;
    }
}

TEST_F(ReaderWindowsAcross, ADeletedPageLeavesEveryWindowThatShowsOrRemembersIt) {
    // The main window went A, B, A; "side" shows C after B; a new window shows B.
    fs->SetMainPageNumber(pb);
    fs->SetMainPageNumber(pa);
    Settle();
    fs->SetReadOnly(true);
    TFseparato* side = OpenReader(pb, "side");
    ASSERT_NE(side, nullptr);
    ClickIn(*side, Page(pc));
    QPointer<TFseparato> other = OpenReader(pb, "");
    ASSERT_TRUE(other);
    ASSERT_EQ(other->Preview->MainPageNumber(), pb);
    QComboBox* mainHistory = form->HistoryCombo();
    ASSERT_NE(mainHistory, nullptr);
    const std::vector<std::string> gone{Entry(pb)};
    ASSERT_EQ(History(*side->HistoryCombo), (std::vector<std::string>{Entry(pb), Entry(pc)}));

    fs->SetReadOnly(false);
    SetModalRunner([](QDialog& dialog) {
        auto* window = qobject_cast<TFCancella*>(&dialog);
        if (!window) return int(QDialog::Rejected);
        window->show();
        testkit::WaitUntil([&] { return !window->Searching(); });
        window->BOkClick();
        return window->result();
    });
    responder.messages.clear();
    DialogHost().DeleteObjectsDialog({Page(pb)}, false);
    SetModalRunner({});
    Settle();
    ASSERT_TRUE(Page(pb) == nullptr || Page(pb)->IsFree());

    // The new window moved to a page that exists and said so.
    ASSERT_TRUE(other);
    const std::int32_t now = other->Preview->MainPageNumber();
    ASSERT_GE(now, 0);
    EXPECT_NE(now, pb);
    EXPECT_FALSE(Page(now)->IsFree());
    EXPECT_TRUE(Said("The page this window showed was deleted. It shows"))
        << testing::PrintToString(responder.messages);
    // No history keeps the page, nor two equal places side by side.
    EXPECT_EQ(side->Preview->MainPageNumber(), pc);
    EXPECT_EQ(History(*side->HistoryCombo), (std::vector<std::string>{Entry(pc)}));
    EXPECT_FALSE(side->BPrecedente->isEnabled());
    for (const std::string& entry : History(*mainHistory)) EXPECT_NE(entry, Entry(pb));
    const std::vector<std::string> mainEntries = History(*mainHistory);
    EXPECT_EQ(std::adjacent_find(mainEntries.begin(), mainEntries.end()), mainEntries.end());
    for (const std::string& entry : History(*other->HistoryCombo)) EXPECT_NE(entry, Entry(pb));

    // Links go on from where the windows are; a save finds every page it shows.
    fs->SetReadOnly(true);
    ClickIn(*other, Special(status::slink::Next, nullptr, 0, ""));
    ClickIn(*other, Special(status::slink::Previous, nullptr, 0, ""));
    ClickIn(*side, Special(status::slink::ShowPage, Page(pa), 3, ""));
    EXPECT_GE(other->Preview->MainPageNumber(), 0);
    Save();
    EXPECT_FALSE(Said("No frame is registered")) << testing::PrintToString(responder.messages);
}

TEST_F(ReaderWindowsAcross, EveryWayToADeletedPageLeavesTheReaderOnItsPageAndSaysWhy) {
    // The reader "side" shows A, whose links lead to C; C is deleted while
    // the reader still shows them.
    struct Case {
        const char* way;
        std::function<void(TFseparato&)> follow;
    };
    const auto special = [this](std::uint8_t mode) {
        return [this, mode](TFseparato& reader) {
            ClickIn(reader, Special(status::slink::ShowPage, Page(pc), mode, "side"));
        };
    };
    const std::vector<Case> cases{
        {"plain link", [this](TFseparato& reader) { ClickIn(reader, Page(pc)); }},
        {"special link, same frame", special(0)},
        {"special link, named frame", special(1)},
        {"special link, named reader", special(2)},
        {"special link, new reader", special(3)},
        {"special link, pop-up", special(4)},
        {"special link, the page itself", special(5)},
        {"history back",
         [this](TFseparato& reader) {
             InsertHistoryPlace(*reader.HistoryCombo, reader.HistoryCombo->currentIndex(), Entry(pc), {});
             reader.GoToHistoryEntry(reader.HistoryCombo->currentIndex() - 1);
             Settle();
             EXPECT_EQ(HistoryAddress(*reader.HistoryCombo, reader.HistoryCombo->currentIndex()), Entry(pa));
         }},
        {"timed page change",
         [this](TFseparato& reader) {
             Page(pa)->Rec().Set<rec::page::SlidePage>(Page(pc)->GetId());
             Page(pa)->Rec().Set<rec::page::SlideInterval>(0);
             reader.Preview->PostReload();
             Settle();
             ASSERT_TRUE(reader.Preview->AdvanceTimerActive());
             clock.Advance(1000);
             Settle();
             EXPECT_FALSE(reader.Preview->AdvanceTimerActive());
         }},
    };
    SetClock(&clock);
    fs->SetReadOnly(true);
    TFseparato* side = OpenReader(pa, "side");
    ASSERT_NE(side, nullptr);
    ASSERT_EQ(side->Preview->MainPageNumber(), pa);
    const QString title = side->windowTitle();
    fs->SetReadOnly(false);
    DeletePage(pc);
    ASSERT_TRUE(Page(pc)->IsFree());
    fs->SetReadOnly(true);
    const std::size_t readers = form->ReaderWindows().size();

    // New pages are made before each round: none may be taken for the
    // deleted one, right after the delete nor after a save read the
    // document back.
    const std::vector<std::pair<const char*, std::function<void()>>> rounds{
        {"a page made after the delete", [] {}},
        {"saved, and another page made", [this] { Save(); }},
    };
    for (const auto& [round, before] : rounds) {
        SCOPED_TRACE(round);
        fs->SetReadOnly(false);
        before();
        const std::int32_t made = testkit::AddPage(Set(), "<Z S0 >Made after")->Index();
        fs->SetReadOnly(true);
        ASSERT_NE(made, pc);
        ASSERT_TRUE(Page(pc)->IsFree());
        for (const Case& c : cases) {
            SCOPED_TRACE(c.way);
            responder.messages.clear();
            c.follow(*side);
            EXPECT_EQ(side->Preview->MainPageNumber(), pa);
            EXPECT_NE(side->Preview->GetMainPageBox(), nullptr);
            EXPECT_EQ(side->windowTitle(), title);
            EXPECT_EQ(form->ReaderWindows().size(), readers);
            EXPECT_EQ(responder.messages,
                      std::vector<std::string>{"The page this leads to was deleted. The page shown stays."});
        }
    }
    // A page that is there is still followed.
    ClickIn(*side, Page(pb));
    EXPECT_EQ(side->Preview->MainPageNumber(), pb);
    Page(pa)->Rec().Set<rec::page::SlidePage>(-1);
    SetClock(nullptr);
}

TEST_F(ReaderWindowsAcross, PlacesVisitedBeforeTheFirstSaveFollowTheDocumentToItsName) {
    // A new document: nothing of it has a name yet.
    Set().OKWFileName.clear();
    QComboBox* mainHistory = form->HistoryCombo();
    ASSERT_NE(mainHistory, nullptr);
    mainHistory->clear();
    const std::int32_t pd = testkit::AddPage(Set(), "<Z S0 >Page D")->Index();
    for (std::int32_t page : {pb, pc, pd}) fs->SetMainPageNumber(page);
    Settle();
    fs->SetReadOnly(true);
    TFseparato* side = OpenReader(pb, "side");
    ASSERT_NE(side, nullptr);
    ClickIn(*side, Page(pd));
    const auto unnamed = [](std::int32_t page) { return "ondix://|" + std::to_string(page); };
    ASSERT_EQ(History(*mainHistory), (std::vector<std::string>{unnamed(pb), unnamed(pc), unnamed(pd)}));
    ASSERT_EQ(History(*side->HistoryCombo), (std::vector<std::string>{unnamed(pb), unnamed(pd)}));

    // A page deleted before the save leaves every history.
    fs->SetReadOnly(false);
    DeletePage(pd);
    for (const std::string& entry : History(*mainHistory)) EXPECT_NE(entry, unnamed(pd));
    for (const std::string& entry : History(*side->HistoryCombo)) EXPECT_NE(entry, unnamed(pd));
    fs->SetMainPageNumber(pa);
    Settle();
    std::vector<std::string> named;
    for (const std::string& entry : History(*mainHistory))
        named.push_back("ondix://" + site + "/shop.okw" + entry.substr(8));
    ASSERT_EQ(named.back(), Entry(pa));
    std::vector<std::string> sideNamed;
    for (const std::string& entry : History(*side->HistoryCombo))
        sideNamed.push_back("ondix://" + site + "/shop.okw" + entry.substr(8));
    const int current = mainHistory->currentIndex();

    // The save names the entries that were there; it adds none of its own.
    responder.messages.clear();
    Save();
    ASSERT_EQ(Set().OKWFileName, site + "/shop.okw");
    EXPECT_EQ(History(*mainHistory), named);
    EXPECT_EQ(mainHistory->currentIndex(), current);
    EXPECT_EQ(mainHistory->currentText().toStdString(), Entry(pa));
    EXPECT_EQ(History(*side->HistoryCombo), sideNamed);

    // Back, a pick from the list and the reader's own history find their pages.
    form->Action("BPrecedente")->trigger();
    EXPECT_NE(fs->MainPageNumber(), pa);
    EXPECT_EQ(Entry(fs->MainPageNumber()), named[named.size() - 2]);
    mainHistory->setCurrentIndex(0);
    form->HistoryComboClick();
    EXPECT_EQ(fs->MainPageNumber(), pb);
    side->GoToHistoryEntry(0);
    EXPECT_EQ(side->Preview->MainPageNumber(), pb);
    EXPECT_FALSE(Said("names no hypertext file")) << testing::PrintToString(responder.messages);
    // An entry that cannot be shown leaves each list on the page shown.
    const std::string gone = "ondix://" + site + "/gone.okw|0";
    form->ChooseCdFolder = [](const std::string&) { return QString(); };
    InsertHistoryPlace(*mainHistory, 0, gone, {});
    mainHistory->setCurrentIndex(0);
    form->HistoryComboClick();
    EXPECT_EQ(fs->MainPageNumber(), pb);
    EXPECT_EQ(HistoryAddress(*mainHistory, mainHistory->currentIndex()), Entry(pb));
    InsertHistoryPlace(*side->HistoryCombo, 0, gone, {});
    side->GoToHistoryEntry(0);
    EXPECT_EQ(side->Preview->MainPageNumber(), pb);
    EXPECT_EQ(HistoryAddress(*side->HistoryCombo, side->HistoryCombo->currentIndex()), Entry(pb));
    EXPECT_TRUE(Said("gone.okw")) << testing::PrintToString(responder.messages);

    // A page deleted after the save leaves them under the new name.
    DeletePage(pb);
    for (const std::string& entry : History(*mainHistory)) EXPECT_NE(entry, Entry(pb));
    for (const std::string& entry : History(*side->HistoryCombo)) EXPECT_NE(entry, Entry(pb));

    // Saved again under another name: the entries follow again.
    const std::string renamed = site + "/renamed.okw";
    saveAs = renamed;
    form->Action("FileSaveAs")->trigger();
    Settle();
    ASSERT_EQ(Set().OKWFileName, renamed);
    for (const std::string& entry : History(*mainHistory))
        if (entry != gone) EXPECT_EQ(entry.rfind("ondix://" + renamed + "|", 0), 0u) << entry;
}

// A special link opens the same window, showing the same page, whether it
// is clicked in the main window's reader mode or in a reader window; the
// window it opens stays in front of the one clicked (a pop-up that lost the
// focus would close at once).
TEST_F(ReaderWindowsAcross, EverySpecialLinkOpensItsWindowFromTheMainWindowAndFromAReader) {
    SetClock(&clock);
    fs->SetReadOnly(true);
    TFseparato* side = OpenReader(pa, "side");
    ASSERT_NE(side, nullptr);
    clock.Advance(1000);  // its own front steps are over
    Settle();
    const struct {
        const char* what;
        std::uint8_t mode;
        const char* name;
        TReaderWindowKind kind;
    } rows[] = {
        {"named window", 2, "other", TReaderWindowKind::Named},
        {"new window", 3, "", TReaderWindowKind::New},
        {"pop-up", 4, "", TReaderWindowKind::Popup},
    };
    for (const auto& row : rows)
        for (const bool fromReader : {false, true}) {
            SCOPED_TRACE(std::string(row.what) + (fromReader ? " from a reader window" : " from the main window"));
            const std::vector<TFseparato*> before = form->ReaderWindows();
            TOKWoggetto* link = Special(status::slink::ShowPage, Page(pc), row.mode, row.name);
            if (fromReader)
                side->PreviewDoLink(side->Preview->GetMainPageBox(), link);
            else
                form->EditorDoLink(*fs, fs->GetMainPageBox(), link);
            Settle();
            QPointer<TFseparato> opened;
            for (TFseparato* w : form->ReaderWindows())
                if (std::find(before.begin(), before.end(), w) == before.end()) opened = w;
            ASSERT_TRUE(opened);
            EXPECT_EQ(opened->WindowKind, row.kind);
            EXPECT_TRUE(opened->isVisible());
            EXPECT_EQ(opened->Preview->MainPageNumber(), pc);
            EXPECT_EQ(side->Preview->MainPageNumber(), pa);
            // The front steps of the window opened run; it is still there.
            clock.Advance(1000);
            Settle();
            ASSERT_TRUE(opened);
            EXPECT_FALSE(opened->Closing);
            delete opened.data();
            Settle();
        }
    SetClock(nullptr);
}

// A target that shows nothing (an address refused, a page deleted) opens no
// window, wherever the link is clicked; the reason is said once.
TEST_F(ReaderWindowsAcross, ALinkWhoseTargetIsRefusedOpensNoWindow) {
    SetClock(&clock);
    fs->SetReadOnly(true);
    TFseparato* side = OpenReader(pa, "side");
    ASSERT_NE(side, nullptr);
    auto* device = testkit::Add(Set(), internetLink, "link");
    device->Rec().SetStr<rec::link::Address>("ondix:///dev/zero|0");
    const std::vector<std::string> said{"Cannot open /dev/zero: Is a device, not a file."};
    for (const std::uint8_t mode : {2, 3, 4})
        for (const bool fromReader : {false, true}) {
            SCOPED_TRACE(std::to_string(mode) + (fromReader ? " from a reader window" : " from the main window"));
            responder.messages.clear();
            TOKWoggetto* link = Special(status::slink::ShowPage, device, mode, mode == 2 ? "other" : "");
            if (fromReader)
                side->PreviewDoLink(side->Preview->GetMainPageBox(), link);
            else
                form->EditorDoLink(*fs, fs->GetMainPageBox(), link);
            Settle();
            clock.Advance(1000);
            Settle();
            EXPECT_EQ(responder.messages, said);
            ASSERT_EQ(form->ReaderWindows().size(), 1u);
            EXPECT_EQ(form->ReaderWindows()[0], side);
            EXPECT_EQ(side->Preview->MainPageNumber(), pa);
        }
    // A page the window can show still opens it.
    ClickIn(*side, Special(status::slink::ShowPage, Page(pb), 3, ""));
    clock.Advance(1000);
    Settle();
    EXPECT_EQ(form->ReaderWindows().size(), 2u);
    SetClock(nullptr);
}

// Every way the main window's hypertext is replaced: a reader window follows
// only the same file opened again (it shows the open document's page and its
// links lead into it) and closes otherwise; a save, even under another name,
// and an open that failed keep it following the document still open. The
// windows that list pages of the hypertext (search, keywords, explorer) keep
// no row of a document that went; the cart keeps what it holds.
TEST_F(ReaderWindowsAcross, AReaderClosesWithItsDocumentAndFollowsOnlyTheSameFileOpenedAgain) {
    Set().SetSiteOption("cartemail", "mailto:shop@example.com");
    Save();
    const std::string shop = site + "/shop.okw";
    ASSERT_EQ(Set().OKWFileName, shop);
    const std::string other = site + "/other.okw";
    ASSERT_TRUE(QFile::copy(QString::fromStdString(shop), QString::fromStdString(other)));
    const auto write = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(site + "/" + name, std::ios::binary) << bytes;
        return site + "/" + name;
    };
    const std::string backup = site + "/shop.bak";
    ASSERT_TRUE(QFile::copy(QString::fromStdString(shop), QString::fromStdString(backup)));
    const std::string text = write("notes.txt", "Some notes\n");
    const std::string html = write("page.htm", "<html><body><p>A page</p></body></html>");
    const std::string damaged = write("damaged.okw", std::string(600, 'x'));
    // "New from..." takes the file the dialog gives ("" an empty hypertext);
    // an HTML file opened becomes a new hypertext.
    std::string fromDialog;
    WriteOptionString("impHTML", "1");
    SetModalRunner([&](QDialog& d) {
        if (auto* n = dynamic_cast<TFNewHyp*>(&d)) {
            n->FileName = fromDialog;
            return int(QDialog::Accepted);
        }
        if (auto* c = dynamic_cast<TFScegliApriHtml*>(&d)) {
            d.show();
            c->KindButtons->button(1)->setChecked(true);
            c->Ok();
            return d.result();
        }
        return int(QDialog::Rejected);
    });
    const auto newFrom = [&](const std::string& file) {
        fromDialog = file;
        form->Nuovoda1Click();
    };
    struct Way {
        const char* name;
        std::function<void()> replace;
        bool follows;
        bool replaced = true;
    };
    const Way ways[] = {
        {"the same file opened again", [&] { ASSERT_TRUE(form->LoadDocument(shop, false)); }, true},
        {"the same file picked from the recent files", [&] { form->RecentFileClick(shop); }, true},
        {"an ondix: link to the same file", [&] { form->OpenOndixLink("ondix://" + shop + "|0"); }, true, false},
        {"another file opened", [&] { ASSERT_TRUE(form->LoadDocument(other, false)); }, false},
        {"another file picked from the recent files", [&] { form->RecentFileClick(other); }, false},
        {"an ondix: link to another file", [&] { form->OpenOndixLink("ondix://" + other + "|0"); }, false},
        {"its backup opened", [&] { EXPECT_TRUE(form->OpenByExtension(backup, false)); }, false},
        {"a new document", [&] { form->NewBlankDocument(); }, false},
        {"a new empty document from \"New from...\"", [&] { newFrom(""); }, false},
        {"a new document from another file as template", [&] { newFrom(other); }, false},
        {"a new document from the same file", [&] { newFrom(shop); }, false},
        {"the same file opened as a new document", [&] { ASSERT_TRUE(form->LoadDocument(shop, true)); }, false},
        {"a text file opened", [&] { EXPECT_TRUE(form->OpenByExtension(text, false)); }, false},
        {"an HTML file opened as a new hypertext", [&] { EXPECT_TRUE(form->OpenByExtension(html, false)); }, false},
        {"a damaged file that does not open", [&] { EXPECT_FALSE(form->LoadDocument(damaged, false)); }, true, false},
        {"a save under another name",
         [&] {
             saveAs = site + "/renamed.okw";
             form->Action("FileSaveAs")->trigger();
             ASSERT_EQ(Set().OKWFileName, saveAs);
         },
         true, false},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        ASSERT_TRUE(form->LoadDocument(shop, false));
        Settle();
        fs = form->FrameSet();
        fs->SetReadOnly(true);
        fs->SetMainPageNumber(pa);
        QPointer<TFseparato> side = OpenReader(pb, "side");
        ASSERT_TRUE(side);
        ASSERT_EQ(side->Preview->LinkedOKWset(), &Set());
        // The windows that list pages, each with a row of page C.
        form->OpenSearchWindow(1);
        form->HypertextKeywordsClick();
        form->OpenLinkExplorer(false);
        const std::vector<QWidget*> listing{form->SearchWindow(), form->KeywordsWindow(), form->LinkExplorer()};
        for (QWidget* window : listing) {
            ASSERT_NE(window, nullptr);
            for (TOKWListView* list : window->findChildren<TOKWListView*>()) {
                list->SetLinkedOKWset(&Set());
                list->AddObject(*Page(pc))->setText(0, "row of the document shown");
            }
        }
        // The cart holds a product of the shop.
        auto* item = testkit::Add(Set(), speclink, "cart");
        item->Rec().Set<rec::slink::Action>(status::slink::CartItem);
        item->SetMainBlock(std::make_unique<TMemoryStream>(std::string("A-1\r\n2.50\r\nEUR\r\nA thing\r\n")));
        form->FollowSpecialLink(item);
        Settle();
        Set().Modified = false;
        form->SetModified(false);
        responder.messages.clear();
        way.replace();
        Settle();
        // The cart keeps its products and the shop they are ordered from.
        ASSERT_NE(CartWindow(), nullptr);
        EXPECT_FALSE(CartWindow()->Rows().empty());
        EXPECT_EQ(CartWindow()->Destination(), "mailto:shop@example.com");
        if (way.replaced)
            for (QWidget* window : listing)
                for (TOKWListView* list : window->findChildren<TOKWListView*>())
                    EXPECT_TRUE(list->findItems("row of the document shown", Qt::MatchExactly).isEmpty())
                        << window->objectName().toStdString() << " " << list->objectName().toStdString();
        if (!way.follows) {
            // Nothing is left to show or follow: the reader closes.
            EXPECT_TRUE(!side || side->Closing);
            delete side.data();
            continue;
        }
        ASSERT_TRUE(side && !side->Closing);
        EXPECT_EQ(side->Preview->LinkedOKWset(), &Set());
        EXPECT_EQ(side->Preview->MainPageNumber(), pb);
        EXPECT_EQ(side->Preview->GetMainPageObject(), Page(pb));
        fs = form->FrameSet();
        fs->SetReadOnly(true);
        ClickIn(*side, Special(status::slink::ShowPage, Page(pc), 5, ""));
        EXPECT_EQ(side->Preview->MainPageNumber(), pc);
        EXPECT_EQ(side->Preview->GetMainPageObject(), Page(pc));
        delete side.data();
    }
}

TEST_F(ReaderWindowsAcross, AddressesThatNameNoFileOrNoRegularFileAreRefusedAtOnce) {
    const std::string fifo = site + "/fifo.okw";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs->SetReadOnly(true);
    TFseparato* side = OpenReader(pb, "side");
    ASSERT_NE(side, nullptr);
    struct Case {
        std::string link;
        std::string said;
    } cases[] = {
        {"ondix:|", "The link ondix:| names no hypertext file. Nothing was opened."},
        {"ondix:|2", "The link ondix:|2 names no hypertext file. Nothing was opened."},
        {"ondix://" + fifo + "|0", "Cannot open " + fifo + ": Is a named pipe, not a file."},
        {"ondix:///dev/zero|0", "Cannot open /dev/zero: Is a device, not a file."},
        {"ondix://" + site + "|0", "Cannot open " + site + ": Is a directory."},
    };
    const std::int32_t pages = Set().CountUsed(testoHtml);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        // From the main window: asked nothing (not even to save the changed
        // document), the hypertext stays.
        Set().Modified = true;
        form->SetModified(true);
        responder.messages.clear();
        form->OpenOndixLink(c.link);
        EXPECT_EQ(responder.messages, std::vector<std::string>{c.said});
        EXPECT_EQ(Set().OKWFileName, site + "/shop.okw");
        EXPECT_EQ(Set().CountUsed(testoHtml), pages);
        EXPECT_EQ(fs->MainPageNumber(), pa);
        // From a reader window: the window stays on its page.
        responder.messages.clear();
        auto* web = testkit::Add(Set(), internetLink, "link");
        web->Rec().SetStr<rec::link::Address>(c.link);
        ClickIn(*side, web);
        EXPECT_EQ(responder.messages, std::vector<std::string>{c.said});
        EXPECT_EQ(side->Preview->MainPageNumber(), pb);
        EXPECT_EQ(side->Preview->LinkedOKWset(), &Set());
    }
    // The file of an auto-import link is gated the same way: no import window opens.
    int windows = 0;
    SetModalRunner([&](QDialog&) {
        ++windows;
        return int(QDialog::Rejected);
    });
    auto* import = Special(status::slink::AutoImport, nullptr, 0, "");
    import->SetMainBlock(std::make_unique<TMemoryStream>(fifo));
    responder.messages.clear();
    form->ImportLinkedFile(import);
    EXPECT_EQ(windows, 0);
    EXPECT_EQ(responder.messages, std::vector<std::string>{"Cannot import " + fifo + ": Is a named pipe, not a file."});
}

}  // namespace
}  // namespace tavora

TAVORA_TEST_APPLICATION(QApplication);
