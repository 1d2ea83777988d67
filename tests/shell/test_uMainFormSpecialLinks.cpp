// Special links and anchors from the main window: a link to an anchor made
// with the special-link editor survives saving and loading, and an anchor's
// properties change its number on the page.
#include <QAction>
#include <QDialog>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QPushButton>

#include <algorithm>
#include <filesystem>
#include <cstdio>

#include "dialogs/widgets/u3CollegaF.h"
#include "dialogs/widgets/u3ancora.h"
#include "dialogs/widgets/u3linkSpecF.h"
#include "dialogs/widgets/u3datiFinestra.h"
#include "dialogs/widgets/uRadioGroup.h"
#include "document/uOKWrecord.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "document/uOKWstatus.h"
#include "editor/uOKWTextAttributes.h"
#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWframeSet.h"
#include "editor/widgets/uOKWpage.h"
#include "editor/widgets/uOKWvisu.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/controls/RvSpin.h"
#include "tests/document/DocumentTestKit.h"
#include "tests/shell/ShellTestKit.h"
#include "tests/TestMain.h"

namespace tavora {
namespace {

std::string Hex8(std::int32_t id) {
    char b[9];
    std::snprintf(b, sizeof b, "%08X", unsigned(id));
    return b;
}

class MainFormSpecialLinks : public testkit::MainWindowFixture {
protected:
    void SetUp() override {
        InstallPageObjectFactory();  // as the program does at start
        MainWindowFixture::SetUp();
    }
    void TearDown() override {
        SetModalRunner({});
        MainWindowFixture::TearDown();
    }
    // A saved hypertext whose cover page holds two anchors (1 and 2).
    std::string SavedHypertext() {
        TOKWset set;
        set.NewDocument();
        TOKWtesto* page = testkit::AddPage(set, "");
        std::string text = "<Z S0 >Jump from here";
        for (int i = 1; i <= 2; ++i) {
            TOKWoggetto* anchor = testkit::Add(set, shortObj, "");
            anchor->SetStatus(status::small::Anchor);
            anchor->Rec().Set<rec::small::Reference>(i);
            text += " anchor<$" + Hex8(anchor->GetId()) + ">";
        }
        page->SetMainBlock(std::make_unique<TMemoryStream>(text + std::string(1, '\0')));
        set.Header().SetI32(hdr::CoverPage, page->Index());
        const std::string path = data.path().toStdString() + "/anchors.okw";
        EXPECT_TRUE(set.SaveToFile(path));
        return path;
    }
    TOKWboxView& Body() {
        TOKWboxView* box = form->FrameSet()->GetMainPageBox();
        EXPECT_NE(box, nullptr);
        return *box;
    }
    // "Jump" selected in the page's first paragraph.
    void SelectJump() {
        TOKWboxView& box = Body();
        box.FocusAtStart();
        box.SetSelection({0, 0}, {0, 4});
        form->FrameSet()->SetActiveControl(&box);
    }
    TOKWoggetto* LinkOnJump() {
        SelectJump();
        TOKWTextAttributes* attributes = form->FrameSet()->GetTextAttributes();
        return attributes ? attributes->GetLink() : nullptr;
    }
    // The action byte and bytes 9 to 38 of a special link's record: anchor
    // to window name (the block positions around them belong to the file).
    static std::string LinkFields(const TOKWoggetto& link) {
        const char* bytes = reinterpret_cast<const char*>(link.Rec().data());
        return std::string(bytes + 4, 1) + std::string(bytes + 9, 30);
    }
};

TEST_F(MainFormSpecialLinks, AnAnchorLinkIsMadeSavedLoadedAndTheAnchorRenumbered) {
    const std::string path = SavedHypertext();
    ASSERT_TRUE(form->LoadDocument(path, false));
    SelectJump();

    // The editor in mode 0 on "Anchor"; the link dialog picks anchor 2.
    int linkDialogs = 0;
    SetModalRunner([&](QDialog& dialog) {
        auto* links = dynamic_cast<TFCollega*>(&dialog);
        if (!links) return int(QDialog::Rejected);
        ++linkDialogs;
        EXPECT_EQ(links->Mode, TCollegaMode::ChooseAnchor);
        links->show();
        links->SelectStartObject();
        links->TakeAnchor(2);
        links->BOkClick();
        return links->result();
    });
    {
        TFLinkSpec editor(form.get());
        editor.Mode = TLinkSpecMode::NewLink;
        editor.show();
        EXPECT_TRUE(editor.PageHasAnchors);
        EXPECT_EQ(editor.ActiveTab(), lsAnchor);
        EXPECT_TRUE(editor.BOk->isEnabled());
        editor.BOkClick();
        EXPECT_EQ(editor.result(), QDialog::Accepted);
    }
    EXPECT_EQ(linkDialogs, 1);
    TOKWoggetto* link = LinkOnJump();
    ASSERT_NE(link, nullptr);
    ASSERT_EQ(link->Kind(), speclink);
    EXPECT_EQ(link->Rec().Get<rec::slink::Action>(), 1);
    EXPECT_EQ(link->Rec().Get<rec::slink::OpenMode>(), 6);
    EXPECT_EQ(link->Rec().Get<rec::slink::Anchor>(), 2);
    EXPECT_EQ(link->Rec().Get<rec::slink::Target>(), -1);
    const std::string fields = LinkFields(*link);

    form->SaveDocument();
    ASSERT_TRUE(form->SaveSucceeded);
    ASSERT_TRUE(form->LoadDocument(path, false));
    TOKWoggetto* loaded = LinkOnJump();
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->Kind(), speclink);
    EXPECT_EQ(LinkFields(*loaded), fields);

    // Double-click on the first anchor, give it 7. Painting places the
    // anchors on the page.
    Body().repaint();
    QApplication::processEvents();
    TOKWpage* page = form->ActivePage();
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->Anchors.size(), 2u);
    IAnchorPanel* first = page->Anchors[0]->AnchorNumber() == 1 ? page->Anchors[0] : page->Anchors[1];
    for (const bool confirm : {false, true}) {
        SetModalRunner([&](QDialog& dialog) {
            auto* window = dynamic_cast<TFancora*>(&dialog);
            if (!window) return int(QDialog::Rejected);
            EXPECT_EQ(window->Eancora->Value(), 1);
            window->Eancora->SetValue(7);
            if (confirm)
                window->BokClick();
            else
                window->BcancelClick();
            return window->result();
        });
        auto* visual = dynamic_cast<TZadVisual*>(first->Control());
        ASSERT_NE(visual, nullptr);
        visual->DblClick();
        EXPECT_EQ(first->AnchorNumber(), confirm ? 7 : 1);
        EXPECT_EQ(visual->toolTip().contains("7"), confirm) << visual->toolTip().toStdString();
    }
    // The new number is kept with the document.
    form->SaveDocument();
    ASSERT_TRUE(form->SaveSucceeded);
    ASSERT_TRUE(form->LoadDocument(path, false));
    page = form->ActivePage();
    ASSERT_NE(page, nullptr);
    std::vector<std::int32_t> numbers;
    for (IAnchorPanel* anchor : page->Anchors) numbers.push_back(anchor->AnchorNumber());
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(numbers, (std::vector<std::int32_t>{2, 7}));
}

// A special link whose target dialog is cancelled is not made: the Link tool
// button is told, so the command that opened the editor shows no link.
TEST_F(MainFormSpecialLinks, ACancelledTargetFlipsTheLinkButton) {
    ASSERT_TRUE(form->LoadDocument(SavedHypertext(), false));
    SelectJump();
    QAction* button = form->Action("LinkButton");
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isCheckable());
    const bool before = button->isChecked();
    SetModalRunner([&](QDialog& dialog) { return int(QDialog::Rejected); });
    TFLinkSpec editor(form.get());
    editor.Mode = TLinkSpecMode::NewLink;
    editor.show();
    editor.SetActiveTab(lsNormal);
    editor.BOkClick();
    EXPECT_EQ(button->isChecked(), !before);
    EXPECT_EQ(LinkOnJump(), nullptr);
}

// Under Xvfb with a window manager (tools/screenshot-special-link.sh) the
// picture shows the window as a desktop does:
// build/tests/artifacts/special_link_popup.png.
TEST_F(MainFormSpecialLinks, ScreenshotOfIndependentWindowOrPopup) {
    ASSERT_TRUE(form->LoadDocument(SavedHypertext(), false));
    TFLinkSpec editor(form.get());
    editor.Mode = TLinkSpecMode::NewLink;
    editor.show();
    editor.SetActiveTab(lsPopup);
    editor.RGpopup->SetItemIndex(1);
    editor.WindowData->SetNome("popup1");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    // On a real display the window stays up a little for a desktop picture.
    const bool desktop = QGuiApplication::platformName() == "xcb";
    QTest::qWait(desktop ? 1500 : 100);
    QPixmap shot = desktop
                       ? editor.screen()->grabWindow(0, editor.frameGeometry().x(), editor.frameGeometry().y(),
                                                     editor.frameGeometry().width(), editor.frameGeometry().height())
                       : editor.grab();
    const std::filesystem::path shots = testkit::ArtifactFolder().toStdString();
    ASSERT_TRUE(shot.save(QString::fromStdString((shots / "special_link_popup.png").string())));
    EXPECT_GT(shot.width(), 300);
    editor.BAnnullaClick();
}

}  // namespace
}  // namespace tavora

TAVORA_TEST_APPLICATION(QApplication);
