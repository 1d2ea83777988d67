// "Image gallery / photo album..." on the running main window: the document
// must be saved first; an album of three pictures, exported as a web site,
// opens in headless Chromium. A picture of the index page in the editor is
// kept with the test artifacts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QLineEdit>
#include <QProcess>
#include <QSpinBox>
#include <QStandardPaths>
#include <QUrl>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "convert/widgets/u3expF.h"
#include "dialogs/widgets/u3gallery.h"
#include "document/uOKWfile.h"
#include "document/uOKWrefs.h"
#include "document/uOKWset.h"
#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWframeSet.h"
#include "editor/widgets/uOKWvisu.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/uAImage.h"
#include "platform/Desktop.h"
#include "tests/TestMain.h"
#include "tests/shell/ShellTestKit.h"

// Drives the gallery command on a running main window and follows its result out to an exported
// web site. The fixture writes three pictures to disk and installs a modal runner that plays the
// user in the gallery and export windows, steered by its own fields. One test goes through the
// ways the save question can end and checks that the page text survives each of them. The other
// builds an album, exports it, counts the thumbnails in the written HTML and then has headless
// Chromium load the page and resolve its links.
TAVORA_TEST_APPLICATION(QApplication);

namespace tavora {
namespace {

namespace fs = std::filesystem;

// Reads in binary so the bytes come back unchanged; a file that cannot be opened gives an empty
// string.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The runner reads create, pictures and out through this when a window opens, so a test can change
// them after SetUp and before it triggers a command.
class MainFormGallery : public testkit::MainWindowFixture {
protected:
    void SetUp() override {
        InstallPageObjectFactory();
        windowSize = QSize(900, 700);
        MainWindowFixture::SetUp();
        // A fatal assertion in the base SetUp leaves only that function, so it has to be checked
        // here before the window is used.
        if (HasFatalFailure()) return;
        for (int n = 0; n < 3; ++n) {
            QImage image(640, 480, QImage::Format_RGB32);
            // The hues are 0, 110 and 220, which gives photo1.jpg to photo3.jpg clearly different
            // colours.
            image.fill(QColor::fromHsv(n * 110, 160, 220));
            const std::string path = data.path().toStdString() + "/photo" + std::to_string(n + 1) + ".jpg";
            // The stream is a temporary, so the file is flushed and closed at the end of this
            // statement.
            std::ofstream(path, std::ios::binary) << EncodeJpeg(image, 85);
            pictures.push_back(path);
        }
        // Reports success without starting anything, so no outside program is launched during a
        // test.
        SetProgramLauncher([](const QString&, const QStringList&) { return true; });
        // Picks the answer by the type of the window; one that is neither the gallery nor the
        // export window is rejected, so no test waits for a user.
        SetModalRunner([this](QDialog& dialog) {
            if (auto* gallery = qobject_cast<TFgallery*>(&dialog)) {
                ++galleries;
                if (!create) return int(QDialog::Rejected);
                for (const std::string& p : pictures) gallery->AddChosen(p);
                // Two pictures to a row and one row to a page split the three pictures into index
                // pages of two and one.
                gallery->findChild<QSpinBox*>("EperRow")->setValue(2);
                gallery->findChild<QSpinBox*>("EperPage")->setValue(1);
                gallery->BOkClick();
                return gallery->result();
            }
            if (auto* exportDialog = dynamic_cast<TFexp*>(&dialog)) {
                exportDialog->Epath->setText(QString::fromStdString(out.string()));
                exportDialog->Export();
                return exportDialog->result();
            }
            return int(QDialog::Rejected);
        });
        out = fs::path(data.path().toStdString()) / "site";
        fs::create_directories(out);
    }
    void TearDown() override {
        if (HasFailure())
            for (const std::string& m : responder.messages) std::cerr << "message: " << m << "\n";
        // The runner holds a pointer to this fixture and must be gone before the fixture is
        // destroyed.
        SetModalRunner({});
        SetProgramLauncher({});
        MainWindowFixture::TearDown();
    }
    // Commits the page first, so that the text is read from the document's page object and not
    // from the editor box; gives an empty string when there is no such page.
    std::string ShownText() {
        form->CommitPage();
        TOKWoggetto* page = form->mainOKWset().GetObjectAt(testoHtml, form->FrameSet()->MainPageNumber());
        return page ? MainText(*page) : std::string();
    }

    std::vector<std::string> pictures;
    fs::path out;
    int galleries = 0;
    bool create = true;
};

// The command asks to save first; each answer and a failing save. The
// window itself is closed with Cancel: nothing typed is lost either way.
TEST_F(MainFormGallery, TheWindowOpensOnlyOnASavedDocument) {
    const struct {
        const char* name;
        bool named;  // saved as doc.okw and typed on after that
        std::vector<int> answers;
        std::string saveAs;  // the save dialog's answer ("" cancels it)
        bool writeFails;
        // How many times the gallery window is expected to open, 0 or 1.
        int windows;
    } cases[] = {
        {"untitled, save dialog cancelled", false, {}, "", false, 0},
        {"untitled, saved", false, {}, "new.okw", false, 1},
        {"named, Yes", true, {idYes}, "", false, 1},
        {"named, No", true, {idNo}, "", false, 1},
        {"named, box closed", true, {idCancel}, "", false, 0},  // Escape ends the command
        {"named, Yes, save fails", true, {idYes}, "", true, 0},
    };
    // The gallery window is cancelled in every case, so a count of 1 shows that it opened while
    // the document gains no picture.
    create = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start({"tavora"});
        ASSERT_TRUE(form->Action("InsertGallery")->isEnabled());
        form->Action("FileNew")->trigger();
        // A save shows the page again in a new box: the box is looked up
        // where it is used, never kept across a command.
        const auto body = [this] { return form->FrameSet()->GetMainPageBox(); };
        const auto shown = [&] { return body()->Paragraphs[std::size_t(body()->FirstBodyIndex())]->Text; };
        ASSERT_NE(body(), nullptr);
        body()->setFocus();
        QTest::keyClicks(body(), "kept ");
        if (c.named) {
            saveAs = data.path().toStdString() + "/doc.okw";
            form->Action("FileSaveAs")->trigger();
            ASSERT_EQ(form->FileName, saveAs);
            ASSERT_NE(body(), nullptr);
            // The keys go on into the page shown again.
            testkit::WaitUntil([&] { return body() && body()->hasFocus(); });
            ASSERT_TRUE(body()->hasFocus());
            QTest::keyClicks(body(), "more");
            EXPECT_NE(shown().find("kept more"), std::string::npos) << shown();
        }
        // Taken just before the command, so that it includes the "more" typed after the save in
        // the named cases.
        const std::string typed = shown();
        saveAs = c.saveAs.empty() ? std::string() : data.path().toStdString() + "/" + c.saveAs;
        responder.answers = c.answers;
        galleries = 0;
        // Set only now, because the named cases need their first save to doc.okw to succeed. Each
        // write then fails as on a full disk.
        if (c.writeFails)
            SetDocumentWriteSeam([](int, const void*, std::size_t, std::int64_t) -> long {
                errno = ENOSPC;
                return -1;
            });
        form->Action("InsertGallery")->trigger();
        // Removed at once, or the saves of later cases would fail too.
        SetDocumentWriteSeam(nullptr);
        EXPECT_EQ(galleries, c.windows);
        ASSERT_NE(body(), nullptr);
        EXPECT_EQ(shown(), typed);
        EXPECT_EQ(form->mainOKWset().CountUsed(immagine), 0);
        // Both flags must be set again, also after a cancelled or failed save.
        EXPECT_TRUE(form->CommandReady);
        EXPECT_TRUE(form->Ready);
    }
}

TEST_F(MainFormGallery, AnAlbumExportedAsASiteOpensInABrowser) {
    // The document is still untitled, so the command asks for a file name and gets this one.
    saveAs = data.path().toStdString() + "/album.okw";
    form->Action("InsertGallery")->trigger();
    ASSERT_EQ(galleries, 1);
    const std::string index = ShownText();
    // The current page stands as plain text in the page links, while Page 2 is a link.
    EXPECT_NE(index.find("Page 1<Z S0 >"), std::string::npos)
        << index << " pages " << form->mainOKWset().CountUsed(testoHtml) << " images "
        << form->mainOKWset().CountUsed(immagine);
    EXPECT_NE(index.find(">Page 2<%>"), std::string::npos) << index;
    // The album was inserted after the save, so the export below has to ask about saving again.
    EXPECT_TRUE(form->IsModified());
    testkit::KeepPicture(*form, "gallery_index_editor.png");

    const std::string indexFile = form->CurrentPageHtmlName();
    ASSERT_FALSE(indexFile.empty());
    // Save the album first; do not open the folder afterwards.
    responder.answers = {idYes, idNo};
    form->Action("FileExport")->trigger();
    ASSERT_TRUE(fs::is_regular_file(out / indexFile)) << indexFile;
    const std::string html = ReadAll(out / indexFile);
    std::size_t images = 0;
    for (std::size_t at = html.find("<img"); at != std::string::npos; at = html.find("<img", at + 1)) ++images;
    EXPECT_EQ(images, 2u) << html;  // two thumbnails to a page

    std::string browser;
    for (const char* name : {"chromium", "chromium-browser"})
        if (browser.empty()) browser = QStandardPaths::findExecutable(name).toStdString();
    // Skips only the browser part; the checks on the exported files have already run.
    if (browser.empty()) GTEST_SKIP() << "chromium is not installed (tools/install-deps.sh installs it)";
    const QString url = QUrl::fromLocalFile(QString::fromStdString((out / indexFile).string())).toString();
    // Each call starts a new process and returns its standard output and standard error. The
    // profile lies beside the site folder, so the browser adds nothing to the exported files.
    const auto run = [&](const QStringList& extra) {
        QProcess process;
        QStringList args = {
            "--headless",    "--no-sandbox",
            "--disable-gpu", "--enable-logging=stderr",
            "--v=0",         "--user-data-dir=" + QString::fromStdString((out.parent_path() / "profile").string())};
        args << extra << url;
        process.start(QString::fromStdString(browser), args);
        EXPECT_TRUE(process.waitForFinished(120000));
        return std::pair{process.readAllStandardOutput().toStdString(), process.readAllStandardError().toStdString()};
    };
    // The page as the browser built it comes on standard output, the log lines on standard error.
    const auto [dom, log] = run({"--dump-dom"});
    EXPECT_NE(dom.find("Page 2"), std::string::npos) << dom.substr(0, 600);
    // Every thumbnail the browser shows is a file of the site, and it links
    // to a picture page that was written too.
    std::size_t thumbs = 0;
    for (std::size_t at = dom.find("<img"); at != std::string::npos; at = dom.find("<img", at + 1)) {
        const std::size_t src = dom.find("src=\"", at);
        ASSERT_NE(src, std::string::npos);
        // The marker src=" is 5 characters long: with src="a.jpg" at 100 the name starts at 105,
        // the closing quote is at 110 and the length is 5.
        const std::string file = dom.substr(src + 5, dom.find('"', src + 5) - src - 5);
        EXPECT_TRUE(fs::is_regular_file(out / file)) << file;
        // Searches backwards from the image, which finds the nearest link opened before it.
        const std::size_t href = dom.rfind("href=\"", at);
        ASSERT_NE(href, std::string::npos);
        const std::string target = dom.substr(href + 6, dom.find('"', href + 6) - href - 6);
        EXPECT_TRUE(fs::is_regular_file(out / target)) << target;
        ++thumbs;
    }
    EXPECT_EQ(thumbs, 2u);
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        if (line.find(":CONSOLE") != std::string::npos) ADD_FAILURE() << line;
    const fs::path shots = testkit::ArtifactFolder().toStdString();
    // The output is not needed here; the picture file itself is checked next.
    run({"--screenshot=" + QString::fromStdString((shots / "gallery_index_site.png").string()),
         "--window-size=1024,768"});
    EXPECT_TRUE(fs::is_regular_file(shots / "gallery_index_site.png"));
}

}  // namespace
}  // namespace tavora
