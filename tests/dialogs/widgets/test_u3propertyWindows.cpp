// The frameset properties, the hypertext options and the page properties on
// the page of a small editor, with scripted choosers and messages.
#include <algorithm>

#include <QApplication>
#include <QButtonGroup>
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "dialogs/u3opzHyp.h"
#include "dialogs/widgets/u3CollegaF.h"
#include "dialogs/widgets/u3keywordsF.h"
#include "dialogs/widgets/u3opzHypF.h"
#include "dialogs/widgets/u3propCornF.h"
#include "dialogs/widgets/u3propTestoF.h"
#include "dialogs/widgets/uDialogPickers.h"
#include "dialogs/widgets/u3wrapper.h"
#include "document/uOKWheader.h"
#include "document/uOKWrecord.h"
#include "document/uOKWundo.h"
#include "document/widgets/uOKWListView.h"
#include "editor/widgets/uOKWframe.h"
#include "editor/widgets/uOKWpage.h"
#include "foundation/RvSpellers.h"
#include "foundation/controls/RvSpin.h"
#include "foundation/controls/uflview.h"
#include "foundation/uRegOptions.h"
#include "foundation/uRvTimer.h"
#include "tests/PictureKit.h"
#include "tests/TestMain.h"
#include "tests/dialogs/widgets/TableDialogFixture.h"
#include "tests/dialogs/widgets/WrapperCodeKit.h"

// Tests three property windows on a small document shown in an editor that the base fixture
// supplies. Each section's fixture has an Open helper that shows its window and lets pending
// events run; the tests then work the controls, close with OK or cancel, and compare the
// document's records, options and files with what was there before. Windows opened from these
// windows are played by a modal runner that fills in the choice and returns a result. Several
// windows in a row on the same document check that a stored value is read back, or left alone when
// it was not edited.
TAVORA_TEST_APPLICATION(QApplication);

namespace tavora {
namespace {

namespace pg = rec::page;

// ---- frameset properties ---------------------------------------------------------

class FramesetWindow : public testkit::EditorFixture {
protected:
    // The user's own templates lie under the test's home folder. The folder does not exist until a
    // test makes it, and one test relies on that to see the installed templates instead.
    std::string Templates() { return home.path().toStdString() + "/tavora/FrameTemplates/"; }
    void Open(TFpropCorn& dialog) {
        dialog.show();
        // Work that showing the window has queued must run before a test looks at the frames or
        // moves the selection.
        QApplication::processEvents();
    }
    // Selects the template view's entry of that name, as a click does.
    void Choose(TFpropCorn& dialog, const std::string& name) {
        QTreeWidgetItem* item = dialog.TemplateItem(name);
        // A failed assertion leaves this helper but not the calling test, which goes on with the
        // old selection. The name in the message tells which entry was missing.
        ASSERT_NE(item, nullptr) << name;
        dialog.RvFileListViewMod->setCurrentItem(item);
        QApplication::processEvents();
    }
    // The names of the files listed, sorted.
    std::vector<std::string> Names(TFpropCorn& dialog) {
        std::vector<std::string> names;
        for (const std::string& path : dialog.TemplateFiles())
            names.push_back(QFileInfo(QString::fromStdString(path)).fileName().toStdString());
        // Sorting makes the comparison independent of the order in which the view lists the files.
        std::sort(names.begin(), names.end());
        return names;
    }
    // The copy split once from the top.
    void Split(TFpropCorn& dialog) {
        // Only the window's working copy is split here. The editor's page keeps its layout until
        // OK.
        ASSERT_TRUE(dialog.LayoutCopy()->RootFrame()->Split(0, 80));
        QApplication::processEvents();
        ASSERT_TRUE(dialog.LayoutCopy()->HasFrames());
    }
};

// What a window shows: its title, and the texts, captions and tips of its
// controls.
std::vector<std::string> TextsShown(QWidget& window) {
    std::vector<std::string> texts{window.windowTitle().toStdString()};
    QList<QWidget*> widgets = window.findChildren<QWidget*>();
    // findChildren leaves out the widget it is called on, so the window is added by hand;
    // otherwise its own tip would be missed. This matters for the frame bars, where the tested
    // widget itself may carry the text.
    widgets.prepend(&window);
    for (QWidget* w : widgets) {
        if (!w->toolTip().isEmpty()) texts.push_back(w->toolTip().toStdString());
        if (auto* label = qobject_cast<QLabel*>(w)) texts.push_back(label->text().toStdString());
        if (auto* button = qobject_cast<QAbstractButton*>(w)) texts.push_back(button->text().toStdString());
        if (auto* box = qobject_cast<QGroupBox*>(w)) texts.push_back(box->title().toStdString());
    }
    return texts;
}

// Texts these windows once showed in Italian or misspelt read in English.
TEST_F(FramesetWindow, WindowsShowTheirTextsInEnglish) {
    TFpropCorn frames;
    Open(frames);
    ASSERT_NE(frames.LayoutCopy()->RootFrame(), nullptr);
    TFCollega link;
    TFKeywords keywords;
    const struct Case {
        const char* window;
        QWidget* shown;
        const char* text;
        const char* wrong;
    } cases[] = {
        {"frameset manager's bars", frames.LayoutCopy()->RootFrame(), "Move this for creating frames", "cornici"},
        {"link dialog", &link,
         "...new address (press the + button to add address to notepad), or address already in the notepad:", "alredy"},
        {"keywords window", &keywords, "Pages containing the selection", "containg"},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> texts = TextsShown(*c.shown);
        // Two checks for each window: the right text must be present exactly as written, and the
        // wrong fragment must not occur inside any text. The second also catches the old wording
        // in a control that the first does not name.
        EXPECT_NE(std::find(texts.begin(), texts.end(), c.text), texts.end()) << c.window;
        for (const std::string& text : texts)
            EXPECT_EQ(text.find(c.wrong), std::string::npos) << c.window << ": " << text;
    }
}

TEST_F(FramesetWindow, SavedLayoutsLoadBackFromTheUsersTemplates) {
    // The folder is made first so that the two saves below have a place to go. The later save into
    // missing/folder shows that a missing folder is an error and is not created.
    QDir().mkpath(QString::fromStdString(Templates()));
    TFpropCorn dialog;
    Open(dialog);
    ASSERT_FALSE(dialog.LayoutCopy()->HasFrames());
    // No frames: an empty file.
    ASSERT_TRUE(dialog.SaveLayoutTo(Templates() + "empty.frm"));
    EXPECT_EQ(QFileInfo(QString::fromStdString(Templates() + "empty.frm")).size(), 0);

    Split(dialog);
    ASSERT_TRUE(dialog.SaveLayoutTo(Templates() + "two.frm"));
    // The size only has to show that the frames were written, in contrast to the zero bytes of an
    // undivided layout.
    EXPECT_GT(QFileInfo(QString::fromStdString(Templates() + "two.frm")).size(), 8);

    // A file that cannot be made is told, and the copy stays as it is.
    EXPECT_FALSE(dialog.SaveLayoutTo(Templates() + "missing/folder/x.frm"));
    EXPECT_NE(responder.messages.back().find("missing/folder/x.frm"), std::string::npos);
    EXPECT_TRUE(dialog.LayoutCopy()->HasFrames());

    // "Resume last" brings back the editor's (undivided) layout.
    dialog.BriprisOrigClick();
    EXPECT_FALSE(dialog.LayoutCopy()->HasFrames());

    dialog.Tabs->setCurrentWidget(dialog.TabTemplates);
    // Two files, the empty one and the split one: the failed save has left nothing behind in the
    // folder.
    ASSERT_EQ(dialog.TemplateFiles().size(), 2u);
    Choose(dialog, "two.frm");
    dialog.BCopyLayoutClick();
    EXPECT_TRUE(dialog.LayoutCopy()->HasFrames());
    EXPECT_EQ(dialog.Tabs->currentWidget(), dialog.TabLayout);
    // The empty one changes nothing.
    dialog.Tabs->setCurrentWidget(dialog.TabTemplates);
    Choose(dialog, "empty.frm");
    // The empty file loads as a layout without frames, so the preview is bare. Copying it must not
    // wipe the split layout taken from two.frm a moment ago.
    EXPECT_FALSE(dialog.InsiemeCorniciMod->HasFrames());
    dialog.BCopyLayoutClick();
    EXPECT_TRUE(dialog.LayoutCopy()->HasFrames());
}

TEST_F(FramesetWindow, TheTemplateViewBrowsesTheUsersAndTheInstalledFolders) {
    // Installed templates have their own root, apart from the user's home folder. The template
    // view has to tell the two apart, so each gets a file with a different name.
    const std::string shipped = installed.path().toStdString() + "/FrameTemplates/";
    QDir().mkpath(QString::fromStdString(shipped));
    TFpropCorn dialog;
    Open(dialog);
    // The file view's note that the shared timer is off is not ours.
    responder.messages.clear();
    Split(dialog);
    ASSERT_TRUE(dialog.SaveLayoutTo(shipped + "shipped.frm"));
    // Takes the split back after saving it, so that frames seen later in the copy can only have
    // come from a template.
    dialog.BriprisOrigClick();
    ASSERT_FALSE(dialog.LayoutCopy()->HasFrames());

    // No folder of the user's yet: the installed templates are shown.
    dialog.Tabs->setCurrentWidget(dialog.TabTemplates);
    EXPECT_EQ(Names(dialog), std::vector<std::string>{"shipped.frm"});

    QDir().mkpath(QString::fromStdString(Templates() + "more"));
    ASSERT_TRUE(dialog.SaveLayoutTo(Templates() + "mine.frm"));
    // A file with another extension, to show the difference between the two filter rows. Its
    // content does not matter.
    QFile notes(QString::fromStdString(Templates() + "notes.txt"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.close();
    // "Templates" steps to the user's folder and back to the installed one.
    dialog.BzipFi->click();
    dialog.BdirModelli->click();
    EXPECT_EQ(Names(dialog), std::vector<std::string>{"mine.frm"});
    EXPECT_NE(dialog.TemplateItem("more"), nullptr);
    dialog.BdirModelli->click();
    EXPECT_EQ(Names(dialog), std::vector<std::string>{"shipped.frm"});
    // The third click lands on the user's folder again, where both mine.frm and notes.txt lie; the
    // filter checks below need that.
    dialog.BdirModelli->click();

    // The filter decides which files are listed.
    dialog.FilterComboBoxMod->setCurrentIndex(1);
    EXPECT_EQ(Names(dialog), (std::vector<std::string>{"mine.frm", "notes.txt"}));
    dialog.FilterComboBoxMod->setCurrentIndex(0);
    EXPECT_EQ(Names(dialog), std::vector<std::string>{"mine.frm"});

    // "Previous directory" goes up to the data folder; leaving the tab and
    // coming back returns to the templates.
    dialog.BgoBack->click();
    // One level up, the templates folder itself is an entry of the view, and no file there passes
    // the filter.
    EXPECT_NE(dialog.TemplateItem("FrameTemplates"), nullptr);
    EXPECT_TRUE(Names(dialog).empty());
    dialog.Tabs->setCurrentWidget(dialog.TabLayout);
    dialog.Tabs->setCurrentWidget(dialog.TabTemplates);
    EXPECT_EQ(Names(dialog), std::vector<std::string>{"mine.frm"});

    // A chosen file shows in the preview; "Copy layout" takes it.
    dialog.BdirModelli->click();
    Choose(dialog, "shipped.frm");
    EXPECT_TRUE(dialog.InsiemeCorniciMod->HasFrames());
    dialog.BCopyLayout->click();
    EXPECT_TRUE(dialog.LayoutCopy()->HasFrames());
    EXPECT_EQ(dialog.Tabs->currentWidget(), dialog.TabLayout);
    // A folder chosen clears the preview and copies nothing.
    dialog.Tabs->setCurrentWidget(dialog.TabTemplates);
    dialog.BgoBack->click();
    EXPECT_FALSE(dialog.InsiemeCorniciMod->HasFrames());
    // The list was cleared after the window opened, so this covers the whole browsing: no step may
    // have raised a message.
    EXPECT_TRUE(responder.messages.empty());
}

TEST_F(FramesetWindow, OkMakesAndFreesThePagesFrameMap) {
    {
        // No frames before, none made: the document stays as it was.
        TFpropCorn dialog;
        Open(dialog);
        dialog.BOkClick();
        // -1 in the page record means that the page has no frame map. The count checks the
        // document itself as well, where an unused map could be left over without the page
        // pointing to it.
        EXPECT_EQ(page->Rec().Get<pg::FrameMap>(), -1);
        EXPECT_EQ(set.CountUsed(mappaFrame), 0);
    }
    {
        TFpropCorn dialog;
        Open(dialog);
        Split(dialog);
        dialog.BOkClick();
        // OK on a split copy makes the map, stores its number in the page and shows the frames in
        // the editor. All three must agree, as the next window reads its copy from this state.
        ASSERT_GE(page->Rec().Get<pg::FrameMap>(), 0);
        EXPECT_NE(set.GetPageFrameMap(page->Index()), nullptr);
        EXPECT_TRUE(editor->HasFrames());
    }
    {
        TFpropCorn dialog;
        Open(dialog);
        ASSERT_TRUE(dialog.LayoutCopy()->HasFrames());
        // Emptying the copy and pressing OK is the way back to a page without frames. The map must
        // then be freed and not merely detached, hence the count of 0.
        dialog.ClearLayoutCopy();
        dialog.BOkClick();
        EXPECT_EQ(page->Rec().Get<pg::FrameMap>(), -1);
        EXPECT_EQ(set.CountUsed(mappaFrame), 0);
        EXPECT_FALSE(editor->HasFrames());
    }
    // Each change is one undo step: back to the split page, back to none,
    // and forward again.
    TOKWundoList& undo = set.UndoList();
    // Three windows were closed with OK but there are two steps, because the first changed nothing
    // and must not leave an empty step behind.
    ASSERT_EQ(undo.UndoCount(), 2);
    EXPECT_EQ(undo.UndoCaptions().front(), "Frameset layout");
    const struct {
        bool redo;
        bool frames;
    } steps[] = {{false, true}, {false, false}, {true, true}};
    // From the unframed end state, the first undo brings the map back, the second returns to the
    // page before the split, and the redo makes the split again. The record, the count of maps and
    // the editor are compared each time, since any one of them could lag behind.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.redo ? "redo" : "undo");
        EXPECT_NE(step.redo ? undo.RedoStep() : undo.UndoStep(), nullptr);
        QApplication::processEvents();
        EXPECT_EQ(page->Rec().Get<pg::FrameMap>() >= 0, step.frames);
        EXPECT_EQ(set.CountUsed(mappaFrame), step.frames ? 1 : 0);
        EXPECT_EQ(editor->HasFrames(), step.frames);
        EXPECT_EQ(editor->MainPageNumber(), page->Index());
    }
}

// The panel of a frame chosen in the diagram: Enter in "Search by title:"
// gives the frame the page found and leaves the window open; a new name shows
// in the diagram at once; the whole frameset shows no search.
TEST_F(FramesetWindow, SearchGivesTheFrameItsPageAndTheDiagramShowsNewNames) {
    // The name is typed in lower case further down, so the search must find this page without
    // regard to case.
    testkit::AddPage(set, "<Z S0 >cd")->SetName("Second");
    TFpropCorn dialog;
    Open(dialog);
    QApplication::setActiveWindow(&dialog);
    // Keyboard focus is given only to a control in the active window, so the test waits for
    // activation before it types.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    Split(dialog);
    TOKWFrame* root = dialog.LayoutCopy()->RootFrame();
    TOKWFrame* leaf = root->ChildFrames()[1];
    dialog.SelectFrame(leaf);
    EXPECT_TRUE(dialog.LabelSearch->isVisible());
    dialog.Esearch->setFocus();
    QTest::keyClicks(dialog.Esearch, "second");
    QTest::keyClick(dialog.Esearch, Qt::Key_Return);
    // Return in the search box must not reach the default button, which would close the window.
    EXPECT_TRUE(dialog.isVisible());
    TOKWoggetto* found = dialog.OKWListViewPag->GetSelectedObject();
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetName(), "Second");
    // Selecting the page found in the list is not enough: its number must also be stored in the
    // chosen frame.
    EXPECT_EQ(leaf->Record.Get<frec::PageNumber>(), found->Index());

    // The old name is selected so that typing replaces it. Real key strokes are sent so that the
    // field reports each change as it does for a user.
    dialog.EnomeCor->selectAll();
    QTest::keyClicks(dialog.EnomeCor, "side");
    EXPECT_EQ(leaf->Record.Name(), "side");
    EXPECT_EQ(leaf->NamePanel()->Caption().toStdString(), "side");

    dialog.SelectFrame(root);
    EXPECT_FALSE(dialog.Esearch->isVisible());
    EXPECT_FALSE(dialog.LabelSearch->isVisible());
}

// ---- hypertext options --------------------------------------------------------------

class OptionsWindow : public testkit::EditorFixture {
protected:
    void Open(TFopzHyp& dialog) {
        dialog.show();
        QApplication::processEvents();
    }
};

TEST_F(OptionsWindow, PasswordIsSetKeptAndNeverStoredInTheClear) {
    {
        TFopzHyp dialog;
        Open(dialog);
        EXPECT_EQ(dialog.Epass->text(), "");
        dialog.BOkClick();
        // A single dot stands for no password in the stored hash. Leaving the empty field alone
        // must store that and not a hash of empty text.
        EXPECT_EQ(set.GetEditPasswordHash(), ".");
    }
    {
        TFopzHyp dialog;
        Open(dialog);
        dialog.Epass->setText("secret");
        dialog.BOkClick();
        // Setting a password also ticks the read-only box, and the field is emptied so that the
        // clear text does not stay in the window.
        EXPECT_TRUE(dialog.cbReadOnly->isChecked());
        EXPECT_EQ(set.GetEditPasswordHash(), "OLCCEJMOANAOAP");
        EXPECT_EQ(dialog.Epass->text(), "");
    }
    {
        TFopzHyp dialog;
        Open(dialog);
        // A password already set is shown as a fixed text in the field. OK must recognise that
        // text and keep the hash; hashing the text itself would lock the user out with a password
        // nobody typed.
        EXPECT_EQ(dialog.Epass->text().toStdString(), PasswordAssignedText);
        dialog.BOkClick();
        EXPECT_EQ(set.GetEditPasswordHash(), "OLCCEJMOANAOAP");
    }
}

TEST_F(OptionsWindow, FieldsAreCutAndCartTextsEscaped) {
    set.SetSiteOption("upgradelink", "http://example.org/okw");
    // This option is not touched by the test and must come through OK unchanged, with its closing
    // comma.
    set.SetSiteOption("rdwindow", "1,0,1,0,640,480,10,20,1,");
    TFopzHyp dialog;
    Open(dialog);
    // One character more than the 1256 that are kept, so the cut takes off exactly the last one.
    dialog.OtherInfoMemo->setPlainText(QString(1257, 'x'));
    dialog.Eremark->setText("it's");
    dialog.BOkClick();
    EXPECT_EQ(set.Header().OtherInfo(), std::string(1256, 'x'));
    // The apostrophe is stored as a character reference, and the upgrade address gets a closing
    // slash because it had none.
    EXPECT_EQ(set.GetSiteOption("cartRemark"), "it&#180;s");
    EXPECT_EQ(set.GetSiteOption("upgradelink"), "http://example.org/okw/");
    EXPECT_EQ(set.GetSiteOption("rdwindow"), "1,0,1,0,640,480,10,20,1,");

    TFopzHyp again;
    Open(again);
    // The field shows the stored form and does not turn the reference back into an apostrophe.
    EXPECT_EQ(again.Eremark->text(), "it&#180;s");
}

TEST_F(OptionsWindow, LanguageWithoutDictionaryIsKeptAndAClosedCheckerStoresNone) {
    set.Header().SetAt<std::uint16_t>(hdr::Language, 1032);  // Greek: no dictionary here
    TFopzHyp dialog;
    Open(dialog);
    ASSERT_GT(dialog.CBlang->count(), 0);
    // An id without a dictionary gets a row of its own at the end of the list. The row's text
    // begins with a bracket and its data carries the id, so the window can show the language
    // without changing it.
    EXPECT_EQ(dialog.CBlang->currentIndex(), dialog.CBlang->count() - 1);
    EXPECT_TRUE(dialog.CBlang->currentText().startsWith("("));
    EXPECT_EQ(dialog.CBlang->currentData().toInt(), 1032);
    // No spell checker open: the stored id stays, whatever the list says.
    dialog.CBlang->addItem("Other", 1040);
    dialog.CBlang->setCurrentIndex(dialog.CBlang->count() - 1);
    dialog.BOkClick();
    EXPECT_EQ(set.Header().At<std::uint16_t>(hdr::Language), 1032);
}

TEST_F(OptionsWindow, ANewHeaderPageRaisesStampsAtOnceAndCancelKeepsThem) {
    // Stamps are raised to one less than the save counter: with 20 here, the 3 and the 4 below
    // must both become 19.
    set.Header().SetI32(hdr::SaveCounter, 20);
    page->SetChangeStamp(3);
    TOKWtesto* header = testkit::AddPage(set, "<Z S0 >head");
    header->SetChangeStamp(4);
    // Plays the link dialog by handing back the chosen page. Any other window is rejected, so an
    // unexpected one cannot pass for a choice.
    SetModalRunner([header](QDialog& d) {
        auto* link = dynamic_cast<TFCollega*>(&d);
        if (!link) return int(QDialog::Rejected);
        link->ChosenObject = header;
        return int(QDialog::Accepted);
    });
    TFopzHyp dialog;
    Open(dialog);
    dialog.ChoosePageClick(TFopzHyp::prHeader);
    EXPECT_EQ(dialog.LabelH->text(), QString::fromStdString(header->GetName()));
    EXPECT_EQ(page->GetChangeStamp(), 19);
    EXPECT_EQ(header->GetChangeStamp(), 19);
    EXPECT_EQ(editor->MainPageNumber(), page->Index());  // shown again
    dialog.reject();
    // Cancel does not store the header page, but the stamps raised by the choice stay raised.
    EXPECT_EQ(page->GetChangeStamp(), 19);
    EXPECT_EQ(set.Header().I32(hdr::HeaderPage), -1);
}

TEST_F(OptionsWindow, PagesChosenStayTheHypertextsWhileTheEditorLetsGoOfItsPage) {
    // An editor that writes its page back when it leaves it: every new header
    // or footer puts a new object into the slot of the page shown.
    editor->SetSaveOnExit(true);
    // A page that is not the home page, shown in the editor.
    const std::int32_t shown = testkit::AddPage(set, "<Z S0 >other")->Index();
    ASSERT_GT(shown, 0);
    editor->SetMainPageNumber(shown);
    // Looks the page up by its number each time. The object in that slot is replaced whenever the
    // editor leaves the page, so a pointer kept from an earlier step would be stale.
    auto live = [this, shown] { return set.GetObjectAt(testoHtml, shown); };
    SetModalRunner([&live](QDialog& d) {
        auto* link = dynamic_cast<TFCollega*>(&d);
        if (!link) return int(QDialog::Rejected);
        link->ChosenObject = live();
        return int(QDialog::Accepted);
    });
    TFopzHyp dialog;
    Open(dialog);
    // Header, header again, footer, then no header: the orders of the report.
    const struct {
        // Positive values are passed on as the row to choose a page for, and negative ones remove
        // that row's page. The flags give the state after the step, so each row builds on the one
        // before.
        int which;  // 2 header, 3 footer; -2 / -3 their "x"
        bool header, footer;
    } steps[] = {{2, true, false}, {2, true, false}, {3, true, true}, {-2, false, true}, {2, true, true}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.which);
        if (step.which == -2)
            dialog.BNoHeaderClick();
        else if (step.which == -3)
            dialog.BNoFooterClick();
        else
            dialog.ChoosePageClick(TFopzHyp::TPageRow(step.which));
        // The editor must be back on the page it showed, and the window must hold the object that
        // now lies in the slot, not the one that was there when the page was chosen.
        EXPECT_EQ(editor->MainPageNumber(), shown);
        EXPECT_EQ(dialog.Page(TFopzHyp::prHeader), step.header ? live() : nullptr);
        EXPECT_EQ(dialog.Page(TFopzHyp::prFooter), step.footer ? live() : nullptr);
        const QString name = QString::fromStdString(live()->GetName());
        EXPECT_EQ(dialog.LabelH->text(), step.header ? name : QString());
        EXPECT_EQ(dialog.LabelF->text(), step.footer ? name : QString());
    }
    dialog.BOkClick();
    EXPECT_EQ(set.Header().I32(hdr::HeaderPage), shown);
    EXPECT_EQ(set.Header().I32(hdr::FooterPage), shown);
}

TEST_F(OptionsWindow, BackgroundForAllPagesOnlyAfterYesAndNotUndoneByCancel) {
    // The counter of 8 gives the stamp 7 that changed pages must carry after the yes. The page's
    // own stamp of 1 shows that a no has left it untouched.
    set.Header().SetI32(hdr::SaveCounter, 8);
    TOKWtesto* other = testkit::AddPage(set, "<Z S0 >other");
    other->SetChangeStamp(1);
    TFopzHyp dialog;
    Open(dialog);
    // Supplies the colour that the colour chooser will return, which the next line takes over into
    // the window's swatch.
    ScriptColors(0x445566);
    dialog.ChooseSwatchColor(dialog.SColSfondo2);

    responder.answers = {idNo};
    dialog.BAllSfondoClick();
    EXPECT_NE(other->Rec().Get<pg::BackColor>(), 0x445566u);
    EXPECT_EQ(other->GetChangeStamp(), 1);

    responder.answers = {idYes};
    dialog.BAllSfondoClick();
    EXPECT_EQ(responder.messages.back(), "Are you sure?\rYou will not undo.");
    // The question offers no as its default, so that pressing Enter by habit does not repaint
    // every page; the change cannot be undone.
    EXPECT_EQ(responder.defaults.back(), idNo);
    EXPECT_EQ(other->Rec().Get<pg::BackColor>(), 0x445566u);
    // The colour applies in place of a picture, so the background image of the page is taken away
    // along with the change.
    EXPECT_EQ(other->Rec().Get<pg::BackImage>(), -1);
    EXPECT_EQ(other->GetChangeStamp(), 7);
    EXPECT_EQ(editor->MainPageNumber(), page->Index());
    dialog.reject();
    // The colour was written when the question was answered and not on OK, so cancel does not
    // bring the old one back.
    EXPECT_EQ(other->Rec().Get<pg::BackColor>(), 0x445566u);
}

TEST_F(OptionsWindow, CharsetRowsSetTheHtmlCharsetAfterTheirCountdown) {
    TFopzHyp dialog;
    Open(dialog);
    dialog.Echarset->setText("kept");
    dialog.CBchar->setCurrentIndex(2);  // "Symbol": no HTML set
    dialog.CBcharClick();
    EXPECT_TRUE(dialog.CharsetClient()->Enabled());
    // Runs the step that the countdown would start, without waiting for it. For a row that has no
    // HTML charset the field must keep what was typed.
    dialog.ApplyFontCharset();
    EXPECT_EQ(dialog.Echarset->text(), "kept");
    EXPECT_FALSE(responder.messages.empty());
    // The row is looked up by its charset number, so the test does not depend on its place in the
    // list.
    dialog.CBchar->setCurrentIndex(CharsetRowOf(204));  // "Cyrillic"
    dialog.ApplyFontCharset();
    EXPECT_EQ(dialog.Echarset->text(), "windows-1251");
    dialog.BOkClick();
    EXPECT_EQ(set.GetFontCharSet(), 204);
    EXPECT_EQ(set.GetCharSet(), "windows-1251");
}

TEST_F(OptionsWindow, OnlyAFontCharsetOtherThanTheShownOneWarns) {
    TFopzHyp dialog;
    Open(dialog);
    // Opening the window may already have brought messages, so later counts are taken relative to
    // this one.
    const std::size_t before = responder.messages.size();
    ASSERT_NE(dialog.CBchar->currentIndex(), CharsetRowOf(204));
    // The click that opens the list may choose the row it stands on.
    dialog.CBcharClick();
    // Choosing the row that is already shown must not start the countdown; otherwise merely
    // opening the list would lead to a warning.
    EXPECT_FALSE(dialog.CharsetClient()->Enabled());
    dialog.CBchar->setCurrentIndex(CharsetRowOf(204));
    dialog.CBcharClick();
    EXPECT_TRUE(dialog.CharsetClient()->Enabled());
    dialog.ApplyFontCharset();
    EXPECT_EQ(responder.messages.size(), before + 1);
    // Chosen again after the warning: no second one.
    dialog.CBcharClick();
    // After the warning the new row counts as the shown one, so choosing it again is no change and
    // starts nothing.
    EXPECT_FALSE(dialog.CharsetClient()->Enabled());
    dialog.ApplyFontCharset();
    EXPECT_EQ(responder.messages.size(), before + 1);
    EXPECT_EQ(dialog.Echarset->text(), "windows-1251");
}

TEST_F(OptionsWindow, TheCssAndCartPanelsShowTheStoredTextAndStoreOnlyAnEdit) {
    auto write = [](const QString& path, const std::string& bytes) {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes.data(), qint64(bytes.size()));
    };
    auto read = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string("<none>");
    };
    // The script is read from the installed folder as long as the user has none, and an edit is
    // written to the user's folder under the same name.
    const QString installedCart = installed.path() + "/HtmlTemplates/js.js";
    const QString userCart = home.path() + "/tavora/HtmlTemplates/js.js";
    struct Case {
        bool css;            // the CSS panel (option "css-add"), else the cart script
        const char* stored;  // the option, or the installed script
        const char* shown;   // what the panel shows
        const char* typed;   // nullptr: OK without edits
        const char* after;   // the option, or the user's script ("<none>": not written)
    };
    // The second row matters most: the panel shows line breaks as CR LF, but OK without an edit
    // must store the lone LF that was there. Comparing the shown text with the option would
    // wrongly take this for an edit.
    const Case cases[] = {
        {true, "body{margin:0}\r\np{}", "body{margin:0}\r\np{}", nullptr, "body{margin:0}\r\np{}"},
        {true, "a{}\nb{}", "a{}\r\nb{}", nullptr, "a{}\nb{}"},  // kept byte for byte
        {true, "old{}", "old{}", "h1{color:red}\r\nh2{}", "h1{color:red}\r\nh2{}"},
        {false, "var cart=1;\r\nvar b;", "var cart=1;\r\nvar b;", nullptr, "<none>"},
        {false, "var cart=1;", "var cart=1;", "var cart=2;\r\nvar c;", "var cart=2;\r\nvar c;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.stored) + " / " + (c.typed ? c.typed : "(no edit)"));
        // A script left by an earlier row would be read in place of the installed one and would
        // also spoil the check that nothing was written.
        QFile::remove(userCart);
        if (c.css) {
            set.SetSiteOption("css-add", c.stored);
        } else {
            write(installedCart, c.stored);
        }
        TFopzHyp dialog;
        Open(dialog);
        TWrapperPanel& panel = c.css ? *dialog.WrapperPanelCSS : *dialog.CartScriptPanel;
        // The CSS text is typed on its own tab. OK must store it from there, although it moves on
        // to the cart tab before it finishes.
        if (c.css) dialog.Tabs->setCurrentWidget(dialog.TScss);
        EXPECT_EQ(testkit::PanelCode(panel), c.shown);
        if (c.typed) testkit::TypeCode(panel, c.typed);
        dialog.BOkClick();
        EXPECT_EQ(dialog.Tabs->currentWidget(), dialog.TScart);  // the script is stored from its tab
        if (c.css) {
            EXPECT_EQ(set.GetSiteOption("css-add"), c.after);
        } else {
            EXPECT_EQ(read(userCart), c.after);
            EXPECT_EQ(read(installedCart), c.stored);  // never written
            EXPECT_EQ(set.GetSiteOption("cart"), "js.js");
        }
    }
}

TEST_F(OptionsWindow, AForeignCartPathIsShownButNeverReadOrWritten) {
    // One value climbs out of the template folder and the other is an absolute path. Both must be
    // shown to the user and kept in the option, with an empty read path so that no file is opened.
    for (const char* value : {"../x", "/etc/passwd"}) {
        SCOPED_TRACE(value);
        set.SetSiteOption("cart", value);
        TFopzHyp dialog;
        Open(dialog);
        EXPECT_FALSE(dialog.Cart().Honoured);
        EXPECT_TRUE(dialog.Cart().ReadPath.empty());
        EXPECT_TRUE(dialog.LabelCart->text().startsWith(value));
        dialog.BOkClick();
        EXPECT_EQ(set.GetSiteOption("cart"), value);
    }
}

TEST_F(OptionsWindow, EmptyIndexClearsTheCoverFlagAndABadExtensionIsReported) {
    TFopzHyp dialog;
    Open(dialog);
    // The box is ticked although the name is empty. OK must clear the flag, since there is no
    // index file for the cover to be written to.
    dialog.CBindex->setChecked(true);
    dialog.Eindex->setText("");
    dialog.BOkClick();
    EXPECT_EQ(set.Header().Byte(hdr::CoverAsIndex), 0);
    EXPECT_EQ(set.GetSiteOption("index"), "");

    TFopzHyp again;
    Open(again);
    again.CBindex->setChecked(true);
    again.Eindex->setText("home.php");
    again.BOkClick();
    EXPECT_EQ(again.result(), QDialog::Accepted);
    // The extension brings a message but does not stop OK: the window is accepted and the flag is
    // stored.
    EXPECT_EQ(responder.messages.back(), "The file name should end in .htm or .html");
    EXPECT_EQ(set.Header().Byte(hdr::CoverAsIndex), 1);
}

TEST_F(OptionsWindow, CustomCartFieldsDropEmptyLinesAndStoreAtOnce) {
    SetModalRunner([](QDialog& d) {
        auto* fields = dynamic_cast<TFcartcustom*>(&d);
        if (!fields) return int(QDialog::Rejected);
        d.show();
        // The blank line in the middle goes, and each remaining line ends in CR LF: two names give
        // two lines in the option.
        fields->FieldsMemo->setPlainText("Name\n\nAddress\n");
        fields->BokClick();
        return d.result();
    });
    TFopzHyp dialog;
    Open(dialog);
    dialog.BCustomClick();
    EXPECT_EQ(set.GetSiteOption("cartcustom"), "Name\r\nAddress\r\n");
    // The fields were stored when their own window was accepted, so cancelling the options window
    // afterwards does not take them back.
    dialog.reject();
    EXPECT_EQ(set.GetSiteOption("cartcustom"), "Name\r\nAddress\r\n");
}

TEST_F(OptionsWindow, CustomCartFieldsAreTextOfTheHypertextsCodePage) {
    // The fields are stored with the hypertext: in a Cyrillic one, bytes of 1251.
    env.codePage = 1251;
    // The bytes are the Cyrillic word in code page 1251, one byte for each letter. Read in any
    // other code page they would give other letters in the memo.
    set.SetSiteOption("cartcustom", "\xC8\xEC\xFF\r\n");  // "Имя"
    QString shown;
    SetModalRunner([&](QDialog& d) {
        auto* fields = dynamic_cast<TFcartcustom*>(&d);
        if (!fields) return int(QDialog::Rejected);
        d.show();
        shown = fields->FieldsMemo->toPlainText();
        // The last line is typed without a line break, and the stored text must still end it with
        // CR LF.
        fields->FieldsMemo->setPlainText(QString::fromUtf8("Имя\nАдрес"));
        fields->BokClick();
        return d.result();
    });
    TFopzHyp dialog;
    Open(dialog);
    dialog.BCustomClick();
    EXPECT_EQ(shown, QString::fromUtf8("Имя\n"));
    EXPECT_EQ(set.GetSiteOption("cartcustom"), "\xC8\xEC\xFF\r\n\xC0\xE4\xF0\xE5\xF1\r\n");
    dialog.reject();
}

// ---- page properties -----------------------------------------------------------------

class PageWindow : public testkit::EditorFixture {
protected:
    TOKWpage* Shown() { return editor->GetShownPages().front(); }
    void Open(TFpropTesto& dialog, int tab) {
        TOKWpage* p = Shown();
        // The window works on the editor's working copy when there is one and on the document's
        // page otherwise. Work() makes the same choice, so the tests read the object that the
        // window writes to.
        dialog.PageText = p->WorkText ? p->WorkText : p->DocText;
        // The cast gives null when the page is not shown in a frame of this type.
        dialog.PageFrame = dynamic_cast<TOKWFrame*>(p->Frame);
        dialog.StartTab = tab;
        dialog.show();
        QApplication::processEvents();
    }
    TOKWtesto* Work() { return Shown()->WorkText ? Shown()->WorkText : Shown()->DocText; }
};

// The window opens where it was closed last, however often it is opened.
// The place kept is its client area's corner, which a window has before the
// window manager frames it: under a real window manager a frame position
// made the window creep up by its title bar at every opening.
TEST_F(PageWindow, ItOpensWhereItWasClosedLast) {
    QPoint last;
    for (int opening = 0; opening < 4; ++opening) {
        SCOPED_TRACE(opening);
        TFpropTesto dialog;
        Open(dialog, TFpropTesto::tabText);
        testkit::WaitUntilShown(dialog);
        if (opening == 0) {
            // The first opening moves the window away from where it appeared, so that the later
            // ones have a place to return to that differs from the default.
            dialog.move(dialog.pos() + QPoint(37, -23));
            testkit::WaitUntil([&] { return dialog.geometry().topLeft() != last; });
        } else {
            EXPECT_EQ(dialog.geometry().topLeft(), last);
        }
        // Measured again in each round just before closing. A drift of even one pixel for each
        // opening would show at the next comparison.
        last = dialog.geometry().topLeft();
        dialog.reject();
        EXPECT_EQ(ReadProgramString("forms\\FpropTesto", "Left"), std::to_string(last.x()));
        EXPECT_EQ(ReadProgramString("forms\\FpropTesto", "Top"), std::to_string(last.y()));
    }
}

TEST_F(PageWindow, FrameTabOfAPageShownAloneOpensTheCodeTab) {
    TFpropTesto dialog;
    // The frame tab is asked for, but the page stands alone in the editor. The tab is hidden then,
    // and the window must fall back to the code tab.
    Open(dialog, TFpropTesto::tabFrame);
    EXPECT_FALSE(dialog.FrameTabShown());
    EXPECT_EQ(dialog.ActiveTab(), TFpropTesto::tabCode);
}

TEST_F(PageWindow, TheScriptTabShowsTheStoredHeadCodeAndStoresOnlyAnEdit) {
    struct Case {
        const char* stored;  // nullptr: the page has no second block
        const char* typed;   // nullptr: OK without edits
        const char* after;   // the code the page holds after OK
    };
    const Case cases[] = {
        {"<meta name=\"a\"> !RefI:ffffffff", nullptr, "<meta name=\"a\"> !RefI:ffffffff"},
        {"<meta name=\"a\">", "<script>\r\nx=1;\r\n</script>", "<script>\r\nx=1;\r\n</script>"},
        {nullptr, nullptr, "<none>"},
        {nullptr, "<base target=\"_top\">", "<base target=\"_top\">"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.stored ? c.stored : "(none)") + " / " + (c.typed ? c.typed : "(no edit)"));
        // The same page serves every row, so its second block is set or dropped explicitly each
        // time; otherwise a row would start with the code of the one before.
        TOKWtesto* text = Work();
        if (c.stored)
            text->SetSecondBlock(testkit::WrapperStream(c.stored));
        else
            text->DropSecondBlock();
        const std::string before = text->SecondBlock() ? text->SecondBlock()->Bytes() : "<none>";
        TFpropTesto dialog;
        Open(dialog, TFpropTesto::tabCode);
        EXPECT_EQ(testkit::PanelCode(*dialog.CodePanel), c.stored ? c.stored : "");
        if (c.typed) testkit::TypeCode(*dialog.CodePanel, c.typed);
        dialog.BOkClick();
        EXPECT_EQ(testkit::WrapperCode(text->SecondBlock()), c.after);
        // For a row without typing, the stored bytes are compared too. Code that reads the same
        // could still have been written in another form.
        if (!c.typed) {
            EXPECT_EQ(text->SecondBlock() ? text->SecondBlock()->Bytes() : "<none>", before);
        }
    }
}

TEST_F(PageWindow, BackgroundModeOutsideItsRangeIsReadAsNone) {
    // Set in the document's page and in the working copy, so the bad value is there whichever of
    // the two the window reads.
    page->Rec().Set<pg::BackMode>(7);
    Work()->Rec().Set<pg::BackMode>(7);
    TFpropTesto dialog;
    Open(dialog, TFpropTesto::tabText);
    EXPECT_FALSE(dialog.CBfixed->isChecked());
    EXPECT_FALSE(dialog.CBnotile->isChecked());
    dialog.BOkClick();
    // The value outside the range was shown as no mode ticked, and OK writes that as 0, so the 7
    // is gone.
    EXPECT_EQ(Work()->Rec().Get<pg::BackMode>(), 0);
}

TEST_F(PageWindow, SlidesStayUnlessTheirTabWasShown) {
    TOKWtesto* next = testkit::AddPage(set, "<Z S0 >next");
    // The target of a slide is kept by the page's id, and -1 means that there is none.
    Work()->Rec().Set<pg::SlidePage>(next->GetId());
    Work()->Rec().Set<pg::SlideInterval>(5);
    {
        TFpropTesto dialog;
        Open(dialog, TFpropTesto::tabText);
        dialog.EditTit->setText("Renamed");
        // Unticked from the test while the slides tab has not been opened. OK must ignore it and
        // keep the target and the interval, as the tab's controls were not yet in the user's
        // hands.
        dialog.CBchangepage->setChecked(false);
        dialog.BOkClick();
        EXPECT_EQ(Work()->Rec().GetStr<pg::Title>(), "Renamed");
        EXPECT_EQ(Work()->Rec().Get<pg::SlidePage>(), next->GetId());
        EXPECT_EQ(Work()->Rec().Get<pg::SlideInterval>(), 5);
    }
    {
        TFpropTesto dialog;
        Open(dialog, TFpropTesto::tabSlides);
        // With the slides tab opened first the same box counts, and unticking it clears the
        // target.
        EXPECT_TRUE(dialog.SlidesVisited());
        dialog.CBchangepage->click();  // unticked: the target goes
        dialog.BOkClick();
        EXPECT_EQ(Work()->Rec().Get<pg::SlidePage>(), -1);
    }
}

TEST_F(PageWindow, DefinedHereWithTheChooserCancelledStoresGlobal) {
    // Starts from -2 so that the -1 expected at the end must have been written by OK and cannot be
    // the value left from before.
    Work()->Rec().Set<pg::HeaderPage>(-2);
    SetModalRunner([](QDialog&) { return int(QDialog::Rejected); });
    TFpropTesto dialog;
    Open(dialog, TFpropTesto::tabHeader);
    // A real click is used because the chooser is opened by the button's own signal. No page comes
    // back, so OK falls back to the global header.
    dialog.RGhead->button(2)->click();  // the chooser opens at once and is cancelled
    EXPECT_EQ(dialog.HeaderPage(), nullptr);
    dialog.BOkClick();
    EXPECT_EQ(Work()->Rec().Get<pg::HeaderPage>(), -1);
}

// The chosen header is kept by id and counts only as a live page of the
// open hypertext: another hypertext's page with the same number, or an
// object that is no page, leaves the choice as it was.
TEST_F(PageWindow, AChosenHeaderCountsOnlyAsAPageOfTheOpenHypertext) {
    TOKWset other;
    other.NewDocument();
    TOKWtesto* mine = testkit::AddPage(set, "<Z S0 >head");
    // Pages are added to the other document until the numbers meet. A check by number alone would
    // then take the foreign page for the one in this document.
    TOKWtesto* foreign = testkit::AddPage(other, "<Z S0 >elsewhere");
    while (foreign->Index() < mine->Index()) foreign = testkit::AddPage(other, "<Z S0 >elsewhere");
    // Guards the point of the test: with different ids the foreign page would be refused for a
    // simpler reason.
    ASSERT_EQ(foreign->GetId(), mine->GetId());
    TOKWoggetto* link = testkit::Add(set, internetLink, "link");
    const struct {
        const char* what;
        TOKWoggetto* chosen;
        bool taken;
    } cases[] = {
        {"a page of the hypertext", mine, true},
        {"another hypertext's page", foreign, false},
        {"a link", link, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The first case stores a header, so the record goes back to -2 before each case. A
        // refused choice must leave exactly this value.
        Work()->Rec().Set<pg::HeaderPage>(-2);
        SetModalRunner([&c](QDialog& d) {
            auto* chooser = dynamic_cast<TFCollega*>(&d);
            if (!chooser) return int(QDialog::Rejected);
            chooser->ChosenObject = c.chosen;
            return int(QDialog::Accepted);
        });
        TFpropTesto dialog;
        Open(dialog, TFpropTesto::tabHeader);
        dialog.BheadClick(false);
        // The runner holds a reference to this round's case, so it is taken away before the round
        // ends.
        SetModalRunner({});
        EXPECT_EQ(dialog.HeaderPage(), c.taken ? c.chosen : nullptr);
        dialog.BOkClick();
        // A page that was taken is stored by its id; the foreign page and the link leave -2 in
        // place.
        EXPECT_EQ(Work()->Rec().Get<pg::HeaderPage>(), c.taken ? mine->GetId() : -2);
    }
}

TEST_F(PageWindow, HeaderPreviewTakesHalfOfBothPreviewsOnEveryResize) {
    TFpropTesto dialog;
    Open(dialog, TFpropTesto::tabHeader);
    // The middle height is odd, so that the sum of the two previews can be odd as well. The half
    // is rounded down: previews of 301 together would give the header 150.
    for (int height : {480, 541, 600}) {
        SCOPED_TRACE(height);
        // A split the user moved goes back to halves on the next resize.
        dialog.SplitterHF->setSizes({40, 400});
        dialog.resize(640, height);
        QApplication::processEvents();
        const int previews = dialog.ICheader->height() + dialog.ICfooter->height();
        // Guards against previews that are squeezed to nothing, where the comparison below would
        // hold without proving anything.
        ASSERT_GT(previews, 40);
        EXPECT_EQ(dialog.ICheader->height(), previews / 2);
    }
}

TEST_F(PageWindow, TheFramePageIsSelectedAgainOnceAfterTheCountdown) {
    auto* frame = dynamic_cast<TOKWFrame*>(Shown()->Frame);
    ASSERT_NE(frame, nullptr);
    // The frame tab is shown only for a page inside a frameset, so the editor's frame is split
    // first.
    ASSERT_TRUE(frame->Split(0, 80));
    QApplication::processEvents();
    // A second page in the list, so that finding the right one selected is not simply a matter of
    // there being one page.
    testkit::AddPage(set, "<Z S0 >other");
    TFpropTesto dialog;
    Open(dialog, TFpropTesto::tabFrame);
    ASSERT_TRUE(dialog.FrameTabShown());
    dialog.RGnuova->button(1)->click();  // "master": the list shows the frameset's page
    TOKWoggetto* shown = dialog.OKWListViewPag->GetSelectedObject();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown, page);
    ASSERT_TRUE(dialog.TimerPag->Enabled());
    // Takes away both the selection and the current row, as an update of the list may do, and
    // checks that the list really reports nothing before the timer is stepped.
    auto lose = [&] {
        dialog.OKWListViewPag->clearSelection();
        dialog.OKWListViewPag->setCurrentItem(nullptr);
        ASSERT_EQ(dialog.OKWListViewPag->GetSelectedObject(), nullptr);
    };
    lose();
    // The timer is stepped by hand, so the test does not depend on real time. One step is enough
    // to run the countdown out and select the page again.
    SharedTimer().Timer();  // one 100 ms step
    EXPECT_EQ(dialog.OKWListViewPag->GetSelectedObject(), shown);
    // One shot: it does not fight the user afterwards.
    EXPECT_FALSE(dialog.TimerPag->Enabled());
    lose();
    SharedTimer().Timer();
    EXPECT_EQ(dialog.OKWListViewPag->GetSelectedObject(), nullptr);
    // Closing stops an armed countdown.
    dialog.Tabs->setCurrentWidget(dialog.TabText);
    // Leaving the frame tab and coming back arms the countdown again, which the check on closing
    // needs. Left running, it would reach into a closed window.
    dialog.Tabs->setCurrentWidget(dialog.TabFrame);
    ASSERT_TRUE(dialog.TimerPag->Enabled());
    dialog.reject();
    EXPECT_FALSE(dialog.TimerPag->Enabled());
}

TEST_F(PageWindow, ThePageChooserIsTheKeptLinkDialogUnlessThatOneIsRunning) {
    TOKWtesto* other = testkit::AddPage(set, "<Z S0 >other");
    struct Case {
        bool kept;         // the main window keeps a link dialog
        bool keptRunning;  // ... and it is on screen
        bool usesKept;
    };
    // Three situations: no kept dialog, one that is free, and one that is already on screen. Only
    // the free one may be used, since a window that is open cannot be run a second time for
    // another purpose.
    const Case cases[] = {{false, false, false}, {true, false, true}, {true, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kept) + std::to_string(c.keptRunning));
        std::unique_ptr<TFCollega> kept;
        if (c.kept) {
            kept = std::make_unique<TFCollega>();
            // Leftovers of an earlier use. The runner below expects a mode for choosing a page and
            // an anchor of -1, so a kept dialog must be set up anew each time.
            kept->Mode = TCollegaMode::NewSpecialLink;
            kept->Anchor = 3;
            FCollega() = kept.get();
            if (c.keptRunning) kept->show();
        }
        QDialog* ran = nullptr;
        TCollegaMode mode = TCollegaMode::LinkSelection;
        SetModalRunner([&](QDialog& d) {
            ran = &d;
            // The cast to a reference throws if any other window is run, so the test cannot pass
            // with the wrong dialog.
            auto& chooser = dynamic_cast<TFCollega&>(d);
            mode = chooser.Mode;
            EXPECT_EQ(chooser.StartObject, page);
            EXPECT_EQ(chooser.Anchor, -1);
            chooser.ChosenObject = other;
            return int(QDialog::Accepted);
        });
        TOKWoggetto* chosen = nullptr;
        ASSERT_TRUE(ChoosePage(page, chosen, nullptr));
        EXPECT_EQ(chosen, other);
        EXPECT_EQ(mode, TCollegaMode::ChoosePage);
        // Comparing addresses tells whether the kept dialog itself was run or a fresh one took its
        // place.
        EXPECT_EQ(ran == kept.get(), c.usesKept);
        // A cancel chooses nothing.
        SetModalRunner([](QDialog&) { return int(QDialog::Rejected); });
        chosen = nullptr;
        EXPECT_FALSE(ChoosePage(page, chosen, nullptr));
        EXPECT_EQ(chosen, nullptr);
        // The global pointer is cleared before the dialog it points to is freed at the end of the
        // round.
        FCollega() = nullptr;
    }
}

TEST_F(PageWindow, EnterInTheFrameSearchSearchesAndStaysOpen) {
    // The frame tab, where the search box is, shows only for a page in a frameset.
    auto* frame = dynamic_cast<TOKWFrame*>(Shown()->Frame);
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(frame->Split(0, 80));
    QApplication::processEvents();
    TFpropTesto dialog;
    Open(dialog, TFpropTesto::tabFrame);
    ASSERT_TRUE(dialog.FrameTabShown());
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    dialog.Esearch->setText("First");
    // Work queued by the change of text is done before Return is sent, so that the key meets the
    // finished state of the search.
    QApplication::processEvents();
    dialog.Esearch->setFocus();
    ASSERT_TRUE(dialog.Esearch->hasFocus());
    QTest::keyClick(dialog.Esearch, Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    // Return has to select the page found and nothing more. Besides staying visible, the window
    // must not have noted a confirmation.
    EXPECT_FALSE(dialog.Confirmed);
    TOKWoggetto* found = dialog.OKWListViewPag->GetSelectedObject();
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetName(), "First");
}

}  // namespace
}  // namespace tavora
