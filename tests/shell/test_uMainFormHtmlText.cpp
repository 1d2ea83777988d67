// HTML within the text: Ctrl+H opens the special-objects dialog, whose code
// panel asks the main window for a page reference through the link dialog;
// the object goes in at the caret and its code is stored with the document.
#include <QDialog>
#include <QGuiApplication>
#include <QPixmap>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "convert/widgets/uPasteConverters.h"
#include "dialogs/widgets/u3CollegaF.h"
#include "dialogs/widgets/u3commentiF.h"
#include "dialogs/widgets/u3wrapper.h"
#include "document/uOKWrecord.h"
#include "document/uOKWset.h"
#include "document/widgets/uOKWListView.h"
#include "document/uOKWtesto.h"
#include "document/uOKWwrapperStream.h"
#include "document/uOKWstatus.h"
#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWframeSet.h"
#include "editor/widgets/uOKWvisu.h"
#include "foundation/controls/DialogsNew.h"
#include "platform/Streams.h"
#include "tests/document/DocumentTestKit.h"
#include "tests/shell/ShellTestKit.h"
#include "tests/TestMain.h"

namespace tavora {
namespace {

class MainFormHtmlText : public testkit::MainWindowFixture {
protected:
    void SetUp() override {
        // As the program starts: page objects get their icons, pasted text
        // goes through the text converter.
        InstallPageObjectFactory();
        InstallPasteConverters();
        MainWindowFixture::SetUp();
    }
    void TearDown() override {
        SetModalRunner({});
        MainWindowFixture::TearDown();
        RemovePasteConverters();
    }
    // The HTML objects of the page in the editor.
    std::vector<TOKWoggetto*> HtmlObjects() {
        std::vector<TOKWoggetto*> found;
        if (TOKWboxView* box = form->FrameSet()->GetMainPageBox())
            for (const auto& p : box->Paragraphs)
                for (TOKWoggetto* o : p->Objects)
                    if (o && o->Kind() == shortObj && o->Status() == status::small::HtmlCode) found.push_back(o);
        return found;
    }
    // Plays the user: the code panel gets text and a page reference chosen in
    // the link dialog (linkOk: confirm it), then the dialog ends (ok).
    void RunCtrlH(std::int32_t page, bool linkOk, bool ok, QPixmap* shot = nullptr) {
        int commenti = 0, links = 0;
        SetModalRunner([&](QDialog& dialog) {
            if (auto* link = dynamic_cast<TFCollega*>(&dialog)) {
                ++links;
                link->show();
                link->SelectStartObject();
                EXPECT_EQ(link->Mode, TCollegaMode::PickReference);
                if (!linkOk) {
                    link->BCancelClick();
                    return link->result();
                }
                link->SelectPage(page);
                link->BOkClick();
                return link->result();
            }
            auto* special = dynamic_cast<TFcommenti*>(&dialog);
            if (!special) return int(QDialog::Rejected);
            ++commenti;
            special->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(special));
            TWrapperPanel& panel = *special->CodePanel;
            panel.SetText("<a href=\"\">next</a>");
            panel.HostForm()->BInsLkR->click();
            if (shot) {
                QTest::qWait(QGuiApplication::platformName() == "xcb" ? 1500 : 100);
                *shot = special->grab();
            }
            if (ok)
                special->BOkClick();
            else
                special->reject();
            return special->result();
        });
        // Keys reach the window that is active again after an earlier dialog.
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        // The command needs the caret of a text box.
        if (TOKWboxView* box = form->FrameSet()->GetMainPageBox()) form->FrameSet()->FocusBox(*box);
        ASSERT_TRUE(form->Action("InsertHtmlText")->isEnabled());
        QTest::keyClick(form.get(), Qt::Key_H, Qt::ControlModifier);
        SetModalRunner({});
        EXPECT_EQ(commenti, 1);
        EXPECT_EQ(links, 1);
    }
};

TEST_F(MainFormHtmlText, CtrlHStoresTheCodeWithThePageReferencePicked) {
    TOKWset& set = form->mainOKWset();
    const std::int32_t target = testkit::AddPage(set, "<Z S0 >Target page")->GetId();

    // Cancelling the dialog inserts nothing, whatever the link dialog did.
    RunCtrlH(target, true, false);
    EXPECT_TRUE(HtmlObjects().empty());

    // Cancelling the link dialog leaves the code without a reference.
    RunCtrlH(target, false, true);
    ASSERT_EQ(HtmlObjects().size(), 1u);
    EXPECT_EQ(WrapperStreamCode(HtmlObjects()[0]->SecondBlock()->Bytes()), "<a href=\"\">next</a>");

    RunCtrlH(target, true, true);
    ASSERT_EQ(HtmlObjects().size(), 2u);

    saveAs = data.path().toStdString() + "/html.okw";
    form->Action("FileSaveAs")->trigger();
    ASSERT_EQ(form->FileName, saveAs);
    ASSERT_TRUE(form->LoadDocument(saveAs, false));
    std::vector<std::string> codes;
    for (TOKWoggetto* object : HtmlObjects()) {
        ASSERT_TRUE(object->SecondBlock());
        codes.push_back(WrapperStreamCode(object->SecondBlock()->Bytes()));
    }
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", unsigned(target));
    const std::string picked = "!RefL:" + std::string(hex) + "<a href=\"\">next</a>";
    EXPECT_NE(std::find(codes.begin(), codes.end(), picked), codes.end()) << ::testing::PrintToString(codes);
}

TEST_F(MainFormHtmlText, PickerAnswersOnlyPageReferenceKinds) {
    int runs = 0;
    SetModalRunner([&](QDialog&) {
        ++runs;
        return int(QDialog::Rejected);
    });
    for (std::uint8_t placeholder : {status::small::ImageRef, status::small::SizeX, status::small::Parameter}) {
        std::int32_t ref = 7;
        EXPECT_FALSE(form->PickForDialog(nullptr, placeholder, ref)) << int(placeholder);
        EXPECT_EQ(ref, 7);
    }
    EXPECT_EQ(runs, 0);
    std::int32_t ref = -1;
    EXPECT_FALSE(form->PickForDialog(nullptr, status::small::PageText, ref));
    EXPECT_EQ(ref, -1);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(form->Ready);
}

TEST_F(MainFormHtmlText, AnInternetAddressPickedIsKeptInTheHypertext) {
    TOKWset& set = form->mainOKWset();
    TOKWoggetto* note = testkit::Add(set, internetLink, "http://example.org/");
    SetModalRunner([&](QDialog& dialog) {
        auto* link = dynamic_cast<TFCollega*>(&dialog);
        if (!link) return int(QDialog::Rejected);
        link->show();
        link->SetActiveTab(ctInternet);
        link->OKWListViewInt->SelectObject(note->GetId());
        link->BOkClick();
        return link->result();
    });
    std::int32_t ref = -1;
    ASSERT_TRUE(form->PickForDialog(nullptr, status::small::PageOrLinkRef, ref));
    SetModalRunner({});
    // The id names a link of the hypertext, not one that went with the dialog.
    TOKWoggetto* picked = set.GetObject(ref);
    ASSERT_NE(picked, nullptr);
    EXPECT_TRUE(picked->Registered());
    EXPECT_EQ(picked->Kind(), internetLink);
    EXPECT_EQ(picked->Rec().GetStr<rec::link::Address>(), "http://example.org/");
}

// Under Xvfb with a window manager (tools/screenshot-wrapper-panel.sh) the
// picture shows the panel as a desktop does: build/tests/artifacts/wrapper_panel.png.
TEST_F(MainFormHtmlText, ScreenshotOfTheCodePanel) {
    const std::int32_t target = testkit::AddPage(form->mainOKWset(), "<Z S0 >Target")->GetId();
    QPixmap shot;
    RunCtrlH(target, true, false, &shot);
    const std::filesystem::path shots = testkit::ArtifactFolder().toStdString();
    ASSERT_TRUE(shot.save(QString::fromStdString((shots / "wrapper_panel.png").string())));
    EXPECT_GT(shot.width(), 300);
}

}  // namespace
}  // namespace tavora

TAVORA_TEST_APPLICATION(QApplication);
