// The window-settings panel: what it shows for a record and the bytes it
// writes back.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "dialogs/widgets/u3datiFinestra.h"
#include "foundation/controls/RvSpin.h"
#include "platform/Streams.h"
#include "tests/TestMain.h"

namespace tavora {
namespace {

std::string Golden(const char* name) {
    // The tests folder from this folder's data folder (which need not exist).
    const std::string data = TAVORA_TEST_DATA;
    std::ifstream in(data.substr(0, data.rfind("/dialogs/")) + "/document/golden/windowsettings/" + name,
                     std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Saved(TDatiFinPanel& panel) {
    std::unique_ptr<TMemoryStream> stream;
    EXPECT_EQ(panel.SaveToStream(stream), 22);
    return stream ? stream->Bytes() : std::string();
}

TEST(WindowSettingsPanel, ANewPanelShowsAndSavesTheDefaults) {
    TDatiFinPanel panel;
    EXPECT_TRUE(panel.CBwh->isChecked());
    EXPECT_FALSE(panel.CBlt->isChecked());
    EXPECT_FALSE(panel.CBxy->isChecked());
    EXPECT_EQ(panel.Ewidth->Value(), 400);
    EXPECT_EQ(panel.Eheight->Value(), 300);
    EXPECT_EQ(Saved(panel), Golden("defaults.fin"));
}

TEST(WindowSettingsPanel, LoadsShowsAndSavesARecordUnchanged) {
    TDatiFinPanel panel;
    TMemoryStream stream(Golden("popup.fin"));
    stream.Seek(0, SeekOrigin::End);  // read from the start whatever the position
    panel.LoadFromStream(&stream);
    EXPECT_TRUE(panel.CBlt->isChecked());
    EXPECT_EQ(panel.Eleft->Value(), 10);
    EXPECT_EQ(panel.Ey->Value(), -7);
    EXPECT_TRUE(panel.CBdepen->isChecked());
    EXPECT_TRUE(panel.CBresiz->isChecked());
    EXPECT_FALSE(panel.CBmenub->isChecked());
    EXPECT_EQ(Saved(panel), Golden("popup.fin"));

    // An unticked pair stores "not given" and keeps the second number held.
    panel.CBlt->setChecked(false);
    panel.Etop->SetValue(99);
    EXPECT_EQ(Saved(panel), Golden("no_position.fin"));

    // Null, and a block too short for a record, give the defaults.
    panel.LoadFromStream(nullptr);
    EXPECT_EQ(Saved(panel), Golden("defaults.fin"));
    panel.LoadFromStream(&stream);
    TMemoryStream cut(Golden("popup.fin").substr(0, 21));
    panel.LoadFromStream(&cut);
    EXPECT_EQ(Saved(panel), Golden("defaults.fin"));
}

TEST(WindowSettingsPanel, NumbersStayWithinSixteenBitsAsShown) {
    TDatiFinPanel panel;
    panel.CBlt->setChecked(true);
    const struct {
        const char* typed;
        std::int16_t stored;
        const char* shown;
    } cases[] = {{"70000", 32767, "32767"}, {"-40000", -32768, "-32768"}, {"abc", 0, "abc"}, {"-5", -5, "-5"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        panel.Eleft->setText(c.typed);
        std::unique_ptr<TMemoryStream> stream;
        panel.SaveToStream(stream);
        EXPECT_EQ(panel.Record().left, c.stored);
        EXPECT_EQ(panel.Eleft->text(), c.shown);
    }
}

TEST(WindowSettingsPanel, TheNameComesBackWithUnsafeCharactersReplaced) {
    TDatiFinPanel panel;
    panel.SetNome("my window<1>?");
    EXPECT_EQ(panel.Enome->text(), "my window<1>?");
    EXPECT_EQ(panel.Nome(), "my_window_1__");
}

}  // namespace
}  // namespace tavora

TAVORA_TEST_APPLICATION(QApplication);
