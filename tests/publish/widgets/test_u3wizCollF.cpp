#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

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
    testkit::PublishStores stores;
};

TEST_F(SetupWizard, OkNeedsAUserAndAServer) {
    const struct {
        const char* user;
        const char* server;
        bool written;
    } cases[] = {{"", "host", false}, {"ann", "", false}, {"ann", "FTP://host", true}};
    for (const auto& c : cases) {
        TFwizCollF wizard;
        wizard.Eutente->setText(c.user);
        wizard.Eserver->setText(c.server);
        wizard.Epass->setText("wizard-pw");
        wizard.BOk->click();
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

TEST_F(SetupWizard, IgnoreWritesNothing) {
    TFwizCollF wizard;
    wizard.Eutente->setText("ann");
    wizard.Eserver->setText("host");
    wizard.BAnnulla->click();
    EXPECT_EQ(wizard.result(), QDialog::Rejected);
    EXPECT_EQ(ReadOptionString("wizOk"), "");
    EXPECT_EQ(ReadProgramString("ftpnet", "numConfTot"), "");
}

TEST_F(SetupWizard, SettingsFileFillsTheFieldsOnly) {
    const auto file = stores.dir / "host.ftpc";
    std::ofstream(file, std::ios::binary) << "[ftp settings]\r\nftpserver=ftp.host\r\nusername=ann\r\npassword=pw\r\n";
    TFwizCollF wizard;
    wizard.LoadSettingsFile(file.string());
    EXPECT_EQ(wizard.Eserver->text().toStdString(), "ftp.host");
    EXPECT_EQ(wizard.TimeoutText, "60");
    EXPECT_EQ(wizard.PortText, "21");
    EXPECT_EQ(wizard.Ewww->text().toStdString(), DefaultWwwLabel);
    EXPECT_EQ(ReadProgramString("ftpnet\\0", "server"), "");  // nothing until Ok
    std::ofstream(file, std::ios::binary) << "[ftp settings]\r\nftpserver=h\r\nusername=u\r\ntimeout=90\r\nport=2121\r\n";
    wizard.LoadSettingsFile(file.string());
    wizard.BOk->click();
    EXPECT_EQ(ReadProgramString("ftpnet\\0", "timeout"), "90");
    EXPECT_EQ(ReadProgramString("ftpnet\\0", "port"), "2121");
}

}  // namespace
