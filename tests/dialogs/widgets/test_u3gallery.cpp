// The photo album window: choosing files (list, drops, exact names), the
// warning with nothing chosen, creating around the page in the editor,
// Cancel while it works and when it does not, and the background image.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QDropEvent>
#include <QGroupBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

#include "convert/uOKWtoHtml.h"
#include "dialogs/widgets/u3gallery.h"
#include "dialogs/widgets/uDialogPickers.h"
#include "document/uOKWundo.h"
#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWframeSet.h"
#include "editor/widgets/uOKWvisu.h"
#include "document/uOKWrecord.h"
#include "document/uOKWrefs.h"
#include "document/uOKWtagscan.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/controls/uflview.h"
#include "foundation/uAImage.h"
#include "foundation/uRegOptions.h"
#include "foundation/uRvTimer.h"
#include "platform/Messages.h"
#include "tests/ArtifactFolder.h"
#include "tests/TestMain.h"
#include "tests/dialogs/FakeDialogHost.h"
#include "tests/document/DocumentTestKit.h"

TAVORA_TEST_APPLICATION(QApplication);

namespace tavora {
namespace {

class Recorder : public IMessageResponder {
public:
    int Answer(const MessageRequest& request) override {
        texts.push_back(request.text);
        return DefaultAnswer(request.kind);
    }
    std::vector<std::string> texts;
};

class Gallery : public ::testing::Test {
protected:
    QTemporaryDir config, folder;
    Recorder messages;
    TOKWset set;
    testkit::FakeDialogHost host;
    std::unique_ptr<TOKWCustomFrameSet> editor;
    TOKWtesto* shown = nullptr;

    void SetUp() override {
        qputenv("TAVORA_CONFIG_DIR", config.path().toLocal8Bit());
        ReopenOptionStore();
        SetMessageResponder(&messages);
        // The folder list re-reads its folder on the program's shared timer.
        SharedTimer().SetEnabled(true);
        set.NewDocument();
        shown = testkit::AddPage(set, "<Z S0 >Holiday");
        editor = std::make_unique<TOKWCustomFrameSet>();
        editor->SetLinkedOKWset(&set);
        editor->resize(300, 200);
        editor->SetMainPageNumber(shown->Index());
        host.Set = &set;
        host.EditorView = editor.get();
        SetDialogHost(&host);
    }
    void TearDown() override {
        SetImageChooser({});
        SetModalRunner({});
        SetDialogHost(nullptr);
        editor->Clear();
        editor.reset();
        SetMessageResponder(nullptr);
        qunsetenv("TAVORA_CONFIG_DIR");
        ReopenOptionStore();
    }
    std::string Picture(const std::string& name, int w = 80, int h = 60) {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(QColor(40, 120, 200));
        const std::string path = folder.path().toStdString() + "/" + name;
        std::ofstream(path, std::ios::binary) << EncodeJpeg(image, 90);
        return path;
    }
    static void Drop(QWidget* target, const std::vector<std::string>& files) {
        QMimeData data;
        QList<QUrl> urls;
        for (const std::string& f : files) urls << QUrl::fromLocalFile(QString::fromStdString(f));
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
    }
    std::string ShownText() { return MainText(*shown); }
};

TEST_F(Gallery, FilesAreAddedByTheirExactNamesOnce) {
    const std::string upper = Picture("Beach.JPG");
    const std::string lower = Picture("beach.jpg");
    const std::string bmp = folder.path().toStdString() + "/map.bmp";
    ASSERT_TRUE(QImage(8, 8, QImage::Format_RGB32).save(QString::fromStdString(bmp), "BMP"));
    QDir(folder.path()).mkdir("sub");
    TFgallery d;
    d.FileList()->SetDirectory(folder.path().toStdString());
    for (const char* caption : {"Beach.JPG", "map.bmp", "sub"}) {
        QTreeWidgetItem* item = d.FileList()->FindCaption(caption);
        ASSERT_NE(item, nullptr) << caption;
        item->setSelected(true);
    }
    d.BAggiungiFileClick();
    // The folder is skipped; a ".bmp" chosen from the list is taken.
    EXPECT_EQ(d.ChosenFiles(), (std::vector<std::string>{upper, bmp}));
    // From the desktop only GIF and JPEG pictures come in; the other
    // spelling of a name is another file; a name listed already is not
    // added again.
    Drop(&d, {bmp, lower, upper, folder.path().toStdString() + "/notes.txt"});
    EXPECT_EQ(d.ChosenFiles(), (std::vector<std::string>{upper, bmp, lower}));
    Drop(d.Chosen(), {Picture("dune.jpeg")});
    EXPECT_EQ(d.ChosenFiles().back(), folder.path().toStdString() + "/dune.jpeg");
    // Delete in the chosen list removes the selected entries.
    d.Chosen()->item(1)->setSelected(true);
    QTest::keyClick(d.Chosen(), Qt::Key_Delete);
    EXPECT_EQ(d.ChosenFiles().size(), 3u);
    EXPECT_EQ(d.ChosenFiles()[1], lower);
}

// Return in the directory box and "Reload" show the folder typed there, and
// the list holds the pictures the insert image dialog lists (PNG too), from
// which an album is made.
TEST_F(Gallery, TheDirectoryBoxShowsTheTypedFolderWithEveryPictureKind) {
    Picture("one.jpg");
    const QString png = folder.path() + "/two.png";
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(QColor(200, 40, 40));
    ASSERT_TRUE(picture.save(png, "PNG"));
    ASSERT_TRUE(QDir(folder.path()).mkdir("sub"));
    ASSERT_TRUE(picture.save(folder.path() + "/sub/three.png", "PNG"));
    TFgallery d;
    d.show();
    QApplication::processEvents();
    auto* box = d.findChild<QLineEdit*>("Edir");
    ASSERT_NE(box, nullptr);
    box->setFocus();
    box->setText(folder.path());
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_TRUE(messages.texts.empty());
    EXPECT_TRUE(d.isVisible());
    EXPECT_NE(d.FileList()->FindCaption("one.jpg"), nullptr);
    EXPECT_NE(d.FileList()->FindCaption("two.png"), nullptr);
    box->setText(folder.path() + "/sub");
    d.BReloadClick();
    QTreeWidgetItem* three = d.FileList()->FindCaption("three.png");
    ASSERT_NE(three, nullptr);

    three->setSelected(true);
    d.BAggiungiFileClick();
    ASSERT_EQ(d.ChosenFiles().size(), 1u);
    const int pages = set.CountUsed(testoHtml);
    d.BOkClick();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_TRUE(messages.texts.empty());
    ASSERT_EQ(set.CountUsed(testoHtml), pages + 1);
    // The picture page shows the display copy of the PNG picture.
    const std::string text = MainText(*set.GetObjectAt(testoHtml, pages));
    EXPECT_NE(text.find("<$10"), std::string::npos) << text;
}

TEST_F(Gallery, CreateWithNothingChosenWarnsAndMakesNothing) {
    TFgallery d;
    d.findChild<QTabWidget*>("Tabs")->setCurrentIndex(1);
    d.findChild<QSpinBox*>("Ethwidth")->setValue(200);
    const int pages = set.CountUsed(testoHtml);
    d.BOkClick();
    EXPECT_EQ(messages.texts, std::vector<std::string>{"You should choose one file at least"});
    EXPECT_EQ(d.findChild<QTabWidget*>("Tabs")->currentIndex(), 0);
    EXPECT_NE(d.result(), QDialog::Accepted);
    EXPECT_EQ(set.CountUsed(testoHtml), pages);
    EXPECT_TRUE(d.findChild<QPushButton*>("BOk")->isEnabled());
    // The settings were stored all the same.
    EXPECT_EQ(ReadProgramString("gallery", "thWidth"), "200");
}

TEST_F(Gallery, CreateBuildsTheAlbumAroundTheShownPage) {
    // The album goes in at the caret, in paragraphs of its own.
    TOKWboxView* body = editor->GetMainPageBox();
    ASSERT_NE(body, nullptr);
    body->SetSelection({0, 4}, {0, 4});
    const int steps = set.UndoList().UndoCount();
    const std::int32_t index = shown->Index();
    std::vector<std::int32_t> before;
    for (TOggettiHel kind : {testoHtml, immagine, immagineNew, speclink}) before.push_back(set.CountUsed(kind));
    TFgallery d;
    for (const char* name : {"one.jpg", "two.jpg", "three.jpg"}) d.AddChosen(Picture(name));
    d.findChild<QSpinBox*>("EperRow")->setValue(2);
    d.findChild<QSpinBox*>("EperPage")->setValue(1);
    d.findChild<QLineEdit*>("Etitle")->setText(QString::fromUtf8("Città \"old\" "));
    d.BOkClick();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_TRUE(messages.texts.empty());
    // The title goes into the pages as the document's bytes, safe for HTML.
    TOKWoggetto* firstPicture = set.GetObjectAt(testoHtml, 2);
    ASSERT_NE(firstPicture, nullptr);
    EXPECT_EQ(MainText(*firstPicture).rfind("<Z S0 >Citt\xE0 \x94old\x94  1<Z S0 >", 0), 0u) << MainText(*firstPicture);
    // Two index pages (the shown one and a new one) and three picture pages.
    EXPECT_EQ(set.CountUsed(testoHtml), 1 + 1 + 3);
    EXPECT_EQ(editor->MainPageNumber(), shown->Index());
    body = editor->GetMainPageBox();
    ASSERT_NE(body, nullptr);
    ASSERT_GE(body->Paragraphs.size(), 4u);
    EXPECT_EQ(body->Paragraphs[0]->Text, "Holi");
    EXPECT_EQ(body->Paragraphs[1]->Text, "Page 1");
    EXPECT_EQ(body->Paragraphs.back()->Text, "day");
    // One step takes it all away again: the index and every page, picture
    // and link the album made. Redone, they are all back in their places.
    const auto counts = [this] {
        std::vector<std::int32_t> n;
        for (TOggettiHel kind : {testoHtml, immagine, immagineNew, speclink}) n.push_back(set.CountUsed(kind));
        return n;
    };
    const std::vector<std::int32_t> made = counts();
    const std::string pictureText = MainText(*firstPicture);
    EXPECT_EQ(set.UndoList().UndoCount(), steps + 1);
    set.UndoList().UndoStep();
    ASSERT_EQ(body->Paragraphs.size(), 1u);
    EXPECT_EQ(body->Paragraphs[0]->Text, "Holiday");
    EXPECT_EQ(counts(), before);
    EXPECT_TRUE(firstPicture->IsFree());
    set.UndoList().RedoStep();
    ASSERT_GE(body->Paragraphs.size(), 4u);
    EXPECT_EQ(body->Paragraphs[1]->Text, "Page 1");
    EXPECT_EQ(counts(), made);
    EXPECT_EQ(MainText(*firstPicture), pictureText);
    // Written into the document: the page's slot holds the edited copy now.
    editor->SetSaveOnExit(true);
    editor->SetMainPageNumber(-1);
    const std::string text = MainText(*set.GetObjectAt(testoHtml, index));
    EXPECT_EQ(text.rfind("<Z S0 >Holi<Z S0 >Page 1<Z S0 >", 0), 0u) << text;
    EXPECT_NE(text.find("Page 2<%>"), std::string::npos) << text;
    // What followed the caret is the last paragraph, on its own.
    const std::string last = text.substr(text.rfind("<Z S0 >"));
    EXPECT_TRUE(last.ends_with(">day") && last.find("<$") == std::string::npos) << last;
    EXPECT_TRUE(host.Modified);
    EXPECT_FALSE(d.findChild<QProgressBar*>("Progress")->isVisible());
}

// Whatever the thumbnails open, every thumbnail and every "Page n" of both
// index pages (the shown one, where the album goes in at the caret, and the
// one made for it) leads to a live page: in the editor, once stored and
// saved, read back from the file, and in the exported site.
TEST_F(Gallery, EveryLinkOfBothIndexPagesLeadsToAPageInEveryMode) {
    InstallPageObjectFactory();  // the thumbnails get their controls on the page
    std::vector<std::string> files;
    for (int n = 0; n < 8; ++n) files.push_back(Picture("p" + std::to_string(n) + ".jpg", 40, 30));
    // The links of a page's text: (what the link holds, the page it leads
    // to), a thumbnail written as "thumb".
    const auto links = [](TOKWset& in, const TOKWoggetto& page) {
        std::vector<std::pair<std::string, TOKWoggetto*>> found;
        const std::string text = MainText(const_cast<TOKWoggetto&>(page));
        static const std::regex link("<\\$([0-9A-Fa-f]{8})>(<\\$10[0-9A-Fa-f]{6}>|Page [0-9]+)<%>");
        for (auto m = std::sregex_iterator(text.begin(), text.end(), link); m != std::sregex_iterator(); ++m) {
            TOKWoggetto* to = in.GetObject(std::int32_t(std::stoul((*m)[1].str(), nullptr, 16)));
            if (to && to->Kind() == speclink && !to->IsFree())
                to = in.GetObjectAt(testoHtml, to->Rec().Get<rec::slink::Target>());
            const std::string what = (*m)[2].str().rfind("<$", 0) == 0 ? "thumb" : (*m)[2].str();
            found.emplace_back(what, to && !to->IsFree() && to->Kind() == testoHtml ? to : nullptr);
        }
        return found;
    };
    const auto check = [&](TOKWset& in, std::int32_t first, std::int32_t second, const std::string& where) {
        SCOPED_TRACE(where);
        const std::pair<std::int32_t, int> indexes[] = {{first, 6}, {second, 2}};
        for (const auto& [index, thumbnails] : indexes) {
            const TOKWoggetto* page = in.GetObjectAt(testoHtml, index);
            ASSERT_NE(page, nullptr);
            int thumbs = 0, pageLinks = 0;
            for (const auto& [what, to] : links(in, *page)) {
                EXPECT_NE(to, nullptr) << what << " on page " << index << ": "
                                       << MainText(*in.GetObjectAt(testoHtml, index));
                if (what == "thumb") ++thumbs;
                if (what == "Page 1") EXPECT_EQ(to, in.GetObjectAt(testoHtml, first));
                if (what == "Page 2") EXPECT_EQ(to, in.GetObjectAt(testoHtml, second));
                if (what.rfind("Page ", 0) == 0) ++pageLinks;
            }
            EXPECT_EQ(thumbs, thumbnails) << index << ": " << MainText(*in.GetObjectAt(testoHtml, index));
            EXPECT_EQ(pageLinks, 4) << index;  // the line above the thumbnails and below
        }
    };
    for (int mode = 0; mode < 3; ++mode) {
        SCOPED_TRACE(mode);
        editor->SetMainPageNumber(-1);
        set.NewDocument();
        shown = testkit::AddPage(set, "<Z S0 >Holiday");
        editor->SetMainPageNumber(shown->Index());
        const std::int32_t first = shown->Index();
        TFgallery d;
        for (const std::string& f : files) d.AddChosen(f);
        d.findChild<QSpinBox*>("EperRow")->setValue(3);
        d.findChild<QSpinBox*>("EperPage")->setValue(2);
        d.findChild<QGroupBox*>("RGgallerykind2")->findChildren<QRadioButton*>()[mode]->setChecked(true);
        d.BOkClick();
        ASSERT_EQ(d.result(), QDialog::Accepted);
        const std::int32_t second = first + 1;
        // Stored: the editor gives the page back.
        editor->SetSaveOnExit(true);
        editor->SetMainPageNumber(-1);
        check(set, first, second, "stored");
        const std::string file = folder.path().toStdString() + "/album" + std::to_string(mode) + ".okw";
        ASSERT_TRUE(set.SaveToFile(file));
        check(set, first, second, "saved");
        // A copy: the document keeps its own file open.
        const std::string copy = file + ".copy.okw";
        std::filesystem::copy_file(file, copy);
        TOKWset reopened;
        ASSERT_TRUE(reopened.LoadFromFile(copy)) << (messages.texts.empty() ? "" : messages.texts.back());
        check(reopened, first, second, "read back");
        // Every special link the album made is named by a page.
        for (std::int32_t i = 0; i < reopened.Count(speclink); ++i) {
            const TOKWoggetto* link = reopened.GetObjectAt(speclink, i);
            if (!link || link->IsFree()) continue;
            const std::string ref = MakeRefTag(std::uint32_t(link->GetId()));
            bool named = false;
            for (std::int32_t p = 0; p < reopened.Count(testoHtml) && !named; ++p)
                if (TOKWoggetto* page = reopened.GetObjectAt(testoHtml, p); page && !page->IsFree())
                    named = MainText(*page).find(ref) != std::string::npos;
            EXPECT_TRUE(named) << ref;
        }
        TOKWtoHtml html;
        html.SetLinkedOKWset(&reopened);
        const std::string out = folder.path().toStdString() + "/site" + std::to_string(mode);
        html.SetExportPath(out);
        html.ExportPages({first, second});
        for (const auto& [index, thumbnails] : {std::pair{first, 6}, std::pair{second, 2}}) {
            TOKWoggetto* page = reopened.GetObjectAt(testoHtml, index);
            std::ifstream in(out + "/" + html.PageFileName(page, wmPage), std::ios::binary);
            const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            int images = 0, anchors = 0;
            for (std::size_t at = written.find("<img"); at != std::string::npos; at = written.find("<img", at + 1))
                ++images;
            for (std::size_t at = written.find("<a "); at != std::string::npos; at = written.find("<a ", at + 1))
                ++anchors;
            EXPECT_EQ(images, thumbnails) << written;
            EXPECT_GE(anchors, thumbnails + 4) << written;
        }
        editor->SetMainPageNumber(-1);
    }
    messages.texts.clear();
}

TEST_F(Gallery, CancelWhileMakingTheImagesStopsBeforeThePages) {
    TFgallery d;
    for (const char* name : {"one.jpg", "two.jpg", "three.jpg"}) d.AddChosen(Picture(name));
    auto* progress = d.findChild<QProgressBar*>("Progress");
    int seen = 0;
    QObject::connect(progress, &QProgressBar::valueChanged, [&](int value) {
        if (value == 1) {
            EXPECT_TRUE(d.Creating());
            d.findChild<QPushButton*>("BCancel")->click();
        }
        seen = std::max(seen, value);
    });
    const std::string before = ShownText();
    const int pages = set.CountUsed(testoHtml);
    d.BOkClick();
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(messages.texts, std::vector<std::string>{"Interrupted by user"});
    EXPECT_EQ(set.CountUsed(testoHtml), pages);
    EXPECT_EQ(ShownText(), before);
    // The window closes as confirmed; the next run starts afresh.
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_FALSE(d.Creating());
    EXPECT_EQ(editor->MainPageNumber(), shown->Index());
}

TEST_F(Gallery, CancelWhenIdleClosesWithoutMaking) {
    TFgallery d;
    d.AddChosen(Picture("one.jpg"));
    d.show();
    d.findChild<QPushButton*>("BCancel")->click();
    EXPECT_EQ(d.result(), QDialog::Rejected);
    EXPECT_EQ(set.CountUsed(immagine), 0);
    EXPECT_EQ(ShownText(), "<Z S0 >Holiday");
}

TEST_F(Gallery, WithoutAPageInTheEditorNothingIsMade) {
    editor->SetMainPageNumber(-1);
    TFgallery d;
    d.AddChosen(Picture("one.jpg"));
    d.BOkClick();
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_NE(d.result(), QDialog::Accepted);
    EXPECT_EQ(set.CountUsed(immagine), 0);
    EXPECT_EQ(set.CountUsed(testoHtml), 1);
}

TEST_F(Gallery, BackgroundImageGoesOnEveryNewPageOnlyWhileTicked) {
    // The chooser hands over an image the document does not hold yet.
    const std::string tile = Picture("tile.jpg", 16, 16);
    SetImageChooser([&](TOKWoggetto*, QWidget*) -> TOKWoggetto* {
        TOKWoggetto* image = set.NewImageObject(tile, false, 16, 16);
        if (image && image->Registered()) ADD_FAILURE() << "expected a new image";
        return image;
    });
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep);
        TFgallery d;
        d.AddChosen(Picture("one.jpg"));
        d.BVisImmagineClick();
        auto* use = d.findChild<QCheckBox*>("CBsfondo");
        EXPECT_TRUE(use->isChecked());
        ASSERT_NE(d.BackgroundImage(), nullptr);
        if (!keep) use->click();
        const int images = set.CountUsed(immagine);
        d.BOkClick();
        ASSERT_EQ(d.result(), QDialog::Accepted);
        TOKWoggetto* page = set.GetObjectAt(testoHtml, set.Count(testoHtml) - 1);
        if (keep) {
            ASSERT_NE(d.BackgroundImage(), nullptr);
            EXPECT_TRUE(d.BackgroundImage()->Registered());
            EXPECT_EQ(page->Rec().Get<rec::page::BackImage>(), d.BackgroundImage()->Index());
        } else {
            EXPECT_EQ(d.BackgroundImage(), nullptr);
            EXPECT_EQ(page->Rec().Get<rec::page::BackImage>(), -1);
            EXPECT_EQ(set.CountUsed(immagine), images + 2);  // the copy is the file; a thumbnail
        }
    }
}

// The window with a folder listed and three files chosen, kept for people
// to look at.
TEST_F(Gallery, Screenshot) {
    TFgallery d;
    for (const char* name : {"one.jpg", "two.jpg", "three.jpg"}) d.AddChosen(Picture(name));
    d.FileList()->SetDirectory(folder.path().toStdString());
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    const QPixmap shot = d.grab();
    const std::filesystem::path shots = testkit::ArtifactFolder().toStdString();
    ASSERT_TRUE(shot.save(QString::fromStdString((shots / "gallery.png").string())));
    EXPECT_EQ(d.Chosen()->count(), 3);
    EXPECT_GT(d.FileList()->topLevelItemCount(), 2);
}

}  // namespace
}  // namespace tavora
