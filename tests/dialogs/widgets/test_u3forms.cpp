// The form windows (form elements, form start markers, server-side elements,
// form buttons) on a small editor: the records they write are compared with
// the ones tests/dialogs/golden/forms/make_form_records.py puts together
// from the record layouts.
#include <QApplication>
#include <QMouseEvent>
#include <QTabBar>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "dialogs/u3RunApp.h"
#include "dialogs/widgets/u3CollegaF.h"
#include "dialogs/widgets/u3bottoni.h"
#include "dialogs/widgets/u3editImgF.h"
#include "dialogs/widgets/u3immaginiF.h"
#include "dialogs/widgets/u3inizioForm.h"
#include "dialogs/widgets/u3moduliDF.h"
#include "dialogs/widgets/u3moduliF.h"
#include "dialogs/widgets/uRadioGroup.h"
#include "document/uOKWrecord.h"
#include "document/uOKWstatus.h"
#include "foundation/controls/RvSpin.h"
#include "foundation/uRvTimer.h"
#include "platform/Streams.h"
#include "tests/TestMain.h"
#include "tests/dialogs/widgets/TableDialogFixture.h"

TAVORA_TEST_APPLICATION(QApplication);

namespace tavora {
namespace {

// The test data path is cut at its last "/dialogs/" and the golden folder put in its place, so
// "/t/dialogs/x" gives "/t/dialogs/golden/forms/". A file that can't be opened fails the test by
// name and yields an empty string. Reading is binary, so line ends stay as they are.
std::string Golden(const std::string& name) {
    const std::string data = TAVORA_TEST_DATA;
    std::ifstream in(data.substr(0, data.rfind("/dialogs/")) + "/dialogs/golden/forms/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// What the document file stores of the object's record.
std::string Stored(const TOKWoggetto& object) {
    // The length comes from the object's kind, so only that part of the record is compared. The
    // result is a copy, which lets a test keep the state from before a window and compare it
    // later.
    return std::string(reinterpret_cast<const char*>(object.Rec().data()),
                       std::size_t(ObjectRecordSize(object.Kind())));
}

std::string Main(const TOKWoggetto& object) { return object.MainBlock() ? object.MainBlock()->Bytes() : "<none>"; }

// Quotes, a space and the signs # $ % & are typed together, so the golden records pin down how a
// window stores each of them in an identifier.
const char* const Ident = "my \"id\" #$%&";

// The derived fixture adds what the form windows need on top of the editor: a way to open them,
// fresh objects and text entry. The hypertext and the message responder come from the base.
class FormWindows : public testkit::EditorFixture {
protected:
    // The text plug-ins are static and the process starter is global, so both would outlive the
    // test. The starter may hold references to a test's local variables and must not be called
    // after it.
    void TearDown() override {
        TFbottoni::SetTextPlugins({}, nullptr);
        SetProcessStarter({});
        EditorFixture::TearDown();
    }
    template <typename D>
    void Open(D& dialog) {
        // Events are processed after show(), so that what the window has queued is done before the
        // test touches it. A test that edits an existing object must set it on the dialog before
        // calling this.
        dialog.show();
        QApplication::processEvents();
    }
    // A new object of the kind, as the windows make one.
    std::unique_ptr<TOKWoggetto> Fresh(TOggettiHel kind) {
        // The caller owns the object, and no page holds it. AnUnkeptImageGoesWithTheWindow makes
        // its images with the same calls in the same order, but hands them over as raw pointers.
        auto object = std::make_unique<TOKWoggetto>();
        object->SetKind(kind);
        object->SetHypertext(&set);
        object->Release();
        object->InitNew();
        return object;
    }
    // Latin-1 turns each byte into one character. The whole text is replaced in one step, so
    // textChanged() is emitted but textEdited() is not; tests that need real keystrokes use
    // QTest::keyClicks.
    static void Type(QLineEdit* edit, const std::string& text) { edit->setText(QString::fromLatin1(text.c_str())); }
};

// ---- form elements ---------------------------------------------------------------

TEST_F(FormWindows, EachElementKindWritesItsRecord) {
    // The numbers 1 to 9 are the stored element values themselves: they are cast to the status
    // type to find the tab, and they name the golden files.
    for (int kind = 1; kind <= 9; ++kind) {
        SCOPED_TRACE(kind);
        TFmoduli dialog;
        Open(dialog);
        ASSERT_EQ(dialog.KindOfTab(dialog.Tabs->currentWidget()),
                  status::field::Edit);  // a new element starts on "Box"
        // The current tab is what decides the kind of the new element, so it is chosen before Ok;
        // the name is entered the same way for each kind.
        dialog.Tabs->setCurrentWidget(dialog.TabOfKind(status::field::TStatus(kind)));
        Type(dialog.Ename, Ident);
        if (kind == 1) Type(dialog.Ecasella, "a\"b#$%&c");
        // The empty middle line is there to show that the text block keeps blank lines.
        if (kind == 4) dialog.MemoMemo->setPlainText("first line\n\nthird line");
        if (kind == 6) dialog.CBradio->setChecked(true);
        if (kind == 8) {
            dialog.CBmultiple->setChecked(true);
            QTableWidget* grid = dialog.ListOptions;
            // Rows 0, 2 and 9 are filled and the others have no items at all, while row 9 has only
            // its third field. The golden block thus covers gaps between options as well as empty
            // fields inside one. The grid takes ownership of the items.
            grid->setItem(0, 0, new QTableWidgetItem("Apple"));
            grid->setItem(0, 1, new QTableWidgetItem("a"));
            grid->setItem(0, 2, new QTableWidgetItem("X"));
            grid->setItem(2, 0, new QTableWidgetItem("Pear"));
            grid->setItem(9, 2, new QTableWidgetItem("X"));
        }
        dialog.BOkClick();
        ASSERT_EQ(dialog.result(), QDialog::Accepted);
        // The new element passes to the caller on Ok. It isn't registered yet, which is why a
        // unique_ptr may free it here.
        std::unique_ptr<TOKWoggetto> element(dialog.Element);
        ASSERT_TRUE(element);
        EXPECT_FALSE(element->Registered());
        EXPECT_EQ(Stored(*element), Golden("form_element_" + std::to_string(kind) + ".rec"));
        // A drop-down list of ten empty options has thirty empty fields.
        const std::string main = kind == 4 || kind == 8 ? Golden("form_element_" + std::to_string(kind) + ".main")
                                 : kind == 9            ? std::string(30, '\n')
                                                        : "";
        // Each option takes three fields, and each field ends with a line feed, so ten empty
        // options make 10 x 3 = 30 line feeds. Kinds without text or options still get a block, an
        // empty one.
        EXPECT_EQ(Main(*element), main);
    }
}

TEST_F(FormWindows, AnExistingElementOpensOnItsTabAndKeepsIt) {
    for (int kind : {1, 3, 4, 6, 8, 9}) {
        SCOPED_TRACE(kind);
        // Made by the window, as the user would.
        std::unique_ptr<TOKWoggetto> element;
        {
            // The first window lives only in this block; the element outlives it because it is
            // taken over before the block ends.
            TFmoduli dialog;
            Open(dialog);
            dialog.Tabs->setCurrentWidget(dialog.TabOfKind(status::field::TStatus(kind)));
            Type(dialog.Ename, "first");
            if (kind == 3) {
                // These three settings are read back from the second window below, which shows
                // that they went through the record and not just through the dialog.
                Type(dialog.Efile, "c:\\upload.txt");
                dialog.EsizeFile->SetValue(33);
                dialog.CBshowFile->setChecked(false);
            }
            if (kind == 9) dialog.ComboOptions->setItem(1, 0, new QTableWidgetItem("Two"));
            dialog.BOkClick();
            element.reset(dialog.Element);
        }
        // Both copies are taken before the second window opens, since its Ok writes into the same
        // element.
        const std::string before = Stored(*element);
        const std::string main = Main(*element);
        TFmoduli dialog;
        // Giving the window an element turns it from inserting to editing: it has another title,
        // opens on the element's own tab and locks the tabs.
        dialog.Element = element.get();
        Open(dialog);
        QWidget* own = dialog.TabOfKind(status::field::TStatus(kind));
        EXPECT_EQ(dialog.Tabs->currentWidget(), own);
        EXPECT_EQ(dialog.windowTitle(), "Form elements properties");
        EXPECT_TRUE(dialog.TabsLocked());
        // Each of the nine tabs is asked for in turn, and the window has to be back on its own tab
        // afterwards. Otherwise Ok would store the element as another kind.
        for (int other = 1; other <= 9; ++other)
            dialog.Tabs->setCurrentWidget(dialog.TabOfKind(status::field::TStatus(other)));
        EXPECT_EQ(dialog.Tabs->currentWidget(), own);
        if (kind == 3) {
            EXPECT_EQ(dialog.Efile->text(), "c:\\upload.txt");
            EXPECT_EQ(dialog.EsizeFile->Value(), 33);
            EXPECT_FALSE(dialog.CBshowFile->isChecked());
        }
        if (kind == 9) {
            // One option was filled in, yet all ten rows come back, because the empty ones are
            // stored too.
            EXPECT_EQ(dialog.ComboOptions->rowCount(), 10);
            EXPECT_EQ(dialog.ComboOptions->item(1, 0)->text(), "Two");
        }
        dialog.BOkClick();
        // Editing works in place: the pointer is the one handed in, so there is no second object
        // to free.
        EXPECT_EQ(dialog.Element, element.get());
        // Confirmed unchanged, the element is what it was.
        EXPECT_EQ(Stored(*element), before);
        EXPECT_EQ(Main(*element), main);
    }
}

TEST_F(FormWindows, ATextAreaThatHidesItsValueOpensAndStoresNoText) {
    std::unique_ptr<TOKWoggetto> element = Fresh(inputStat);
    element->Rec().Set<rec::field::Element>(status::field::TextArea);
    // Zero here makes the window ignore the text in the main block, which is set below on purpose
    // so that there is something to ignore.
    element->Rec().Set<rec::field::InitialValue>(0);
    element->Rec().Set<rec::field::Rows>(3);
    element->Rec().Set<rec::field::Columns>(7);
    element->SetMainBlock(std::make_unique<TMemoryStream>("kept away\r\n"));
    TFmoduli dialog;
    dialog.Element = element.get();
    Open(dialog);
    EXPECT_EQ(dialog.MemoMemo->toPlainText(), "");
    EXPECT_EQ(dialog.Erows->Value(), 3);
    EXPECT_EQ(dialog.Ecols->Value(), 7);
    dialog.BOkClick();
    // Ok leaves an empty block, not a missing one, so the text that was hidden is gone from the
    // element after a confirmed edit.
    EXPECT_EQ(Main(*element), "");
}

TEST_F(FormWindows, OneByteNumbersStopAt255) {
    TFmoduli dialog;
    Open(dialog);
    // Typing past 255 shows 255.
    dialog.EsizeCasella->clear();
    // Real keystrokes are needed, because the limit has to act while the number grows: 3 and 30
    // are accepted, and 300 becomes 255.
    QTest::keyClicks(dialog.EsizeCasella, "300");
    EXPECT_EQ(dialog.EsizeCasella->text(), "255");
    // A grid of more than 255 options cannot be made.
    dialog.Tabs->setCurrentWidget(dialog.TSlista);
    // The limit also holds for a value set from code, and the grid follows the total at once: 300
    // asked for, 255 rows made.
    dialog.ElistTotRows->SetValue(300);
    EXPECT_EQ(dialog.ListOptions->rowCount(), 255);
    // Row 254 is the last of 255. The key handler would add a row there, but the total is already
    // at its limit.
    dialog.ListOptions->setCurrentCell(254, 0);
    dialog.GridKeyUp(dialog.ListOptions);
    EXPECT_EQ(dialog.ListOptions->rowCount(), 255);
    // Shown rows follow a lower total.
    dialog.ElistROws->SetValue(12);
    dialog.ElistTotRows->SetValue(5);
    // Twelve shown rows can't stand over a total of five, so lowering the total pulls the shown
    // rows down to 5.
    EXPECT_EQ(dialog.ElistROws->Value(), 5);
    // Down on the last row adds one.
    dialog.ListOptions->setCurrentCell(4, 0);
    // Row 4 is the last of five, so the handler raises the total to 6 and the grid grows with it.
    dialog.GridKeyUp(dialog.ListOptions);
    EXPECT_EQ(dialog.ElistTotRows->Value(), 6);
    EXPECT_EQ(dialog.ListOptions->rowCount(), 6);
    dialog.BOkClick();
    std::unique_ptr<TOKWoggetto> element(dialog.Element);
    EXPECT_EQ(element->Rec().Get<rec::field::Rows>(), 6);
    // Six options of three empty fields each give 18 line feeds, so the row added by the key is
    // stored like the others.
    EXPECT_EQ(Main(*element), std::string(18, '\n'));
}

TEST_F(FormWindows, OptionsAreReadUpToTheFirstFieldWithoutItsEnd) {
    std::unique_ptr<TOKWoggetto> element = Fresh(inputStat);
    element->Rec().Set<rec::field::Element>(status::field::List);
    element->Rec().Set<rec::field::Rows>(3);
    // The length is given explicitly because the text holds a zero byte, at which a plain C string
    // would end. Four fields end with a line feed; what follows the last of them has no end and
    // isn't read.
    element->SetMainBlock(std::make_unique<TMemoryStream>(std::string("A\na\nX\nB\n\0cut", 11)));
    TFmoduli dialog;
    dialog.Element = element.get();
    Open(dialog);
    QTableWidget* grid = dialog.ListOptions;
    // The number of rows comes from the record, not from how many fields the block holds.
    ASSERT_EQ(grid->rowCount(), 3);
    EXPECT_EQ(grid->item(0, 2)->text(), "X");
    EXPECT_EQ(grid->item(1, 0)->text(), "B");
    EXPECT_EQ(grid->item(1, 1)->text(), "");
    // Reading stopped in row 1, so row 2 never got an item; an empty field that was read, as at
    // (1, 1), has an item with empty text.
    EXPECT_EQ(grid->item(2, 0), nullptr);
    dialog.BOkClick();
    // Ok writes the full grid again: 3 x 3 = 9 fields, of which four have text and five are empty.
    // The unfinished tail of the old block is dropped.
    EXPECT_EQ(Main(*element), "A\na\nX\nB\n\n\n\n\n\n");
}

TEST_F(FormWindows, TheTabHintGoesAfterHalfASecond) {
    TFmoduli dialog;
    Open(dialog);
    // The handler is called directly with a tab index, so the test doesn't depend on where the
    // real pointer is.
    dialog.TabsHover(1);
    EXPECT_TRUE(dialog.LabelHint->isVisible());
    EXPECT_EQ(dialog.LabelHint->text(), "(Password box)");
    // Ticks are given by hand, so no real time has to pass. The hint survives four of them and
    // goes with the fifth.
    for (int i = 0; i < 4; ++i) dialog.HintClient()->Tick();
    EXPECT_TRUE(dialog.LabelHint->isVisible());
    dialog.HintClient()->Tick();
    EXPECT_FALSE(dialog.LabelHint->isVisible());
    // The hint lives in the label alone; a tooltip on the window would show the text a second
    // time.
    EXPECT_TRUE(dialog.toolTip().isEmpty());

    // An element being edited shows no hints.
    std::unique_ptr<TOKWoggetto> element = Fresh(inputStat);
    // Any existing element would do here: it is having one that turns the hints off, since its
    // tabs are locked.
    element->Rec().Set<rec::field::Element>(status::field::Hidden);
    TFmoduli edit;
    edit.Element = element.get();
    Open(edit);
    edit.TabsHover(1);
    EXPECT_FALSE(edit.LabelHint->isVisible());
}

// The pointer arriving on a kind tab shows its hint above the tabs; the tabs
// stay where they are, so the click that follows chooses the tab it was
// aimed at, however soon it comes.
TEST_F(FormWindows, EveryClickOnAKindTabChoosesIt) {
    TFmoduli dialog;
    Open(dialog);
    QTabBar* bar = dialog.Tabs->tabBar();
    // Each round aims at a tab other than the one just chosen, so a click that did nothing would
    // be noticed.
    for (int tab : {3, 1, 2}) {
        SCOPED_TRACE(tab);
        // Where the pointer is in the window: it stays there while the hint
        // comes up.
        const QPoint aim = bar->tabRect(tab).center();
        // The point is worked out before the hint appears. If the hint pushed the tabs down, the
        // same point in the window would no longer lie on the tab, and the click below would miss.
        const QPoint inWindow = bar->mapTo(&dialog, aim);
        QMouseEvent move(QEvent::MouseMove, QPointF(aim), bar->mapToGlobal(QPointF(aim)), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        // sendEvent delivers the move at once, with no button pressed, so the hint is already up
        // when the next line checks it.
        QApplication::sendEvent(bar, &move);
        ASSERT_TRUE(dialog.LabelHint->isVisible());
        // A change of layout caused by the hint would take effect here, before the click, which is
        // the case to be caught.
        QApplication::processEvents();
        // The click goes to the native window and not to the tab bar, so Qt itself looks for the
        // widget under the point, as it does for a real mouse.
        QTest::mouseClick(dialog.windowHandle(), Qt::LeftButton, Qt::NoModifier, inWindow);
        EXPECT_EQ(dialog.Tabs->currentIndex(), tab);
    }
}

TEST_F(FormWindows, CancelChangesNothing) {
    std::unique_ptr<TOKWoggetto> element = Fresh(inputStat);
    element->Rec().Set<rec::field::Element>(status::field::Edit);
    // The copy is taken before the window opens, so it would also show a change made merely by
    // opening.
    const std::string before = Stored(*element);
    TFmoduli dialog;
    dialog.Element = element.get();
    Open(dialog);
    Type(dialog.Ename, "changed");
    dialog.BCancel->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(Stored(*element), before);

    TFinizioForm marker;
    Open(marker);
    marker.BCancel->click();
    // A cancelled new marker leaves the pointer null, so there is nothing for the caller to free.
    EXPECT_EQ(marker.Marker, nullptr);
}

// ---- form start markers ----------------------------------------------------------

TEST_F(FormWindows, FormStartMarkersWriteTheirAction) {
    // The action number names the golden file, and the function fills in the open window. The mail
    // case switches no tab because a new marker starts on that page.
    struct Case {
        int action;
        std::function<void(TFinizioForm&)> fill;
    };
    const Case cases[] = {
        {4, [](TFinizioForm& d) { Type(d.Email, "orders@example.org"); }},
        {2,
         [](TFinizioForm& d) {
             d.ActionTabs->setCurrentWidget(d.TSpost);
             Type(d.Eazione, "/cgi-bin/post.cgi");
             // The post case also ticks the encoding box and names an encoding, so its golden
             // record covers the encoding fields as well as the path.
             d.CBputEncType->setChecked(true);
             Type(d.Eenctype, "multipart/form-data");
         }},
        {1,
         [](TFinizioForm& d) {
             d.ActionTabs->setCurrentWidget(d.TSget);
             Type(d.EazioneG, "/cgi-bin/query");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        TFinizioForm dialog;
        Open(dialog);
        EXPECT_EQ(dialog.windowTitle(), "Insert form start marker");
        EXPECT_EQ(dialog.ActionTabs->currentWidget(), dialog.TSmail);
        // The save page isn't offered for new markers; only a marker that already has that method
        // opens on it, as ASaveToFileMarkerOpensOnItsHiddenPageAndStays shows.
        EXPECT_FALSE(dialog.ActionTabs->isTabVisible(dialog.ActionTabs->indexOf(dialog.TSsave)));
        c.fill(dialog);
        dialog.BOkClick();
        std::unique_ptr<TOKWoggetto> marker(dialog.Marker);
        ASSERT_TRUE(marker);
        EXPECT_EQ(marker->Kind(), inizioForm);
        EXPECT_EQ(Stored(*marker), Golden("form_start_" + std::to_string(c.action) + ".rec"));
    }
}

TEST_F(FormWindows, AGetMarkerTurnedIntoAJumpLosesItsProgram) {
    std::unique_ptr<TOKWoggetto> marker = Fresh(inizioForm);
    TObjectRecord& r = marker->Rec();
    r.Set<rec::form::Method>(status::form::Get);
    // The program and the encoding are filled in so that there is something to lose; with an empty
    // record the last comparison would pass even if nothing were cleared.
    r.SetStr<rec::form::Action>("/cgi-bin/query");
    r.SetStr<rec::form::Encoding>("text/plain");
    r.Set<rec::form::HasEncoding>(1);
    TFinizioForm dialog;
    dialog.Marker = marker.get();
    Open(dialog);
    EXPECT_EQ(dialog.windowTitle(), "Form start marker properties");
    EXPECT_EQ(dialog.ActionTabs->currentWidget(), dialog.TSget);
    EXPECT_EQ(dialog.EazioneG->text(), "/cgi-bin/query");
    // The tick comes from the stored flag, and it is the checkbox of the get page that shows it;
    // the post page has its own.
    EXPECT_TRUE(dialog.CBputEncTypeG->isChecked());
    dialog.ActionTabs->setCurrentWidget(dialog.TSautopass);
    dialog.BOkClick();
    EXPECT_EQ(dialog.Marker, marker.get());
    // The whole record is compared, so remains of the old path or encoding would be found even in
    // fields the new method doesn't use.
    EXPECT_EQ(Stored(*marker), Golden("form_start_3.rec"));
}

TEST_F(FormWindows, ASaveToFileMarkerOpensOnItsHiddenPageAndStays) {
    std::unique_ptr<TOKWoggetto> marker = Fresh(inizioForm);
    marker->Rec().Set<rec::form::Method>(status::form::Save);
    // For this method the action field holds the text shown on the save page, not a program path.
    marker->Rec().SetStr<rec::form::Action>("Choose where to keep it");
    TFinizioForm dialog;
    dialog.Marker = marker.get();
    Open(dialog);
    EXPECT_EQ(dialog.ActionTabs->currentWidget(), dialog.TSsave);
    EXPECT_EQ(dialog.Esave->text(), "Choose where to keep it");
    dialog.BOkClick();
    EXPECT_EQ(Stored(*marker), Golden("form_start_5.rec"));
}

TEST_F(FormWindows, ALongStoredProgramPathIsKeptWhole) {
    // The path has 9 + 200 = 209 characters. It must survive a window that is opened and confirmed
    // without a change.
    const std::string path = "/cgi-bin/" + std::string(200, 'p');
    std::unique_ptr<TOKWoggetto> marker = Fresh(inizioForm);
    marker->Rec().Set<rec::form::Method>(status::form::Post);
    marker->Rec().SetStr<rec::form::Action>(path);
    TFinizioForm dialog;
    dialog.Marker = marker.get();
    Open(dialog);
    dialog.BOkClick();
    EXPECT_EQ(marker->Rec().GetStr<rec::form::Action>(), path);

    // Longer than the record holds too, as a page's form brings it in.
    const std::string whole = "https://example.org/order?" + std::string(300, 'q');
    // These come to 326 and 120 characters. They are read back through the marker's own accessors,
    // because the record alone can't give them whole.
    const std::string encoding = "multipart/form-data; boundary=" + std::string(90, 'b');
    marker->SetFormValues(whole, encoding);
    TFinizioForm again;
    again.Marker = marker.get();
    Open(again);
    // Nothing was edited, so Ok must not replace the long values with the shorter ones that fit
    // the record.
    again.BOkClick();
    EXPECT_EQ(marker->FormAction(), whole);
    EXPECT_EQ(marker->FormEncoding(), encoding);
}

// ---- server-side elements --------------------------------------------------------

TEST_F(FormWindows, ServerSideElementsWriteTheirRecord) {
    const struct {
        int element;
        // A pointer to member lets the table name a tab before any window exists; each round
        // applies it to its own dialog.
        QWidget* TFdin::*tab;
    } cases[] = {{2, &TFdin::TSbox},
                 {6, &TFdin::TSlista},
                 {7, &TFdin::TScombo},
                 {11, &TFdin::TSlistaViva},
                 {12, &TFdin::TSlibero}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element);
        TFdin dialog;
        Open(dialog);
        // A new element starts on the list page, so in the case of element 6 the switch below
        // changes nothing.
        EXPECT_EQ(dialog.Tabs->currentWidget(), dialog.TSlista);
        dialog.Tabs->setCurrentWidget(dialog.*c.tab);
        Type(dialog.Ename, Ident);
        Type(dialog.EFile, "data/\"list\".txt");
        // The totals are shown, never written.
        dialog.ElistTotRows->SetValue(99);
        // Numbers that no default would match by chance: if either total reached the record, the
        // comparison with the golden file would fail.
        dialog.EcomboTotRows->SetValue(98);
        dialog.BOkClick();
        std::unique_ptr<TOKWoggetto> element(dialog.Element);
        ASSERT_TRUE(element);
        EXPECT_EQ(Stored(*element), Golden("server_element_" + std::to_string(c.element) + ".rec"));
    }
}

TEST_F(FormWindows, AnOldServerSideBoxKeepsItsElement) {
    std::unique_ptr<TOKWoggetto> element = Fresh(inputDin);
    element->Rec().Set<rec::dyn::Element>(status::dyn::Edit);
    // For this element the shown rows field serves as the width, which is why 33 comes back in the
    // width box.
    element->Rec().Set<rec::dyn::ShownRows>(33);
    TFdin dialog;
    dialog.Element = element.get();
    Open(dialog);
    EXPECT_EQ(dialog.windowTitle(), "Server side form elements properties");
    EXPECT_EQ(dialog.Tabs->currentWidget(), dialog.TSnonSupp);
    EXPECT_EQ(dialog.Ewidth->Value(), 33);
    // The page for the old element can't be left: asking for another tab brings the window back,
    // so Ok keeps the element as it was.
    dialog.Tabs->setCurrentWidget(dialog.TSbox);
    EXPECT_EQ(dialog.Tabs->currentWidget(), dialog.TSnonSupp);
    Type(dialog.Ename, Ident);
    Type(dialog.EFile, "data/\"list\".txt");
    dialog.BOkClick();
    EXPECT_EQ(Stored(*element), Golden("server_element_1.rec"));
}

// ---- buttons ---------------------------------------------------------------------

class ButtonWindow : public FormWindows {
protected:
    void SetUp() override {
        // The base goes first, because the pages are added to the hypertext it prepares.
        FormWindows::SetUp();
        second = testkit::AddPage(set, "<Z S0 >second");
        third = testkit::AddPage(set, "<Z S0 >third");
    }
    // The image chooser and the page chooser answer with these (nullptr: cancel).
    void Choosers(TOKWoggetto* image, TOKWoggetto* page) {
        // The runner takes the place of every modal window until another is set. The answers are
        // captured by value, so each call of Choosers fixes its own pair, while the count goes to
        // the fixture.
        SetModalRunner([image, page, this](QDialog& d) {
            if (auto* chooser = dynamic_cast<TFimmagini*>(&d)) {
                chooser->ChosenImage = image;
                return image ? int(QDialog::Accepted) : int(QDialog::Rejected);
            }
            if (auto* link = dynamic_cast<TFCollega*>(&d)) {
                ++pageChoices;
                // The button window must open the link dialog only to pick a page; in another mode
                // the answer below would mean something else.
                EXPECT_EQ(link->Mode, TCollegaMode::ChoosePage);
                link->ChosenObject = page;
                return page ? int(QDialog::Accepted) : int(QDialog::Rejected);
            }
            // A modal window the test didn't expect is cancelled, so it can't hold up the run.
            return int(QDialog::Rejected);
        });
    }
    TOKWtesto* second = nullptr;
    TOKWtesto* third = nullptr;
    int pageChoices = 0;
};

TEST_F(ButtonWindow, ANewSubmitButtonStoresItsCaptionSafely) {
    TFbottoni dialog;
    // The text selected in the editor is set before the window opens and becomes the first
    // caption.
    dialog.SelectedText = "selected";
    Open(dialog);
    EXPECT_EQ(dialog.windowTitle(), "Insert form button");
    EXPECT_EQ(dialog.Ecaption->text(), "selected");
    EXPECT_EQ(dialog.RGtipo->ItemIndex(), 0);
    EXPECT_EQ(dialog.RGtipo->Count(), 2);
    // Without an image there is no size to set, so the size boxes are off.
    EXPECT_FALSE(dialog.EditX->isEnabled());
    Type(dialog.Ecaption, "Send \"now\" #$%&");
    dialog.BOkClick();
    std::unique_ptr<TOKWoggetto> button(dialog.Button);
    ASSERT_TRUE(button);
    EXPECT_EQ(Stored(*button), Golden("button_submit.rec"));
}

TEST_F(ButtonWindow, AClearButtonIsSavedAsAReset) {
    std::unique_ptr<TOKWoggetto> button = Fresh(bottoneCGI);
    TObjectRecord& r = button->Rec();
    r.Set<rec::button::Type>(status::button::Clear);
    r.SetStr<rec::button::Caption>("Clear");
    r.SetStr<rec::button::Name>("");
    // In both fields -1 stands for none: no image and no target page.
    r.Set<rec::button::Image>(-1);
    r.Set<rec::button::Link>(-1);
    TFbottoni dialog;
    dialog.Button = button.get();
    Open(dialog);
    EXPECT_EQ(dialog.windowTitle(), "Button properties");
    // The window offers two types, and an old clear button shows as the second. Ok therefore
    // stores the reset type, as the golden record has it.
    EXPECT_EQ(dialog.RGtipo->ItemIndex(), 1);
    dialog.BOkClick();
    EXPECT_EQ(Stored(*button), Golden("button_reset.rec"));
}

TEST_F(ButtonWindow, AnImageShownInPercentKeepsItsPixelsAndReopensInPercent) {
    TOKWoggetto* image = testkit::Add(set, immagine, "pic");
    image->Rec().Set<rec::image::Width>(200);
    image->Rec().Set<rec::image::Height>(100);
    // The golden record contains this identifier, so a different one would make the comparison
    // further down fail for the wrong reason. The test stops here instead.
    ASSERT_EQ(image->GetId(), 0x05000000);
    Choosers(image, nullptr);
    TFbottoni dialog;
    Open(dialog);
    dialog.BScegliImgClick();
    EXPECT_EQ(dialog.Image(), image);
    EXPECT_EQ(dialog.EditX->Value(), 200);
    EXPECT_EQ(dialog.EditY->Value(), 100);
    dialog.CBpercent->setChecked(true);
    // Switching to percent starts from the natural size, so 200 x 100 pixels show as 100 and 100.
    EXPECT_EQ(dialog.EditX->Value(), 100);
    EXPECT_EQ(dialog.EditY->Value(), 100);
    dialog.EditX->SetValue(50);
    dialog.EditY->SetValue(50);
    dialog.BOkClick();
    std::unique_ptr<TOKWoggetto> button(dialog.Button);
    // The percentages are converted on the way in: 50 % of 200 x 100 is 100 x 50 pixels, and the
    // record also remembers that percent was used.
    EXPECT_EQ(Stored(*button), Golden("button_image.rec"));

    TFbottoni again;
    again.Button = button.get();
    Open(again);
    EXPECT_TRUE(again.CBpercent->isChecked());
    EXPECT_EQ(again.EditX->Value(), 50);
    EXPECT_EQ(again.EditY->Value(), 50);
    // Back to pixels: value x natural size / 100.
    again.CBpercent->setChecked(false);
    // The natural size is found again through the image the button refers to: 50 x 200 / 100 = 100
    // and 50 x 100 / 100 = 50.
    EXPECT_EQ(again.EditX->Value(), 100);
    EXPECT_EQ(again.EditY->Value(), 50);
}

TEST_F(ButtonWindow, AnUnkeptImageGoesWithTheWindow) {
    // An image the chooser made and the window did not keep is freed (the
    // sanitizer build sees a leak otherwise); one that was kept is registered.
    auto* made = new TOKWoggetto;
    made->SetKind(immagine);
    made->SetHypertext(&set);
    made->Release();
    made->InitNew();
    Choosers(made, nullptr);
    {
        TFbottoni dialog;
        Open(dialog);
        dialog.BScegliImgClick();
        EXPECT_EQ(dialog.Image(), made);
        // Rejecting leaves the image without an owner in the hypertext, so the window has to free
        // it; the pointer must not be used after this block.
        dialog.reject();
    }
    auto* kept = new TOKWoggetto;
    kept->SetKind(immagine);
    kept->SetHypertext(&set);
    kept->Release();
    kept->InitNew();
    Choosers(kept, nullptr);
    TFbottoni dialog;
    Open(dialog);
    dialog.BScegliImgClick();
    dialog.BOkClick();
    std::unique_ptr<TOKWoggetto> button(dialog.Button);
    // Registration hands the image to the hypertext, which is why the test doesn't free it
    // although it frees the button.
    EXPECT_TRUE(kept->Registered());
    // The button refers to its image by identifier, not by pointer.
    EXPECT_EQ(button->Rec().Get<rec::button::Image>(), kept->GetId());
}

TEST_F(ButtonWindow, ChangePageChoosesATargetOrStaysWithoutOne) {
    // Cancelled choice: "change page" stays, the identifier as typed, no target.
    Choosers(nullptr, nullptr);
    {
        TFbottoni dialog;
        Open(dialog);
        Type(dialog.Ename, "typed");
        // Choosing the second item opens the page chooser at once; the count proves that it was
        // asked exactly once.
        dialog.RGesteso->Item(1)->click();
        EXPECT_EQ(pageChoices, 1);
        EXPECT_EQ(dialog.RGesteso->ItemIndex(), 1);
        EXPECT_EQ(dialog.Ename->text(), "typed");
        dialog.BOkClick();
        std::unique_ptr<TOKWoggetto> button(dialog.Button);
        // The cancelled choice leaves -1, and the identifier stays under the user's control
        // because there is no target to derive it from.
        EXPECT_EQ(button->Rec().Get<rec::button::Link>(), -1);
        EXPECT_EQ(button->Rec().GetStr<rec::button::Name>(), "typed");
    }
    // A page chosen, then a link followed in the preview: the target moves.
    Choosers(nullptr, second);
    TFbottoni dialog;
    Open(dialog);
    dialog.RGesteso->Item(1)->click();
    EXPECT_EQ(dialog.Target(), second);
    // With a target the identifier is "pagid" followed by the page's number, so it can be worked
    // out here from the page alone.
    const std::string secondId = "pagid" + std::to_string(second->GetId());
    EXPECT_EQ(dialog.Ename->text().toStdString(), secondId);
    EXPECT_TRUE(dialog.BscegliPag->isEnabled());
    // Following a link in the preview is simulated by calling its handler; the target and the
    // identifier have to change together.
    dialog.PagePreviewDoLink(third);
    EXPECT_EQ(dialog.Target(), third);
    const std::string thirdId = "pagid" + std::to_string(third->GetId());
    EXPECT_EQ(dialog.Ename->text().toStdString(), thirdId);
    // The identifier follows the target whatever is typed.
    Type(dialog.Ename, "other");
    // The typed text is put back at once, not only on Ok, so the box never disagrees with the
    // target.
    EXPECT_EQ(dialog.Ename->text().toStdString(), thirdId);
    dialog.BOkClick();
    std::unique_ptr<TOKWoggetto> button(dialog.Button);
    EXPECT_EQ(button->Rec().Get<rec::button::Link>(), third->GetId());
    EXPECT_EQ(button->Rec().GetStr<rec::button::Name>(), thirdId);

    // Reopened, it shows the target and "change page".
    TFbottoni again;
    again.Button = button.get();
    Open(again);
    EXPECT_EQ(again.RGesteso->ItemIndex(), 1);
    // Only the identifier of the page is stored, so the window has to look the page up again in
    // the hypertext.
    EXPECT_EQ(again.Target(), third);
    EXPECT_EQ(again.Ename->text().toStdString(), thirdId);
}

TEST_F(ButtonWindow, TheTextPluginGetsTheCaptionAsOneArgument) {
    std::vector<std::vector<std::string>> runs;
    std::vector<std::string> programs;
    // Nothing is really started: the starter notes the program and its arguments and reports
    // failure. It refers to local vectors, so it must not outlive the test; TearDown removes it.
    SetProcessStarter([&](const std::string& program, const std::vector<std::string>& arguments, const std::string&) {
        programs.push_back(program);
        runs.push_back(arguments);
        return TStartResult{};  // not started
    });
    // The second entry is spelled "DeBug" to show that the name is recognised whatever its case.
    TFbottoni::SetTextPlugins({{"/opt/plug/text", "-q \"two words\""}, {"DeBug", "-p"}}, nullptr);
    int windows = 0;
    SetModalRunner([&](QDialog& d) {
        // Only the window that runs the plug-in is played through; it is started and then closed,
        // which gives the starter its one call.
        auto* run = dynamic_cast<TFeditImg*>(&d);
        if (!run) return int(QDialog::Rejected);
        ++windows;
        EXPECT_EQ(run->Kind, TExternalRunKind::TextPlugin);
        run->show();
        QApplication::processEvents();
        run->AutoStart();
        run->BannullaClick();
        return int(QDialog::Rejected);
    });
    TFbottoni dialog;
    // The text begins with a quote because the caption is put in front of it, and this quote
    // closes the one opened there.
    dialog.FontParams = "\" /Ifont=\"DejaVu Sans\" /Isize=12 /Icolor=#FF0000 /Ibg=#FFFFFF /Ib=1 /Ii=0 ";
    Open(dialog);
    // Inner quotes and a double space are the hard cases: splitting at spaces or stripping quotes
    // would break the caption or change it.
    Type(dialog.Ecaption, "Say \"hi\"  now");
    dialog.RunTextPlugin(0);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(programs[0], "/opt/plug/text");
    // The parameters are split as a command line is: outer quotes group words and vanish, so
    // /Ifont="DejaVu Sans" arrives as one argument without them, and the caption keeps its own
    // quotes and both spaces.
    const std::vector<std::string> expected = {"-q",
                                               "two words",
                                               "/Icaption=Say \"hi\"  now",
                                               "/Ifont=DejaVu Sans",
                                               "/Isize=12",
                                               "/Icolor=#FF0000",
                                               "/Ibg=#FFFFFF",
                                               "/Ib=1",
                                               "/Ii=0"};
    std::vector<std::string> given = runs[0];
    // The work file comes last.
    ASSERT_FALSE(given.empty());
    // The last argument is the path of a work file, which differs from run to run, so it is
    // dropped before comparing.
    given.pop_back();
    EXPECT_EQ(given, expected);
    // The run was not started, so the button gets no image.
    EXPECT_EQ(dialog.Image(), nullptr);

    // "debug" shows what would run and runs nothing.
    responder.messages.clear();
    dialog.RunTextPlugin(1);
    // Both counts stay at one, from the first plug-in: neither a run window nor a process came
    // from this call.
    EXPECT_EQ(windows, 1);
    EXPECT_EQ(runs.size(), 1u);
    ASSERT_EQ(responder.messages.size(), 1u);
    // The message shows the line before it is split: quotes inside the caption are doubled there,
    // and "" turns back into one quote when the arguments are made. No work file is listed.
    EXPECT_EQ(responder.messages[0],
              "DeBug | -p /Icaption=\"Say \"\"hi\"\"  now\" /Ifont=\"DejaVu Sans\" /Isize=12 /Icolor=#FF0000 "
              "/Ibg=#FFFFFF /Ib=1 /Ii=0 ");
    // An unknown plug-in number does nothing.
    dialog.RunTextPlugin(7);
    EXPECT_EQ(windows, 1);
}

}  // namespace
}  // namespace tavora
