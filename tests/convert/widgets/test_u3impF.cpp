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
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <set>

#include <gtest/gtest.h>

#include "convert/uOKWtoHtml.h"
#include "convert/uOKWtoTxt.h"
#include "convert/uOKWtortf.h"
#include "document/uOKWtesto.h"
#include "foundation/u3Utils.h"
#include "convert/widgets/u3impF.h"
#include "document/uOKWset.h"
#include "foundation/u3Const.h"
#include "foundation/controls/uflview.h"
#include "foundation/uRegOptions.h"
#include "foundation/uRvTimer.h"
#include "platform/Drives.h"
#include "platform/Messages.h"
#include "tests/PictureKit.h"
#include "tests/convert/ConvertTestKit.h"
#include "tests/editor/EditorTestKit.h"

#include "tests/TestMain.h"

namespace tavora {
namespace {

// The captions of the browser's list, comma separated.
std::string Listed(const TRvFileListView& list) {
    QStringList names;
    for (int i = 0; i < list.topLevelItemCount(); ++i) names << list.topLevelItem(i)->text(0);
    return names.join(',').toStdString();
}

class ImportDialog : public ::testing::Test {
public:
    void SetUp() override {
        qputenv("TAVORA_CONFIG_DIR", config.path().toLocal8Bit());
        ReopenOptionStore();
        SetMessageResponder(&responder);
        SharedTimer().SetEnabled(true);  // the browser's folder watch runs on it
        // The browser's one drive is the test's folder.
        drive = files.path().toStdString() + "/";
        SetDriveSource([this](std::vector<TDrive>& out) {
            out = {TDrive{drive, dkFixed, "ext4", "/dev/test"}};
            return true;
        });
        ReadDriveMask();
        set.NewDocument();
        html.SetLinkedOKWset(&set);
        txt.SetLinkedOKWset(&set);
        rtf.SetLinkedOKWset(&set);
        dialog = std::make_unique<TFimp>(nullptr, set, html, txt, rtf, nullptr);
    }
    void TearDown() override {
        dialog.reset();
        SetDriveSource({});
        ReadDriveMask();
        SharedTimer().SetEnabled(false);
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
    std::string drive;
    testkit::RecordingResponder responder;
    TOKWset set;
    TOKWtoHtml html;
    TOKWtoTxt txt;
    TOKWtortf rtf;
    std::unique_ptr<TFimp> dialog;
};

TEST_F(ImportDialog, FilesChooseTheirFormatAndKeepTheirCase) {
    ASSERT_EQ(dialog->FormatCombo->count(), 5);
    EXPECT_EQ(dialog->CurrentFormat(), 1);
    // Each format keeps its own settings under "imp\" + number.
    WriteProgramString("imp\\4", "numParPerPag", "33");
    const std::string report = Write("REPORT.RTF", "{\\rtf1 x}");
    dialog->AddFile(report);
    EXPECT_EQ(dialog->ChosenFiles(), std::vector<std::string>{report});  // not lower-cased
    EXPECT_EQ(dialog->EditDir->text().toStdString(), files.path().toStdString() + "/");
    EXPECT_EQ(dialog->CurrentFormat(), 1);
    WriteProgramString("imp\\1", "numParPerPag", "77");
    dialog->AddFile(report);
    EXPECT_EQ(dialog->EditParPerPag->text(), "77");  // its own stored options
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

// The HTML format lists .htm and .html files of a typed folder, taken by
// Return, Tab or Reload; Return in the folder field is no Import.
TEST_F(ImportDialog, TypedFolderIsShownOnReturnTabAndReload) {
    Write("site/a.htm", "<p>a</p>");
    Write("site/b.html", "<p>b</p>");
    Write("site/c.rtf", "{\\rtf1 c}");
    const QString folder = files.path() + "/site";
    for (const char* how : {"Return", "Tab", "Reload"}) {
        SCOPED_TRACE(how);
        responder.messages.clear();
        TFimp d(nullptr, set, html, txt, rtf, nullptr);
        d.show();
        d.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
        d.FormatCombo->setCurrentIndex(d.FormatCombo->findData(0));
        d.EditDir->setFocus();
        d.EditDir->selectAll();
        QTest::keyClicks(d.EditDir, folder);
        if (std::string(how) == "Return")
            QTest::keyClick(d.EditDir, Qt::Key_Return);
        else if (std::string(how) == "Tab")
            QTest::keyClick(d.EditDir, Qt::Key_Tab);
        else
            QTest::mouseClick(d.BReload, Qt::LeftButton);
        EXPECT_EQ(Listed(*d.FileList), "a.htm,b.html");
        EXPECT_TRUE(responder.messages.empty()) << responder.messages.front();
        EXPECT_TRUE(d.isVisible());
    }
}

// The browser is a folder tree beside the folder's list: the tree shows the
// user's folders (not the dot folders), a folder picked in the tree lists its
// files of the format, a double-clicked folder opens (choosing nothing) and a
// double-clicked file is chosen.
TEST_F(ImportDialog, TheFolderTreeSteersTheFileList) {
    Write("docs/a.rtf", "{\\rtf1 a}");
    Write("docs/notes.txt", "n");
    const std::string b = Write("docs/sub/b.rtf", "{\\rtf1 b}");
    QDir().mkpath(files.path() + "/docs/.cache");
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    dialog->ShowFolder(drive + "docs");
    EXPECT_EQ(dialog->DirTree->Directory(), drive + "docs/");
    QTreeWidgetItem* docs = dialog->DirTree->FindNode(drive + "docs/");
    ASSERT_NE(docs, nullptr);
    QStringList subfolders;
    for (int i = 0; i < docs->childCount(); ++i) subfolders << docs->child(i)->text(0);
    EXPECT_EQ(subfolders, QStringList{"sub"});
    EXPECT_EQ(Listed(*dialog->FileList), "sub,a.rtf");

    // A click on a folder in the tree shows its files.
    QTreeWidgetItem* sub = dialog->DirTree->FindNode(drive + "docs/sub/");
    ASSERT_NE(sub, nullptr);
    dialog->DirTree->scrollToItem(sub);
    QTest::mouseClick(dialog->DirTree->viewport(), Qt::LeftButton, {}, dialog->DirTree->visualItemRect(sub).center());
    EXPECT_EQ(dialog->FileList->Directory(), drive + "docs/sub/");
    EXPECT_EQ(dialog->EditDir->text().toStdString(), drive + "docs/sub/");
    EXPECT_EQ(Listed(*dialog->FileList), "b.rtf");

    // Up, then a double click on the folder opens it and chooses nothing;
    // a double click on a file chooses it.
    QTest::mouseClick(dialog->BUp, Qt::LeftButton);
    EXPECT_EQ(dialog->DirTree->Directory(), drive + "docs/");
    auto doubleClick = [&](const QString& caption) {
        QTreeWidgetItem* item = dialog->FileList->FindCaption(caption);
        ASSERT_NE(item, nullptr);
        const QPoint at = dialog->FileList->visualItemRect(item).center();
        QTest::mouseClick(dialog->FileList->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(dialog->FileList->viewport(), Qt::LeftButton, {}, at);
    };
    doubleClick("sub");
    EXPECT_EQ(dialog->FileList->Directory(), drive + "docs/sub/");
    EXPECT_EQ(dialog->DirTree->Directory(), drive + "docs/sub/");
    EXPECT_TRUE(dialog->ChosenFiles().empty());
    doubleClick("b.rtf");
    EXPECT_EQ(dialog->ChosenFiles(), std::vector<std::string>{b});
    EXPECT_TRUE(responder.messages.empty()) << responder.messages.front();
}

// Favourites: added once from the folder shown, kept for the next window,
// chosen to show their folder, removed; a vanished one says so and leaves the
// browser where it is.
TEST_F(ImportDialog, FavouritesAreAddedChosenAndRemoved) {
    Write("one/a.rtf", "{\\rtf1 a}");
    Write("two/b.rtf", "{\\rtf1 b}");
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    EXPECT_FALSE(dialog->BDelFavourite->isEnabled());
    for (const char* folder : {"one", "two", "two"}) {
        dialog->ShowFolder(drive + folder);
        QTest::mouseClick(dialog->BAddFavourite, Qt::LeftButton);
    }
    const std::vector<std::string> both{drive + "one/", drive + "two/"};
    EXPECT_EQ(dialog->Favourites(), both);

    TFimp next(nullptr, set, html, txt, rtf, nullptr);
    next.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&next));
    EXPECT_EQ(next.Favourites(), both);
    auto choose = [&](int index) {
        next.FavouritesCombo->setCurrentIndex(index);
        emit next.FavouritesCombo->activated(index);
    };
    choose(0);
    EXPECT_EQ(next.ShownFolder(), drive + "one/");
    EXPECT_EQ(next.DirTree->Directory(), drive + "one/");
    EXPECT_EQ(Listed(*next.FileList), "a.rtf");

    next.FavouritesCombo->setCurrentIndex(0);
    QTest::mouseClick(next.BDelFavourite, Qt::LeftButton);
    EXPECT_EQ(next.Favourites(), std::vector<std::string>{drive + "two/"});
    EXPECT_EQ(TFimp(nullptr, set, html, txt, rtf, nullptr).Favourites(), std::vector<std::string>{drive + "two/"});

    QDir(files.path() + "/two").removeRecursively();
    choose(0);
    EXPECT_EQ(responder.messages, std::vector<std::string>{"The folder " + drive + "two/ no longer exists."});
    EXPECT_EQ(next.ShownFolder(), drive + "one/");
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
        TFimp d(nullptr, set, html, txt, rtf, nullptr);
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
    TFimp d(nullptr, set, html, txt, rtf, nullptr);
    d.AddFile(structured);
    d.FormatCombo->setCurrentIndex(d.FormatCombo->findData(7));
    ASSERT_EQ(d.CurrentFormat(), 7);
    d.BOkClick();
    EXPECT_EQ(Pages(), 3);
}

TEST_F(ImportDialog, RtfMorePagesWithContents) {
    std::string doc =
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl;}{\\stylesheet{\\s0 Normal;}"
        "{\\s1\\b heading 1;}}\r\n";
    for (int chapter = 1; chapter <= 2; ++chapter) {
        doc += "\\pard\\s1 Chapter " + std::to_string(chapter) + "\\par\\pard ";
        for (int k = 1; k <= 5; ++k) doc += "text " + std::to_string(k) + "\\par ";
    }
    doc += "}";
    const std::string file = Write("Book.RTF", QByteArray::fromStdString(doc));
    WriteProgramString("imp\\1", "numParPerPag", "4");
    dialog->AddFile(file);
    ASSERT_EQ(dialog->CurrentFormat(), 1);
    ASSERT_TRUE(dialog->CBsummary2->isChecked());
    dialog->show();
    dialog->BOkClick();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    const std::int32_t contents = dialog->ImportedPage;
    const auto text = [&](std::int32_t page) {
        const std::string& b = set.GetObjectAt(testoHtml, page)->MainBlock()->Bytes();
        return b.substr(0, b.find('\0'));
    };
    // The contents page lists every page; the pages of a chapter are linked
    // by continue links, and each page got a title and its navigation.
    const std::string list = text(contents);
    EXPECT_EQ(list.rfind("<Z S0 >Contents", 0), 0u) << list;
    int entries = 0, continued = 0;
    for (std::int32_t k = 0; k < set.Count(testoHtml); ++k) {
        if (k == contents) continue;
        const std::string ref = "<$00" + IntToHexLower(std::uint32_t(k), 6) + ">Page " + std::to_string(k);
        if (list.find(ref) != std::string::npos) ++entries;
        if (text(k).find("(continue...)") != std::string::npos) ++continued;
        EXPECT_NE(text(k).find("(Contents)<%>"), std::string::npos) << text(k);
        EXPECT_FALSE(set.GetObjectAt(testoHtml, k)->GetName().starts_with("Untitled"));
    }
    EXPECT_EQ(entries, set.Count(testoHtml) - 1);
    EXPECT_GE(continued, 2);
    EXPECT_FALSE(rtf.OnExpProgress);
}

TEST_F(ImportDialog, RtfWithoutContentsShowsItsFirstPage) {
    const std::string a = Write("a.rtf", "{\\rtf1 one\\par}"), b = Write("b.rtf", "{\\rtf1 two\\par}");
    WriteProgramString("imp\\2", "summary2", "0");
    dialog->AddFile(a);
    dialog->AddFile(b);
    dialog->FormatCombo->setCurrentIndex(dialog->FormatCombo->findData(2));
    ASSERT_FALSE(dialog->CBsummary2->isChecked());
    dialog->BOkClick();
    EXPECT_EQ(Pages(), 2);  // a page per file
    EXPECT_EQ(dialog->ImportedPage, 0);
    // Not RTF: nothing made, nothing shown.
    const std::string t = Write("fake.rtf", "plain");
    TFimp d(nullptr, set, html, txt, rtf, nullptr);
    d.AddFile(t);
    d.BOkClick();
    EXPECT_EQ(Pages(), 2);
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

// A page in a sub-folder names a picture in the folder above. The window
// names the file and its folder before anything is read and asks; Enter
// (Cancel) imports nothing, No imports the page without it and says so, Yes
// allows the folder for this import, and a picture that then cannot be read
// is named at the end.
TEST_F(ImportDialog, PicturesOutsideThePagesFolderAreAskedAbout) {
    WriteOptionString("impHTML", "1");  // the notice has been shown
    static const unsigned char gif[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80,
                                        0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x21, 0xF9, 0x04,
                                        0x01, 0x00, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00, 0x00, 0x00, 0x01,
                                        0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};
    const QByteArray picture(reinterpret_cast<const char*>(gif), sizeof gif);
    const std::string page = Write("manual/html/page.htm", "<p><img src=\"../logo.gif\" alt=Logo> text</p>");
    const std::string folder = QDir(files.path() + "/manual").canonicalPath().toStdString();
    const std::string logo = folder + "/logo.gif";
    struct Row {
        int answer;
        QByteArray bytes;  // of the picture
        bool imported, pictureIn;
        std::string told;  // what the end of the import says
    } rows[] = {
        {idCancel, picture, false, false, ""},
        {idNo, picture, true, false, "it is " + logo + ", outside the folders the import may read."},
        {idYes, picture, true, true, ""},
        {idYes, "GIF89a but no picture", true, false, "it cannot be read as a picture."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.answer);
        Write("manual/logo.gif", row.bytes);
        testkit::ScriptedAnswers answers;
        answers.script = {row.answer};
        SetMessageResponder(&answers);
        const int pages = Pages();
        const std::int32_t images = set.CountUsed(immagineNew);
        TFimp d(nullptr, set, html, txt, rtf, nullptr);
        d.AddFile(page);
        d.show();
        d.BOkClick();
        SetMessageResponder(&responder);
        ASSERT_GE(answers.messages.size(), 1u);
        const std::string& question = answers.messages[0];
        EXPECT_NE(question.find("\r" + logo + "\r"), std::string::npos) << question;
        EXPECT_NE(question.find("Allow the folder " + folder + " for this import"), std::string::npos) << question;
        EXPECT_EQ(answers.kinds[0], MessageKind::YesNoCancel);
        EXPECT_EQ(answers.defaults[0], idCancel);
        EXPECT_EQ(Pages(), pages + (row.imported ? 1 : 0));
        EXPECT_EQ(d.isVisible(), !row.imported);  // a cancel leaves the window as it was
        EXPECT_EQ(set.CountUsed(immagineNew), images + (row.pictureIn ? 1 : 0));
        EXPECT_TRUE(html.AllowedFolders.empty());  // for this import only
        if (row.told.empty()) {
            EXPECT_EQ(answers.messages.size(), 1u);
        } else {
            ASSERT_EQ(answers.messages.size(), 2u);
            EXPECT_NE(answers.messages[1].find("the picture ../logo.gif (page.htm): " + row.told), std::string::npos)
                << answers.messages[1];
        }
    }
}

// The window as a user sees it after choosing a page of a folder: the
// folder's pages listed, the chosen one beside them, HTML as the format.
// The picture is kept for people to look at.
TEST_F(ImportDialog, Screenshot) {
    const std::string a = Write("a.htm", "<p>x</p>");
    Write("b.html", "<p>y</p>");
    Write("notes.txt", "z");
    dialog->AddFile(a);
    dialog->show();
    testkit::WaitUntilShown(*dialog);
    const QStringList listed = QString::fromStdString(Listed(*dialog->FileList)).split(',');
    QStringList chosen;
    for (int i = 0; i < dialog->ChosenList->count(); ++i) chosen << dialog->ChosenList->item(i)->text();
    EXPECT_TRUE(listed.contains("a.htm") && listed.contains("b.html")) << listed.join(", ").toStdString();
    EXPECT_FALSE(listed.contains("notes.txt"));
    EXPECT_EQ(chosen.size(), 1) << chosen.join(", ").toStdString();
    EXPECT_TRUE(chosen.value(0).endsWith("a.htm")) << chosen.join(", ").toStdString();
    EXPECT_EQ(dialog->FormatCombo->currentText(), "HTML");
    EXPECT_EQ(dialog->EditDir->text().toStdString(), files.path().toStdString() + "/");
    const QImage shot = testkit::SavePicture(*dialog, "import_dialog.png").toImage();
    ASSERT_FALSE(shot.isNull());
    // The lists are painted: the file list's area is not one flat colour.
    const QRect list(dialog->FileList->mapTo(dialog.get(), QPoint(0, 0)), dialog->FileList->size());
    std::set<QRgb> colours;
    for (int y = list.top(); y < list.bottom() && y < shot.height(); y += 2)
        for (int x = list.left(); x < list.right() && x < shot.width(); x += 2) colours.insert(shot.pixel(x, y));
    EXPECT_GT(colours.size(), 2u);
}

}  // namespace
}  // namespace tavora

TAVORA_TEST_APPLICATION(QApplication);
