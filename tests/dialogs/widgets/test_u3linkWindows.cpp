// The small windows around links: the edit-scope question, the anchor
// number and the link plug-in viewer with its shared instance.
#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "dialogs/widgets/u3ancora.h"
#include "dialogs/widgets/u3editLinkF.h"
#include "dialogs/widgets/u3linkplugin.h"
#include "dialogs/widgets/uRadioGroup.h"
#include "document/uOKWoggetto.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/controls/RvSpin.h"
#include "foundation/uRegOptions.h"
#include "platform/Clock.h"
#include "platform/Streams.h"
#include "tests/dialogs/FakeDialogHost.h"
#include "tests/TestMain.h"

namespace tavora {
namespace {

// Drives TFeditLink, TFancora and TFlinkPlugin by calling their click handlers directly. The
// fixture points the option store at a temporary folder and puts a hand-driven clock and a
// recording dialog host in place of the real ones, so a test decides itself when time passes.
// PluginLink builds the link objects in memory, and the last test swaps the modal loop for a
// function so that ShowLinkPlugin returns without a user.
class LinkWindows : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder is named before the store is reopened, so that the reopened store uses it.
        // TearDown keeps the same order when it removes the variable.
        qputenv("TAVORA_CONFIG_DIR", config.path().toLocal8Bit());
        ReopenOptionStore();
        SetClock(&clock);
        SetDialogHost(&host);
    }
    void TearDown() override {
        // A runner set by a test may hold references to that test's locals, so it must be gone
        // before another test opens a dialog.
        SetModalRunner({});
        SetDialogHost(nullptr);
        SetClock(nullptr);
        qunsetenv("TAVORA_CONFIG_DIR");
        ReopenOptionStore();
    }
    static std::unique_ptr<TOKWoggetto> PluginLink(const char* block) {
        auto link = std::make_unique<TOKWoggetto>();
        link->SetKind(speclink);
        // A null block leaves the link with no main block at all, the one case in which Fill
        // returns false.
        if (block) link->SetMainBlock(std::make_unique<TMemoryStream>(block));
        return link;
    }
    QTemporaryDir config;
    ManualClock clock;
    testkit::FakeDialogHost host;
};

TEST_F(LinkWindows, EditScopeStartsOnEveryOccurrence) {
    TFeditLink window;
    EXPECT_EQ(window.RGtipoM->ItemIndex(), 1);
    window.RGtipoM->SetItemIndex(0);
    window.BokClick();
    EXPECT_EQ(window.result(), QDialog::Accepted);
    EXPECT_EQ(window.RGtipoM->ItemIndex(), 0);
}

TEST_F(LinkWindows, AnchorNumberTakesAnyNumberAndFocusesAfterTheCountdown) {
    TFancora window;
    window.Eancora->SetValue(-3);
    EXPECT_EQ(window.Eancora->Value(), -3);  // no limits
    window.Eancora->SetValue(123456);
    window.show();
    EXPECT_EQ(window.Eancora->selectedText(), "");
    // Before the countdown ends nothing is selected; afterwards the whole number is, so typing
    // replaces it.
    clock.Advance(600);
    EXPECT_EQ(window.Eancora->selectedText(), "123456");
    window.BcancelClick();
    EXPECT_EQ(window.result(), QDialog::Rejected);
}

TEST_F(LinkWindows, ViewerShowsTheLinkTextUpToTheHeadLines) {
    // A block is a name line, an empty line and then the text lines. These are joined without a
    // separator, so "a" and "b" give "ab", and reading stops at the $$ravo-heads$$ or
    // $$ravo-future$$ line, so "c" is dropped. A name without text still counts as filled.
    const struct {
        const char* block;
        bool filled;
        const char* name;
        const char* text;
    } cases[] = {
        {"maps\r\n\r\na\r\nb\r\n$$ravo-heads$$\r\nc\r\n", true, "maps", "ab"},
        {"maps\r\n\r\nx\r\n$$ravo-future$$\r\ny\r\n", true, "maps", "x"},
        {"maps", true, "maps", ""},
        {nullptr, false, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.block ? c.block : "no block");
        TFlinkPlugin window;
        auto link = PluginLink(c.block);
        EXPECT_EQ(window.Fill(*link), c.filled);
        EXPECT_EQ(window.PluginName(), c.name);
        EXPECT_EQ(window.LinkText(), c.text);
        EXPECT_EQ(window.LabelLink->text().toStdString(), c.text);
    }
}

TEST_F(LinkWindows, TestHandsTheLinkTextToTheMainWindowOnce) {
    TFlinkPlugin window;
    window.BTestClick();  // empty: nothing
    EXPECT_TRUE(host.TestedLinks.empty());
    auto link = PluginLink("maps\r\n\r\nhttps://example.org/\r\n");
    ASSERT_TRUE(window.Fill(*link));
    window.BTestClick();
    // Comparing the whole list also proves that the first click, on the empty window, added
    // nothing, and that the line break is not part of the address.
    EXPECT_EQ(host.TestedLinks, std::vector<std::string>{"https://example.org/"});
}

TEST_F(LinkWindows, ShowLinkPluginUsesOneSharedWindow) {
    int runs = 0;
    std::string shown;
    auto second = PluginLink("other\r\n\r\nsecond\r\n");
    // The second ShowLinkPlugin runs while the first is still inside this function. That runs ends
    // at 1 shows that it refilled the open window and started no second modal loop, which would
    // recurse here.
    SetModalRunner([&](QDialog& dialog) {
        ++runs;
        auto& viewer = dynamic_cast<TFlinkPlugin&>(dialog);
        EXPECT_EQ(FlinkPlugin().data(), &viewer);
        // Following another plug-in link meanwhile refills the open window.
        ShowLinkPlugin(*second);
        shown = viewer.LinkText();
        return int(QDialog::Accepted);
    });
    auto none = PluginLink(nullptr);
    ShowLinkPlugin(*none);
    EXPECT_EQ(runs, 0);
    EXPECT_FALSE(FlinkPlugin());

    auto first = PluginLink("maps\r\n\r\nfirst\r\n");
    ShowLinkPlugin(*first);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(shown, "second");
    EXPECT_FALSE(FlinkPlugin());  // freed and forgotten
}

}  // namespace
}  // namespace tavora

TAVORA_TEST_APPLICATION(QApplication);
