// The page remarks pane driven as a user drives it: a remark typed for a
// page stays with that page, is saved with the document and opens the pane
// when the document is opened again; what entering, clearing and a hidden
// pane store; the pane's width kept for the next run; the skin picture and
// the web pages of the help menu.
#include <gtest/gtest.h>

#include <QDir>
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "document/uOKWset.h"
#include "editor/widgets/uOKWframeSet.h"
#include "foundation/controls/RvRuler.h"
#include "foundation/controls/uTB97ext.h"
#include "foundation/uAImage.h"
#include "foundation/uMsgDir.h"
#include "foundation/uRegOptions.h"
#include "platform/Desktop.h"
#include "platform/Messages.h"
#include "foundation/controls/RvSpin.h"
#include "shell/uMainForm.h"
#include "shell/uStartup.h"
#include "tests/document/DocumentTestKit.h"
#include "tests/shell/ShellTestKit.h"

#include "tests/TestMain.h"

namespace tavora {
namespace {

class MainFormRemarks : public testkit::MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        if (HasFatalFailure()) return;
        // The web pages of the help menu are recorded, not opened.
        SetProgramLauncher([this](const QString& program, const QStringList& arguments) {
            launched.push_back(program + " " + arguments.join(' '));
            return true;
        });
    }
    void TearDown() override {
        // The window goes before the hook it may still reach.
        form.reset();
        SetProgramLauncher({});
        MainWindowFixture::TearDown();
    }

    // A blank hypertext with a second page.
    void TwoPages() {
        form->Action("FileNew")->trigger();
        ASSERT_EQ(testkit::AddPage(form->mainOKWset(), "<Z S0 >Second")->Index(), 1);
    }
    void ShowPage(std::int32_t page) {
        form->FrameSet()->SetMainPageNumber(page);
        ASSERT_EQ(form->FrameSet()->MainPageNumber(), page);
    }
    QPlainTextEdit* Memo() { return form->RemarksMemo; }
    void EnterMemo() {
        // The editor takes the focus back after a page change once events
        // run; the memo is entered after that.
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        Memo()->setFocus();
        QApplication::processEvents();
        ASSERT_TRUE(Memo()->hasFocus());
    }
    std::string Stored(int page) { return form->mainOKWset().GetSiteOption("remark" + std::to_string(page)); }

    QStringList launched;
};

TEST_F(MainFormRemarks, ARemarkStaysWithItsPageIsSavedAndOpensThePaneOnceAfterLoading) {
    TwoPages();
    QAction* item = form->Action("HypertextRemarks");
    ASSERT_TRUE(item->isEnabled());
    EXPECT_TRUE(Memo()->isHidden());
    item->trigger();
    EXPECT_TRUE(item->isChecked());
    EXPECT_FALSE(Memo()->isHidden());
    EXPECT_FALSE(form->RemarksSplitter->isHidden());
    EXPECT_GE(form->RemarksSplitter->x(), Memo()->x() + Memo()->width());

    EnterMemo();
    QTest::keyClicks(Memo(), "first line");
    QTest::keyClick(Memo(), Qt::Key_Return);
    QTest::keyClicks(Memo(), QString::fromUtf8("it's \u00A7 5"));
    ShowPage(1);
    // One line: the break as "§!", "§" doubled, the apostrophe doubled.
    EXPECT_EQ(Stored(0), "first line\xA7!it''s \xA7\xA7 5");
    // A remark is a change of the document: closing would ask to save it.
    EXPECT_TRUE(form->mainOKWset().Modified);
    EXPECT_EQ(Memo()->toPlainText(), "");
    ShowPage(0);
    EXPECT_EQ(Memo()->toPlainText(), QString::fromUtf8("first line\nit's \u00A7 5"));

    // A save stores the remark and clears the edited mark; what is typed
    // after it is kept too.
    EnterMemo();
    QTest::keyClick(Memo(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(Memo(), "!");
    saveAs = data.path().toStdString() + "/remarks.okw";
    form->Action("FileSaveAs")->trigger();
    ASSERT_EQ(form->FileName, saveAs) << (responder.messages.empty() ? "" : responder.messages.back());
    EXPECT_EQ(Stored(0), "first line\xA7!it''s \xA7\xA7 5!");
    QTest::keyClicks(Memo(), "?");
    ShowPage(1);
    EXPECT_EQ(Stored(0), "first line\xA7!it''s \xA7\xA7 5!?");
    form->Action("FileSave")->trigger();
    ASSERT_TRUE(form->close());
    form.reset();

    // Opened again: the cover page's remark opens the pane.
    Start({"tavora", saveAs});
    ASSERT_EQ(form->FileName, saveAs);
    item = form->Action("HypertextRemarks");
    EXPECT_TRUE(item->isChecked());
    EXPECT_FALSE(Memo()->isHidden());
    EXPECT_EQ(Memo()->toPlainText(), QString::fromUtf8("first line\nit's \u00A7 5!?"));
    EXPECT_FALSE(form->FirstRemarkPending);
    // Switched off, it stays off for the rest of the document.
    item->trigger();
    EXPECT_TRUE(Memo()->isHidden());
    ShowPage(1);
    ShowPage(0);
    EXPECT_TRUE(Memo()->isHidden());
    EXPECT_FALSE(item->isChecked());
}

TEST_F(MainFormRemarks, WhatAPageChangeStores) {
    enum Action { EnterOnly, ClearAll, TypeWhileHidden };
    const struct {
        const char* name;
        std::string before;
        Action action;
        std::string after;
        bool present;
    } cases[] = {
        {"entered, no remark", "", EnterOnly, "", false},
        {"entered, a remark", "old\xA7!two", EnterOnly, "old\xA7!two", true},
        {"cleared", "old", ClearAll, "", false},
        {"pane hidden", "old", TypeWhileHidden, "old", true},
    };
    TwoPages();
    QAction* item = form->Action("HypertextRemarks");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShowPage(1);
        form->mainOKWset().SetSiteOption("remark0", c.before);
        ShowPage(0);
        if (item->isChecked() != (c.action != TypeWhileHidden)) item->trigger();
        ASSERT_EQ(Memo()->isHidden(), c.action == TypeWhileHidden);
        switch (c.action) {
            case EnterOnly: EnterMemo(); break;
            case ClearAll:
                EnterMemo();
                QTest::keyClick(Memo(), Qt::Key_A, Qt::ControlModifier);
                QTest::keyClick(Memo(), Qt::Key_Delete);
                break;
            case TypeWhileHidden: Memo()->setPlainText("typed"); break;
        }
        ShowPage(1);
        EXPECT_EQ(Stored(0), c.after);
        const auto& list = form->mainOKWset().GetGlobalProps()->PropertyList();
        EXPECT_EQ(std::find(list.begin(), list.end(), "remark0") != list.end(), c.present);
    }
}

TEST_F(MainFormRemarks, ThePaneWidthIsKeptForTheNextRun) {
    form->Action("HypertextRemarks")->trigger();
    Memo()->resize(263, Memo()->height());
    ASSERT_TRUE(form->close());
    form.reset();
    EXPECT_EQ(ReadOptionString("WRemark"), "263");
    Start({"tavora"});
    EXPECT_EQ(Memo()->width(), 263);
    // A hidden pane leaves the stored width alone.
    Memo()->resize(150, Memo()->height());
    ASSERT_TRUE(form->close());
    EXPECT_EQ(ReadOptionString("WRemark"), "263");
}

TEST_F(MainFormRemarks, SkinIsAppliedRemovedByCancelAndNeverOnAPaletteDisplay) {
    const std::string picture = data.path().toStdString() + "/skin.png";
    QImage tile(8, 8, QImage::Format_RGB32);
    tile.fill(Qt::darkCyan);
    ASSERT_TRUE(tile.save(QString::fromStdString(picture)));
    bool answer = true;
    form->ChooseSkinFile = [&](std::string& name) {
        name = picture;
        return answer;
    };
    ASSERT_TRUE(form->Action("ToolsSkin")->isEnabled());
    form->Action("ToolsSkin")->trigger();
    EXPECT_EQ(ReadOptionString("skinf"), picture);
    EXPECT_FALSE(form->Ruler->Background().isNull());
    EXPECT_FALSE(form->PanelBordo->palette().brush(QPalette::Window).textureImage().isNull());
    EXPECT_TRUE(form->CommandReady);

    answer = false;
    form->Action("ToolsSkin")->trigger();
    EXPECT_EQ(ReadOptionString("skinf"), "");
    EXPECT_TRUE(form->Ruler->Background().isNull());
    EXPECT_TRUE(form->PanelBordo->palette().brush(QPalette::Window).textureImage().isNull());

    WriteOptionString("skinf", picture);
    const bool palette = PaletteDisplay;
    PaletteDisplay = true;
    form->ApplySkin();
    PaletteDisplay = palette;
    EXPECT_TRUE(form->Ruler->Background().isNull());
}

double Luma(QRgb c) { return (0.299 * qRed(c) + 0.587 * qGreen(c) + 0.114 * qBlue(c)) / 255.0; }

// Whatever the picture, the tool bars' text keeps clear of every pixel of
// the skin behind it (enabled and disabled buttons alike), and a picture with
// transparent parts does not turn the bars black. A picture of the window is
// kept for each skin.
TEST_F(MainFormRemarks, ToolBarTextStaysReadableOnAnySkin) {
    auto checker = [](QRgb a, QRgb b, int square) {
        QImage image(16, 16, QImage::Format_ARGB32);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) image.setPixel(x, y, ((x / square + y / square) % 2) ? a : b);
        return image;
    };
    const struct {
        const char* name;
        QImage picture;
    } skins[] = {
        {"grey_transparent_checker", checker(qRgba(128, 128, 128, 255), qRgba(0, 0, 0, 0), 4)},
        {"black", checker(qRgb(0, 0, 0), qRgb(0, 0, 0), 1)},
        {"white", checker(qRgb(255, 255, 255), qRgb(255, 255, 255), 1)},
        {"black_white_checker", checker(qRgb(0, 0, 0), qRgb(255, 255, 255), 1)},
        {"dark_blue", checker(qRgb(10, 20, 90), qRgb(30, 40, 120), 2)},
    };
    TRvToolBar97* bar = form->Toolbar("ToolbarFile");
    // A button that shows its caption: the theme has no picture for it.
    QWidget* enabled = bar->widgetForAction(form->Action("BFileExport"));
    QWidget* disabled = bar->widgetForAction(form->Action("BPrecedente"));
    ASSERT_TRUE(enabled && disabled);
    // A checked button is drawn pressed.
    QAction* edit = form->Action("EditButton");
    ASSERT_TRUE(edit->isCheckable() && edit->isChecked());
    QWidget* pressed = nullptr;
    for (TRvToolBar97* any : form->findChildren<TRvToolBar97*>())
        if (QWidget* w = any->widgetForAction(edit)) pressed = w;
    ASSERT_NE(pressed, nullptr);
    auto* spin = form->findChild<TRvSpinEdit*>("PageNumber");
    ASSERT_NE(spin, nullptr);
    ASSERT_FALSE(spin->findChildren<QToolButton*>().isEmpty());
    ASSERT_TRUE(enabled->isEnabled());
    ASSERT_FALSE(disabled->isEnabled());
    for (const auto& skin : skins) {
        SCOPED_TRACE(skin.name);
        const std::string picture = data.path().toStdString() + "/" + skin.name + ".png";
        ASSERT_TRUE(skin.picture.save(QString::fromStdString(picture)));
        WriteOptionString("skinf", picture);
        form->ApplySkin();
        QApplication::processEvents();
        const QImage tile = bar->palette().brush(QPalette::Window).textureImage();
        ASSERT_FALSE(tile.isNull());
        const double text = Luma(enabled->palette().color(QPalette::Active, QPalette::ButtonText).rgb());
        const double dimmed = Luma(disabled->palette().color(QPalette::Disabled, QPalette::ButtonText).rgb());
        double closest = 1, closestDimmed = 1, sum = 0;
        for (int y = 0; y < tile.height(); ++y)
            for (int x = 0; x < tile.width(); ++x) {
                const double l = Luma(tile.pixel(x, y));
                closest = std::min(closest, std::abs(l - text));
                closestDimmed = std::min(closestDimmed, std::abs(l - dimmed));
                sum += l;
            }
        EXPECT_GE(closest, 0.55);
        EXPECT_GE(closestDimmed, 0.25);
        if (std::string(skin.name) == "grey_transparent_checker") {
            EXPECT_GT(sum / (tile.width() * tile.height()), 0.5);  // not black
        }
        // On screen: the button's text stands out from what is behind it,
        // also on a pressed (checked) button.
        for (QWidget* button : {enabled, pressed}) {
            const QImage shot = button->grab().toImage();
            int buckets[21] = {};
            for (int y = 0; y < shot.height(); ++y)
                for (int x = 0; x < shot.width(); ++x) ++buckets[int(Luma(shot.pixel(x, y)) * 20)];
            const double behind =
                double(std::max_element(std::begin(buckets), std::end(buckets)) - std::begin(buckets)) / 20;
            double strongest = 0;
            for (int y = 0; y < shot.height(); ++y)
                for (int x = 0; x < shot.width(); ++x)
                    strongest = std::max(strongest, std::abs(Luma(shot.pixel(x, y)) - behind));
            EXPECT_GE(strongest, 0.5) << button->objectName().toStdString();
        }
        // The arrows of a number box sit on the box's own field, not on the
        // skin: they keep their colours.
        for (QToolButton* arrow : spin->findChildren<QToolButton*>())
            EXPECT_EQ(arrow->palette().color(QPalette::Active, QPalette::ButtonText),
                      QApplication::palette(arrow).color(QPalette::Active, QPalette::ButtonText));
        const QString shots = testkit::ArtifactFolder();
        form->grab().save(shots + QStringLiteral("/shell_skin_%1.png").arg(skin.name));
    }
    // Without a skin the buttons take the application's colours again.
    WriteOptionString("skinf", "");
    form->ApplySkin();
    EXPECT_EQ(enabled->palette().color(QPalette::Active, QPalette::ButtonText),
              QApplication::palette(enabled).color(QPalette::Active, QPalette::ButtonText));
}

TEST_F(MainFormRemarks, WebPagesOpenInTheBrowserOnlyWithAProductSite) {
    // Without a product site the online items stay disabled.
    for (const char* name : {"HelpOnline", "HelpForum", "HelpContact", "FPluginImg1"})
        EXPECT_FALSE(form->Action(name)->isEnabled()) << name;
    WriteOptionString("ProductSite", "https://site.test");
    form.reset();
    Start({"tavora"});
    const QString version = QString::fromStdString(ProgramVersionText);
    const struct {
        const char* action;
        QString tail;
    } cases[] = {
        {"HelpOnline", "/help/?trct-" + version},
        {"HelpForum", "/forum/?trct-" + version},
        {"HelpContact", "/contact/?trct-" + version},
        {"FPluginImg1", "/plugin/?plug"},
        {"FPluginText1", "/plugin/?plug"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        launched.clear();
        QAction* item = form->Action(c.action);
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->isEnabled());
        item->trigger();
        ASSERT_EQ(launched.size(), 1);
        EXPECT_TRUE(launched.front().startsWith("xdg-open https://site.test/")) << launched.front().toStdString();
        EXPECT_TRUE(launched.front().endsWith(c.tail)) << launched.front().toStdString();
    }
}

}  // namespace
}  // namespace tavora

TAVORA_TEST_APPLICATION(QApplication);
