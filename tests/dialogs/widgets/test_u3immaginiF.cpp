// The insert image dialog: its modes, the disk tab's conversion, the album's
// transparency choice and the results.
#include <QApplication>
#include <QCheckBox>
#include <QImageReader>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "dialogs/widgets/u3immaginiF.h"
#include "document/uOKWrecord.h"
#include "document/widgets/uOKWListView.h"
#include "foundation/controls/uflview.h"
#include "foundation/uAImage.h"
#include "foundation/uRegOptions.h"
#include "platform/Messages.h"
#include "tests/dialogs/FakeDialogHost.h"
#include "tests/TestMain.h"

// Drives TFimmagini through its sources: the album of images already in the set, and files picked
// or dropped from disk. Open() sets the mode and the dropped file before the window is shown; a
// test then selects something, checks the preview and conversion state, and presses OK. A single
// disk file comes back in ChosenImage as an unregistered object the test must free, while album
// images and multiple selections are registered in the set and must not be freed here.
TAVORA_TEST_APPLICATION(QApplication);

namespace tavora {
namespace {

namespace fs = std::filesystem;

class InsertImage : public ::testing::Test {
protected:
    QTemporaryDir config, home, folder;
    TOKWset set;
    testkit::FakeDialogHost host;
    std::unique_ptr<TFimmagini> dialog;

    void SetUp() override {
        qputenv("TAVORA_CONFIG_DIR", config.path().toLocal8Bit());
        // Points the user data folder at a temporary one, so the test neither reads nor changes
        // the real one.
        qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
        ReopenOptionStore();
        set.NewDocument();
        host.Set = &set;
        SetDialogHost(&host);
    }
    void TearDown() override {
        // The window is destroyed before the host and the environment it was opened with are taken
        // away.
        dialog.reset();
        SetDialogHost(nullptr);
        qunsetenv("XDG_DATA_HOME");
        qunsetenv("TAVORA_CONFIG_DIR");
        ReopenOptionStore();
    }
    std::string Path(const std::string& name) const { return folder.path().toStdString() + "/" + name; }
    std::string Bmp(const std::string& name) {
        QImage image(64, 48, QImage::Format_RGB32);
        // x * 4 ends at 252 and y * 5 at 235, while x * y can reach 63 * 47 = 2961 and is cut to
        // its low eight bits. The uneven blue channel leaves detail whose JPEG size depends on the
        // quality.
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) image.setPixel(x, y, qRgb(x * 4, y * 5, (x * y) & 255));
        EXPECT_TRUE(image.save(QString::fromStdString(Path(name)), "BMP"));
        return Path(name);
    }
    std::string Gif(const std::string& name, bool transparent) {
        QImage image(16, 16, QImage::Format_RGB32);
        image.fill(Qt::green);
        TGifImage gif = TGifImage::FromImage(image, TColorReduction::Octree);
        gif.SaveToFile(Path(name));
        // The file is saved first and made transparent in a second step, so both kinds start from
        // the same green picture.
        if (transparent) SetGifTransparency(gif, Path(name), true);
        return Path(name);
    }
    TFimmagini& Open(TImmaginiMode mode, const std::string& dropped = {}) {
        dialog = std::make_unique<TFimmagini>();
        // Mode and DroppedFile are set between construction and show(), so the window has them
        // when it first appears.
        dialog->Mode = mode;
        dialog->DroppedFile = dropped;
        dialog->show();
        return *dialog;
    }
    template <typename T>
    T* Child(const char* name) {
        return dialog->findChild<T*>(name);
    }
    void SelectFiles(const std::vector<std::string>& names) {
        TRvFileListView* list = dialog->DiskList();
        list->setFocus();  // OK in a search field searches instead
        // Clears what an earlier SelectDiskFile() left selected, so that exactly the named files
        // remain.
        list->clearSelection();
        for (const std::string& n : names) {
            QTreeWidgetItem* item = list->FindCaption(QString::fromStdString(n));
            // ASSERT_NE returns from this helper only; the calling test goes on. The count in the
            // message tells an empty list from a missing name.
            ASSERT_NE(item, nullptr) << n << " of " << list->topLevelItemCount();
            item->setSelected(true);
        }
    }
};

TEST_F(InsertImage, ModesShowTheirTabs) {
    const std::string gif = Gif("a.gif", false);
    // Each row gives the mode, whether tabs 0 (album), 1 (disk) and 2 (other) are shown, and the
    // tab it starts on. Replacement, for example, hides the album and starts on 1.
    struct Case {
        TImmaginiMode mode;
        bool album, disk, other;
        int start;
    } cases[] = {{TImmaginiMode::AnySource, true, true, true, 1},
                 {TImmaginiMode::AlbumOnly, true, false, false, 0},
                 {TImmaginiMode::Replacement, false, true, true, 1},
                 {TImmaginiMode::DroppedPicture, false, true, false, 1},
                 {TImmaginiMode::SeveralPictures, true, true, true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        // Only DroppedPicture gets a path; the other modes are opened with an empty one.
        Open(c.mode, c.mode == TImmaginiMode::DroppedPicture ? gif : std::string());
        EXPECT_EQ(dialog->TabShown(0), c.album);
        EXPECT_EQ(dialog->TabShown(1), c.disk);
        EXPECT_EQ(dialog->TabShown(2), c.other);
        EXPECT_EQ(dialog->CurrentTab(), c.start);  // the album is empty: disk first
    }
    // The dropped picture shows selected, ready to take.
    Open(TImmaginiMode::DroppedPicture, gif);
    // The list was never pointed at this folder by the test: it comes from the dropped file's
    // path, and Directory() ends in a slash.
    EXPECT_EQ(dialog->DiskList()->Directory(), folder.path().toStdString() + "/");
    EXPECT_TRUE(dialog->OkEnabled());
    dialog->BOkClick();
    ASSERT_NE(dialog->ChosenImage, nullptr);
    std::unique_ptr<TOKWoggetto> image(dialog->ChosenImage);
    EXPECT_FALSE(image->Registered());
}

TEST_F(InsertImage, ABitmapIsConvertedAgainOnEveryChangeAndTheCopyGoesAtClose) {
    const std::string bmp = Bmp("photo.bmp");
    Open(TImmaginiMode::AnySource);
    dialog->SelectDiskFile(bmp);
    ASSERT_TRUE(dialog->ConversionShown());
    const std::string gif = dialog->ConvertedFile();
    // The copy keeps the base name and changes only the extension, photo.bmp to photo.gif, but
    // lies among the program's temporary files and not beside the original.
    EXPECT_EQ(fs::path(gif).filename(), "photo.gif");
    EXPECT_TRUE(TOKWset::IsProgramTempFile(gif));
    EXPECT_EQ(Child<QLabel>("LFrom")->text().toLongLong(), (long long)fs::file_size(bmp));
    EXPECT_EQ(Child<QLabel>("LTo")->text().toLongLong(), (long long)fs::file_size(gif));
    EXPECT_FALSE(Child<QSpinBox>("Equality")->isEnabled());

    Child<QRadioButton>("RBjpg")->setChecked(true);
    const std::string jpg = dialog->ConvertedFile();
    EXPECT_EQ(fs::path(jpg).filename(), "photo.jpg");
    // A change of format replaces the copy, so at most one converted file per window remains on
    // disk.
    EXPECT_FALSE(fs::exists(gif));
    EXPECT_TRUE(Child<QSpinBox>("Equality")->isEnabled());
    const auto low = fs::file_size(jpg);
    Child<QSpinBox>("Equality")->setValue(95);
    EXPECT_GT(fs::file_size(dialog->ConvertedFile()), low);
    EXPECT_EQ(Child<QLabel>("LTo")->text().toLongLong(), (long long)fs::file_size(dialog->ConvertedFile()));

    const std::string last = dialog->ConvertedFile();
    dialog->BOkClick();
    ASSERT_NE(dialog->ChosenImage, nullptr);
    std::unique_ptr<TOKWoggetto> image(dialog->ChosenImage);
    // The temporary copy is gone while the image still has its data, so the image does not depend
    // on that file.
    EXPECT_FALSE(fs::exists(last));
    EXPECT_GT(image->GetDataSize(), 0);
    // The width is that of the 64 by 48 bitmap, so the conversion has not scaled it.
    EXPECT_EQ(image->Rec().Get<rec::image::Width>(), 64);
}

TEST_F(InsertImage, EveryFormatQtReadsIsListedAndConverted) {
    Gif("web.gif", false);
    Bmp("plain.bmp");
    QImage image(32, 24, QImage::Format_RGB32);
    image.fill(Qt::blue);
    std::vector<std::string> written;
    // "png" and "PNG" give picture_png.png and picture_PNG.PNG, which shows that the list accepts
    // an extension in either case.
    for (const char* format : {"png", "PNG", "ppm", "xpm"}) {
        // Qt reports its formats in lower case, hence toLower(). Formats whose reader is not
        // installed are skipped.
        if (!QImageReader::supportedImageFormats().contains(QByteArray(format).toLower())) continue;
        const std::string name = std::string("picture_") + format + "." + format;
        ASSERT_TRUE(image.save(QString::fromStdString(Path(name)), format)) << name;
        written.push_back(name);
    }
    // Without this the test would pass with nothing checked if every format had been skipped.
    ASSERT_FALSE(written.empty());
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // folder is listed.
    std::ofstream(Path("notes.txt")) << "no picture";
    Open(TImmaginiMode::AnySource);
    dialog->DiskList()->SetDirectory(folder.path().toStdString());
    dialog->DiskList()->Reload();
    EXPECT_EQ(dialog->DiskList()->FindCaption("notes.txt"), nullptr);
    for (const std::string& name : written) {
        SCOPED_TRACE(name);
        EXPECT_NE(dialog->DiskList()->FindCaption(QString::fromStdString(name)), nullptr);
        dialog->SelectDiskFile(Path(name));
        EXPECT_TRUE(dialog->OkEnabled());
        EXPECT_TRUE(dialog->ConversionShown());
        EXPECT_EQ(fs::path(dialog->ConvertedFile()).extension(), ".gif");
    }
}

TEST_F(InsertImage, WmfIsTakenAsItIsAndEmfIsConverted) {
    fs::copy_file(
        fs::path(TAVORA_TEST_DATA).parent_path().parent_path().parent_path() / "foundation/data/pictures/tiny.wmf",
        Path("tiny.wmf"));
    // The file is 88 zero bytes except for the leading 1 and the mark " EMF" at offsets 40 to 43.
    // Replacing four characters with four keeps the length at 88.
    std::string emf(88, '\0');
    emf[0] = 1;
    emf.replace(40, 4, " EMF");
    std::ofstream(Path("vector.emf"), std::ios::binary) << emf;
    Open(TImmaginiMode::AnySource);
    dialog->DiskList()->SetMask("*.*");  // the file list's pop-up offers every file
    dialog->DiskList()->Reload();
    dialog->SelectDiskFile(Path("tiny.wmf"));
    EXPECT_FALSE(dialog->ConversionShown());
    // An empty path means that there is no copy and the chosen file itself is used.
    EXPECT_EQ(dialog->ConvertedFile(), "");
    EXPECT_TRUE(dialog->OkEnabled());
    dialog->SelectDiskFile(Path("vector.emf"));
    EXPECT_TRUE(dialog->ConversionShown());
    EXPECT_EQ(fs::path(dialog->ConvertedFile()).extension(), ".gif");
}

TEST_F(InsertImage, AnAlbumImageChosenWithoutTransparentIsMarkedOpaque) {
    // AddImageFile() puts the image into the set, which owns it, so no unique_ptr takes it here.
    TOKWoggetto* image = set.AddImageFile(Gif("clear.gif", true));
    ASSERT_NE(image, nullptr);
    Open(TImmaginiMode::AnySource);
    // With an image in the album AnySource starts on tab 0, whereas with an empty album it starts
    // on tab 1.
    ASSERT_EQ(dialog->CurrentTab(), 0);
    dialog->AlbumList()->SelectObject(image->GetId());
    dialog->ShowAlbumPreview();
    EXPECT_TRUE(Child<QCheckBox>("CBtransI")->isChecked());
    Child<QCheckBox>("CBtransI")->setChecked(false);  // unticked without rewriting the file
    dialog->BOkClick();
    // The very object from the album comes back, not a copy, so the mark below is set on the image
    // the document already holds.
    EXPECT_EQ(dialog->ChosenImage, image);
    EXPECT_EQ(image->Rec().Get<rec::image::Transparency>(), -2);
}

TEST_F(InsertImage, SeveralDiskFilesAreAllRegistered) {
    Gif("one.gif", false);
    Bmp("two.bmp");
    // Both modes run on the same set, so the second pass starts with the first pass's pictures
    // already in the album and must still return just its own two.
    for (const TImmaginiMode mode : {TImmaginiMode::AnySource, TImmaginiMode::SeveralPictures}) {
        SCOPED_TRACE(int(mode));
        Open(mode);
        // Selecting one file by its full path brings the list to the folder; SelectFiles() then
        // finds the rows by caption alone.
        dialog->SelectDiskFile(Path("one.gif"));
        SelectFiles({"one.gif", "two.bmp"});
        dialog->ShowDiskPreview();
        // two.bmp on its own would show the conversion controls; with two files selected they stay
        // hidden.
        EXPECT_FALSE(dialog->ConversionShown());
        EXPECT_TRUE(dialog->OkEnabled());
        ASSERT_EQ(dialog->DiskList()->selectedItems().size(), 2) << dialog->CurrentTab();
        dialog->BOkClick();
        ASSERT_EQ(dialog->ChosenImages.size(), 2u) << dialog->CurrentTab();
        // Unlike a single disk file, these are registered already, so the set owns them and the
        // test frees nothing.
        for (TOKWoggetto* image : dialog->ChosenImages) EXPECT_TRUE(image->Registered());
        EXPECT_EQ(dialog->ChosenImage, dialog->ChosenImages.back());
    }
}

}  // namespace
}  // namespace tavora
