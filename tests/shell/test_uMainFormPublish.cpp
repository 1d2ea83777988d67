// The FTP commands that only open the FTP window, and opening a ".ftpc" file.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Messages.h"
#include "shell/uMainForm.h"
#include "shell/uPublishSeams.h"
#include "tests/shell/ShellTestKit.h"

#include "tests/TestMain.h"

TAVORA_TEST_APPLICATION(QApplication);

namespace tavora {
namespace {

class MainFormPublish : public testkit::MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        PublishSeams().RunFtpDialog = [this](int mode, bool generic, QWidget*) { opened.push_back({mode, generic}); };
        PublishSeams().ImportFtpSettings = [this](const std::string& file, std::string& label) {
            imported.push_back(file);
            label = "Hosting";
            return importWorks;
        };
    }
    void TearDown() override {
        PublishSeams() = TPublishSeams();
        MainWindowFixture::TearDown();
    }
    std::vector<std::pair<int, bool>> opened;
    std::vector<std::string> imported;
    bool importWorks = true;
};

TEST_F(MainFormPublish, GenericFtpAndSetupOpenTheFtpWindow) {
    form->Action("PublishGenericFtp")->trigger();
    form->Action("PublishSetup")->trigger();
    EXPECT_EQ(opened, (std::vector<std::pair<int, bool>>{{2, true}, {3, false}}));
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

}  // namespace
}  // namespace tavora
