// The main window's export commands: Ctrl+E on the site fixture exports it
// through the export dialog; the save question before it with each answer;
// the save kinds that export; the HTML options commands. A screenshot of the
// dialog is kept in the build tree.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "convert/uOKWexpFormats.h"
#include "convert/uOKWtoHtml.h"
#include "convert/widgets/u3expF.h"
#include "convert/widgets/u3opzExpF.h"
#include "document/uOKWset.h"
#include "editor/widgets/uOKWframeSet.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/uDataFolders.h"
#include "foundation/uRegOptions.h"
#include "platform/Desktop.h"
#include "shell/uMainForm.h"
#include "tests/convert/SiteFixture.h"
#include "tests/shell/ShellTestKit.h"

#include "tests/PictureKit.h"
#include "tests/TestMain.h"

namespace tavora {
namespace {

namespace fs = std::filesystem;

class MainFormExport : public testkit::MainWindowFixture {
protected:
    void SetUp() override {
        qputenv("XDG_DATA_HOME", (data.path() + "/xdg").toLocal8Bit());
        MainWindowFixture::SetUp();
        out = data.path().toStdString() + "/site";
        fs::create_directories(out);
        SetProgramLauncher([this](const QString& program, const QStringList& args) {
            launched.push_back((program + " " + args.join(' ')).toStdString());
            return true;
        });
        // The export dialog is driven here instead of by a user: it reports
        // what it was opened on, exports into `out` (or not) and closes.
        SetModalRunner([this](QDialog& dialog) {
            auto* exportDialog = dynamic_cast<TFexp*>(&dialog);
            if (!exportDialog) return int(QDialog::Rejected);
            opened.push_back(exportDialog->Eprinc->text().toStdString());
            format = exportDialog->FormatNumber();
            if (!exportNow) return int(QDialog::Rejected);
            exportDialog->Epath->setText(QString::fromStdString(out));
            exportDialog->Export();
            return exportDialog->result();
        });
    }
    void TearDown() override {
        if (HasFailure())
            for (const std::string& m : responder.messages) std::cerr << "message: " << m << "\n";
        SetModalRunner({});
        SetProgramLauncher({});
        MainWindowFixture::TearDown();
    }
    // The 30-page site fixture saved as fixture.okw and opened.
    void OpenFixture() {
        const std::string path = data.path().toStdString() + "/fixture.okw";
        {
            // Closed before the window opens it (an open document is locked).
            Environment env = testkit::TestEnv();
            TOKWset set(&env);
            set.NewDocument();
            testkit::BuildCompleteSite(set);
            ASSERT_TRUE(set.SaveToFile(path)) << path;
        }
        form->LoadDocument(path, false);
        ASSERT_EQ(form->FileName, path);
    }
    void MarkModified() {
        form->EditorModeEntered = true;
        form->mainOKWset().Modified = true;
    }

    std::string out;
    std::vector<std::string> opened, launched;
    int format = -1;
    bool exportNow = true;
};

TEST_F(MainFormExport, CtrlEExportsTheFixtureAsAWebSite) {
    OpenFixture();
    responder.answers = {idNo};  // do not open the folder
    QTest::keyClick(form.get(), Qt::Key_E, Qt::ControlModifier);
    ASSERT_EQ(opened, std::vector<std::string>{"fixture.htm"});
    EXPECT_EQ(format, 0);
    for (const char* name : {"index.htm", "about_us.htm", "site_style.css", "site_js.js", "search-ondix.htm",
                             "site_i000000.gif", "site-000008.htm"})
        EXPECT_TRUE(fs::is_regular_file(fs::path(out) / name)) << name;
    ASSERT_FALSE(responder.messages.empty());
    // The fixture names no domain: the export says what its search page does.
    EXPECT_EQ(responder.messages.back(), std::string(SearchWithoutDomainNote) +
                                             "\r\n\r\nYour exported files should be available in " + out +
                                             "/, do you want to see the folder right now?");
    EXPECT_TRUE(launched.empty());
    EXPECT_TRUE(form->CommandReady);
    EXPECT_TRUE(form->Ready);
    // The export changed nothing in the document.
    EXPECT_FALSE(form->IsModified());
    EXPECT_EQ(form->FrameSet()->MainPageNumber(), form->mainOKWset().GetCoverPage());
}

TEST_F(MainFormExport, TheDialogOffersTheFourFormatsAndExportsText) {
    std::vector<int> numbers;
    for (const TExportFormat& f : TExportFormats::All()) numbers.push_back(f.Number);
    EXPECT_EQ(numbers, (std::vector<int>{0, 2, 3, 5}));
    OpenFixture();
    // The text format chosen in the dialog: one file of the ticked pages.
    SetModalRunner([this](QDialog& dialog) {
        auto* exportDialog = dynamic_cast<TFexp*>(&dialog);
        if (!exportDialog) return int(QDialog::Rejected);
        exportDialog->SelectFormatForFile("notes.txt");
        format = exportDialog->FormatNumber();
        exportDialog->Epath->setText(QString::fromStdString(out));
        exportDialog->Export();
        return exportDialog->result();
    });
    responder.answers = {idNo};
    form->Action("FileExport")->trigger();
    EXPECT_EQ(format, 5);
    std::ifstream in(out + "/notes.txt", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Chapter 1"), std::string::npos);
    EXPECT_NE(text.find("Chapter 30"), std::string::npos);
}

TEST_F(MainFormExport, EveryExportCommandProposesTheDocumentNameWithHtm) {
    exportNow = false;
    form->Action("BFileExport")->trigger();  // untitled
    form->Action("PublishExportPages")->trigger();
    ASSERT_EQ(opened, (std::vector<std::string>{"Untitled.htm", "Untitled.htm"}));
    // In help mode nothing opens.
    form->HelpMode = true;
    form->Action("FileExport")->trigger();
    form->HelpMode = false;
    EXPECT_EQ(opened.size(), 2u);
}

TEST_F(MainFormExport, AModifiedDocumentIsSavedFirstOrNothingHappens) {
    OpenFixture();
    exportNow = false;
    // No: no dialog, nothing saved.
    MarkModified();
    responder.answers = {idNo};
    form->Action("FileExport")->trigger();
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(responder.messages.back(), "You must save the file locally first.");
    EXPECT_TRUE(form->mainOKWset().Modified);
    // Yes: saved, then the dialog.
    responder.answers = {idYes};
    form->Action("FileExport")->trigger();
    EXPECT_EQ(opened, std::vector<std::string>{"fixture.htm"});
    EXPECT_FALSE(form->mainOKWset().Modified);
    // Yes with a save that fails (the folder is a file): the error list,
    // and the dialog opens all the same on the pages as they are.
    MarkModified();
    std::ofstream(data.path().toStdString() + "/plain") << "x";
    form->FileName = data.path().toStdString() + "/plain/fixture.okw";
    std::vector<std::string> errors;
    form->ShowErrorList = [&](const std::vector<std::string>& lines) { errors = lines; };
    responder.answers = {idYes};
    form->Action("FileExport")->trigger();
    form->ShowErrorList = nullptr;
    EXPECT_FALSE(errors.empty());
    EXPECT_EQ(opened.size(), 2u);
    EXPECT_TRUE(form->CommandReady);
}

TEST_F(MainFormExport, SavingUnderAnotherFormatOpensTheDialogAndCountsOnlyAnExport) {
    OpenFixture();
    // The save of a name that is no hypertext goes to Save as, never to an
    // export; Save as cancelled, the document is not taken for saved.
    exportNow = false;
    form->SaveByType(data.path().toStdString() + "/report.rtf", -1, true, false);
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(form->SaveSucceeded);
    // "Save hypertext other formats" keeps the name; an export counts.
    exportNow = true;
    responder.answers = {idNo};
    form->SaveByType(data.path().toStdString() + "/notes.htm", 2, true, false);
    EXPECT_EQ(opened.back(), "notes.htm");
    EXPECT_TRUE(form->SaveSucceeded);
}

TEST_F(MainFormExport, SaveCurrentPageInHtmlWritesThePageUnderItsOwnName) {
    OpenFixture();
    form->FrameSet()->SetMainPageNumber(3);
    const std::string name = form->CurrentPageHtmlName();
    EXPECT_EQ(name, "site_000003.htm");
    const std::string folder = data.path().toStdString() + "/page";
    form->SaveByType(folder + "/typed.htm", 3, true, false);
    EXPECT_TRUE(fs::is_regular_file(folder + "/" + name));
    EXPECT_FALSE(fs::exists(folder + "/typed.htm"));
    EXPECT_TRUE(fs::is_regular_file(folder + "/site_style.css"));
    EXPECT_TRUE(opened.empty());
}

TEST_F(MainFormExport, HtmlOptionsCommandsOpenTheOptionsDialog) {
    int shown = 0;
    SetModalRunner([&](QDialog& dialog) {
        shown += dynamic_cast<TFopzExp*>(&dialog) != nullptr;
        return int(QDialog::Rejected);
    });
    form->Action("PublishHtmlOptions")->trigger();
    form->Action("PreviewHtml")->trigger();
    EXPECT_EQ(shown, 2);
}

// A picture of the dialog as a user sees it (under Xvfb the screen's, else
// the widget's own rendering).
TEST_F(MainFormExport, ScreenshotOfTheExportDialog) {
    OpenFixture();
    TFexp dialog(form.get(), form->mainOKWtoHtml(), &form->mainOKWset());
    dialog.SelectFormatForFile("fixture.htm");
    dialog.show();
    testkit::WaitUntilShown(dialog);
    const QPixmap shot = testkit::SavePicture(dialog, "export_dialog.png");
    ASSERT_FALSE(shot.isNull());
    EXPECT_GT(shot.width(), 300);
    dialog.reject();
}

}  // namespace
}  // namespace tavora

TAVORA_TEST_APPLICATION(QApplication);
