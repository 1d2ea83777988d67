// The image properties window: sizes in percent, resampling, the pending
// replacement question, positions and new page images.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "dialogs/widgets/u3propImmF.h"
#include "document/uOKWpicture.h"
#include "document/uOKWrecord.h"
#include "editor/widgets/uOKWvisu.h"
#include "foundation/uAImage.h"
#include "foundation/uRegOptions.h"
#include "platform/Messages.h"
#include "tests/dialogs/FakeDialogHost.h"
#include "tests/dialogs/widgets/WrapperCodeKit.h"
#include "tests/TestMain.h"

// Drives the image properties window through its real controls and checks what reaches the
// document. A fixture builds a document with one 400 x 300 picture and a page image showing it,
// then opens the window on that page image, on another one or on a bare image object. The tests
// set boxes or call the click handlers, end with OK or cancel, and read the records back. Messages
// go to a scripted responder and the image chooser is replaced by a callback, so no test waits for
// a user.
TAVORA_TEST_APPLICATION(QApplication);

namespace tavora {
namespace {

// Records the text of each message and answers from a script. Tests clear the record just before
// the step they examine, so that the count covers that step alone.
class Scripted : public IMessageResponder {
public:
    int Answer(const MessageRequest& request) override {
        asked.push_back(request.text);
        // Scripted answers are used up from the front, and only by kinds from YesNo upwards. A
        // plain notice therefore does not eat an answer meant for a later question, and an empty
        // script falls back to the default answer of the kind.
        if (request.kind >= MessageKind::YesNo && !answers.empty()) {
            const int a = answers.front();
            answers.erase(answers.begin());
            return a;
        }
        return DefaultAnswer(request.kind);
    }
    std::vector<std::string> asked;
    std::vector<int> answers;
};

class ImageProperties : public ::testing::Test {
protected:
    QTemporaryDir config, folder;
    Scripted responder;
    TOKWset set;
    testkit::FakeDialogHost host;
    TOKWoggetto* image = nullptr;
    // The test owns the page image, while the document owns the registered picture behind it.
    // Members are destroyed in reverse order, so the window goes before the page image and the
    // page image before the document.
    std::unique_ptr<TOKWoggetto> pageImage;
    std::unique_ptr<TFPropImm> dialog;
    TOKWoggetto* chooserAnswer = nullptr;

    void SetUp() override {
        // The variable must be set before the option store is reopened, or the store would still
        // work on the folder it had before.
        qputenv("TAVORA_CONFIG_DIR", config.path().toLocal8Bit());
        ReopenOptionStore();
        SetMessageResponder(&responder);
        set.NewDocument();
        host.Set = &set;
        SetDialogHost(&host);
        image = set.AddImageFile(Gif("big.gif", 400, 300, Qt::blue));
        ASSERT_NE(image, nullptr);
        pageImage = set.AddImmagineNew(image);
        // The callback reads chooserAnswer when it is called, so a test can set the answer after
        // SetUp. It captures the fixture, which is why TearDown has to take it away again.
        TFPropImm::SetImageChooser([this](TImmaginiMode, QWidget*) { return chooserAnswer; });
    }
    void TearDown() override {
        // The window goes first, while the host, the responder and the document it uses still
        // exist. The option store is reopened last, with the variable gone, so that it lets go of
        // the temporary folder.
        dialog.reset();
        TFPropImm::SetImageChooser({});
        SetDialogHost(nullptr);
        SetMessageResponder(nullptr);
        qunsetenv("TAVORA_CONFIG_DIR");
        ReopenOptionStore();
    }
    std::string Gif(const std::string& name, int w, int h, QColor color) {
        QImage picture(w, h, QImage::Format_RGB32);
        picture.fill(color);
        // White dots on the middle row, every seventh pixel, keep the picture from being a single
        // colour. At a width of 20 they stand at x = 0, 7 and 14.
        for (int x = 0; x < w; x += 7) picture.setPixel(x, h / 2, qRgb(255, 255, 255));
        const std::string path = folder.path().toStdString() + "/" + name;
        TGifImage::FromImage(picture, TColorReduction::Octree).SaveToFile(path);
        return path;
    }
    // The inputs are set between construction and show(). A null page means that OK has to make a
    // new page image, with given as the picture it shows.
    TFPropImm& Open(TOKWoggetto* page, TOKWoggetto* newImage = nullptr, TOKWoggetto* given = nullptr) {
        dialog = std::make_unique<TFPropImm>();
        dialog->PageImage = page;
        dialog->NewImage = newImage;
        dialog->Image = given;
        dialog->show();
        return *dialog;
    }
    QSpinBox* Box(const char* name) { return dialog->findChild<QSpinBox*>(name); }
    // The window's own box: the raw-HTML panel has one of that name too.
    QCheckBox* Percent() {
        for (QCheckBox* box : dialog->findChildren<QCheckBox*>("CBpercent"))
            if (!IsInPanel(box)) return box;
        return nullptr;
    }
    // Climbs the parents from the widget up to the window itself. A code panel met on the way
    // means that the box belongs to the panel and not to the window.
    bool IsInPanel(QWidget* w) const {
        for (; w && w != dialog.get(); w = w->parentWidget())
            if (qobject_cast<TWrapperPanel*>(w) || qobject_cast<TFwrapper*>(w)) return true;
        return false;
    }
};

TEST_F(ImageProperties, TheHtmlTabShowsTheStoredCodeAndStoresOnlyAnEdit) {
    struct Case {
        const char* stored;  // nullptr: the page image has no second block
        const char* typed;   // nullptr: OK without edits
        const char* after;   // the code the page image holds after OK
    };
    const Case cases[] = {
        {"title=\"t\" !RefI:ffffffff", nullptr, "title=\"t\" !RefI:ffffffff"},
        {"title=\"t\"", "class=\"c\"\r\nid=\"i\"", "class=\"c\"\r\nid=\"i\""},
        {nullptr, nullptr, "<none>"},
        {nullptr, "class=\"c\"", "class=\"c\""},
    };
    InstallPageObjectFactory();  // the placeholders of the code
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.stored ? c.stored : "(none)") + " / " + (c.typed ? c.typed : "(no edit)"));
        std::unique_ptr<TOKWoggetto> page = set.AddImmagineNew(image);
        if (c.stored) page->SetSecondBlock(testkit::WrapperStream(c.stored));
        // The raw bytes are kept beside the decoded code: OK without an edit must leave the block
        // byte for byte as it was, which comparing the code alone would not show.
        const std::string before = page->SecondBlock() ? page->SecondBlock()->Bytes() : "<none>";
        TFPropImm& d = Open(page.get());
        auto* panel = d.findChild<TWrapperPanel*>("CodePanel");
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(testkit::PanelCode(*panel), c.stored ? c.stored : "");
        if (c.typed) testkit::TypeCode(*panel, c.typed);
        d.BOkClick();
        EXPECT_EQ(testkit::WrapperCode(page->SecondBlock()), c.after);
        if (!c.typed) {
            EXPECT_EQ(page->SecondBlock() ? page->SecondBlock()->Bytes() : "<none>", before);
        }
        // The window points to this round's page image, which is freed at the end of the round, so
        // the window has to go first.
        dialog.reset();
    }
}

TEST_F(ImageProperties, PercentShowsAHundredAndBack) {
    Open(pageImage.get());
    EXPECT_EQ(Box("SEx")->value(), 400);
    Percent()->setChecked(true);
    EXPECT_EQ(Box("SEx")->value(), 100);
    EXPECT_EQ(Box("SEy")->value(), 100);
    // Percentages refer to the 400 x 300 picture, so 50 must come back as 400 * 50 / 100 = 200 and
    // 300 * 50 / 100 = 150 pixels.
    Box("SEx")->setValue(50);
    Box("SEy")->setValue(50);
    Percent()->setChecked(false);
    EXPECT_EQ(Box("SEx")->value(), 200);
    EXPECT_EQ(Box("SEy")->value(), 150);
}

TEST_F(ImageProperties, ResamplingMakesANewImageAndKeepsTheRegisteredOne) {
    Open(pageImage.get());
    dialog->BResampleClick();  // the current size: nothing
    EXPECT_EQ(dialog->ShownImage(), image);
    Box("SEx")->setValue(100);
    Box("SEy")->setValue(75);
    dialog->BResampleClick();
    TOKWoggetto* made = dialog->ShownImage();
    ASSERT_NE(made, image);
    ASSERT_NE(made->GetPicture(), nullptr);
    EXPECT_EQ(made->GetPicture()->Width(), 100);
    EXPECT_EQ(made->GetPicture()->Height(), 75);
    // The resampled picture stays outside the document until OK. Registration on OK gives it the
    // index that the page image then stores, while the old picture stays registered and in use.
    EXPECT_FALSE(made->Registered());
    dialog->BOkClick();
    EXPECT_TRUE(made->Registered());
    EXPECT_TRUE(image->Registered());
    EXPECT_FALSE(image->IsFree());
    EXPECT_EQ(pageImage->Rec().Get<rec::pimg::MainPicture>(), made->Index());
    EXPECT_EQ(pageImage->Rec().Get<rec::pimg::Width>(), 100);
}

// A size no picture can have is refused with its reason; the picture stays.
TEST_F(ImageProperties, ResamplingToNoSizeSaysWhyAndKeepsThePicture) {
    Open(pageImage.get());
    for (const auto& [w, h] : {std::pair{0, 0}, std::pair{100, 0}}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        Box("SEx")->setValue(w);
        Box("SEy")->setValue(h);
        // Without this the message of the first size would still be in the list and the count of
        // one would fail in the second round.
        responder.asked.clear();
        dialog->BResampleClick();
        EXPECT_EQ(dialog->ShownImage(), image);
        ASSERT_EQ(responder.asked.size(), 1u);
        // The sizes as the boxes hold them (a linked box may follow the other).
        EXPECT_EQ(responder.asked[0], "The picture cannot be resampled to " + std::to_string(Box("SEx")->value()) +
                                          " x " + std::to_string(Box("SEy")->value()) +
                                          " pixels: give it a width and a height of 1 or more.");
    }
}

TEST_F(ImageProperties, APendingReplacementIsAskedAboutOnOk) {
    for (const int answer : {idYes, idNo}) {
        SCOPED_TRACE(answer);
        TOKWoggetto* target = set.AddImageFile(Gif("t" + std::to_string(answer) + ".gif", 20, 20, Qt::red));
        auto page = set.AddImmagineNew(target);
        // The replacement is an unregistered 30 x 10 object, set against a 20 x 20 target. The
        // target's own width afterwards tells the answers apart: 30 after yes, 20 after no.
        chooserAnswer =
            set.NewImageObject(Gif("r" + std::to_string(answer) + ".gif", 30, 10, Qt::green), false, 30, 10);
        Open(page.get());
        dialog->BVisImmagineRimpiazzanteClick();
        responder.asked.clear();
        responder.answers = {answer};
        dialog->BOkClick();
        ASSERT_EQ(responder.asked.size(), 1u);
        EXPECT_EQ(responder.asked[0], "Replace?");
        EXPECT_EQ(target->Rec().Get<rec::image::Width>(), answer == idYes ? 30 : 20);
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
        dialog.reset();
    }
}

TEST_F(ImageProperties, AnUnknownPositionShowsCentreAndIsWrittenOnlyOnOk) {
    // 6 is a stored value the window has no position for. It shows position 1 instead, cancel
    // leaves the 6 alone, and OK writes 4, the stored form of centre.
    pageImage->Rec().Set<rec::pimg::Alignment>(6);
    Open(pageImage.get());
    EXPECT_EQ(dialog->ShownPosition(), 1);
    dialog->reject();
    EXPECT_EQ(pageImage->Rec().Get<rec::pimg::Alignment>(), 6);
    Open(pageImage.get());
    dialog->BOkClick();
    EXPECT_EQ(pageImage->Rec().Get<rec::pimg::Alignment>(), 4);

    pageImage->Rec().Set<rec::pimg::Alignment>(254);  // floating stays floating
    Open(pageImage.get());
    dialog->BOkClick();
    EXPECT_EQ(pageImage->Rec().Get<rec::pimg::Alignment>(), 254);
}

// The alternative text is document text: stored in the document's code page,
// at most 32 letters, and shown back as typed.
TEST_F(ImageProperties, AlternativeTextIsStoredInTheDocumentsCodePage) {
    // The literal is split after \x80 because a hex escape takes every hex digit that follows, and
    // the 5 would become part of it. The last row fills the limit: 32 letters must give 32 bytes,
    // where UTF-8 would need 64.
    const struct {
        QString typed;
        std::string stored;
    } cases[] = {
        {"Logo", "Logo"},
        {QString::fromUtf8("Caf\u00e9 \u20ac5"),
         "Caf\xE9 \x80"
         "5"},
        {QString(32, QChar(0xE9)), std::string(32, '\xE9')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        Open(pageImage.get());
        dialog->findChild<QLineEdit*>("EAlt")->setText(c.typed);
        dialog->BOkClick();
        EXPECT_EQ(pageImage->Rec().GetStr<rec::pimg::AltText>(), c.stored);
        // A second window reads the record afresh, so this checks the way back from the code page
        // and not text left in the edit.
        Open(pageImage.get());
        EXPECT_EQ(dialog->findChild<QLineEdit*>("EAlt")->text(), c.typed);
        dialog->reject();
    }
}

TEST_F(ImageProperties, ANewPageImageRegistersItsImageOnlyOnOk) {
    TOKWoggetto* dropped = set.NewImageObject(Gif("drop.gif", 12, 8, Qt::yellow), false, 12, 8);
    ASSERT_FALSE(dropped->Registered());
    Open(nullptr, nullptr, dropped);
    EXPECT_EQ(Box("SEx")->value(), 12);
    dialog->BOkClick();
    ASSERT_NE(dialog->PageImage, nullptr);
    // The page image made by OK belongs to the caller and is not registered, unlike the picture it
    // shows. The smart pointer takes it over here so that it is freed.
    std::unique_ptr<TOKWoggetto> made(dialog->PageImage);
    EXPECT_FALSE(made->Registered());
    EXPECT_TRUE(dropped->Registered());
    EXPECT_EQ(made->Rec().Get<rec::pimg::MainPicture>(), dropped->Index());
    EXPECT_EQ(made->Rec().Get<rec::pimg::Alignment>(), 4);

    // Cancel frees what it was given and leaves nothing behind.
    TOKWoggetto* other = set.NewImageObject(Gif("other.gif", 5, 5, Qt::black), false, 5, 5);
    // After the cancel the object behind this pointer is gone, so nothing below may use it.
    Open(nullptr, nullptr, other);
    dialog->reject();
    EXPECT_EQ(dialog->PageImage, nullptr);
}

}  // namespace
}  // namespace tavora
