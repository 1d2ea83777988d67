// The import dialog: formats chosen by the files added, the settings kept per
// format, drops, the HTML notice, the warning without files, imports of
// chosen files and of the pages found by following links.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "convert/uOKWtoHtml.h"
#include "convert/uOKWtoTxt.h"
#include "convert/widgets/u3impF.h"
#include "document/uOKWset.h"
#include "foundation/u3Const.h"
#include "foundation/uRegOptions.h"
#include "platform/Messages.h"
#include "tests/editor/EditorTestKit.h"

#include "tests/TestMain.h"

namespace tavora {
namespace {

class ImportDialog : public ::testing::Test {
public:
    void SetUp() override {
        qputenv("TAVORA_CONFIG_DIR", config.path().toLocal8Bit());
        ReopenOptionStore();
        SetMessageResponder(&responder);
        set.NewDocument();
        html.SetLinkedOKWset(&set);
        txt.SetLinkedOKWset(&set);
        dialog = std::make_unique<TFimp>(nullptr, set, html, txt, nullptr);
    }
    void TearDown() override {
        dialog.reset();
        SetMessageResponder(nullptr);
        qunsetenv("TAVORA_CONFIG_DIR");
        ReopenOptionStore();
    }
    std::string Write(const QString& name, const QByteArray& bytes) {
        const QString path = files.path() + "/" + name;
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path.toStdString();
    }
    int Pages() const { return set.CountUsed(testoHtml); }

    QTemporaryDir config, files;
    testkit::RecordingResponder responder;
    TOKWset set;
    TOKWtoHtml html;
    TOKWtoTxt txt;
    std::unique_ptr<TFimp> dialog;
};

TEST_F(ImportDialog, FilesChooseTheirFormatAndKeepTheirCase) {
    // Only formats with a converter are offered.
    ASSERT_EQ(dialog->FormatCombo->count(), 3);
    EXPECT_EQ(dialog->CurrentFormat(), 0);
    // Each format keeps its own settings under "imp\" + number.
    WriteProgramString("imp\\4", "numParPerPag", "33");
    const std::string report = Write("REPORT.RTF", "{\\rtf1 x}");
    dialog->AddFile(report);
    EXPECT_EQ(dialog->ChosenFiles(), std::vector<std::string>{report});  // not lower-cased
    EXPECT_EQ(dialog->EditDir->text().toStdString(), files.path().toStdString() + "/");
    EXPECT_EQ(dialog->CurrentFormat(), 0);  // no RTF import yet: the format stays
    const std::string notes = Write("Notes.TXT", "a");
    dialog->AddFile(notes);
    dialog->AddFile(notes);  // once
    EXPECT_EQ(dialog->ChosenFiles().size(), 2u);
    EXPECT_EQ(dialog->CurrentFormat(), 4);
    EXPECT_EQ(dialog->EditParPerPag->text(), "33");
    EXPECT_TRUE(dialog->IsFileOfFormat("/x/a.cpp"));
    EXPECT_FALSE(dialog->IsFileOfFormat("/x/a.htm"));
    // Choosing another format stores the current one's settings first.
    dialog->EditParPerPag->setText("44");
    dialog->FormatCombo->setCurrentIndex(dialog->FormatCombo->findData(7));
    EXPECT_EQ(ReadProgramString("imp\\4", "numParPerPag"), "44");
    EXPECT_EQ(dialog->EditParPerPag->text(), "100");
    // Following links is offered for HTML only.
    EXPECT_FALSE(dialog->PathTabs->isTabVisible(1));
}

TEST_F(ImportDialog, Drops) {
    const std::string page = Write("a.htm", "<p>x</p>");
    const std::string t1 = Write("one.txt", "1"), t2 = Write("two.asc", "2"), c = Write("three.ini", "3");
    dialog->DropFiles({page, t1});  // an HTML drop is ignored
    EXPECT_TRUE(dialog->ChosenFiles().empty());
    dialog->DropFiles({t1, page, t2, c});  // the first file picks format 4; what suits it follows
    EXPECT_EQ(dialog->CurrentFormat(), 4);
    EXPECT_EQ(dialog->ChosenFiles(), (std::vector<std::string>{t1, t2, c}));
}

TEST_F(ImportDialog, NothingChosenWarnsAndStaysOpen) {
    dialog->show();
    dialog->BOkClick();
    ASSERT_EQ(responder.messages, std::vector<std::string>{"You should choose one file at least"});
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(Pages(), 0);
}

TEST_F(ImportDialog, HtmlNoticeOnceAndPagesMade) {
    const std::string a = Write("a.htm", "<html><head><title>First</title></head><body><p>Alpha</p></body></html>");
    const std::string b = Write("b.html", "<p>Beta</p>");
    for (const std::string& file : {a, b}) {
        TFimp d(nullptr, set, html, txt, nullptr);
        d.AddFile(file);
        d.show();
        d.BOkClick();
        EXPECT_EQ(d.result(), QDialog::Accepted);
        EXPECT_GE(d.ImportedPage, 0);
    }
    EXPECT_EQ(Pages(), 2);
    // The notice came with the first HTML import only.
    ASSERT_EQ(responder.messages.size(), 1u);
    EXPECT_NE(responder.messages[0].find("not intended for perfect HTML import"), std::string::npos);
    EXPECT_EQ(ReadOptionString("impHTML"), "1");
    EXPECT_FALSE(html.OnExpProgress);  // the dialog's handler does not outlive it
}

TEST_F(ImportDialog, TextFormats) {
    const std::string plain = Write("plain.txt", "line one\r\nline two\r\n");
    const std::string structured = Write("book.asc", ".N Book\r\n.P One\r\nfirst\r\n.P Two\r\nsecond\r\n");
    dialog->AddFile(plain);
    dialog->BOkClick();
    EXPECT_EQ(Pages(), 1);
    TFimp d(nullptr, set, html, txt, nullptr);
    d.AddFile(structured);
    d.FormatCombo->setCurrentIndex(d.FormatCombo->findData(7));
    ASSERT_EQ(d.CurrentFormat(), 7);
    d.BOkClick();
    EXPECT_EQ(Pages(), 3);
}

TEST_F(ImportDialog, FollowingLinksListsAndImports) {
    const std::string start = Write("site/index.htm", "<a href=\"b.htm\">b</a><a href=\"sub/c.htm\">c</a>");
    Write("site/b.htm", "<p>b</p><a href=\"index.htm\">home</a>");
    Write("site/sub/c.htm", "<a href=\"d.htm\">d</a>");
    Write("site/sub/d.htm", "<p>too deep for one level</p>");
    dialog->AddFile(start);
    dialog->ShowLinkTab();
    dialog->EditStart->setText(QString::fromStdString(start));
    dialog->SpinLevels->setValue(1);
    dialog->BDetListaClick();
    EXPECT_EQ(dialog->PageList().size(), 3u);
    EXPECT_EQ(dialog->PageList().front(), start);
    EXPECT_EQ(dialog->LabelCount->text(), "(3)");
    // An empty list is made by the import itself.
    dialog->PagesList->clear();
    dialog->SpinLevels->setValue(2);
    dialog->BOkClick();
    EXPECT_EQ(Pages(), 4);
}

TEST_F(ImportDialog, Screenshot) {
    const std::string a = Write("a.htm", "<p>x</p>");
    dialog->AddFile(a);
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    const QByteArray env = qgetenv("TAVORA_ARTIFACT_DIR");
    const QString dir = env.isEmpty() ? QDir::currentPath() + "/artifacts" : QString::fromLocal8Bit(env);
    QDir().mkpath(dir);
    const QImage shot = dialog->grab().toImage();
    EXPECT_TRUE(shot.save(dir + "/import-dialog-" + QGuiApplication::platformName() + ".png"));
    // Not a blank picture.
    EXPECT_NE(shot.pixel(5, 5), shot.pixel(shot.width() / 2, shot.height() / 2));
}

}  // namespace
}  // namespace tavora

TAVORA_TEST_APPLICATION(QApplication);
