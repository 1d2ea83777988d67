// The printer window's own check of the output file must leave a link the
// user named as it was: the PDF is later written through it, and a print
// that stops after the window leaves nothing behind.
#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>

#include "convert/uOKWprinter.h"
#include "convert/uPageSetup.h"
#include "convert/widgets/uPrinterDialogs.h"
#include "tests/TestMain.h"
#include "tests/convert/ConvertTestKit.h"

namespace tavora {
namespace {

namespace fs = std::filesystem;

TAVORA_TEST_APPLICATION(QApplication);

enum class Close { PrintClicked, PrintByEnter, Cancelled };

// Runs the printer window on `setup` and closes it the given way once shown.
bool RunWindow(TPageSetupDialog& setup, Close how) {
    QTimer::singleShot(0, [how] {
        auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        QPushButton* print = nullptr;
        for (QDialogButtonBox* box : dialog->findChildren<QDialogButtonBox*>())
            if (box->window() == dialog && box->button(QDialogButtonBox::Ok)) print = box->button(QDialogButtonBox::Ok);
        ASSERT_NE(print, nullptr);
        if (how == Close::PrintClicked) QTest::mouseClick(print, Qt::LeftButton);
        if (how == Close::PrintByEnter) QTest::keyClick(dialog, Qt::Key_Return);
        if (how == Close::Cancelled) dialog->reject();
    });
    return setup.ExecutePrinterSetup();
}

TEST(PrinterChoice, APdfNamedThroughALinkKeepsTheLinkAndIsWrittenWhereItLeads) {
    InstallPrinterDialogs();
    enum class Name { DanglingLink, LinkChain, PlainNewFile };
    for (const Name name : {Name::DanglingLink, Name::LinkChain, Name::PlainNewFile}) {
        for (const Close how : {Close::PrintClicked, Close::PrintByEnter, Close::Cancelled}) {
            SCOPED_TRACE(std::to_string(int(name)) + " " + std::to_string(int(how)));
            QTemporaryDir dir;
            const std::string root = dir.path().toStdString();
            fs::create_directory(root + "/sub");
            const std::string target = root + "/sub/pd.pdf";
            std::string named = root + "/pd.pdf";
            if (name == Name::DanglingLink) fs::create_symlink("sub/pd.pdf", named);
            if (name == Name::LinkChain) {
                fs::create_symlink("sub/pd.pdf", root + "/mid.pdf");
                fs::create_symlink("mid.pdf", named);
            }
            const std::string written = name == Name::PlainNewFile ? named : target;
            const auto links = [&] {
                if (name == Name::PlainNewFile) return;
                std::error_code ec;
                EXPECT_EQ(fs::read_symlink(named, ec), name == Name::LinkChain ? "mid.pdf" : "sub/pd.pdf");
            };

            TPageSetupDialog setup;
            TPrinterSettings settings = setup.Printer();
            settings.device = PdfPrinterName;
            settings.outputFile = named;
            ASSERT_TRUE(setup.SelectPrinter(settings));
            testkit::ScriptedAnswers answers;
            SetMessageResponder(&answers);
            const bool chosen = RunWindow(setup, how);
            SetMessageResponder(nullptr);

            // Nothing made, nothing removed by the window, whatever its answer.
            EXPECT_EQ(chosen, how != Close::Cancelled);
            links();
            EXPECT_FALSE(fs::exists(fs::symlink_status(written)));
            if (!chosen) continue;
            // The name the user gave is what is kept and printed to.
            EXPECT_EQ(setup.Printer().outputFile, named);
            EXPECT_TRUE(setup.Printer().outputChosen);
            TPdfPrinter printer(setup.Printer());
            printer.BeginDoc();
            printer.EndDoc();
            links();
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(written)));
            EXPECT_EQ(testkit::ReadFile(written).substr(0, 4), "%PDF");
        }
    }
}

TEST(PrinterChoice, AFileTheWindowRefusesLeavesTheGivenNameShownAndNothingMade) {
    InstallPrinterDialogs();
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    const std::string named = root + "/pd.pdf";
    fs::create_symlink("gone/pd.pdf", named);  // its folder is missing: no file can be made there
    TPageSetupDialog setup;
    TPrinterSettings settings = setup.Printer();
    settings.device = PdfPrinterName;
    settings.outputFile = named;
    ASSERT_TRUE(setup.SelectPrinter(settings));
    QString shownAfter;
    bool refused = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        QLineEdit* field = dialog->findChild<QLineEdit*>("filename");
        QPushButton* print = nullptr;
        for (QDialogButtonBox* box : dialog->findChildren<QDialogButtonBox*>())
            if (box->window() == dialog && box->button(QDialogButtonBox::Ok)) print = box->button(QDialogButtonBox::Ok);
        ASSERT_TRUE(field && print);
        QTimer::singleShot(0, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                refused = true;
                box->accept();
            }
        });
        QTest::mouseClick(print, Qt::LeftButton);
        testkit::WaitUntil([&] { return field->text() == QString::fromStdString(named); });
        shownAfter = field->text();
        dialog->reject();
    });
    EXPECT_FALSE(setup.ExecutePrinterSetup());
    EXPECT_TRUE(refused);
    EXPECT_EQ(shownAfter.toStdString(), named);
    std::error_code ec;
    EXPECT_EQ(fs::read_symlink(named, ec), "gone/pd.pdf");
    EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace tavora
