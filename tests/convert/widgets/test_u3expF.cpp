// The export dialog (formats by file name, per-format settings, ticks, the
// export with each answer and its failures) and the HTML export options
// dialog (where the options are stored).
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <fstream>
#include <sstream>

#include "convert/uOKWexpFormats.h"
#include "convert/uOKWtoHtml.h"
#include "convert/widgets/u3expF.h"
#include "convert/widgets/u3opzExpF.h"
#include "convert/widgets/u3scegliPagF.h"
#include "convert/widgets/uOKWListHtmlToTx.h"
#include "document/uOKWrecord.h"
#include "document/widgets/uOKWListView.h"
#include "document/uOKWset.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/u3Units.h"
#include "foundation/uDataFolders.h"
#include "foundation/uRegOptions.h"
#include "foundation/uRvTimer.h"
#include "platform/Desktop.h"
#include "tests/convert/ConvertTestKit.h"

#include "tests/TestMain.h"

namespace tavora {
namespace {

namespace fs = std::filesystem;

using testkit::ReadFile;

TExportFormat Format(const char* caption, int number, const char* patterns, TRvListType type, bool oneFile,
                     bool tickAll, const char* extension) {
    TExportFormat format;
    format.Caption = caption;
    format.Number = number;
    format.Patterns = patterns;
    format.ListType = type;
    format.OneFile = oneFile;
    format.TickAll = tickAll;
    format.MainFileExtension = extension;
    return format;
}

class ExportDialogs : public ::testing::Test {
public:
    void SetUp() override {
        ScreenPixelsPerInch = 96;
        root = fs::temp_directory_path() / ("tavora-expdlg-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "config");
        ::setenv("TAVORA_CONFIG_DIR", (root / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        ReopenOptionStore();
        SetInstalledDataFolder("");
        SetMessageResponder(&answers);
        SharedTimer().SetEnabled(true);  // the dialogs' countdowns run on it
        SetProgramLauncher([this](const QString& program, const QStringList& args) {
            launched.push_back((program + " " + args.join(' ')).toStdString());
            return true;
        });
        // Modal runs are answered at once: the picker and the folder
        // prompt are cancelled unless a test says otherwise.
        SetModalRunner([this](QDialog& dialog) { return modal ? modal(dialog) : int(QDialog::Rejected); });
        for (const char* title : {"Home", "Products", "About"}) {
            TOKWtesto* page = testkit::AddPage(set, std::string("<Z S0 >") + title);
            page->SetName(title);
        }
        set.SetExpPrefix("site");
        html.SetLinkedOKWset(&set);
        RegisterHtmlExportFormat(html);
        TExportFormats::Register(Format("RTF: one file only", 2, "*.rtf;", ltOneFile, true, true, ".rtf"));
        TExportFormats::Register(Format("RTF: a file per page", 3, "*.rtf;", ltManyFiles, false, false, ""));
        TExportFormats::Register(
            Format("ASCII (Notes,...)", 5, "*.txt;*.asc;*.pas;*.c;*.cpp;*.ini;", ltOneFile, true, true, ".txt"));
        out = root / "out";
        fs::create_directories(out);
    }
    void TearDown() override {
        if (HasFailure())
            for (const std::string& m : answers.messages) std::cerr << "message: " << m << "\n";
        dialog.reset();
        SharedTimer().SetEnabled(false);
        for (int n : {0, 2, 3, 5}) TExportFormats::Unregister(n);
        SetModalRunner({});
        SetProgramLauncher({});
        SetMessageResponder(nullptr);
        SetInstalledDataFolder("");
        ::unsetenv("TAVORA_CONFIG_DIR");
        ReopenOptionStore();
        fs::remove_all(root);
    }
    TFexp& Open(const std::string& target = "fixture.htm") {
        TExportHost host;
        host.CurrentPage = [this] { return editorPage; };
        host.DocumentName = [] { return std::string("/home/user/fixture.okw"); };
        host.BeforeExport = [this] { events.push_back("before"); };
        host.AfterExport = [this] { events.push_back("after"); };
        dialog = std::make_unique<TFexp>(nullptr, html, &set, host);
        dialog->SelectFormatForFile(target);
        dialog->show();
        QApplication::processEvents();
        dialog->Epath->setText(QString::fromStdString(out.string()));
        return *dialog;
    }
    int Ticked() const {
        int n = 0;
        for (int i = 0; i < dialog->PageList->topLevelItemCount(); ++i)
            n += dialog->PageList->topLevelItem(i)->checkState(0) == Qt::Checked;
        return n;
    }

    fs::path root, out;
    Environment env = testkit::TestEnv();
    TOKWset set{&env};
    TOKWtoHtml html;
    testkit::ScriptedAnswers answers;
    std::vector<std::string> launched, events;
    std::function<int(QDialog&)> modal;
    std::int32_t editorPage = -1;
    std::unique_ptr<TFexp> dialog;
};

TEST_F(ExportDialogs, TheFileNameChoosesTheFormat) {
    struct Case {
        const char* file;
        int number;
    } cases[] = {{"site.HTML", 0},  {"notes.txt", 5}, {"prog.cpp", 5}, {"doc.rtf", 2},
                 {"/a/b/noext", 0}, {"odd.xyz", 0},   {"page.htm", 0}};
    for (const auto& c : cases) {
        TFexp& d = Open(c.file);
        EXPECT_EQ(d.FormatNumber(), c.number) << c.file;
        EXPECT_EQ(d.Eprinc->text().toStdString(), fs::path(c.file).filename().string()) << c.file;
        EXPECT_EQ(!d.Eprinc->isHidden(), c.number == 2 || c.number == 5) << c.file;
        EXPECT_EQ(!d.BHtml->isHidden(), c.number == 0) << c.file;
    }
}

TEST_F(ExportDialogs, EveryFormatButRtfPerPageTicksEveryRow) {
    TFexp& d = Open("site.htm");
    EXPECT_EQ(Ticked(), d.PageList->topLevelItemCount());
    EXPECT_EQ(d.PageList->topLevelItemCount(), 6);  // three shared files, three pages
    EXPECT_EQ(d.BTutti->text(), "None");
    d.AllNone();
    EXPECT_EQ(Ticked(), 0);
    EXPECT_EQ(d.BTutti->text(), "All");
    d.CBformato->setCurrentIndex(2);  // RTF per page
    emit d.CBformato->activated(2);
    EXPECT_EQ(d.FormatNumber(), 3);
    EXPECT_EQ(Ticked(), 0);
    EXPECT_EQ(d.PageList->topLevelItemCount(), 3);  // pages only
    d.CBformato->setCurrentIndex(3);                // text: the document's name with ".txt"
    emit d.CBformato->activated(3);
    EXPECT_EQ(Ticked(), 3);
    EXPECT_EQ(d.Eprinc->text(), "fixture.txt");
}

TEST_F(ExportDialogs, SwitchingFormatsSavesTheSettingsOfTheOneLeft) {
    WriteProgramString("exp\\5", "watermark", "from text");
    WriteProgramString("exp\\5", "largh", "99");
    TFexp& d = Open("notes.txt");
    EXPECT_EQ(d.Settings().Watermark, "from text");
    const std::string textFolder = (root / "textout").string();
    fs::create_directories(textFolder);
    d.Epath->setText(QString::fromStdString(textFolder));
    d.CBformato->setCurrentIndex(0);
    emit d.CBformato->activated(0);
    EXPECT_EQ(d.FormatNumber(), 0);
    EXPECT_EQ(ReadProgramString("exp\\5", "expPathInWindow"), textFolder + "/");
    EXPECT_EQ(ReadProgramString("exp\\5", "largh"), "99");  // written back unchanged
    EXPECT_EQ(ReadProgramString("exp\\5", "runHcp"), "1");
    EXPECT_EQ(d.Settings().Watermark, "");
}

TEST_F(ExportDialogs, ExportingAnswersNoThenYes) {
    WriteProgramString("exp\\0", "watermark", "<!-- mark -->");
    // No: the site is there, the folder stays closed, the dialog closes.
    answers.script = {idNo};
    TFexp& d = Open("site.htm");
    d.Export();
    EXPECT_EQ(d.result(), 1);
    EXPECT_TRUE(launched.empty());
    EXPECT_EQ(events, (std::vector<std::string>{"before", "after"}));
    ASSERT_EQ(answers.messages.size(), 1u);
    // No domain is set: the export says that the search page has none.
    EXPECT_EQ(answers.messages[0], std::string(SearchWithoutDomainNote) +
                                       "\r\n\r\nYour exported files should be available in " + out.string() +
                                       "/, do you want to see the folder right now?");
    for (const char* name : {"site_style.css", "site_js.js", "search-ondix.htm", "site_000001.html"})
        EXPECT_TRUE(fs::is_regular_file(out / name)) << name;
    // The watermark no editor shows goes into every page.
    EXPECT_NE(ReadFile(out / "site_000001.html").find("<!-- mark -->"), std::string::npos);
    EXPECT_EQ(ReadOptionString("ExpDir"), out.string() + "/");
    // Yes: the folder opens through the desktop. With a domain, no note.
    html.ExpDomain = "www.example.org";
    answers.messages.clear();
    answers.script = {idYes};
    Open("site.htm").Export();
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0], "xdg-open " + out.string() + "/");
    ASSERT_EQ(answers.messages.size(), 1u);
    EXPECT_EQ(answers.messages[0].rfind("Your exported files", 0), 0u) << answers.messages[0];
}

// A folder named outside ASCII is the file system's: the pages go into it
// and the folder is remembered as it is spelled.
TEST_F(ExportDialogs, AFolderNamedOutsideAsciiTakesTheExport) {
    answers.script = {idNo};
    const fs::path folder = out / "caf\xC3\xA9";
    fs::create_directories(folder);
    TFexp& d = Open("site.htm");
    d.Epath->setText(QString::fromUtf8("%1/caf\u00E9").arg(QString::fromStdString(out.string())));
    d.Export();
    EXPECT_TRUE(fs::is_regular_file(folder / "site_000001.html"));
    EXPECT_EQ(ReadOptionString("ExpDir"), folder.string() + "/");
}

// A folder typed into the box: Return only shows it, the first click on
// Export exports there.
TEST_F(ExportDialogs, TheFirstClickAfterTypingAFolderExports) {
    answers.script = {idNo};
    TFexp& d = Open("site.htm");
    d.Tabs->setCurrentIndex(1);
    d.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    const fs::path typed = out / "typed";
    fs::create_directories(typed);
    d.Epath->setFocus();
    d.Epath->selectAll();
    QTest::keyClicks(d.Epath, QString::fromStdString(typed.string()));
    QTest::keyClick(d.Epath, Qt::Key_Return);
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(d.isVisible());
    ASSERT_TRUE(d.Epath->hasFocus());
    QTest::mouseClick(d.BEsporta, Qt::LeftButton);
    EXPECT_EQ(events, (std::vector<std::string>{"before", "after"}));
    EXPECT_TRUE(fs::is_regular_file(typed / "site_000001.html"));
}

TEST_F(ExportDialogs, OnlyTickedPagesAreExported) {
    answers.script = {idNo};
    TFexp& d = Open("site.htm");
    d.AllNone();  // none
    d.PageList->topLevelItem(4)->setCheckState(0, Qt::Checked);
    const std::int32_t id = TOKWListHtmlToTx::ItemData(d.PageList->topLevelItem(4));
    d.Export();
    const std::string name = html.PageFileName(set.GetObject(id), wmPage);
    std::vector<std::string> written;
    for (const auto& entry : fs::directory_iterator(out)) written.push_back(entry.path().filename().string());
    std::sort(written.begin(), written.end());
    std::vector<std::string> expected = {".tavora-export", name, "search-ondix.htm", "site_js.js", "site_style.css"};
    const std::string redirect = html.RedirectFileName(set.GetObject(id));
    if (!redirect.empty()) expected.push_back(redirect);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(written, expected);
}

TEST_F(ExportDialogs, BrowseTicksThePagesPickedAndKeepsTheOtherTicks) {
    TFexp& d = Open("site.htm");
    d.AllNone();  // none
    QTreeWidgetItem* shared = d.PageList->topLevelItem(0);
    shared->setCheckState(0, Qt::Checked);
    modal = [](QDialog& dialog) {
        auto* picker = dynamic_cast<TFscegliPag*>(&dialog);
        if (!picker) return int(QDialog::Rejected);
        picker->OKWListViewPag->Reload();
        picker->OKWListViewPag->SelectObject(2);
        picker->AddCurrentPage();
        return int(QDialog::Accepted);
    };
    d.BrowsePages();
    std::vector<std::int32_t> ticked = d.PageList->CheckedData();
    ASSERT_EQ(ticked.size(), 2u);
    EXPECT_EQ(ticked[0], TOKWListHtmlToTx::ItemData(shared));
    EXPECT_EQ(ticked[1], set.GetObjectAt(testoHtml, 2)->GetId());
    // Cancelled: nothing changes.
    modal = nullptr;
    d.BrowsePages();
    EXPECT_EQ(d.PageList->CheckedData(), ticked);
}

TEST_F(ExportDialogs, NamesThatCouldNotBeUsedAreToldBeforeTheQuestion) {
    set.GetObjectAt(testoHtml, 1)->Rec().SetStr<rec::page::ExportName>("../../evil.htm");
    answers.script = {idNo};
    Open("site.htm").Export();
    ASSERT_EQ(answers.messages.size(), 1u);
    const std::string& text = answers.messages[0];
    EXPECT_EQ(text.rfind("Some names could not be used:\r\n", 0), 0u) << text;
    EXPECT_NE(text.find("../../evil.htm"), std::string::npos) << text;
    EXPECT_NE(text.find("do you want to see the folder right now?"), std::string::npos);
    EXPECT_FALSE(fs::exists(root.parent_path() / "evil.htm"));
}

TEST_F(ExportDialogs, AFolderThatCannotBeUsedKeepsTheDialogOpen) {
    TFexp& d = Open("site.htm");
    std::ofstream(root / "plain") << "x";
    d.Epath->setText(QString::fromStdString((root / "plain" / "below").string()));
    d.Export();  // the folder prompt is cancelled
    EXPECT_EQ(answers.kinds.back(), MessageKind::Error);
    // What happened and where, in the system's words.
    EXPECT_EQ(answers.messages.back(), "Cannot export to \"" + (root / "plain" / "below").string() +
                                           "/\": Not a directory making the folder " +
                                           (root / "plain" / "below").string() + ". Check the \"path\" tab.");
    EXPECT_TRUE(d.isVisible());
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(fs::is_empty(out));
}

// A run that fails before it wrote anything leaves none of the folders it
// made for the export; a folder that was there stays.
TEST_F(ExportDialogs, AFailedExportLeavesNoFolderItMade) {
    TFexp& d = Open("site.htm");
    const std::string below = out.string() + "/";
    SetFileStepSeam([below](const std::string& step, const std::string& path) {
        return step == "write" && path.rfind(below, 0) == 0 ? ENOSPC : 0;
    });
    d.Epath->setText(QString::fromStdString((out / "x1" / "x2").string()));
    d.Export();
    SetFileStepSeam(nullptr);
    EXPECT_NE(answers.messages.back().find("No space left on device writing " + (out / "x1" / "x2").string()),
              std::string::npos)
        << answers.messages.back();
    EXPECT_TRUE(d.isVisible());
    EXPECT_TRUE(fs::is_directory(out));
    EXPECT_TRUE(fs::is_empty(out));
}

TEST_F(ExportDialogs, AFailingRunIsReportedAndTheEditorGetsItsPageBack) {
    TExportFormat broken = Format("Broken", 7, "*.brk;", ltOneFile, true, true, ".brk");
    broken.Run = [this](TExportRun& run) {
        run.Progress(html, 0, 10, 1);
        throw std::runtime_error("No space left on device writing /x/a.htm");
    };
    TExportFormats::Register(broken);
    TFexp& d = Open("a.brk");
    d.Export();
    TExportFormats::Unregister(7);
    EXPECT_EQ(events, (std::vector<std::string>{"before", "after"}));
    // Why and where, and that the site is incomplete; the status line ends.
    const std::string& told = answers.messages.back();
    EXPECT_EQ(told.rfind("No space left on device writing /x/a.htm\r\n\r\nThe export stopped there: the site in ", 0),
              0u)
        << told;
    EXPECT_NE(told.find(" is incomplete."), std::string::npos) << told;
    EXPECT_EQ(d.Status->text().toStdString(), "Export stopped: the site is incomplete.");
    EXPECT_TRUE(d.isVisible());  // no closing question, the dialog stays
    EXPECT_EQ(answers.messages.size(), 1u);
}

// A run that wrote pictures without data has not made a whole site: the
// dialog names them and never says that the files are available.
TEST_F(ExportDialogs, PicturesWithoutDataAreToldInsteadOfAFinishedSite) {
    TExportFormat partial = Format("Partial", 7, "*.prt;", ltOneFile, true, true, ".prt");
    partial.Run = [](TExportRun& run) { run.Missing = {"pic2 (site_i000001.gif)"}; };
    TExportFormats::Register(partial);
    TFexp& d = Open("a.prt");
    d.Export();
    TExportFormats::Unregister(7);
    ASSERT_EQ(answers.messages.size(), 1u);
    EXPECT_EQ(answers.kinds.back(), MessageKind::Warning);
    const std::string& told = answers.messages.back();
    EXPECT_NE(told.find(" is incomplete: these pictures have no data"), std::string::npos) << told;
    EXPECT_NE(told.find("\r\npic2 (site_i000001.gif)\r\n"), std::string::npos) << told;
    EXPECT_EQ(told.find("should be available"), std::string::npos) << told;
    EXPECT_EQ(d.Status->text().toStdString(), "Export ended: the site is incomplete.");
    EXPECT_TRUE(launched.empty());
}

TEST_F(ExportDialogs, FilesOfTheUsersAreAskedAboutAndCancelKeepsTheDialogOpen) {
    std::ofstream(out / "site_style.css") << "mine";
    answers.script = {idCancel};
    TFexp& d = Open("site.htm");
    d.Export();
    ASSERT_EQ(answers.messages.size(), 1u);
    EXPECT_NE(answers.messages[0].find("site_style.css"), std::string::npos) << answers.messages[0];
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(ReadFile(out / "site_style.css"), "mine");
    EXPECT_FALSE(fs::exists(out / "site_000001.html"));
}

TEST_F(ExportDialogs, EscapeCancelsAndNothingIsExported) {
    TFexp& d = Open("site.htm");
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&d, &escape);
    EXPECT_EQ(d.result(), 2);
    d.Export();
    EXPECT_TRUE(fs::is_empty(out));
    EXPECT_TRUE(answers.messages.empty());
}

// ---- the HTML export options -----------------------------------------------------------

TEST_F(ExportDialogs, OptionsOpenOnTheHypertextsOwnWhenItCarriesThem) {
    WriteProgramString("htmlexp", "expGlobal", "1");
    set.SetSiteOption("expOrigName", "0");
    set.SetSiteOption("expImages", "pics");
    html.LoadExportOptions(set);
    TFopzExp options(nullptr, html, &set);
    options.show();
    QApplication::processEvents();
    EXPECT_TRUE(options.RBsetCurrent->isChecked());
    EXPECT_EQ(options.Eimages->text(), "pics");
    EXPECT_FALSE(options.CBhtm->isEnabled());
}

TEST_F(ExportDialogs, SwitchingToGlobalTakesEffectEvenWhenCancelled) {
    WriteProgramString("htmlexp", "expGlobal", "0");
    WriteProgramString("htmlexp", "expImages", "global-pics");
    WriteProgramString("htmlexp", "expTipoExt", "4");
    html.LoadExportOptions(set);
    TFopzExp options(nullptr, html, &set);
    options.show();
    QApplication::processEvents();
    EXPECT_TRUE(options.RBsetCurrent->isChecked());
    EXPECT_EQ(options.Eimages->text(), "images");
    options.RBsetGlobal->setChecked(true);
    EXPECT_EQ(options.Eimages->text(), "global-pics");
    options.BCancel->click();
    EXPECT_EQ(options.result(), 2);
    EXPECT_EQ(ReadProgramString("htmlexp", "expGlobal"), "1");
    EXPECT_EQ(html.ExpImages, "global-pics");
    EXPECT_EQ(html.ExpTipoExt, 4);
}

TEST_F(ExportDialogs, OkWithTheCurrentHypertextWritesTheTenValuesThere) {
    WriteProgramString("htmlexp", "expGlobal", "0");
    html.LoadExportOptions(set);
    TFopzExp options(nullptr, html, &set);
    options.show();
    QApplication::processEvents();
    options.CBdir->setChecked(true);
    options.RGext->button(2)->setChecked(true);
    options.Eimages->setText("pics");
    options.Edomain->setText("www.example.org");
    options.BOk->click();
    EXPECT_EQ(options.result(), 1);
    EXPECT_TRUE(html.ExpSepImage);
    EXPECT_EQ(html.ExpTipoExt, 2);
    for (const auto& [name, value] : std::vector<std::pair<const char*, const char*>>{{"expOrigName", "0"},
                                                                                      {"expOrigHtml", "0"},
                                                                                      {"expSepImage", "1"},
                                                                                      {"expMetaTitle", "1"},
                                                                                      {"expMetaKey", "1"},
                                                                                      {"expCompatibleOB", "0"},
                                                                                      {"expAlt", "1"},
                                                                                      {"expTipoExt", "2"},
                                                                                      {"expImages", "pics"},
                                                                                      {"expDomain", "www.example.org"}})
        EXPECT_EQ(set.GetSiteOption(name), value) << name;
    EXPECT_EQ(ReadProgramString("htmlexp", "expImages"), "");
    // The hypertext now carries its own options and keeps them.
    EXPECT_FALSE(TOKWtoHtml::OptionsAreGlobal(set));
}

}  // namespace
}  // namespace tavora

TAVORA_TEST_APPLICATION(QApplication);
