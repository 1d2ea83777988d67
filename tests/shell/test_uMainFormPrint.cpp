// The main window's print commands end to end: the printer profile, the
// printer setup on the first print, the print dialog, "Print all", the
// reader's page print and the /PRINT switch, printing into PDF files.
#include <QAction>
#include <QDir>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include <cerrno>
#include <filesystem>

#include "convert/uPageSetup.h"
#include "convert/widgets/u3printF.h"
#include "document/uOKWrecord.h"
#include "document/uOKWset.h"
#include "document/uOKWtagscan.h"
#include "editor/widgets/uOKWframeSet.h"
#include "dialogs/widgets/u3keywordsF.h"
#include "shell/u3separatoF.h"
#include "platform/Desktop.h"
#include "platform/RegistryStore.h"
#include "tests/convert/PrintTestKit.h"
#include "tests/document/DocumentTestKit.h"
#include "tests/shell/ShellTestKit.h"
#include "tests/TestMain.h"

namespace tavora {
namespace {

const std::string ProfileKey = std::string(MainProfileKey) + "\\PrnSettings_PrinterSettings1";

class MainFormPrint : public testkit::MainWindowFixture {
protected:
    void SetUp() override {
        testkit::MainWindowFixture::SetUp();
        SetPrinterSetupRunner([this](TPageSetupDialog& setup) {
            ++printerSetups;
            if (printerSetupAnswer && !chosenPrinter.empty()) {
                TPrinterSettings settings = setup.Printer();
                settings.device = chosenPrinter;
                // The window shows the file the print goes to: accepted,
                // the user chose it for this print.
                settings.outputChosen = true;
                setup.SelectPrinter(settings);
            }
            return printerSetupAnswer;
        });
        SetPageSetupRunner([this](TPageSetupDialog& setup) {
            ++pageSetups;
            setup.SetMarginLeft(1000);
            return true;
        });
    }
    void TearDown() override {
        SetPrinterSetupRunner(nullptr);
        SetPageSetupRunner(nullptr);
        testkit::MainWindowFixture::TearDown();
    }
    std::string Path(const std::string& name) const {
        return data.filePath(QString::fromStdString(name)).toStdString();
    }
    // A document of three pages saved as doc.okw.
    std::string MakeDocument() {
        TOKWset set;
        set.NewDocument();
        TOKWoggetto* table = testkit::Add(set, tabellaHtml, "table");
        table->Rec().Set<rec::table::Rows>(1);
        table->Rec().Set<rec::table::Columns>(1);
        table->Rec().Set<rec::table::WidthInPercent>(1);
        table->Rec().Set<rec::table::WidthPercent>(100);
        for (const char* title : {"Cover", "Second", "Third"}) {
            std::string text = std::string("<Z S0 >") + title + "<Z S0 N6 >first point<Z S0 N6 >second point";
            if (std::string(title) == "Second")
                text += "<Z S0 >" + MakeRefTag(std::uint32_t(table->GetId())) + "<Z S0 >incell<T><Z S0 >aftertable";
            testkit::AddPage(set, text)->SetName(title);
        }
        const std::string file = Path("doc.okw");
        EXPECT_TRUE(set.SaveToFile(file, 2, TSaveMode::Copy));
        return file;
    }
    // Runs `action` and, when the print dialog comes up, plays `withDialog` on it.
    // The timer goes with this call: when `action` shows no dialog, it must not
    // fire later, inside the next call's dialog, with this call's `withDialog`.
    void WithPrintDialog(const std::function<void()>& action, const std::function<void(TFprint&)>& withDialog) {
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<TFprint*>(QApplication::activeModalWidget());
            if (!dialog) return;
            ++dialogs;
            withDialog(*dialog);
        });
        timer.start(0);
        action();
    }
    bool ProfileStored() {
        std::string v;
        return OptionStore().ReadValue(ProfileKey, "PrnParsSaved", &v) == RegistryStore::Lookup::Found && v == "1";
    }

    testkit::FakePrinters printers;
    int printerSetups = 0;
    int pageSetups = 0;
    int dialogs = 0;
    bool printerSetupAnswer = true;
    std::string chosenPrinter;  // what the printer setup chooses; empty: what it shows
};

TEST_F(MainFormPrint, FirstPrintChoosesThePrinterThenPrintsTheChosenPages) {
    for (const char* name :
         {"FilePrint", "PrintButton", "FilePrintAll", "HypertextPageOrder", "FilePrinterSetup", "FileMargins"})
        EXPECT_TRUE(form->Action(name)->isEnabled()) << name;
    ASSERT_TRUE(form->LoadDocument(MakeDocument(), false));
    // No profile yet: the printer setup comes first (a PDF file chosen), the
    // profile is stored, and the print goes on: when the command is done
    // the file holds every page.
    chosenPrinter = PdfPrinterName;
    const auto printAll = [](TFprint& f) {
        f.AllPagesClick();
        f.BOk->click();
    };
    WithPrintDialog([&] { form->Action("FilePrint")->trigger(); }, printAll);
    EXPECT_EQ(printerSetups, 1);
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(ProfileStored());
    ASSERT_EQ(printers.jobs.size(), 1u);
    EXPECT_EQ(testkit::PdfPages(printers.jobs[0]), 3);
    // A printer that writes a file shows where on every print, then the
    // dialog; the file chosen again is replaced without a question.
    responder.messages.clear();
    WithPrintDialog([&] { form->Action("FilePrint")->trigger(); }, printAll);
    EXPECT_EQ(dialogs, 2);
    EXPECT_EQ(printerSetups, 2);
    EXPECT_TRUE(responder.messages.empty());
    ASSERT_EQ(printers.jobs.size(), 2u);
    EXPECT_EQ(testkit::PdfPages(printers.jobs[1]), 3);
    EXPECT_TRUE(form->CommandReady);
    EXPECT_TRUE(form->Ready);
}

// A second print never replaces the file of an earlier one unseen: Print...,
// "Print all" and a print from another hypertext show the printer window
// again (Cancel prints nothing), and a file the user did not point this
// print at is replaced only after a question whose Enter keeps it.
TEST_F(MainFormPrint, ASecondPrintDoesNotReplaceTheFirstFileUnasked) {
    const auto read = [](const std::string& path) {
        QFile f(QString::fromStdString(path));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    ASSERT_TRUE(form->LoadDocument(MakeDocument(), false));
    chosenPrinter = PdfPrinterName;
    WithPrintDialog([&] { form->Action("FilePrint")->trigger(); },
                    [](TFprint& f) {
                        f.AllPagesClick();
                        f.BOk->click();
                    });
    ASSERT_EQ(printers.jobs.size(), 1u);
    const std::string file = printers.jobs[0];
    const QByteArray first = read(file);
    ASSERT_EQ(testkit::PdfPages(file), 3);

    // Another hypertext: one page.
    form->Action("FileNew")->trigger();
    const auto printShown = [](TFprint& f) {
        f.BCorrenteClick();
        f.BOk->click();
    };
    const struct {
        const char* command;
        bool windowAccepted;  // the printer window: accepted or cancelled
        bool fileChosen;      // the user pointed the print at the file there
        int answer;           // to the question, 0 none scripted (Enter)
        bool replaced;
    } cases[] = {
        {"FilePrint", false, false, 0, false},   {"FilePrintAll", false, false, 0, false},
        {"FilePrint", true, false, 0, false},    {"FilePrintAll", true, false, 0, false},
        {"FilePrint", true, false, idNo, false}, {"FilePrint", true, false, idYes, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + std::to_string(c.windowAccepted) + std::to_string(c.answer));
        // Each case starts from the three-page file of the first print.
        ASSERT_TRUE(QFile::remove(QString::fromStdString(file)));
        QFile out(QString::fromStdString(file));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(first);
        out.close();
        const int setupsBefore = printerSetups;
        printerSetupAnswer = c.windowAccepted;
        chosenPrinter = c.fileChosen ? PdfPrinterName : "";
        responder.messages.clear();
        responder.defaults.clear();
        responder.answers.clear();
        if (c.answer) responder.answers = {c.answer};
        WithPrintDialog([&] { form->Action(c.command)->trigger(); }, printShown);
        EXPECT_EQ(printerSetups, setupsBefore + 1);
        if (c.windowAccepted) {
            ASSERT_FALSE(responder.messages.empty());
            EXPECT_EQ(responder.messages[0], file + " already exists.\rReplace it with the pages printed now?");
            EXPECT_EQ(responder.defaults[0], idNo);
        } else {
            EXPECT_TRUE(responder.messages.empty());
        }
        if (c.replaced) {
            EXPECT_EQ(testkit::PdfPages(file), 1);
        } else {
            EXPECT_EQ(read(file), first);
            if (c.windowAccepted) {
                ASSERT_EQ(responder.messages.size(), 2u);
                EXPECT_EQ(responder.messages[1],
                          "The pages were not printed: " + file + " already exists and was kept.");
            }
        }
        EXPECT_TRUE(form->CommandReady);
    }
    // Pointed at the file in the window, the print replaces it unasked.
    chosenPrinter = PdfPrinterName;
    printerSetupAnswer = true;
    responder.messages.clear();
    ASSERT_TRUE(QFile::remove(QString::fromStdString(file)));
    QFile out(QString::fromStdString(file));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(first);
    out.close();
    WithPrintDialog([&] { form->Action("FilePrint")->trigger(); }, printShown);
    EXPECT_TRUE(responder.messages.empty());
    EXPECT_EQ(testkit::PdfPages(file), 1);
}

// "Print all" into a file: one file with every page, also on the first
// print, which chooses the printer first.
TEST_F(MainFormPrint, PrintAllIntoAFileWritesOneFile) {
    ASSERT_TRUE(form->LoadDocument(MakeDocument(), false));
    chosenPrinter = PdfPrinterName;
    form->Action("FilePrintAll")->trigger();
    EXPECT_EQ(printerSetups, 1);
    ASSERT_EQ(printers.jobs.size(), 1u);
    EXPECT_EQ(testkit::PdfPages(printers.jobs[0]), 3);
    const auto words = testkit::PdfWords(printers.jobs[0]);
    ASSERT_TRUE(testkit::FindWord(words, "Third"));
    EXPECT_EQ(testkit::FindWord(words, "Third")->page, 3);
}

TEST_F(MainFormPrint, CancelledPrinterSetupStillStoresAndPrintsNothing) {
    printerSetupAnswer = false;
    ASSERT_TRUE(form->LoadDocument(MakeDocument(), false));
    WithPrintDialog([&] { form->Action("FilePrint")->trigger(); }, [](TFprint& f) { f.reject(); });
    EXPECT_EQ(printerSetups, 1);
    EXPECT_EQ(dialogs, 0);
    EXPECT_TRUE(ProfileStored());
    // A cancelled print dialog prints nothing either.
    WithPrintDialog([&] { form->Action("FilePrint")->trigger(); }, [](TFprint& f) { f.reject(); });
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(printers.jobs.empty());
}

TEST_F(MainFormPrint, TheReaderWindowsMenuRunsTheMainWindowsCommands) {
    ASSERT_TRUE(form->LoadDocument(MakeDocument(), false));
    TFseparato reader(*form);
    auto item = [&](const char* name) {
        QAction* action = nullptr;
        for (QAction* a : reader.menuBar()->findChildren<QAction*>())
            if (a->objectName() == name) action = a;
        return action;
    };
    struct Case {
        const char* name;
        const char* caption;
        int* opened;
    };
    for (const Case& c : {Case{"Impostastampante1", "Printer se&tup...", &printerSetups},
                          Case{"Impostamargini1", "Printer &margins setup...", &pageSetups}}) {
        SCOPED_TRACE(c.name);
        QAction* action = item(c.name);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->text(), c.caption);
        const int before = *c.opened;
        action->trigger();
        EXPECT_EQ(*c.opened, before + 1);
    }
    // The about box, modally; the keywords window of the main hypertext.
    QString about;
    SetModalRunner([&](QDialog& d) {
        about = d.metaObject()->className();
        return int(QDialog::Accepted);
    });
    ASSERT_NE(item("HelpAboutItem"), nullptr);
    EXPECT_EQ(item("HelpAboutItem")->text(), "&Info...");
    item("HelpAboutItem")->trigger();
    SetModalRunner({});
    EXPECT_EQ(about, "tavora::TFabout");
    QAction* keywords = item("Parolechiave1");
    ASSERT_NE(keywords, nullptr);
    EXPECT_EQ(keywords->text(), "&Keywords...");
    keywords->trigger();
    ASSERT_NE(form->KeywordsWindow(), nullptr);
    EXPECT_TRUE(form->KeywordsWindow()->isVisible());
    form->KeywordsWindow()->hide();
}

TEST_F(MainFormPrint, PrintAllMarginsAndTheGuard) {
    ASSERT_TRUE(form->LoadDocument(MakeDocument(), false));
    form->Action("FileMargins")->trigger();
    EXPECT_EQ(pageSetups, 1);
    EXPECT_TRUE(ProfileStored());
    std::string left;
    OptionStore().ReadValue(ProfileKey, "Left", &left);
    EXPECT_EQ(left, "1000");
    // While another command runs, nothing happens.
    form->CommandReady = false;
    form->Action("PrintButton")->trigger();
    form->Action("FilePrintAll")->trigger();
    form->CommandReady = true;
    EXPECT_TRUE(printers.jobs.empty());
    form->Action("FilePrintAll")->trigger();
    EXPECT_EQ(dialogs, 0);
    ASSERT_FALSE(printers.jobs.empty());
    int pages = 0;
    for (const auto& job : printers.jobs) pages += testkit::PdfPages(job);
    EXPECT_EQ(pages, 3);
}

// A job that cannot start or cannot be written says why, not that no
// printer is installed, leaves no file, and the window takes commands again.
TEST_F(MainFormPrint, AJobThatFailsSaysWhy) {
    ASSERT_TRUE(form->LoadDocument(MakeDocument(), false));
    chosenPrinter = PdfPrinterName;
    form->Action("FilePrinterSetup")->trigger();  // stores the profile
    const struct {
        const char* fault;
        const char* said;
    } cases[] = {{"disk full", "The pages were not printed: No space left on device writing "},
                 {"folder gone", "The pages were not printed: No such file or directory writing "}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        if (std::string(c.fault) == "disk full")
            SetFileStepSeam([](const std::string& step, const std::string&) { return step == "write" ? ENOSPC : 0; });
        else
            ASSERT_TRUE(printers.dir.remove());
        responder.messages.clear();
        form->Action("FilePrintAll")->trigger();
        SetFileStepSeam(nullptr);
        ASSERT_EQ(responder.messages.size(), 1u);
        EXPECT_EQ(responder.messages[0].rfind(c.said, 0), 0u) << responder.messages[0];
        EXPECT_TRUE(printers.jobs.empty());
        EXPECT_TRUE(QDir(printers.dir.path()).isEmpty());
        EXPECT_TRUE(form->CommandReady);
        EXPECT_TRUE(form->Ready);
    }
}

TEST_F(MainFormPrint, NoPrinterInstalled) {
    testkit::FakePrinters none(std::vector<std::string>{});
    form.reset();
    Start({"tavora"});
    responder.messages.clear();
    form->Action("FilePrinterSetup")->trigger();
    form->Action("FileMargins")->trigger();
    ASSERT_EQ(responder.messages.size(), 2u);
    EXPECT_EQ(responder.messages[0], NoPrinterMessage);
    EXPECT_EQ(printerSetups, 0);
}

TEST_F(MainFormPrint, ReaderPrintsThePageItShows) {
    ASSERT_TRUE(form->LoadDocument(MakeDocument(), false));
    form->Action("FilePrinterSetup")->trigger();
    ASSERT_TRUE(ProfileStored());
    TOKWCustomFrameSet* frameSet = form->FrameSet();
    frameSet->SetMainPageNumber(1);
    frameSet->SetReadOnly(true);
    QApplication::processEvents();
    frameSet->PrintPage(true, frameSet);
    ASSERT_EQ(printers.jobs.size(), 1u);
    const auto words = testkit::PdfWords(printers.jobs[0]);
    EXPECT_TRUE(testkit::FindWord(words, "Second"));
    EXPECT_FALSE(testkit::FindWord(words, "Cover"));
    // The table prints with its cell, and the text after it too.
    EXPECT_TRUE(testkit::FindWord(words, "incell"));
    EXPECT_TRUE(testkit::FindWord(words, "aftertable"));
    // The printed copy belongs to no document.
    EXPECT_EQ(form->FrameSet()->LinkedOKWset()->Count(testoHtml), 3);
    // Cancel in the printer window prints nothing.
    printerSetupAnswer = false;
    frameSet->PrintPage(true, frameSet);
    EXPECT_EQ(printers.jobs.size(), 1u);
    printerSetupAnswer = true;
    // A page that cannot be written is told as such, not as a missing printer.
    responder.messages.clear();
    SetFileStepSeam([](const std::string& step, const std::string&) { return step == "write" ? ENOSPC : 0; });
    frameSet->PrintPage(true, frameSet);
    SetFileStepSeam(nullptr);
    ASSERT_EQ(responder.messages.size(), 1u);
    EXPECT_EQ(responder.messages[0].rfind("The page was not printed: No space left on device writing ", 0), 0u)
        << responder.messages[0];
    EXPECT_EQ(printers.jobs.size(), 1u);
}

TEST_F(MainFormPrint, PrintSwitchPrintsOnce) {
    const std::string doc = MakeDocument();
    form->Action("FilePrinterSetup")->trigger();
    ASSERT_TRUE(ProfileStored());
    form.reset();
    bool pressed = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<TFprint*>(QApplication::activeModalWidget());
        if (!dialog || pressed) return;
        pressed = true;
        dialog->BtutteClick();
        dialog->BOk->click();
    });
    poll.start(20);
    Start({"tavora", "/PRINT", doc});
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->PendingAction == 7; }, 120000));
    poll.stop();
    EXPECT_TRUE(pressed);
    ASSERT_EQ(printers.jobs.size() > 0, true);
    int pages = 0;
    for (const auto& job : printers.jobs) pages += testkit::PdfPages(job);
    EXPECT_EQ(pages, 3);
    // Kept for people to look at: the first printed page.
    testkit::PdfFirstPage(printers.jobs[0], 80, testkit::ArtifactPath("print_switch_first_page.png"));
}

// A picture of the print dialog as a user sees it (under Xvfb the screen's,
// else the widget's own rendering), kept in the artifacts folder.
TEST_F(MainFormPrint, ScreenshotOfThePrintDialog) {
    ASSERT_TRUE(form->LoadDocument(MakeDocument(), false));
    TFprint dialog(form.get(), &form->mainOKWset(), form->PageSetupDialog(), TFprint::ModePrint, [] { return 1; });
    dialog.show();
    testkit::WaitUntilShown(dialog);
    dialog.AllPagesClick();
    QApplication::processEvents();
    const QPixmap shot = testkit::SavePicture(dialog, "print_dialog.png");
    ASSERT_FALSE(shot.isNull());
    EXPECT_GT(shot.width(), 300);
    dialog.reject();
}

}  // namespace
}  // namespace tavora

TAVORA_TEST_APPLICATION(QApplication);
