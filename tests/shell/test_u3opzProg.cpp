// The program options and e-mail settings on a fresh option store, the Tools
// menu around them, F1 in a modal dialog, and what the options change at the
// next start; files dropped on the window.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

#include "document/uOKWset.h"
#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWframeSet.h"
#include "foundation/RvSpellEngine.h"
#include "foundation/RvSpellers.h"
#include "foundation/uDataFolders.h"
#include "foundation/uRegOptions.h"
#include "foundation/uflviewCore.h"
#include "platform/Desktop.h"
#include "shell/u3email.h"
#include "shell/u3opzProg.h"
#include "shell/uStartup.h"
#include "tests/shell/ShellTestKit.h"

#include "tests/TestMain.h"

namespace tavora {
namespace {

// Knows every word; enough for the checker to open.
class FakeEngine : public ISpellEngine {
public:
    std::string Encoding() const override { return "UTF-8"; }
    bool Spell(const QString&) override { return true; }
    QStringList Suggest(const QString&) override { return {}; }
};

class ProgramOptions : public testkit::MainWindowFixture {
protected:
    void SetUp() override {
        // Two dictionaries in a folder of the test's own, opened by the fake.
        QDir dir(dictionaries.path());
        for (const char* name : {"en_US.aff", "en_US.dic", "it_IT.aff", "it_IT.dic"}) {
            QFile file(dir.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        SetDictionaryFolders({dictionaries.path().toStdString() + "/"});
        MainWindowFixture::SetUp();
        if (HasFatalFailure()) return;
        form->Speller.EngineFactory = [](const std::string&, const std::string&) {
            return std::make_unique<FakeEngine>();
        };
        SetProgramLauncher([this](const QString& program, const QStringList& arguments) {
            launched.push_back(QStringList{program} + arguments);
            return true;
        });
    }
    void TearDown() override {
        SetProgramLauncher(nullptr);
        MainWindowFixture::TearDown();
        SetDictionaryFolders({});
    }
    // Runs `inside` once the modal dialog of the next command is up.
    void WhenModal(std::function<void(QWidget*)> inside) {
        QTimer::singleShot(0, [inside] {
            QWidget* modal = QApplication::activeModalWidget();
            ASSERT_NE(modal, nullptr);
            inside(modal);
        });
    }

    QTemporaryDir dictionaries;
    std::vector<QStringList> launched;
};

TEST_F(ProgramOptions, StoredValuesShownAndWritten) {
    struct Case {
        const char* name;
        const char* stored;  // nullptr: not stored
        std::function<bool(TFopzProg&)> shown;
    } cases[] = {
        {"TipOfTheDay", nullptr, [](TFopzProg& d) { return !d.CBSugg->isChecked() && !d.CBautohide->isEnabled(); }},
        {"TipOfTheDay", "1", [](TFopzProg& d) { return d.CBSugg->isChecked() && d.CBautohide->isEnabled(); }},
        {"Bak", nullptr, [](TFopzProg& d) { return d.CBbak->isChecked(); }},
        {"Bak", "0", [](TFopzProg& d) { return !d.CBbak->isChecked(); }},
        {"Bak", "yes", [](TFopzProg& d) { return d.CBbak->isChecked(); }},
        {"undoDeep", nullptr, [](TFopzProg& d) { return d.EundoDeep->value() == 20; }},
        {"maxCacheImg", nullptr, [](TFopzProg& d) { return d.EmaxCacheImg->value() == 20; }},
        {"TimeSave", nullptr, [](TFopzProg& d) { return d.EditTime->value() == 5; }},
        {"Cursors", "7", [](TFopzProg& d) { return d.RGcursors->checkedId() == 0; }},
        {"Cursors", "x", [](TFopzProg& d) { return d.RGcursors->checkedId() == 0; }},
        {"Cursors", "2", [](TFopzProg& d) { return d.RGcursors->checkedId() == 2; }},
    };
    for (const Case& c : cases) {
        WriteOptionString(c.name, c.stored ? c.stored : "");
        TFopzProg dialog(*form);
        dialog.show();
        EXPECT_TRUE(c.shown(dialog)) << c.name << "=" << (c.stored ? c.stored : "(none)");
        dialog.reject();
    }
}

// Two copies of the program sharing one settings folder, each with the
// window open: OK in one writes back only what was changed there, so the
// other's change, OK'd first, stands.
TEST_F(ProgramOptions, OkWritesOnlyWhatTheWindowChangedSoAnotherCopysChangeStands) {
    WriteOptionString("Bak", "1");
    WriteOptionString("TipOfTheDay", "0");
    WriteOptionString("undoDeep", "20");
    WriteProgramString("orto", "matchfilelang", "0");
    TFopzProg first(*form), second(*form);
    first.show();
    second.show();
    first.CBbak->setChecked(false);
    first.EundoDeep->setValue(33);
    first.OkClick();
    EXPECT_EQ(ReadOptionString("Bak"), "0");
    EXPECT_EQ(ReadOptionString("undoDeep"), "33");
    second.CBSugg->setChecked(true);
    second.CBmatch->setChecked(true);
    second.OkClick();
    EXPECT_EQ(ReadOptionString("Bak"), "0");
    EXPECT_EQ(ReadOptionString("undoDeep"), "33");
    EXPECT_EQ(ReadOptionString("TipOfTheDay"), "1");
    EXPECT_EQ(ReadProgramString("orto", "matchfilelang"), "1");
    // A value changed back to what the window showed is not written: the
    // other copy's value stays.
    TFopzProg third(*form);
    third.show();
    WriteOptionString("undoDeep", "44");  // another copy meanwhile
    third.EundoDeep->setValue(50);
    third.EundoDeep->setValue(33);
    third.OkClick();
    EXPECT_EQ(ReadOptionString("undoDeep"), "44");
}

// On a fresh profile every option shows what the program does, and Ok
// without a change leaves the program doing it.
TEST_F(ProgramOptions, OnAFreshProfileEveryOptionShowsTheValueInForce) {
    TOKWCustomFrameSet* editor = form->FrameSet();
    ASSERT_NE(editor, nullptr);
    TMainForm& f = *form;
    struct Case {
        const char* option;
        std::function<int(TFopzProg&)> shown;
        std::function<int()> inForce;
    };
    const Case cases[] = {
        {"Automatically show errors", [](TFopzProg& d) { return int(d.CBauto->isChecked()); },
         [&] { return int(editor->AutoSpellCheck()); }},
        {"Tip of the day", [](TFopzProg& d) { return int(d.CBSugg->isChecked()); },
         [] { return int(ChooseStartScreen(false) == TStartScreen::Tips); }},
        {"Typographic quotes", [](TFopzProg& d) { return int(d.CBVirgolette->isChecked()); },
         [&] { return int(editor->AutoEngQuote); }},
        {"Alt text", [](TFopzProg& d) { return int(d.CBalt->isChecked()); },
         [&] { return int(f.mainOKWset().CopyAltText); }},
        {"Backup", [](TFopzProg& d) { return int(d.CBbak->isChecked()); },
         [&] { return int(f.mainOKWset().MakeBackup); }},
        {"Left border", [](TFopzProg& d) { return int(d.CBbordo->isChecked()); },
         [&] { return int(!f.PanelBordo->isHidden()); }},
        {"Search on top", [](TFopzProg& d) { return int(d.CBcercaTop->isChecked()); },
         [&] { return int(f.SearchOnTop); }},
        {"Save reminder", [](TFopzProg& d) { return int(d.CBpromem->isChecked()); },
         [&] { return int(f.TimerSave->isActive()); }},
        {"Save reminder minutes", [](TFopzProg& d) { return d.EditTime->value(); },
         [&] { return f.TimerSave->interval() / 60000; }},
        {"Images kept", [](TFopzProg& d) { return d.EmaxCacheImg->value(); },
         [&] { return f.mainOKWset().MaxCacheImg; }},
        {"Undo steps", [](TFopzProg& d) { return d.EundoDeep->value(); }, [&] { return f.mainOKWset().UndoDeep(); }},
        {"Forms", [](TFopzProg& d) { return d.EformLim->value(); }, [&] { return f.FormLim; }},
        {"Drive sizes", [](TFopzProg& d) { return int(d.CBsuppress->isChecked()); },
         [] { return int(SuppressDriveOption); }},
        {"Folder monitor", [](TFopzProg& d) { return int(d.CBmonitor->isChecked()); },
         [] { return int(FolderMonitorOption == 1); }},
    };
    std::vector<int> before;
    for (const Case& c : cases) before.push_back(c.inForce());
    WhenModal([&](QWidget* modal) {
        auto* dialog = static_cast<TFopzProg*>(modal);
        for (const Case& c : cases) EXPECT_EQ(c.shown(*dialog), c.inForce()) << c.option;
        dialog->OkClick();
    });
    form->Action("ToolsProgramOptions")->trigger();
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].inForce(), before[i]) << cases[i].option;
}

TEST_F(ProgramOptions, BrowsersAndExtensions) {
    // Two browsers counted, one stored: the second row is empty.
    WriteProgramString("Browser", "num", "2");
    WriteProgramString("Browser\\0", "Name", "Firefox");
    WriteProgramString("Browser\\0", "appPath", "/usr/bin/firefox");
    WriteProgramString("ext\\.pdf", "comp", "3");
    WriteProgramString("ext\\.pdf", "appPath", "/usr/bin/evince");
    WriteProgramString("ext\\.zip", "comp", "1");
    {
        TFopzProg dialog(*form);
        dialog.show();
        ASSERT_EQ(dialog.ListViewBrowser->topLevelItemCount(), 2);
        EXPECT_EQ(dialog.ListViewBrowser->topLevelItem(0)->text(0), "Firefox");
        EXPECT_EQ(dialog.ListViewBrowser->topLevelItem(1)->text(0), "");
        EXPECT_EQ(dialog.EbrowseP->text(), "/usr/bin/firefox");
        ASSERT_EQ(dialog.ListViewExt->count(), 2);
        dialog.reject();
    }
    // Deleting rows is one of the window's changes: written at OK only.
    const auto deleteRows = [](TFopzProg& dialog) {
        dialog.ListViewExt->setCurrentRow(
            dialog.ListViewExt->row(dialog.ListViewExt->findItems(".pdf", Qt::MatchExactly)[0]));
        EXPECT_EQ(dialog.EappPath->text(), "/usr/bin/evince");
        dialog.DeleteExtension();
        dialog.ListViewBrowser->setCurrentItem(dialog.ListViewBrowser->topLevelItem(1));
        dialog.DeleteBrowser();
        ASSERT_EQ(dialog.ListViewBrowser->topLevelItemCount(), 1);
    };
    {
        TFopzProg dialog(*form);
        dialog.show();
        deleteRows(dialog);
        dialog.reject();
    }
    EXPECT_EQ(ReadProgramString("ext\\.pdf", "appPath"), "/usr/bin/evince");
    EXPECT_EQ(ReadProgramString("ext\\.pdf", "comp"), "3");
    EXPECT_EQ(ReadProgramString("Browser", "num"), "2");
    {
        TFopzProg dialog(*form);
        dialog.show();
        deleteRows(dialog);
        // ".zip" deleted and typed in again stays, with the row's values.
        dialog.ListViewExt->setCurrentRow(0);
        ASSERT_EQ(dialog.ListViewExt->currentItem()->text(), ".zip");
        dialog.DeleteExtension();
        ASSERT_EQ(dialog.ListViewExt->count(), 0);
        dialog.AddExtension();
        dialog.ListViewExt->closePersistentEditor(dialog.ListViewExt->currentItem());
        QApplication::processEvents();
        ASSERT_FALSE(dialog.EditingCaption());
        dialog.ListViewExt->currentItem()->setText(".zip");
        dialog.OkClick();
        EXPECT_FALSE(dialog.isVisible());
    }
    EXPECT_TRUE(ReadProgramString("ext\\.pdf", "appPath").empty());
    EXPECT_TRUE(ReadProgramString("ext\\.pdf", "comp").empty());
    EXPECT_EQ(ReadProgramString("ext\\.zip", "comp"), "0");
    EXPECT_EQ(ReadProgramString("Browser", "num"), "1");

    // A new row still captioned ".new" when OK is pressed is stored so.
    TFopzProg dialog(*form);
    dialog.SetPage(1);
    dialog.show();
    dialog.activateWindow();
    QApplication::processEvents();
    dialog.AddExtension();
    EXPECT_TRUE(dialog.EditingCaption());
    // Closing while a caption is being edited is refused.
    dialog.reject();
    EXPECT_TRUE(dialog.isVisible());
    dialog.ListViewExt->closePersistentEditor(dialog.ListViewExt->currentItem());
    dialog.setFocus();
    QApplication::processEvents();
    ASSERT_FALSE(dialog.EditingCaption());
    dialog.OkClick();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(ReadProgramString("ext\\.new", "comp"), "0");
    EXPECT_EQ(ReadProgramString("Browser", "num"), "1");
}

// A browser's path is launched as file-system bytes, so the window shows
// and stores it as the file system spells it.
TEST_F(ProgramOptions, ABrowserPathOutsideAsciiIsShownAndStoredAsAFileName) {
    const QString stored = QStringLiteral("/opt/Navigateur \u00E9t\u00E9/nav");
    const QString typed = QStringLiteral("/opt/\u0411\u0440\u0430\u0443\u0437\u0435\u0440/nav");
    WriteProgramString("Browser", "num", "2");
    WriteProgramString("Browser\\0", "Name", "Stored");
    WriteProgramString("Browser\\0", "appPath", stored.toUtf8().toStdString());
    WriteProgramString("Browser\\1", "Name", "Typed");
    TFopzProg dialog(*form);
    dialog.show();
    ASSERT_EQ(dialog.ListViewBrowser->topLevelItemCount(), 2);
    dialog.ListViewBrowser->setCurrentItem(dialog.ListViewBrowser->topLevelItem(0));
    EXPECT_EQ(dialog.EbrowseP->text(), stored);
    dialog.ListViewBrowser->setCurrentItem(dialog.ListViewBrowser->topLevelItem(1));
    dialog.EbrowseP->setText(typed);
    emit dialog.EbrowseP->textEdited(typed);
    dialog.OkClick();
    EXPECT_EQ(ReadProgramString("Browser\\0", "appPath"), stored.toUtf8().toStdString());
    EXPECT_EQ(ReadProgramString("Browser\\1", "appPath"), typed.toUtf8().toStdString());
}

TEST_F(ProgramOptions, TheSpellTabListsTheDictionariesAndDisablingClosesTheEngine) {
    WriteOptionString("SpellDisable", "0");
    TFopzProg dialog(*form);
    dialog.show();
    EXPECT_EQ(dialog.CBlang->count(), 2);
    EXPECT_TRUE(form->Speller.IsOpen());
    EXPECT_TRUE(!dialog.PanelOrto->isHidden());
    dialog.cbdisable->setChecked(true);
    EXPECT_FALSE(form->Speller.IsOpen());
    EXPECT_FALSE(!dialog.PanelOrto->isHidden());
    EXPECT_EQ(ReadOptionString("SpellDisable"), "1");
    dialog.cbdisable->setChecked(false);
    EXPECT_EQ(ReadOptionString("SpellDisable"), "0");
    EXPECT_TRUE(!dialog.PanelOrto->isHidden());
    EXPECT_TRUE(form->Speller.IsOpen());
}

TEST_F(ProgramOptions, TheEngineOptionsAreShownAndWritten) {
    WriteOptionString("SpellDisable", "0");
    TSpellOptions options = form->Speller.Options();
    options |= SpellOptionBit(spoIgnoreRomanNumerals);
    options &= TSpellOptions(~SpellOptionBit(spoRateSuggestions));
    form->Speller.SetOptions(options);
    TFopzProg dialog(*form);
    dialog.show();
    ASSERT_TRUE(form->Speller.IsOpen());
    EXPECT_FALSE(dialog.PanelMS->isHidden());
    EXPECT_TRUE(dialog.LabelNoEngine->isHidden());
    EXPECT_TRUE(dialog.CBroman->isChecked());
    EXPECT_FALSE(dialog.CBrate->isChecked());
    dialog.CBrate->setChecked(true);
    dialog.CBroman->setChecked(false);
    dialog.OkClick();
    EXPECT_EQ(ReadProgramString("orto", "rate"), "1");
    EXPECT_EQ(ReadProgramString("orto", "roman"), "0");
    // Applied at once by the options.
    EXPECT_TRUE(form->Speller.HasOption(spoRateSuggestions));
    EXPECT_FALSE(form->Speller.HasOption(spoIgnoreRomanNumerals));
}

TEST_F(ProgramOptions, TheDictionaryFolderIsTakenOnlyWhenItHoldsADictionary) {
    WriteOptionString("SpellDisable", "0");
    WriteOptionString("SpellPath", "");
    QTemporaryDir german, empty;
    for (const char* name : {"de_DE.aff", "de_DE.dic"}) {
        QFile file(QDir(german.path()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QFile lone(QDir(empty.path()).filePath("fr_FR.aff"));  // no ".dic" beside it
    ASSERT_TRUE(lone.open(QIODevice::WriteOnly));
    lone.close();
    const std::string warning = "Try another folder! No dictionary has been found in the folder: ";
    struct Case {
        std::string folder;  // "" cancels the folder dialog
        bool taken;
        bool warned;
    } cases[] = {
        {"", false, false},
        {empty.path().toStdString(), false, true},
        {german.path().toStdString() + "/", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        TFopzProg dialog(*form);
        dialog.show();
        ASSERT_EQ(dialog.CBlang->count(), 2);
        // A browser row typed in but not stored yet survives the reload.
        dialog.AddBrowser();
        const int rows = dialog.ListViewBrowser->topLevelItemCount();
        dialog.ChooseDictionaryFolder = [&c](std::string& folder) {
            folder = c.folder;
            return !c.folder.empty();
        };
        responder.messages.clear();
        dialog.BaddDllLex->click();
        const bool warned = !responder.messages.empty() && responder.messages.front().rfind(warning, 0) == 0;
        EXPECT_EQ(warned, c.warned);
        EXPECT_EQ(ReadOptionString("SpellPath") == german.path().toStdString() + "/", c.taken);
        EXPECT_EQ(dialog.CBlang->count(), c.taken ? 3 : 2);
        EXPECT_TRUE(form->Speller.IsOpen());
        EXPECT_EQ(dialog.ListViewBrowser->topLevelItemCount(), rows);
        dialog.reject();
        WriteOptionString("SpellPath", "");
        SpellerFolder.clear();
    }
}

TEST_F(ProgramOptions, TheEngineStartsAgainAlsoAfterCancel) {
    WriteOptionString("SpellDisable", "0");
    form->Speller.Close();
    form->UpdateSpellItems();
    // Closed, the items stay enabled: they tell what is missing.
    EXPECT_TRUE(form->Action("PageSpellCheck")->isEnabled());
    EXPECT_TRUE(form->Action("HypertextSpellCheck")->isEnabled());
    // Cancelled: the engine starts again all the same.
    WhenModal([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
    form->Action("ToolsProgramOptions")->trigger();
    EXPECT_TRUE(form->Speller.IsOpen());
    EXPECT_TRUE(form->Action("PageSpellCheck")->isEnabled());
    EXPECT_TRUE(form->Action("HypertextSpellCheck")->isEnabled());
    EXPECT_TRUE(form->Ready);
    // "&Options and browsers..." opens the Browser tab.
    int tab = -1;
    WhenModal([&tab](QWidget* modal) {
        tab = modal->findChild<QTabWidget*>("Tabs")->currentIndex();
        static_cast<QDialog*>(modal)->reject();
    });
    form->Action("PreviewOptions")->trigger();
    EXPECT_EQ(tab, 3);
}

TEST_F(ProgramOptions, EmailSettingsAndF1InTheModalDialog) {
    WriteOptionString("email1", "me@example.org");
    WriteOptionString("smtp1", "mail.example.org");
    // Changed and closed with the close box: the old values stay.
    WhenModal([](QWidget* modal) {
        auto* dialog = static_cast<TFemail*>(modal);
        EXPECT_EQ(dialog->Email->text(), "me@example.org");
        EXPECT_EQ(dialog->Esmtp->text(), "mail.example.org");
        dialog->Email->setText("other@example.org");
        // F1 asks for the help reader on the examples.
        QTest::keyClick(dialog, Qt::Key_F1);
        dialog->close();
    });
    const std::string examples = UserDataPath("es_okw/index.okw");
    QFile(QString::fromStdString(examples)).open(QIODevice::WriteOnly);
    form->Action("ToolsEmailOptions")->trigger();
    EXPECT_EQ(ReadOptionString("email1"), "me@example.org");
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0].mid(1), (QStringList{"/HELP", QString::fromStdString(form->ExamplesStartFile())}));
    QFile::remove(QString::fromStdString(examples));
    // Emptied and confirmed: stored empty, so the next mail asks again.
    WhenModal([](QWidget* modal) {
        auto* dialog = static_cast<TFemail*>(modal);
        dialog->Email->clear();
        dialog->Esmtp->setText("smtp.example.org");
        dialog->BOkClick();
    });
    form->Action("ToolsEmailOptions")->trigger();
    EXPECT_EQ(ReadOptionString("email1"), "");
    EXPECT_EQ(ReadOptionString("smtp1"), "smtp.example.org");
}

TEST_F(ProgramOptions, LeftBorderSetInTheOptionsShowsAtTheNextStart) {
    WriteOptionString("BordoSx", "0");
    Start({"tavora"});
    EXPECT_TRUE(form->PanelBordo->isHidden());
    WhenModal([](QWidget* modal) {
        auto* dialog = static_cast<TFopzProg*>(modal);
        dialog->CBbordo->setChecked(true);
        dialog->OkClick();
    });
    form->Action("ToolsProgramOptions")->trigger();
    ASSERT_EQ(ReadOptionString("BordoSx"), "1");
    EXPECT_FALSE(form->IsModified());
    ASSERT_TRUE(form->close()) << (responder.messages.empty() ? "" : responder.messages.back());
    Start({"tavora"});
    EXPECT_FALSE(form->PanelBordo->isHidden());
    testkit::KeepPicture(*form, "options-left-border.png");
}

TEST_F(ProgramOptions, AHypertextDroppedOnTheWindowOpens) {
    // A saved hypertext to drop.
    form->Action("FileNew")->trigger();
    TOKWboxView* body = form->FrameSet()->GetMainPageBox();
    body->setFocus();
    QTest::keyClicks(body, "dropped");
    saveAs = data.path().toStdString() + "/dropped.okw";
    form->Action("FileSaveAs")->trigger();
    ASSERT_TRUE(QFile::exists(QString::fromStdString(saveAs)));
    form->Action("FileNew")->trigger();
    ASSERT_NE(form->FileName, saveAs);

    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(saveAs))});
    // As a drag from a file manager arrives: it enters, then drops.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &drop);
    ASSERT_TRUE(responder.messages.empty()) << responder.messages.back();
    EXPECT_EQ(form->FileName, saveAs);
    body = form->FrameSet()->GetMainPageBox();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->Paragraphs[std::size_t(body->FirstBodyIndex())]->Text, "dropped");
}

}  // namespace
}  // namespace tavora

TAVORA_TEST_APPLICATION(QApplication);
