/*
 * Drives the FTP setup wizard through its widgets and then reads the stores back to see what was
 * kept. Each test fills fields, or loads a settings file into them, presses a button and compares
 * the dialog result with the option store, the secret store and the raw option file. Several tests
 * then build a second wizard, because stored values reach the fields when a wizard is constructed.
 * Values a wizard should pick up must therefore be in place before it is created.
 */
#include <QApplication>
#include <QLineEdit>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "foundation/uRegOptions.h"
#include "publish/uFtpConfig.h"
#include "publish/widgets/u3wizCollF.h"
#include "tests/TestMain.h"
#include "tests/publish/PublishFixture.h"

TAVORA_TEST_APPLICATION(QApplication);

using namespace tavora;

namespace {

struct SetupWizard : ::testing::Test {
    // GoogleTest creates a new fixture object for each test, so this member is constructed before
    // the test body builds its first wizard.
    testkit::PublishStores stores;
};

TEST_F(SetupWizard, OkNeedsAUserAndAServer) {
    const struct {
        const char* user;
        const char* server;
        bool written;
    } cases[] = {{"", "host", false}, {"ann", "", false}, {"ann", "FTP://host", true}};
    // The refused cases must come first: nothing resets wizOk between rounds, so after the
    // accepted case it would still read "1" and a later refusal would fail the check.
    for (const auto& c : cases) {
        TFwizCollF wizard;
        wizard.Eutente->setText(c.user);
        wizard.Eserver->setText(c.server);
        wizard.Epass->setText("wizard-pw");
        wizard.BOk->click();
        // A dialog that was never accepted has result 0, which equals Rejected, so a refused Ok
        // compares as false here.
        EXPECT_EQ(wizard.result() == QDialog::Accepted, c.written) << c.user << c.server;
        EXPECT_EQ(ReadOptionString("wizOk") == "1", c.written);
    }
    EXPECT_EQ(ReadProgramString("ftpnet\\0", "server"), "host");
    EXPECT_EQ(ReadProgramString("ftpnet\\0", "BaseDir"), "/");
    EXPECT_EQ(ReadProgramString("ftpnet\\0", "www"), "http://");
    EXPECT_EQ(stores.secrets.entries["ftpnet\\0"], "wizard-pw");
    EXPECT_EQ(stores.OptionFile().find("wizard-pw"), std::string::npos);

    // Shown again, it offers what was stored.
    TFwizCollF again;
    EXPECT_EQ(again.Eutente->text().toStdString(), "ann");
    EXPECT_EQ(again.Epass->text().toStdString(), "wizard-pw");
}

// The wizard has no time-out of its own to offer: confirming it keeps the
// one the configuration has.
TEST_F(SetupWizard, OkKeepsTheStoredTimeOut) {
    // User and server are filled in so that Ok is not refused.
    WriteProgramString("ftpnet\\0", "timeout", "45");
    WriteProgramString("ftpnet\\0", "server", "host");
    WriteProgramString("ftpnet\\0", "user", "ann");
    TFwizCollF wizard;
    wizard.BOk->click();
    // Stops here on a refusal, since the 45 written above would still be there and the last check
    // would pass without Ok having stored anything.
    ASSERT_EQ(wizard.result(), QDialog::Accepted);
    EXPECT_EQ(ReadProgramString("ftpnet\\0", "timeout"), "45");
}

TEST_F(SetupWizard, IgnoreWritesNothing) {
    TFwizCollF wizard;
    wizard.Eutente->setText("ann");
    wizard.Eserver->setText("host");
    wizard.BCancel->click();
    EXPECT_EQ(wizard.result(), QDialog::Rejected);
    EXPECT_EQ(ReadOptionString("wizOk"), "");
    EXPECT_EQ(ReadProgramString("ftpnet", "numConfTot"), "");
}

TEST_F(SetupWizard, SettingsFileFillsTheFieldsOnly) {
    const auto file = stores.dir / "host.ftpc";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // wizard reads it. The file names no port or time-out, which is why 21 and 60 are expected
    // below.
    std::ofstream(file, std::ios::binary) << "[ftp settings]\r\nftpserver=ftp.host\r\nusername=ann\r\npassword=pw\r\n";
    TFwizCollF wizard;
    wizard.LoadSettingsFile(file.string());
    EXPECT_EQ(wizard.Eserver->text().toStdString(), "ftp.host");
    EXPECT_EQ(wizard.TimeoutText, "60");
    EXPECT_EQ(wizard.SEporta->value(), 21);
    EXPECT_EQ(wizard.Ewww->text().toStdString(), DefaultWwwLabel);
    EXPECT_EQ(ReadProgramString("ftpnet\\0", "server"), "");  // nothing until Ok
    // Reopening truncates the file. Loading it into the same wizard replaces 21 with 2121, and Ok
    // then stores the loaded time-out of 90.
    std::ofstream(file, std::ios::binary)
        << "[ftp settings]\r\nftpserver=h\r\nusername=u\r\ntimeout=90\r\nport=2121\r\n";
    wizard.LoadSettingsFile(file.string());
    EXPECT_EQ(wizard.SEporta->value(), 2121);
    wizard.BOk->click();
    EXPECT_EQ(ReadProgramString("ftpnet\\0", "timeout"), "90");
    EXPECT_EQ(ReadProgramString("ftpnet\\0", "port"), "2121");
}

TEST_F(SetupWizard, PortFieldIsStored) {
    TFwizCollF wizard;
    wizard.Eutente->setText("ann");
    wizard.Eserver->setText("host");
    // Selects the present number so the typed digits replace it instead of being inserted beside
    // it.
    wizard.SEporta->selectAll();
    QTest::keyClicks(wizard.SEporta, "2121");
    QTest::mouseClick(wizard.BOk, Qt::LeftButton);
    EXPECT_EQ(ReadProgramString("ftpnet\\0", "port"), "2121");
    TFwizCollF again;
    EXPECT_EQ(again.SEporta->value(), 2121);
}

// Without a secret service the wizard says the password is not stored; it is
// kept in memory for the rest of the run, never in the option store.
TEST_F(SetupWizard, WithoutASecretServiceThePasswordLastsTheRun) {
    stores.secrets.available = false;
    TFwizCollF wizard;
    // A child widget counts as visible only once its window is shown, so isVisible needs this
    // call.
    wizard.show();
    EXPECT_TRUE(wizard.LabelPassReason->isVisible());
    EXPECT_NE(wizard.LabelPassReason->text().toStdString().find("not stored"), std::string::npos);
    wizard.Eutente->setText("ann");
    wizard.Eserver->setText("host");
    wizard.Epass->setText("wizard-pw");
    QTest::mouseClick(wizard.BOk, Qt::LeftButton);
    EXPECT_EQ(wizard.result(), QDialog::Accepted);
    EXPECT_EQ(ReadProgramString("ftpnet\\0", "savePass"), "0");
    EXPECT_TRUE(stores.secrets.entries.empty());
    EXPECT_EQ(stores.OptionFile().find("wizard-pw"), std::string::npos);
    // Index 0 matches the section ending in 0; the password comes back although neither store
    // holds it.
    EXPECT_EQ(ReadFtpPassword(0), "wizard-pw");
    TFwizCollF again;
    EXPECT_EQ(again.Epass->text().toStdString(), "wizard-pw");

    // With a secret service the note is not shown.
    stores.secrets.available = true;
    TFwizCollF withStore;
    // Without showing the window, the next check would hold even if the note were enabled.
    withStore.show();
    EXPECT_FALSE(withStore.LabelPassReason->isVisible());
}

}  // namespace
