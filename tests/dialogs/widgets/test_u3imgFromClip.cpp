// The image-from-clipboard window on the offscreen clipboard and on a bitmap
// left by a plug-in.
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QRadioButton>
#include <QSpinBox>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>

#include "dialogs/widgets/u3imgFromClip.h"
#include "document/uOKWoggetto.h"
#include "foundation/uRegOptions.h"
#include "platform/Messages.h"
#include "tests/dialogs/FakeDialogHost.h"
#include "tests/TestMain.h"

// Checks how TFimgFromClip turns a clipboard picture, or a bitmap named in InputFile, into a
// converted file on disk and then into a result. A test fills the offscreen clipboard, opens the
// window, works its controls and looks at the file ConvertedFile() names. The clipboard has to be
// filled before Open(), since the converted file is expected as soon as the window is shown. After
// BOkClick() clipboard input comes back as an image object in ResultImage, a plug-in bitmap as a
// new path in InputFile.
TAVORA_TEST_APPLICATION(QApplication);

namespace tavora {
namespace {

namespace fs = std::filesystem;

class ImageFromClip : public ::testing::Test {
protected:
    QTemporaryDir config, folder;
    TOKWset set;
    testkit::FakeDialogHost host;
    // Declared last, so it is destroyed before the set and the host it works with.
    std::unique_ptr<TFimgFromClip> dialog;

    void SetUp() override {
        // The variable has to be set before ReopenOptionStore(), so that the store opens in this
        // test's own folder and settings from one test do not reach the next.
        qputenv("TAVORA_CONFIG_DIR", config.path().toLocal8Bit());
        ReopenOptionStore();
        set.NewDocument();
        host.Set = &set;
        SetDialogHost(&host);
    }
    void TearDown() override {
        // The window goes first, while the host, the clipboard and the option store it was opened
        // with are still in place.
        dialog.reset();
        QGuiApplication::clipboard()->clear();
        SetDialogHost(nullptr);
        qunsetenv("TAVORA_CONFIG_DIR");
        ReopenOptionStore();
    }
    static QImage Picture() {
        QImage image(40, 30, QImage::Format_RGB32);
        // The factors keep the channels within 0 to 255: x * 6 ends at 39 * 6 = 234 and y * 8 at
        // 29 * 8 = 232.
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) image.setPixel(x, y, qRgb(x * 6, y * 8, 120));
        return image;
    }
    // The clipboard with a picture and, when given, a metafile of that many bytes.
    static void Clipboard(int wmfBytes, int emfBytes = -1) {
        auto* data = new QMimeData;
        data->setImageData(Picture());
        // A negative count leaves the format out altogether, while 0 would offer an empty one.
        // Clipboard(10) therefore offers a picture and a WMF but no EMF.
        if (wmfBytes >= 0) data->setData(WmfClipFormat, QByteArray(wmfBytes, 'w'));
        if (emfBytes >= 0) data->setData(EmfClipFormat, QByteArray(emfBytes, 'e'));
        // The clipboard takes ownership of data, so it is not deleted here.
        QGuiApplication::clipboard()->setMimeData(data);
    }
    TFimgFromClip& Open(const std::string& input = {}) {
        // The new window is built before the assignment destroys the old one. A test that needs
        // the old one gone first calls dialog.reset() itself.
        dialog = std::make_unique<TFimgFromClip>();
        dialog->InputFile = input;
        dialog->show();
        return *dialog;
    }
    template <typename T>
    T* Child(const char* name) {
        return dialog->findChild<T*>(name);
    }
};

TEST_F(ImageFromClip, TheFormatPanelShowsOnlyWithAMetafile) {
    Clipboard(-1);
    Open();
    // isVisible() is true only when the parent window is shown too, so this relies on the show()
    // in Open().
    EXPECT_FALSE(Child<QGroupBox>("PanelFormat")->isVisible());
    EXPECT_TRUE(Child<QRadioButton>("RBbitmap")->isChecked());
    EXPECT_EQ(fs::path(dialog->ConvertedFile()).extension(), ".gif");
    dialog.reset();
    Clipboard(10);
    Open();
    EXPECT_TRUE(Child<QGroupBox>("PanelFormat")->isVisible());
    EXPECT_TRUE(Child<QRadioButton>("RBbitmap")->isChecked());
    EXPECT_TRUE(Child<QRadioButton>("RBwmf")->isEnabled());
    EXPECT_FALSE(Child<QRadioButton>("RBemf")->isEnabled());
}

TEST_F(ImageFromClip, AMetafileAbove100000BytesTurnsItsButtonRed) {
    // The two sides of the limit: 100000 bytes keep the normal colour, 100001 turn the button red.
    for (const int bytes : {100000, 100001}) {
        SCOPED_TRACE(bytes);
        Clipboard(bytes);
        Open();
        Child<QRadioButton>("RBwmf")->setChecked(true);
        // The size equals the clipboard data's, so the metafile is stored unconverted, although
        // its filler bytes form no real drawing.
        EXPECT_EQ(fs::file_size(dialog->ConvertedFile()), std::uintmax_t(bytes));
        EXPECT_EQ(fs::path(dialog->ConvertedFile()).extension(), ".wmf");
        EXPECT_EQ(Child<QRadioButton>("RBwmf")->styleSheet().contains("red"), bytes > 100000);
        EXPECT_FALSE(Child<QRadioButton>("RBemf")->styleSheet().contains("red"));
        EXPECT_FALSE(Child<QGroupBox>("PanelImport")->isVisible());
        dialog->BOkClick();
        ASSERT_NE(dialog->ResultImage, nullptr);
        std::unique_ptr<TOKWoggetto> image(dialog->ResultImage->Registered() ? nullptr : dialog->ResultImage);
        EXPECT_EQ(image->GetDataSize(), bytes);  // the image keeps its own copy
        dialog.reset();
    }
}

TEST_F(ImageFromClip, EveryChangeWritesANewFileAndDeletesThePreviousOne) {
    Clipboard(-1);
    Open();
    const std::string gif = dialog->ConvertedFile();
    ASSERT_TRUE(fs::exists(gif));
    EXPECT_FALSE(Child<QSpinBox>("Equality")->isEnabled());
    EXPECT_TRUE(Child<QCheckBox>("CBtrans")->isEnabled());
    Child<QRadioButton>("RBjpg")->setChecked(true);
    const std::string jpg = dialog->ConvertedFile();
    EXPECT_EQ(fs::path(jpg).extension(), ".jpg");
    EXPECT_FALSE(fs::exists(gif));
    EXPECT_TRUE(Child<QSpinBox>("Equality")->isEnabled());
    EXPECT_FALSE(Child<QCheckBox>("CBtrans")->isEnabled());
    // Taken at the starting quality, which has to lie below 95 for the comparison after the next
    // change to hold.
    const auto lowQuality = fs::file_size(jpg);
    Child<QSpinBox>("Equality")->setValue(95);
    ASSERT_TRUE(fs::exists(dialog->ConvertedFile()));
    EXPECT_GT(fs::file_size(dialog->ConvertedFile()), lowQuality);  // written again at the new quality
    EXPECT_EQ(dialog->findChild<QLabel*>("LTo")->text().toULongLong(), fs::file_size(dialog->ConvertedFile()));

    // Clipboard mode: the file goes at close even after OK; the image keeps its data.
    const std::string last = dialog->ConvertedFile();
    dialog->BOkClick();
    EXPECT_FALSE(fs::exists(last));
    ASSERT_NE(dialog->ResultImage, nullptr);
    // The image is not registered in the set, so the test has to free it.
    std::unique_ptr<TOKWoggetto> image(dialog->ResultImage);
    EXPECT_GT(image->GetDataSize(), 0);
}

// Bytes that call themselves a picture and are none: the window says so,
// and Ok says why nothing is inserted instead of closing on nothing.
TEST_F(ImageFromClip, DataThatIsNoPictureIsNamedAndOkInsertsNothing) {
    struct Seen : IMessageResponder {
        int Answer(const MessageRequest& request) override {
            texts.push_back(request.text);
            return DefaultAnswer(request.kind);
        }
        std::vector<std::string> texts;
    } seen;
    SetMessageResponder(&seen);
    auto* data = new QMimeData;
    data->setData(QStringLiteral("image/png"), QByteArray("this is no picture"));
    QGuiApplication::clipboard()->setMimeData(data);
    Open();
    const std::string said =
        "The clipboard holds no picture that can be read (what it names image/png is no picture). Nothing was "
        "inserted.";
    EXPECT_EQ(Child<QLabel>("ImageSource")->text().toStdString(), said);
    dialog->BOkClick();
    // The message box repeats the label's text word for word, and exactly one message appears.
    EXPECT_EQ(seen.texts, std::vector<std::string>{said});
    EXPECT_EQ(dialog->ResultImage, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    // A picture there: Ok inserts it without a word.
    seen.texts.clear();
    dialog.reset();
    Clipboard(-1);
    Open();
    dialog->BOkClick();
    ASSERT_NE(dialog->ResultImage, nullptr);
    std::unique_ptr<TOKWoggetto> image(dialog->ResultImage);
    EXPECT_TRUE(seen.texts.empty());
    // seen lives on this function's stack, so the responder must not stay set after the function
    // returns.
    SetMessageResponder(nullptr);
}

TEST_F(ImageFromClip, PluginModeHandsTheConvertedFileBack) {
    const std::string bmp = folder.path().toStdString() + "/plugin.bmp";
    ASSERT_TRUE(Picture().save(QString::fromStdString(bmp), "BMP"));
    Open(bmp);
    EXPECT_FALSE(Child<QGroupBox>("PanelFormat")->isVisible());
    const std::string converted = dialog->ConvertedFile();
    dialog->BOkClick();
    EXPECT_EQ(dialog->InputFile, converted);
    dialog.reset();
    // Unlike in clipboard mode, the converted file outlives the window, because the caller now
    // holds its path in InputFile.
    EXPECT_TRUE(fs::exists(converted));
    EXPECT_TRUE(fs::exists(bmp));

    // Cancel leaves the bitmap as it is and hands nothing back.
    Open(bmp);
    // Read before reject(), because the path is needed afterwards to check that the file is gone.
    const std::string temp = dialog->ConvertedFile();
    dialog->reject();
    EXPECT_EQ(dialog->InputFile, bmp);
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_TRUE(fs::exists(bmp));
}

}  // namespace
}  // namespace tavora
