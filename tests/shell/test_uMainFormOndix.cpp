// Started with "/PONDIX file", the main window opens the document and then
// the server-extension window on its Publish page, which publishes it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <string>

#include "document/uOKWheader.h"
#include "document/uOKWset.h"
#include "foundation/uRegOptions.h"
#include "publish/widgets/u3reteF.h"
#include "shell/uMainForm.h"
#include "shell/uPublishSeams.h"
#include "tests/TestMain.h"
#include "tests/document/DocumentTestKit.h"
#include "tests/publish/OndixServer.h"
#include "tests/shell/ShellTestKit.h"

namespace tavora {
namespace {

class MainFormOndix : public testkit::MainWindowFixture {
protected:
    void TearDown() override {
        PublishSeams().RunOndixDialog = nullptr;
        MainWindowFixture::TearDown();
    }
};

TEST_F(MainFormOndix, PondixPublishesTheDocumentGiven) {
    testkit::OndixServer server;
    ASSERT_GT(server.port(), 0);
    const std::string file = config.path().toStdString() + "/fixture.okw";
    {
        TOKWset set;
        set.NewDocument();
        testkit::AddPage(set, "<Z S0 >Cover");
        set.Header().SetStr(hdr::Title, 79, "Fixture");
        ASSERT_TRUE(set.SaveToFile(file, 2, TSaveMode::Copy));
    }
    // The first start wrote the default configuration; point it at the server.
    const std::string c = "ondixnet\\0";
    WriteProgramString(c, "server", "127.0.0.1");
    WriteProgramString(c, "port", std::to_string(server.port()));
    WriteProgramString(c, "ondixBaseDir2", "scripts/");
    WriteProgramString(c, "user", "bob");
    WriteProgramString(c, "sezione", "1");

    int runs = 0;
    std::string info, address;
    PublishSeams().RunOndixDialog = [&](TOndixMode mode, int page, QWidget* parent) {
        ++runs;
        TFrete d(parent);
        d.Mode = mode;
        d.SetActivePage(static_cast<TFrete::Page>(page));
        d.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return d.RightsLoaded; }, 120000));
        EXPECT_EQ(d.PageControl->currentWidget(), d.TSpubblica);
        address = d.Lindirizzo->text().toStdString();
        d.Epass->setText("secret");
        d.BpubblicaClick();
        info = d.LabelInfo->text().toStdString();
        d.BOkClick();
    };
    Start({"tavora", "/PONDIX", file});
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->PendingAction == 7; }, 120000));
    EXPECT_EQ(form->FileName, file);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(address, "http://127.0.0.1:" + std::to_string(server.port()) + "/sec2/fixture.htm");
    EXPECT_EQ(info, "Hypertext published.");
    QFile saved(QString::fromStdString(file));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(server.File("sec2/fixture.okw"), saved.readAll().toStdString());
    EXPECT_NE(server.File("sec2/lista.html").find("fixture.okw"), std::string::npos);
}

}  // namespace
}  // namespace tavora

TAVORA_TEST_APPLICATION(QApplication);
