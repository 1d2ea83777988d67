// The publishing commands: FTP publishing of the whole hypertext and of the
// current page through a fake FTP window and wizard, the export progress
// text, the browser previews (the default browser through the launcher seam,
// a configured one as a script that records its arguments), the commands
// that only open the FTP window, and opening a ".ftpc" file.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QStatusBar>
#include <QTest>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "convert/widgets/uOKWListHtmlToTx.h"
#include "dialogs/uDialogHost.h"
#include "document/uOKWfile.h"
#include "document/uOKWset.h"
#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWframeSet.h"
#include "editor/widgets/uOKWpage.h"
#include "editor/widgets/uOKWvisu.h"
#include "foundation/uRegOptions.h"
#include "platform/Desktop.h"
#include "platform/Environment.h"
#include "platform/Messages.h"
#include "platform/SecretStore.h"
#include "publish/uFtpConfig.h"
#include "publish/widgets/u3ftpF.h"
#include "shell/uMainForm.h"
#include "shell/uPublishSeams.h"
#include "tests/convert/SiteFixture.h"
#include "tests/publish/FtpTestServer.h"
#include "tests/shell/ShellTestKit.h"

#include "tests/TestMain.h"

TAVORA_TEST_APPLICATION(QApplication);

namespace tavora {
namespace {

namespace fs = std::filesystem;

class MainFormPublish : public testkit::MainWindowFixture {
protected:
    void SetUp() override {
        InstallPageObjectFactory();  // the page objects the program makes at start
        // Temporary folders (and so the exported pages) under a name with a
        // "#" and a blank, the characters a file address must encode.
        savedTempRoot = CurrentEnvironment().tempRoot;
        CurrentEnvironment().tempRoot = data.path().toStdString() + "/tmp #1 x/";
        MainWindowFixture::SetUp();
        // The readers' cart script every export writes beside the pages.
        const fs::path templates = program.path().toStdString() + "/share/HtmlTemplates";
        fs::create_directories(templates);
        std::ofstream(templates / "js.js") << "// cart\n";
        PublishSeams().RunFtpPublishing = [this](TFtpMode mode, const std::vector<TOKWoggetto*>& files,
                                                 const std::vector<TOKWoggetto*>& written, QWidget*) {
            Publication p{mode, files, written, true, {}};
            p.buttonEnabled = form->Action("BInternet")->isEnabled();
            p.folderHolds = Exported();
            published.push_back(p);
        };
        PublishSeams().RunFtpWizard = [this](QWidget*) {
            ++wizardShown;
            return wizardConfirms;
        };
        PublishSeams().RunFtpDialog = [this](TFtpMode mode, bool generic, QWidget*) {
            opened.push_back({mode, generic});
        };
        PublishSeams().ImportFtpSettings = [this](const std::string& file, std::string& label) {
            imported.push_back(file);
            label = "Hosting";
            return importWorks;
        };
    }
    void TearDown() override {
        SetDocumentWriteSeam(nullptr);
        if (HasFailure())
            for (const std::string& m : responder.messages) std::cerr << "message: " << m << "\n";
        SetFileStepSeam(nullptr);
        SetProgramLauncher({});
        PublishSeams() = TPublishSeams();
        MainWindowFixture::TearDown();
        CurrentEnvironment().tempRoot = savedTempRoot;
    }

    // The complete site fixture saved as fixture.okw and opened.
    void OpenFixture() {
        // A new file each time: the one open is locked.
        path = data.path().toStdString() + "/fixture" + std::to_string(++fixtures) + ".okw";
        {
            Environment env = testkit::TestEnv();
            TOKWset set(&env);
            set.NewDocument();
            testkit::BuildCompleteSite(set);
            ASSERT_TRUE(set.SaveToFile(path)) << path;
        }
        form->LoadDocument(path, false);
        ASSERT_EQ(form->FileName, path);
    }
    std::string FtpFolder() { return form->mainOKWset().GetTempFolder() + "/TmpExpHtml"; }
    // The files of the FTP export folder, by name; empty when there is none.
    std::vector<std::string> Exported() {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(FtpFolder(), ec)) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    bool Holds(const std::vector<std::string>& names, const std::string& name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    }
    TOKWoggetto* PageNamed(const std::string& name) {
        TOKWset& set = form->mainOKWset();
        for (std::int32_t i = 0; i < set.Count(testoHtml); ++i)
            if (TOKWoggetto* page = set.GetObjectAt(testoHtml, i); page && !page->IsFree() && page->GetName() == name)
                return page;
        return nullptr;
    }
    bool Told(const std::string& prefix) {
        for (const std::string& m : responder.messages)
            if (m.rfind(prefix, 0) == 0) return true;
        return false;
    }

    struct Publication {
        TFtpMode mode;
        std::vector<TOKWoggetto*> files, written;
        bool buttonEnabled = true;
        std::vector<std::string> folderHolds;
    };
    std::vector<Publication> published;
    int wizardShown = 0, fixtures = 0;
    bool wizardConfirms = false;
    std::string path, savedTempRoot;
    std::vector<std::pair<TFtpMode, bool>> opened;
    std::vector<std::string> imported;
    bool importWorks = true;
};

TEST_F(MainFormPublish, GenericFtpAndSetupOpenTheFtpWindow) {
    form->Action("PublishGenericFtp")->trigger();
    form->Action("PublishSetup")->trigger();
    EXPECT_EQ(opened, (std::vector<std::pair<TFtpMode, bool>>{{TFtpMode::TransferFiles, true},
                                                              {TFtpMode::Configurations, false}}));
}

TEST_F(MainFormPublish, ASettingsFileIsImportedAndDeletedOnlyWhenAllowed) {
    const std::string file = data.path().toStdString() + "/host.ftpc";
    for (const int answer : {idNo, idYes}) {
        std::ofstream(file) << "[ftp settings]\n";
        responder.answers = {answer};
        form->OpenByExtension(file, false);
        EXPECT_EQ(QFile::exists(QString::fromStdString(file)), answer == idNo);
    }
    EXPECT_EQ(imported.size(), 2u);
    bool told = false;
    for (const auto& m : responder.messages) told = told || m == "FTP configuration \"Hosting\" added";
    EXPECT_TRUE(told);

    // A file that cannot be read is reported and kept, and nothing is asked.
    importWorks = false;
    std::ofstream(file) << "x";
    responder.answers = {idYes};
    form->OpenByExtension(file, false);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(file)));
    EXPECT_EQ(responder.answers.size(), 1u);
}

// The whole hypertext: the save question and the wizard come first; whatever
// ends the command, the export folder is gone and the button usable again.
TEST_F(MainFormPublish, WholeHypertextGoesToTheFtpWindowAndTheFolderGoes) {
    struct Case {
        const char* name;
        bool untitled, modified, saveFails;
        int answer;  // to "You must save the file locally first."
        const char* wizOk;
        bool wizardConfirms;
        int wizard;  // times the wizard shows
        bool publishes;
    };
    const Case cases[] = {
        {"wizard cancelled", false, false, false, 0, "", false, 1, false},
        {"wizard confirmed", false, false, false, 0, "", true, 1, true},
        {"configured before", false, false, false, 0, "1", false, 0, true},
        {"modified, saved", false, true, false, idYes, "1", false, 0, true},
        {"modified, save fails", false, true, true, idYes, "1", false, 0, false},
        {"modified, not saved", false, true, false, idNo, "1", false, 0, true},
        {"untitled, save cancelled", true, false, false, 0, "", true, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.untitled)
            Start({"tavora"});
        else
            OpenFixture();
        if (c.modified) {
            form->EditorModeEntered = true;
            form->mainOKWset().Modified = true;
        }
        WriteOptionString("wizOk", c.wizOk);
        wizardConfirms = c.wizardConfirms;
        wizardShown = 0;
        published.clear();
        responder.messages.clear();
        responder.answers = c.answer ? std::vector<int>{c.answer} : std::vector<int>{};
        std::vector<std::string> saveErrors;
        form->ShowErrorList = [&](const std::vector<std::string>& lines) { saveErrors = lines; };
        if (c.saveFails)
            SetDocumentWriteSeam([](int, const void*, std::size_t, std::int64_t) -> long {
                errno = ENOSPC;
                return -1;
            });
        form->Action("BInternet")->trigger();
        SetDocumentWriteSeam(nullptr);
        EXPECT_EQ(saveErrors.empty(), !c.saveFails);
        EXPECT_EQ(wizardShown, c.wizard);
        ASSERT_EQ(published.size(), c.publishes ? 1u : 0u);
        if (c.publishes) {
            const Publication& p = published[0];
            EXPECT_EQ(p.mode, TFtpMode::PublishHypertext);
            EXPECT_FALSE(p.buttonEnabled);
            EXPECT_TRUE(p.written.empty());  // every page
            for (const char* name : {"index.htm", "site_style.css", "site-000008.htm"})
                EXPECT_TRUE(Holds(p.folderHolds, name)) << name;
            bool photo = false;
            for (TOKWoggetto* f : p.files) photo = photo || f->GetName() == "Photo";
            EXPECT_TRUE(photo);
        }
        // A failed save keeps the edits marked unsaved.
        if (c.modified && c.answer == idYes) EXPECT_EQ(form->IsModified(), c.saveFails);
        EXPECT_FALSE(fs::exists(FtpFolder()));
        EXPECT_TRUE(form->Action("BInternet")->isEnabled());
        EXPECT_TRUE(form->Ready);
        EXPECT_TRUE(form->CommandReady);
        EXPECT_TRUE(form->statusBar()->currentMessage().isEmpty());
    }
}

// Typed and unsaved: Escape at the save question ends the command before
// anything happens; No, and the current-page command that asks nothing,
// publish with the edit still undoable, marked and the caret where it was.
TEST_F(MainFormPublish, AnUnsavedEditSurvivesThePublishCommands) {
    WriteOptionString("wizOk", "1");
    const struct {
        const char* command;
        std::vector<int> answers;
        bool asks, publishes;
    } cases[] = {
        {"BInternet", {idCancel}, true, false},
        {"BInternet", {idNo}, true, true},
        {"PublishCurrentPage", {}, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + (c.answers.empty() ? "" : " " + std::to_string(c.answers[0])));
        OpenFixture();
        if (HasFatalFailure()) return;
        TOKWCustomFrameSet* frameSet = form->FrameSet();
        if (frameSet->IsReadOnly()) form->Action("EditButton")->trigger();
        TOKWboxView* body = frameSet->GetMainPageBox();
        ASSERT_NE(body, nullptr);
        body->setFocus();
        QTest::keyClicks(body, "word");
        const std::string typed = body->Paragraphs[std::size_t(body->FirstBodyIndex())]->Text;
        const std::int32_t caret = body->Caret.CharIndex;
        ASSERT_GT(caret, 0);
        ASSERT_TRUE(form->IsModified());
        auto pageMarked = [frameSet] {
            bool marked = frameSet->Modified();
            for (TOKWpage* page : frameSet->GetShownPages()) marked = marked || (page && page->Modified);
            return marked;
        };
        ASSERT_TRUE(pageMarked());
        published.clear();
        responder.messages.clear();
        responder.answers = c.answers;
        form->Action(c.command)->trigger();
        EXPECT_EQ(Told("You must save the file locally first."), c.asks);
        EXPECT_EQ(published.size(), c.publishes ? 1u : 0u);
        EXPECT_FALSE(fs::exists(FtpFolder()));
        body = frameSet->GetMainPageBox();
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(body->Paragraphs[std::size_t(body->FirstBodyIndex())]->Text, typed);
        EXPECT_EQ(body->Caret.CharIndex, caret);
        EXPECT_TRUE(form->IsModified());
        EXPECT_TRUE(pageMarked()) << "the page's modified mark went";
        form->UndoButtonClick();
        body = frameSet->GetMainPageBox();
        ASSERT_NE(body, nullptr);
        EXPECT_NE(body->Paragraphs[std::size_t(body->FirstBodyIndex())]->Text, typed) << "nothing to undo";
    }
}

// A failed export is reported with its reason; the window still shows what
// was exported, and the folder goes all the same.
TEST_F(MainFormPublish, AFailedExportIsReportedAndLeavesNoFolder) {
    OpenFixture();
    WriteOptionString("wizOk", "1");
    SetFileStepSeam([](const std::string& step, const std::string& file) {
        return step == "create" && file.find("site_style.css") != std::string::npos ? 28 : 0;  // ENOSPC
    });
    form->Action("Pubblicaondixtestoinrete2")->trigger();
    EXPECT_TRUE(Told("Exporting, phase  -2 Error: "));
    ASSERT_EQ(published.size(), 1u);
    EXPECT_FALSE(Holds(published[0].folderHolds, "site_style.css"));
    EXPECT_FALSE(fs::exists(FtpFolder()));
    EXPECT_TRUE(form->Ready);
    EXPECT_EQ(form->FrameSet()->MainPageNumber(), form->mainOKWset().GetCoverPage());
}

// The current page: the page and the files it needs go to the window in its
// page mode; no save is asked; a cancelled wizard ends it with the window usable.
TEST_F(MainFormPublish, CurrentPageGoesToTheFtpWindowInPageMode) {
    OpenFixture();
    TOKWoggetto* page = PageNamed("Page 6");  // the picture with its rollover
    ASSERT_TRUE(page);
    form->FrameSet()->SetMainPageNumber(page->Index());
    form->EditorModeEntered = true;
    form->mainOKWset().Modified = true;

    wizardConfirms = false;
    form->Action("PublishCurrentPage")->trigger();
    EXPECT_EQ(wizardShown, 1);
    EXPECT_TRUE(published.empty());
    EXPECT_TRUE(form->Ready);

    WriteOptionString("wizOk", "1");
    form->Action("PublishCurrentPage")->trigger();
    ASSERT_EQ(published.size(), 1u);
    const Publication& p = published[0];
    EXPECT_EQ(p.mode, TFtpMode::PublishPage);
    page = PageNamed("Page 6");  // leaving the page stored it anew
    EXPECT_NE(std::find(p.written.begin(), p.written.end(), page), p.written.end());
    std::vector<std::string> files;
    for (TOKWoggetto* f : p.files) files.push_back(f->GetName());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"Over", "Photo"}));
    EXPECT_TRUE(Holds(p.folderHolds, form->mainOKWtoHtml().PageFileName(page, wmPage)));
    EXPECT_FALSE(Holds(p.folderHolds, "index.htm"));
    EXPECT_FALSE(fs::exists(FtpFolder()));
    EXPECT_TRUE(responder.messages.empty());
    EXPECT_EQ(form->FrameSet()->MainPageNumber(), page->Index());
}

TEST_F(MainFormPublish, FtpSwitchPublishesAfterStart) {
    OpenFixture();
    WriteOptionString("wizOk", "1");
    Start({"tavora", "/PFTP", path});
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->PendingAction == 7; }, 120000));
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(published[0].mode, TFtpMode::PublishHypertext);
}

TEST_F(MainFormPublish, ProgressShowsPhaseAndPercent) {
    const struct {
        int pag, tot, phase;
        const char* text;
    } cases[] = {{3, 8, 1, "Exporting, phase 1: 37%"},
                 {0, 0, 2, "Exporting, phase 2: 0%"},
                 {8, 8, 3, "Exporting, phase 3: 100%"}};
    for (const auto& c : cases) {
        form->mainOKWtoHtmlExpProgress(c.pag, c.tot, c.phase);
        EXPECT_EQ(form->statusBar()->currentMessage().toStdString(), c.text);
    }
}

// The default browser is the desktop's: the current page of an untitled
// document without a save; the whole hypertext opens at its cover page.
TEST_F(MainFormPublish, DefaultBrowserPreviewsGoThroughTheDesktop) {
    std::vector<QStringList> launched;
    SetProgramLauncher([&](const QString& program, const QStringList& args) {
        launched.push_back(QStringList{program} + args);
        return true;
    });
    form->Action("PreviewCurrentPage")->trigger();
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0].value(0), "xdg-open");
    const std::string page = launched[0].value(1).toStdString();
    EXPECT_NE(page.find("/TmpHP/"), std::string::npos) << page;
    EXPECT_TRUE(fs::is_regular_file(page)) << page;
    EXPECT_TRUE(responder.messages.empty());

    // The whole hypertext of an untitled document needs a save first: the
    // cancelled save ends it.
    launched.clear();
    form->Action("PreviewAllHypertext")->trigger();
    EXPECT_TRUE(launched.empty());
    EXPECT_TRUE(Told("To go on, you need first to save file locally, as .OKW."));

    OpenFixture();
    form->FrameSet()->SetMainPageNumber(PageNamed("Page 6")->Index());
    form->SetModified(false);  // showing a page is no edit
    responder.messages.clear();
    form->Action("PreviewAllHypertext")->trigger();
    EXPECT_TRUE(responder.messages.empty());  // a saved document is not saved again
    ASSERT_EQ(launched.size(), 1u);
    const std::string cover = launched[0].value(1).toStdString();
    EXPECT_EQ(fs::path(cover).filename(), "index.htm");
    EXPECT_TRUE(fs::is_regular_file(fs::path(cover).parent_path() / "site-000008.htm"));
    EXPECT_EQ(form->FrameSet()->MainPageNumber(), PageNamed("Page 6")->Index());
    EXPECT_FALSE(form->IsModified());
}

// A configured browser is started with the page's file address; the
// folder's "#" and blank are encoded, so the browser reads the right file.
TEST_F(MainFormPublish, ConfiguredBrowserGetsTheFileAddress) {
    const std::string record = data.path().toStdString() + "/args.txt";
    const std::string script = data.path().toStdString() + "/browser.sh";
    std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << record
                          << ".part'\nmv '" << record << ".part' '" << record << "'\n";
    fs::permissions(script, fs::perms::owner_all);
    WriteProgramString("Browser", "num", "3");
    WriteProgramString("Browser\\0", "Name", "Other");
    WriteProgramString("Browser\\0", "appPath", data.path().toStdString() + "/missing");
    WriteProgramString("Browser\\2", "Name", "Unset");
    WriteProgramString("Browser\\1", "Name", "Script");
    WriteProgramString("Browser\\1", "appPath", script);
    form->ApplyOptions();
    OpenFixture();
    TOKWoggetto* page = PageNamed("Page 6");
    form->FrameSet()->SetMainPageNumber(page->Index());
    QAction* item = nullptr;
    for (QAction* a : form->Menu("BrowserPreview")->actions())
        if (a->text() == "Current page in Script") item = a;
    ASSERT_TRUE(item);
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(record); }, 120000));
    std::ifstream in(record);
    std::vector<std::string> args;
    for (std::string line; std::getline(in, line);) args.push_back(line);
    ASSERT_EQ(args.size(), 1u);
    const QUrl url(QString::fromStdString(args[0]));
    page = PageNamed("Page 6");  // leaving the page stored it anew
    const std::string expected = form->mainOKWtoHtml().ExportPath() + form->mainOKWtoHtml().PageFileName(page, wmPage);
    EXPECT_NE(expected.find("#1 x/"), std::string::npos);
    EXPECT_TRUE(url.isLocalFile()) << args[0];
    EXPECT_TRUE(url.fragment().isEmpty()) << args[0];
    EXPECT_EQ(args[0].find(' '), std::string::npos) << args[0];
    EXPECT_EQ(url.toLocalFile().toStdString(), expected);
    EXPECT_TRUE(fs::is_regular_file(expected));

    // A browser that cannot start, or has no program, says so.
    for (const auto& [caption, message] : {std::pair{"All hypertext in Other", "Cannot start the browser"},
                                           std::pair{"Current page in Unset", "No program is set for this browser"}}) {
        responder.messages.clear();
        // The whole hypertext asks to save the page shown first: not now.
        responder.answers = {idNo};
        for (QAction* a : form->Menu("BrowserPreview")->actions())
            if (a->text() == caption) a->trigger();
        EXPECT_TRUE(Told(message)) << caption;
    }
}

// A page left out of a publication is offered at the next one, also after
// the program was started again without a save: what the server holds is
// recorded on the server, not in the document, so leaving the page out is
// no change of the document and closing asks nothing.
TEST_F(MainFormPublish, APageLeftOutIsOfferedAgainAfterARestart) {
    testkit::FtpTestServer server{TAVORA_PUBLISH_TEST_DATA "/ftp_server.py"};
    ASSERT_GT(server.Port(), 0);
    TMemorySecretStore secrets;
    SetSecretStore(&secrets);
    WriteOptionString("wizOk", "1");
    TFtpConfig config;
    config.server = "127.0.0.1";
    config.port = std::to_string(server.Port());
    config.user = "user";
    config.baseDir = "/";
    config.timeout = "20";
    config.savePass = true;
    config.passive = true;
    WriteProgramString("ftpnet", "numConfTot", "1");
    WriteFtpConfig(0, config, "secret");
    // The publishing window as the program opens it, driven by the test.
    std::function<void(TFftp&)> drive;
    PublishSeams().RunFtpPublishing = [&](TFtpMode mode, const std::vector<TOKWoggetto*>& files,
                                          const std::vector<TOKWoggetto*>& written, QWidget* parent) {
        TFftp dialog(parent);
        dialog.Mode = mode;
        dialog.SetExportLists(files, written);
        dialog.show();
        dialog.BconnettiClick();
        drive(dialog);
    };
    const auto rowOf = [](TFftp& d, std::int32_t id) -> QTreeWidgetItem* {
        for (int i = 0; i < d.PageList->topLevelItemCount(); ++i)
            if (TOKWListHtmlToTx::ItemData(d.PageList->topLevelItem(i)) == id) return d.PageList->topLevelItem(i);
        return nullptr;
    };
    OpenFixture();
    if (HasFatalFailure()) return;
    drive = [](TFftp& d) {
        d.BPubblicaClick();
        EXPECT_EQ(d.LabelStatus->text().toStdString(), "Publishing OK.");
    };
    form->Action("BInternet")->trigger();

    // A page changed and saved is ticked; the user leaves it out.
    TOKWoggetto* page = PageNamed("Page 6");
    ASSERT_NE(page, nullptr);
    const std::int32_t id = page->GetId();
    page->SetChangeStamp(form->mainOKWset().SaveCounter());
    form->mainOKWset().Modified = true;
    form->SaveDocument();
    ASSERT_FALSE(form->IsModified());
    bool offered = false;
    drive = [&](TFftp& d) {
        QTreeWidgetItem* row = rowOf(d, id);
        ASSERT_NE(row, nullptr);
        offered = row->checkState(0) == Qt::Checked;
        row->setCheckState(0, Qt::Unchecked);
        d.BPubblicaClick();
        EXPECT_EQ(d.LabelStatus->text().toStdString(), "Publishing OK.");
        EXPECT_EQ(rowOf(d, id)->checkState(0), Qt::Unchecked);
    };
    form->Action("BInternet")->trigger();
    EXPECT_TRUE(offered);
    EXPECT_FALSE(form->IsModified()) << "publishing is no change of the document";

    // Closing asks nothing; had it asked, No would leave the document as it
    // was saved.
    responder.messages.clear();
    responder.answers = {idNo};
    form->close();
    EXPECT_FALSE(Told("Save modifications to")) << "closing asked about a change the user did not make";

    // The program again, the same hypertext: the page is offered.
    Start({"tavora"});
    form->LoadDocument(path, false);
    ASSERT_EQ(form->FileName, path);
    offered = false;
    drive = [&](TFftp& d) {
        QTreeWidgetItem* row = rowOf(d, id);
        ASSERT_NE(row, nullptr);
        offered = row->checkState(0) == Qt::Checked;
    };
    form->Action("BInternet")->trigger();
    EXPECT_TRUE(offered) << "the page left out is not offered after the restart";
    SetSecretStore(nullptr);
}

}  // namespace
// A publishing window takes the editor off its page through the main window
// while it sends: afterwards the page is back as the user left it.
TEST_F(MainFormPublish, APagePutAsideByAWindowComesBackAsItWas) {
    OpenFixture();
    if (HasFatalFailure()) return;
    TOKWCustomFrameSet* frameSet = form->FrameSet();
    if (frameSet->IsReadOnly()) form->Action("EditButton")->trigger();
    TOKWboxView* body = frameSet->GetMainPageBox();
    ASSERT_NE(body, nullptr);
    body->setFocus();
    QTest::keyClicks(body, "word");
    const std::string typed = body->Paragraphs[std::size_t(body->FirstBodyIndex())]->Text;
    const std::int32_t caret = body->Caret.CharIndex;
    const std::int32_t page = frameSet->MainPageNumber();
    {
        const std::shared_ptr<void> aside = DialogHost().PutPageAside();
        ASSERT_NE(aside, nullptr);
        EXPECT_EQ(frameSet->MainPageNumber(), -1);
    }
    EXPECT_EQ(frameSet->MainPageNumber(), page);
    body = frameSet->GetMainPageBox();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->Paragraphs[std::size_t(body->FirstBodyIndex())]->Text, typed);
    EXPECT_EQ(body->Caret.CharIndex, caret);
    EXPECT_TRUE(form->IsModified());
    form->UndoButtonClick();
    body = frameSet->GetMainPageBox();
    ASSERT_NE(body, nullptr);
    EXPECT_NE(body->Paragraphs[std::size_t(body->FirstBodyIndex())]->Text, typed) << "nothing to undo";
}

// What a window changes while the page is away stays marked when the page
// comes back, unless it was saved meanwhile; a window that changes nothing
// leaves the document as it was.
TEST_F(MainFormPublish, AChangeWhileThePageIsAsideStaysMarkedUntilSaved) {
    struct Case {
        const char* name;
        bool change, save, modified;
    };
    for (const Case& c : {Case{"nothing", false, false, false}, Case{"change", true, false, true},
                          Case{"change then save", true, true, false}}) {
        SCOPED_TRACE(c.name);
        OpenFixture();
        if (HasFatalFailure()) return;
        ASSERT_FALSE(form->IsModified());
        const std::int32_t page = form->FrameSet()->MainPageNumber();
        {
            const std::shared_ptr<void> aside = DialogHost().PutPageAside();
            ASSERT_NE(aside, nullptr);
            if (c.change) {
                form->mainOKWset().Modified = true;
                DialogHost().SetModified(true);
            }
            if (c.save) ASSERT_TRUE(DialogHost().FileSave());
        }
        EXPECT_EQ(form->FrameSet()->MainPageNumber(), page);
        EXPECT_EQ(form->IsModified(), c.modified);
    }
}

}  // namespace tavora
