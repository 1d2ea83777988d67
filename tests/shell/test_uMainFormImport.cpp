// Importing from the main window: a dropped page without marker into the
// open hypertext, "Ne&w from..." on a template, opening a page as the home
// page of a page set (links followed), a text file opened as a new document,
// and the save question before a new hypertext with each answer.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <filesystem>
#include <functional>

#include "convert/widgets/u3ScegliApriHtml.h"
#include "convert/widgets/u3impF.h"
#include "convert/widgets/u3newHyp.h"
#include "dialogs/widgets/u3TrovaFileF.h"
#include "dialogs/uDialogHost.h"
#include "document/uOKWset.h"
#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWbutton.h"
#include "editor/widgets/uOKWfields.h"
#include "editor/widgets/uOKWframeSet.h"
#include "editor/widgets/uOKWimage.h"
#include "editor/widgets/uOKWvisu.h"
#include "editor/widgets/uZadTable.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/u3Const.h"
#include "foundation/uDataFolders.h"
#include "foundation/uRegOptions.h"
#include "shell/uMainForm.h"
#include "tests/shell/ShellTestKit.h"

#include "tests/PictureKit.h"
#include "tests/TestMain.h"

namespace tavora {
namespace {

class MainFormImport : public testkit::MainWindowFixture {
protected:
    void SetUp() override {
        testkit::MainWindowFixture::SetUp();
        WriteOptionString("impHTML", "1");
        SetModalRunner([this](QDialog& d) {
            ++runs;
            d.show();
            QApplication::processEvents();
            if (auto* c = dynamic_cast<TFScegliApriHtml*>(&d)) {
                if (choice < 0) return int(QDialog::Rejected);
                (c->DocFile.empty() ? c->KindButtons : c->OkwButtons)->button(choice % 3)->setChecked(true);
                c->Ok();
            } else if (auto* i = dynamic_cast<TFimp*>(&d)) {
                if (!toImport.empty()) i->AddFile(toImport);
                imported = i->LinkTabActive() ? i->PageList() : i->ChosenFiles();
                i->BOkClick();
            } else if (auto* n = dynamic_cast<TFNewHyp*>(&d)) {
                n->Tabs->setCurrentIndex(0);
                n->ModelliList->setCurrentRow(0);
                n->BOk->setFocus();
                n->Ok();
            }
            return d.result();
        });
    }
    void TearDown() override {
        SetModalRunner({});
        testkit::MainWindowFixture::TearDown();
    }
    std::string Write(const QString& name, const QByteArray& bytes) {
        const QString path = data.path() + "/" + name;
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path.toStdString();
    }
    int Pages() { return form->mainOKWset().CountUsed(testoHtml); }
    // "&Open..." on the file.
    void Open(const std::string& file) {
        form->ChooseOpenFile = [file](std::string& name) {
            name = file;
            return true;
        };
        form->FileOpenClick();
        form->ChooseOpenFile = nullptr;
    }

    int choice = 0;
    int runs = 0;
    std::string toImport;  // the file "Import pages..." is given
    std::vector<std::string> imported;
};

TEST_F(MainFormImport, CommandsEnabled) {
    for (const char* name : {"FileImportPages", "InsertTextFiles", "BfileImport", "FileNewFrom"})
        EXPECT_TRUE(form->Action(name)->isEnabled()) << name;
}

TEST_F(MainFormImport, DroppedPageWithoutMarkerGoesIntoTheOpenHypertext) {
    const int before = Pages();
    const std::string page = Write("drop.htm", "<html><body><p>Dropped text</p></body></html>");
    const std::string second = Write("more.html", "<p>More</p>");
    form->EditorDropFile({page, second}, nullptr);
    EXPECT_EQ(imported, (std::vector<std::string>{page, second}));
    EXPECT_EQ(Pages(), before + 2);
    EXPECT_EQ(form->FileName, "Untitled");
}

TEST_F(MainFormImport, OpenedPageChoices) {
    const std::string page = Write("open.htm", "<p>Opened</p>");
    // 0: into the open hypertext, no question.
    int before = Pages();
    choice = 0;
    Open(page);
    EXPECT_EQ(Pages(), before + 1);
    // Cancel in the choice: nothing happens.
    before = Pages();
    choice = -1;
    Open(page);
    EXPECT_EQ(Pages(), before);
    // 1: a new hypertext after the save question, with each answer.
    form->mainOKWset().Modified = true;
    choice = 1;
    responder.answers = {idCancel};
    Open(page);  // Cancel keeps the open hypertext as it was
    EXPECT_EQ(Pages(), before);
    EXPECT_TRUE(form->IsModified());
    responder.answers = {idNo};
    Open(page);  // No: not saved, replaced
    EXPECT_EQ(Pages(), 1);
    EXPECT_EQ(form->FileName, "Untitled");
    EXPECT_FALSE(form->IsModified());  // what the file holds: nothing to save yet
    form->mainOKWset().Modified = true;
    // Yes with a save that fails (the save dialog is cancelled): nothing goes on.
    saveAs.clear();
    responder.answers = {idYes};
    Write("other.htm", "<p>a</p><p>b</p>");
    Open(data.path().toStdString() + "/other.htm");
    EXPECT_EQ(Pages(), 1);
    // Yes with a save that works.
    saveAs = data.path().toStdString() + "/saved.okw";
    responder.answers = {idYes};
    Open(page);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(saveAs)));
    EXPECT_EQ(form->FileName, "Untitled");
}

TEST_F(MainFormImport, HomePageOfAPageSetFollowsLinks) {
    const std::string start = Write("site/index.htm", "<a href=\"a.htm\">a</a>");
    const std::string a = Write("site/a.htm", "<a href=\"b.htm\">b</a>");
    const std::string b = Write("site/b.htm", "<p>b</p>");
    choice = 2;
    form->OpenByExtension(start, false);
    EXPECT_EQ(imported, (std::vector<std::string>{start, a, b}));
    EXPECT_EQ(Pages(), 3);
    EXPECT_FALSE(form->IsModified());
}

// Named on the command line and left untouched, a page asks nothing at the
// end whichever way it was opened (into the blank hypertext the run starts
// with, as a new hypertext, as the home page of a page set), as a text or
// RTF file asks nothing; typed into, a new hypertext asks, and Cancel keeps
// the window.
TEST_F(MainFormImport, AnHtmlFileOpenedUntouchedAsksNothingAtTheEnd) {
    const std::string page = Write("open.htm", "<p>Opened</p>");
    for (const bool edited : {false, true})
        for (const int code : {0, 1, 2}) {
            if (edited && code == 0) continue;  // the run's first hypertext is not in the editor
            SCOPED_TRACE(std::to_string(code) + (edited ? " edited" : ""));
            choice = code;
            form.reset();
            Start({"tavora", page});
            ASSERT_GE(Pages(), 1);
            EXPECT_FALSE(form->IsModified());
            if (edited) {
                TOKWboxView* body = form->FrameSet()->GetMainPageBox();
                ASSERT_NE(body, nullptr);
                body->setFocus();
                QTest::keyClicks(body, "x");
            }
            bool closed = false;
            QObject::connect(form.get(), &TMainForm::closed, [&] { closed = true; });
            responder.messages.clear();
            responder.answers = {idCancel};
            form->Action("FileExit")->trigger();
            QApplication::processEvents();
            EXPECT_EQ(responder.messages, edited ? std::vector<std::string>{"Save modifications to Untitled?"}
                                                 : std::vector<std::string>{});
            EXPECT_EQ(closed, !edited);
            if (edited) EXPECT_TRUE(form->IsModified());
        }
}

// A page whose picture lies outside its folder, by every way into the
// import, with each answer to the question the import asks first: Cancel
// leaves the saved hypertext open as it was, with its page shown; No and Yes
// import (a new hypertext is made only then), the picture left out or
// taken; a page gone by the time the answer is given leaves a new
// hypertext with an empty page shown, and says why.
TEST_F(MainFormImport, PicturesOutsideThePagesFolderAreAskedAboutOnEveryWayIn) {
    QImage picture(16, 16, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(data.path() + "/pic.jpg", "JPG"));
    const std::string doc = data.path().toStdString() + "/doc.okw";
    saveAs = doc;
    form->FileSaveClick();
    ASSERT_EQ(form->FileName, doc);
    const int docPages = Pages();
    struct TAnswering : testkit::ScriptedResponder {
        std::function<void()> onQuestion;
        int Answer(const MessageRequest& request) override {
            if (onQuestion && request.kind == MessageKind::YesNoCancel) onQuestion();
            return ScriptedResponder::Answer(request);
        }
    } answering;
    SetMessageResponder(&answering);
    enum TWay { OpenInto, OpenAsNew, OpenFollowingLinks, Drop, ImportCommand };
    for (const TWay way : {OpenInto, OpenAsNew, OpenFollowingLinks, Drop, ImportCommand})
        for (const int answer : {idCancel, idNo, idYes, -idYes}) {  // -idYes: Yes, and the page is gone
            SCOPED_TRACE(std::to_string(way) + " " + std::to_string(answer));
            form->OpenByExtension(doc, false);
            ASSERT_EQ(form->FileName, doc);
            const std::string page = Write("html/page.htm", "<p>Page <img src=\"../pic.jpg\" alt=Alt>");
            const std::int32_t images = form->mainOKWset().CountUsed(immagineNew);
            answering.messages.clear();
            answering.answers = {answer == -idYes ? idYes : answer};
            answering.onQuestion = [&] {
                if (answer == -idYes) QFile::remove(QString::fromStdString(page));
            };
            choice = way <= OpenFollowingLinks ? int(way) : 0;
            switch (way) {
                case OpenInto:
                case OpenAsNew:
                case OpenFollowingLinks: Open(page); break;
                case Drop: form->EditorDropFile({page}, nullptr); break;
                case ImportCommand:
                    toImport = page;
                    form->Importa1Click();
                    toImport.clear();
                    break;
            }
            ASSERT_FALSE(answering.messages.empty());
            EXPECT_NE(answering.messages[0].find("Allow the folder"), std::string::npos) << answering.messages[0];
            const bool replaces = (way == OpenAsNew || way == OpenFollowingLinks) && answer != idCancel;
            const bool pageIn = answer == idNo || answer == idYes;
            EXPECT_EQ(form->FileName, replaces ? "Untitled" : doc);
            EXPECT_EQ(Pages(), replaces ? 1 : docPages + (pageIn ? 1 : 0));
            EXPECT_EQ(form->mainOKWset().CountUsed(immagineNew), (replaces ? 0 : images) + (answer == idYes ? 1 : 0));
            if (answer == idCancel) {
                EXPECT_FALSE(form->IsModified());
                EXPECT_EQ(answering.messages.size(), 1u);
            }
            if (answer == -idYes) {
                ASSERT_EQ(answering.messages.size(), 2u);
                EXPECT_NE(answering.messages[1].find("was not imported"), std::string::npos) << answering.messages[1];
            }
            // A page stands in the editor, to be typed into.
            TOKWCustomFrameSet* frameSet = form->FrameSet();
            ASSERT_GE(frameSet->MainPageNumber(), 0);
            EXPECT_NE(form->mainOKWset().GetObjectAt(testoHtml, frameSet->MainPageNumber()), nullptr);
            EXPECT_NE(frameSet->GetMainPageBox(), nullptr);
        }
    SetMessageResponder(&responder);
}

TEST_F(MainFormImport, TextFileBecomesADocumentNamedAfterIt) {
    const std::string notes = Write("notes.txt", "one\r\ntwo\r\n");
    form->OpenByExtension(notes, false);
    EXPECT_EQ(form->FileName, notes);
    EXPECT_EQ(Pages(), 1);
    EXPECT_EQ(runs, 0);  // imported at once, no dialog
}

// Named on the command line, a text or RTF file is the document the run
// starts with: its import is not replaced by a blank hypertext.
TEST_F(MainFormImport, TextOrRtfOnTheCommandLineStaysOpen) {
    const std::string notes = Write("notes.txt", "one\r\ntwo\r\n");
    const std::string letter = Write("letter.rtf", "{\\rtf1\\ansi Dear reader.\\par}");
    for (const std::string& file : {notes, letter}) {
        SCOPED_TRACE(file);
        form->OpenByExtension(file, false);
        const int imported = Pages();
        form.reset();
        Start({"tavora", file});
        EXPECT_EQ(form->FileName, file);  // a blank hypertext would be "Untitled"
        EXPECT_EQ(Pages(), imported);
    }
}

TEST_F(MainFormImport, NewFromTemplate) {
    qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    const QString folder = data.path() + "/tavora/HypTemplates";
    QDir().mkpath(folder);
    TOKWset t;
    t.NewDocument();
    ASSERT_TRUE(t.SaveToFile((folder + "/Plain.okw").toStdString()));
    form->Action("FileNewFrom")->trigger();
    qunsetenv("XDG_DATA_HOME");
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(form->FileName, "Untitled");  // a copy, not the template itself
    EXPECT_FALSE(form->IsModified());
}

// "From existing one"'s search button opens the file search; the hit it
// returns becomes the dialog's file, a cancelled search changes nothing.
TEST_F(MainFormImport, NewFromSearchesForTheHypertext) {
    for (const bool confirm : {true, false}) {
        SCOPED_TRACE(confirm);
        std::string fileAfterSearch;
        int searches = 0;
        SetModalRunner([&](QDialog& d) {
            if (auto* search = dynamic_cast<TFTrovaFile*>(&d)) {
                ++searches;
                if (!confirm) return int(QDialog::Rejected);
                search->ChosenFile = "/somewhere/found.okw";
                return int(QDialog::Accepted);
            }
            if (auto* n = dynamic_cast<TFNewHyp*>(&d)) {
                n->EditFileAI->setText("typed.okw");
                n->BTrovaFile->click();
                fileAfterSearch = n->EditFileAI->text().toStdString();
            }
            return int(QDialog::Rejected);
        });
        form->Action("FileNewFrom")->trigger();
        EXPECT_EQ(searches, 1);
        EXPECT_EQ(fileAfterSearch, confirm ? "/somewhere/found.okw" : "typed.okw");
        EXPECT_EQ(form->FileName, "Untitled");
    }
}

// A page with a table, a picture with an image map and a form goes through
// the import dialog into the editor, which shows all of it.
TEST_F(MainFormImport, ImportedPageShowsTableMapAndForm) {
    QImage picture(160, 90, QImage::Format_RGB32);
    picture.fill(QColor(40, 110, 180));
    {
        QPainter p(&picture);
        p.fillRect(10, 10, 60, 70, QColor(230, 160, 40));
        p.fillRect(90, 10, 60, 70, QColor(60, 170, 90));
    }
    ASSERT_TRUE(picture.save(data.path() + "/photo.jpg", "JPG"));
    const std::string page = Write(
        "shop.htm",
        "<html><head><title>Shop</title></head><body><h2>Our shop</h2>"
        "<table border=1 width=80%><tr><th>Item</th><th>Price</th></tr>"
        "<tr><td>Apples</td><td>2.50</td></tr><tr><td bgcolor=#FFFF00>Pears</td><td>3.10</td></tr></table>"
        "<p><img src=photo.jpg usemap=#zones alt=Photo>"
        "<map name=zones><area coords=10,10,70,80 href=apples.htm><area coords=90,10,150,80 href=\"http://x.org/\">"
        "</map>"
        "<form action=\"mailto:shop@example.org\"><p>Name <input name=who size=20> "
        "<select name=fruit><option>Apples<option selected>Pears</select> <input type=submit value=Order>"
        "</form></body></html>");
    Write("apples.htm", "<p>Apples</p>");
    // The page objects the program makes at start.
    InstallPageObjectFactory();
    const int before = Pages();
    form->EditorDropFile({page}, nullptr);
    ASSERT_EQ(Pages(), before + 1);
    TOKWCustomFrameSet* frameSet = form->FrameSet();
    const std::int32_t shown = frameSet->MainPageNumber();
    ASSERT_GE(shown, 0);
    EXPECT_EQ(form->mainOKWset().GetObjectAt(testoHtml, shown)->GetName(), "Shop");
    QApplication::processEvents();

    const QList<TZadTable*> tables = frameSet->findChildren<TZadTable*>();
    ASSERT_EQ(tables.size(), 1);
    EXPECT_EQ(tables[0]->findChildren<TZadCell*>().size(), 6);
    const QList<TZadImage*> images = frameSet->findChildren<TZadImage*>();
    ASSERT_EQ(images.size(), 1);
    EXPECT_EQ(images[0]->findChildren<TZadZona*>().size(), 2);
    EXPECT_EQ(frameSet->findChildren<TZadInizioForm*>().size(), 1);
    EXPECT_EQ(frameSet->findChildren<TZadEdit*>().size(), 1);
    EXPECT_EQ(frameSet->findChildren<TZadComboBox*>().size(), 1);
    EXPECT_EQ(frameSet->findChildren<TZadButton*>().size(), 1);

    // A picture of the page as the editor shows it (under Xvfb the screen's).
    form->resize(1000, 760);
    testkit::WaitUntilShown(*form);
    const QPixmap shot = testkit::SavePicture(*form, "imported_page_" + QGuiApplication::platformName() + ".png");
    ASSERT_FALSE(shot.isNull());
    // What the user sees: both coloured blocks of the picture and the yellow
    // cell of the table are on the screen.
    const QImage seen = shot.toImage();
    auto pixelsNear = [&](QColor colour) {
        int n = 0;
        for (int y = 0; y < seen.height(); ++y)
            for (int x = 0; x < seen.width(); ++x) {
                const QColor c = seen.pixelColor(x, y);
                n += std::abs(c.red() - colour.red()) < 40 && std::abs(c.green() - colour.green()) < 40 &&
                     std::abs(c.blue() - colour.blue()) < 40;
            }
        return n;
    };
    EXPECT_GT(pixelsNear(QColor(230, 160, 40)), 2000);  // the 60 x 70 blocks, JPEG-blurred at the edges
    EXPECT_GT(pixelsNear(QColor(60, 170, 90)), 2000);
    EXPECT_GT(pixelsNear(QColor(255, 255, 0)), 200);
    form.reset();
    SetVisualFactory(nullptr);
    SetTableControlMaker(nullptr);
}

// "Import pages..." twice with a page holding a table shown in between:
// the next page shown has the controls of its own objects only.
TEST_F(MainFormImport, ImportingAgainLeavesNoControlOfThePageShownBefore) {
    InstallPageObjectFactory();
    const std::string withTable =
        Write("table.rtf", "{\\rtf1\\ansi Before\\par\\trowd\\cellx2000\\cellx4000 A\\cell B\\cell\\row After\\par}");
    const std::string plain = Write("plain.rtf", "{\\rtf1\\ansi Only words here.\\par}");
    TOKWCustomFrameSet* frameSet = form->FrameSet();
    auto shownTables = [&] {
        int n = 0;
        for (TZadTable* t : frameSet->findChildren<TZadTable*>()) n += t->isVisible() ? 1 : 0;
        return n;
    };
    toImport = withTable;
    form->Importa1Click();
    frameSet->SetMainPageNumber(Pages() - 1);
    QApplication::processEvents();
    ASSERT_EQ(shownTables(), 1);
    toImport = plain;
    form->Importa1Click();
    QApplication::processEvents();
    EXPECT_EQ(shownTables(), 1);  // the import leaves the page shown as it was
    frameSet->SetMainPageNumber(Pages() - 1);
    QApplication::processEvents();
    EXPECT_EQ(shownTables(), 0);
    EXPECT_TRUE(frameSet->findChildren<TZadTable*>().isEmpty());
    form.reset();
    SetVisualFactory(nullptr);
    SetTableControlMaker(nullptr);
}

// RTF import with the contents list on, while words of the page shown are
// selected: the list of the new pages goes in after the selection, and the
// user's words stay.
TEST_F(MainFormImport, ContentsListOfAnRtfImportKeepsTheSelectedText) {
    InstallPageObjectFactory();
    TOKWboxView* box = form->FrameSet()->GetMainPageBox();
    ASSERT_NE(box, nullptr);
    box->setFocus();
    QTest::keyClicks(box, "keep these words");
    const std::int32_t body = box->FirstBodyIndex();
    box->SetSelectionAndRepaint({body, 5}, {body, 10});
    toImport = Write("two.rtf", "{\\rtf1\\ansi {\\s1 heading 1 A\\par}one\\par{\\s1 heading 1 B\\par}two\\par}");
    const int before = Pages();
    form->Importa1Click();
    QApplication::processEvents();
    ASSERT_GT(Pages(), before);
    box = form->FrameSet()->GetMainPageBox();
    ASSERT_NE(box, nullptr);
    std::string shown;
    for (const auto& p : box->Paragraphs) shown += p->Text + "|";
    EXPECT_NE(shown.find("keep these"), std::string::npos) << shown;
    EXPECT_NE(shown.find("words"), std::string::npos) << shown;
    EXPECT_LT(shown.find("keep these"), shown.find("words")) << shown;
    form.reset();
    SetVisualFactory(nullptr);
    SetTableControlMaker(nullptr);
}

// Cyrillic chosen for a new hypertext, then an RTF imported at once: its
// contents list on the page shown is read, measured and copied as Cyrillic,
// without reopening the document.
TEST_F(MainFormImport, AnRtfImportedRightAfterACharacterSetChoiceShowsInIt) {
    InstallPageObjectFactory();
    TOKWboxView* box = form->FrameSet()->GetMainPageBox();
    ASSERT_NE(box, nullptr);
    box->setFocus();
    QTest::keyClicks(box, "x");
    form->mainOKWset().SetFontCharSet(204);
    DialogHost().FontCharsetChanged(204);
    toImport = Write("months.rtf",
                     "{\\rtf1\\ansi\\ansicpg1251 {\\s1 heading 1 \\'d1\\'e5\\'ed\\'f2\\'ff\\'e1\\'f0\\'fc\\par}"
                     "one\\par}");
    const int before = Pages();
    form->Importa1Click();
    QApplication::processEvents();
    ASSERT_GT(Pages(), before);
    box = form->FrameSet()->GetMainPageBox();
    ASSERT_NE(box, nullptr);
    std::string shown;
    for (const auto& p : box->Paragraphs) shown += p->Text + "|";
    EXPECT_NE(shown.find("\xD1\xE5\xED\xF2\xFF\xE1\xF0\xFC"), std::string::npos) << shown;
    EXPECT_EQ(box->TextCodePage(), 1251);
    box->SelectAll();
    box->CopyToClipboard();
    const QString copied = QApplication::clipboard()->text();
    EXPECT_TRUE(copied.contains(QString::fromUtf8("\u0421\u0435\u043d\u0442\u044f\u0431\u0440\u044c")))
        << copied.toStdString();
    form.reset();
    SetVisualFactory(nullptr);
    SetTableControlMaker(nullptr);
}

}  // namespace
}  // namespace tavora

TAVORA_TEST_APPLICATION(QApplication);
