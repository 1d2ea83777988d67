// The commands that open the link dialog from the main window: a new page
// from a template of the user's data folder, and the page chooser.
#include <QDialog>
#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "dialogs/widgets/u3CollegaF.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "document/widgets/uOKWListView.h"
#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWframeSet.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/controls/uflview.h"
#include "tests/document/DocumentTestKit.h"
#include "tests/shell/ShellTestKit.h"
#include "tests/TestMain.h"

namespace tavora {
namespace {

class MainFormLinkDialog : public testkit::MainWindowFixture {
protected:
    void TearDown() override {
        SetModalRunner({});
        MainWindowFixture::TearDown();
    }
    // Runs the command; the runner plays the user on the dialog.
    int Run(const char* command, std::function<void(TFCollega&)> user) {
        int runs = 0;
        SetModalRunner([&](QDialog& dialog) {
            ++runs;
            auto* links = dynamic_cast<TFCollega*>(&dialog);
            if (!links) return int(QDialog::Rejected);
            links->show();
            links->SelectStartObject();
            user(*links);
            return links->result();
        });
        form->Action(command)->trigger();
        SetModalRunner({});
        return runs;
    }
    static std::string BodyText(TOKWCustomFrameSet& view) {
        std::string text;
        if (TOKWboxView* box = view.GetMainPageBox()) box->GetPlainText(text);
        return text;
    }
    std::string Text() { return BodyText(*form->FrameSet()); }
};

TEST_F(MainFormLinkDialog, NewPageFromATemplateInTheUsersDataFolder) {
    const QString folder = home.path() + "/tavora/Templates";
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        TOKWset t;
        t.NewDocument();
        TOKWtesto* page = testkit::AddPage(t, "<Z S0 >Dear reader");
        t.Header().SetI32(hdr::CoverPage, page->Index());
        ASSERT_TRUE(t.SaveToFile(folder.toStdString() + "/Letter.okw"));
    }
    TOKWset& set = form->mainOKWset();
    const std::int32_t before = set.CountUsed(testoHtml);
    const std::int32_t shownBefore = form->FrameSet()->MainPageNumber();

    // Cancel makes nothing.
    EXPECT_EQ(Run("InsertNewPage", [](TFCollega& d) { d.BCancelClick(); }), 1);
    EXPECT_EQ(set.CountUsed(testoHtml), before);
    EXPECT_EQ(form->FrameSet()->MainPageNumber(), shownBefore);

    EXPECT_EQ(Run("InsertNewPage",
                  [&](TFCollega& d) {
                      EXPECT_EQ(d.windowTitle(), "New...");
                      d.SetActiveTab(ctTemplate);
                      EXPECT_EQ(d.ModelliList->Directory(), folder.toStdString() + "/");
                      testkit::KeepPicture(d, "link_dialog_new_page.png");
                      d.BOkClick();
                  }),
              1);
    EXPECT_EQ(set.CountUsed(testoHtml), before + 1);
    EXPECT_NE(form->FrameSet()->MainPageNumber(), shownBefore);
    EXPECT_NE(Text().find("Dear reader"), std::string::npos) << Text();
    EXPECT_FALSE(FCollega());  // the slot is empty again
}

// The new page replaces the page shown in the editor: its edits are in the
// hypertext before the dialog opens, whichever way the dialog ends.
TEST_F(MainFormLinkDialog, NewPageStoresTheEditsOfThePageShownFirst) {
    TOKWboxView* body = form->FrameSet()->GetMainPageBox();
    ASSERT_NE(body, nullptr);
    body->setFocus();
    QTest::keyClicks(body, "kept words");
    const std::int32_t shown = form->FrameSet()->MainPageNumber();
    // The commit puts another object into the page's slot: the page is
    // looked up again each time, not kept by address.
    const auto stored = [&] { return static_cast<TOKWtesto*>(form->mainOKWset().GetObjectAt(testoHtml, shown)); };
    ASSERT_NE(stored(), nullptr);
    ASSERT_EQ(stored()->GetPlainText(0).find("kept words"), std::string::npos);
    std::string atDialog;
    EXPECT_EQ(Run("InsertNewPage",
                  [&](TFCollega& d) {
                      ASSERT_NE(stored(), nullptr);
                      atDialog = stored()->GetPlainText(0);
                      d.BCancelClick();
                  }),
              1);
    EXPECT_NE(atDialog.find("kept words"), std::string::npos) << atDialog;
    // Still there to edit, and nothing lost from the box.
    EXPECT_EQ(form->FrameSet()->MainPageNumber(), shown);
    EXPECT_NE(Text().find("kept words"), std::string::npos) << Text();
}

TEST_F(MainFormLinkDialog, AllHypertextPagesShowsTheChosenPage) {
    TOKWset& set = form->mainOKWset();
    const std::int32_t other = testkit::AddPage(set, "<Z S0 >Far away")->Index();
    const std::int32_t shown = form->FrameSet()->MainPageNumber();
    ASSERT_NE(other, shown);
    EXPECT_EQ(Run("HypertextAllPages",
                  [&](TFCollega& d) {
                      EXPECT_EQ(d.windowTitle(), "Show...");
                      // The page in the editor is the one selected at start.
                      EXPECT_EQ(d.OKWListViewPag->GetSelectedId(), shown);
                      d.SelectPage(other);
                      d.BOkClick();
                  }),
              1);
    EXPECT_EQ(form->FrameSet()->MainPageNumber(), other);
    EXPECT_NE(Text().find("Far away"), std::string::npos);
}

// Edit > Paste page from... > "From other hypertext": the page picked in a
// file of the folder goes into the page shown, at the caret, as one undo
// step; Cancel pastes nothing.
TEST_F(MainFormLinkDialog, PastePageFromOtherHypertextPastesAtTheCaret) {
    const QString folder = home.path() + "/others";
    ASSERT_TRUE(QDir().mkpath(folder));
    const std::string other = folder.toStdString() + "/other.okw";
    {
        TOKWset t;
        t.NewDocument();
        TOKWtesto* cover = testkit::AddPage(t, "<Z S0 >Other cover");
        testkit::AddPage(t, "<Z S0 >Borrowed words");
        t.Header().SetI32(hdr::CoverPage, cover->Index());
        ASSERT_TRUE(t.SaveToFile(other));
    }
    WriteOptionString("LinkFromAI", folder.toStdString() + "/");
    TOKWboxView* body = form->FrameSet()->GetMainPageBox();
    ASSERT_NE(body, nullptr);
    body->setFocus();
    QTest::keyClicks(body, "Mine ");
    const std::int32_t pages = form->mainOKWset().CountUsed(testoHtml);
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "Ok" : "Cancel");
        EXPECT_EQ(Run("Incollapaginada1",
                      [&](TFCollega& d) {
                          d.SetActiveTab(ctCopyOther);
                          // The user clicks the file, then the page, and sees it.
                          QTreeWidgetItem* file = d.FileListAI->FindCaption("other.okw");
                          ASSERT_NE(file, nullptr);
                          d.FileListAI->setCurrentItem(file);
                          d.OKWListViewAI->SelectObject(1);
                          ASSERT_NE(BodyText(*d.PreviewAI).find("Borrowed words"), std::string::npos);
                          ASSERT_TRUE(d.BOk->isEnabled());
                          if (ok)
                              QTest::mouseClick(d.BOk, Qt::LeftButton);
                          else
                              d.BCancelClick();
                      }),
                  1);
        EXPECT_EQ(Text().find("Borrowed words") != std::string::npos, ok) << Text();
        EXPECT_NE(Text().find("Mine"), std::string::npos) << Text();
        EXPECT_EQ(form->mainOKWset().CountUsed(testoHtml), pages);
    }
    // One undo step takes the pasted page away again.
    form->Action("EditUndo")->trigger();
    EXPECT_EQ(Text().find("Borrowed words"), std::string::npos) << Text();
    EXPECT_NE(Text().find("Mine"), std::string::npos) << Text();
}

// Under Xvfb with a window manager (tools/screenshot-link-dialog.sh) the
// picture shows the window as a desktop does: build/tests/artifacts/link_dialog.png.
TEST_F(MainFormLinkDialog, ScreenshotOfTheLinkDialog) {
    testkit::AddPage(form->mainOKWset(), "<Z S0 >Another page");
    QPixmap shot;
    Run("InsertNewPage", [&](TFCollega& d) {
        d.SetActiveTab(ctCopyPage);
        d.SelectPage(form->FrameSet()->MainPageNumber());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
        // On a real display the window stays up a little for a desktop picture.
        QTest::qWait(QGuiApplication::platformName() == "xcb" ? 1500 : 200);
        if (QGuiApplication::platformName() == "xcb")
            shot = d.screen()->grabWindow(0, d.frameGeometry().x(), d.frameGeometry().y(), d.frameGeometry().width(),
                                          d.frameGeometry().height());
        else
            shot = d.grab();
        d.BCancelClick();
    });
    const std::filesystem::path shots = testkit::ArtifactFolder().toStdString();
    ASSERT_TRUE(shot.save(QString::fromStdString((shots / "link_dialog.png").string())));
    EXPECT_GT(shot.width(), 300);
}

}  // namespace
}  // namespace tavora

TAVORA_TEST_APPLICATION(QApplication);
