#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QSettings>
#include <QTemporaryDir>

#include "convert/uPageSetup.h"
#include "foundation/uRegOptions.h"
#include "platform/RegistryStore.h"
#include "tests/convert/ConvertTestKit.h"
#include "tests/convert/PrintTestKit.h"
#include "tests/TestMain.h"

namespace tavora {
namespace {

const std::string ProfileKey = std::string(MainProfileKey) + "\\PrnSettings_PrinterSettings1";

class PageSetupTest : public ::testing::Test {
protected:
    void SetUp() override {
        qputenv("TAVORA_CONFIG_DIR", config.path().toUtf8());
        ReopenOptionStore();
        SetMessageResponder(&answers);
    }
    void TearDown() override {
        SetMessageResponder(nullptr);
        ReopenOptionStore();
    }
    std::string Value(const std::string& key, const std::string& name) {
        std::string v;
        OptionStore().ReadValue(key, name, &v);
        return v;
    }
    QTemporaryDir config;
    testkit::ScriptedAnswers answers;
};

TEST_F(PageSetupTest, ProfileRoundTripThroughTheOptionStore) {
    testkit::FakePrinters printers;
    {
        // Saving before any profile was asked for writes the profile with an empty name.
        TPageSetupDialog setup;
        setup.RegString = MainProfileKey;
        setup.SaveSettings();
        EXPECT_EQ(Value(std::string(MainProfileKey) + "\\PrnSettings_", "PrnParsSaved"), "1");
    }
    TPageSetupDialog setup;
    setup.RegString = MainProfileKey;
    // Never saved: false, no message, and the key is there afterwards.
    EXPECT_FALSE(setup.LoadSettings(MainProfileName));
    EXPECT_TRUE(OptionStore().KeyExists(ProfileKey));
    EXPECT_TRUE(answers.messages.empty());

    // The printer setup after the failed load stores under the name asked for.
    TPrinterSettings chosen = setup.Printer();
    chosen.device = PdfPrinterName;
    chosen.orientation = 2;
    chosen.copies = 3;
    chosen.color = 1;
    chosen.duplex = 2;
    ASSERT_TRUE(setup.SelectPrinter(chosen));
    setup.SetMarginLeft(1500);
    setup.SetMarginTop(1200);
    setup.SetMarginRight(1100);
    setup.SetMarginBottom(1000);
    setup.SaveSettings();
    const std::vector<std::string> names = OptionStore().ValueNames(ProfileKey);
    const char* expected[] = {"device",         "driver",
                              "port",           "dmPaperSize",
                              "dmPaperLength",  "dmPaperWidth",
                              "dmOrientation",  "dmScale",
                              "dmCopies",       "dmDefaultSource",
                              "dmPrintQuality", "dmColor",
                              "dmDuplex",       "Left",
                              "Right",          "Top",
                              "Bottom",         "PrnParsSaved"};
    EXPECT_EQ(names.size(), std::size(expected));
    for (const char* name : expected) EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    EXPECT_EQ(Value(ProfileKey, "device"), PdfPrinterName);
    EXPECT_EQ(Value(ProfileKey, "driver"), "");
    EXPECT_EQ(Value(ProfileKey, "port"), "");
    EXPECT_EQ(Value(ProfileKey, "dmOrientation"), "2");
    EXPECT_EQ(Value(ProfileKey, "Left"), "1500");

    TPageSetupDialog again;
    again.RegString = MainProfileKey;
    ASSERT_TRUE(again.LoadSettings(MainProfileName));
    EXPECT_EQ(again.ProfileName(), MainProfileName);
    EXPECT_EQ(again.Printer().device, PdfPrinterName);
    EXPECT_EQ(again.Printer().orientation, 2);
    EXPECT_EQ(again.Printer().copies, 3);
    EXPECT_EQ(again.Printer().color, 1);
    EXPECT_EQ(again.Printer().duplex, 2);
    EXPECT_EQ(again.MarginLeft(), 1500);
    EXPECT_EQ(again.MarginTop(), 1200);
    EXPECT_EQ(again.MarginRight(), 1100);
    EXPECT_EQ(again.MarginBottom(), 1000);
    // Landscape A4: the factors stay dots per hundredth of a millimetre.
    EXPECT_EQ(again.PaperWidth(), 29700);
    EXPECT_NEAR(again.FactorX(), 600 / 2540.0, 1e-3);
}

TEST_F(PageSetupTest, LoadingFailsForMissingValuesAndPrintersThatAreGone) {
    testkit::FakePrinters printers;
    TPageSetupDialog setup;
    setup.RegString = MainProfileKey;
    setup.SetMinMarginLeft(500);
    setup.SaveSettings();  // the profile with an empty name
    const std::string empty = std::string(MainProfileKey) + "\\PrnSettings_";
    struct Row {
        const char* value;
        const char* content;  // nullptr: delete the value
        bool loads;
    } rows[] = {
        {"device", "Office laser", true},
        {"device", "Gone printer", false},
        {"dmCopies", "many", false},
        {"Left", "100", true},  // below the minimum: ignored, the old margin stays
    };
    for (const Row& r : rows) {
        setup.SaveSettings();
        OptionStore().WriteValue(empty, r.value, r.content);
        TPageSetupDialog probe;
        probe.RegString = MainProfileKey;
        probe.SetMarginLeft(2000);
        probe.SetMinMarginLeft(500);
        EXPECT_EQ(probe.LoadSettings(""), r.loads) << r.value << "=" << r.content;
        if (std::string(r.value) == "Left") EXPECT_EQ(probe.MarginLeft(), 2000);
    }
    EXPECT_TRUE(answers.messages.empty());
}

TEST_F(PageSetupTest, IniProfilesNeedTheSavedFlag) {
    testkit::FakePrinters printers;
    const QString ini = config.filePath("printers.ini");
    {
        QSettings s(ini, QSettings::IniFormat);
        s.setValue("PrnSettings_a/device", PdfPrinterName);
        s.setValue("PrnSettings_b/device", PdfPrinterName);
        s.setValue("PrnSettings_b/PrnParsSaved", "1");
        s.setValue("PrnSettings_b/Top", "700");
    }
    TPageSetupDialog setup;
    setup.IniFile = ini.toStdString();
    EXPECT_FALSE(setup.LoadSettings("a"));
    ASSERT_TRUE(setup.LoadSettings("b"));
    EXPECT_EQ(setup.Printer().device, PdfPrinterName);
    EXPECT_EQ(setup.MarginTop(), 700);
    EXPECT_EQ(setup.MarginLeft(), 1000);  // missing margins read as 1000
}

TEST_F(PageSetupTest, OptionsAndMarginRules) {
    testkit::FakePrinters printers;
    TPageSetupDialog setup;
    EXPECT_EQ(setup.Options(), poDefaultMinMargins | poMargins | poHundredthsOfMillimeters);
    setup.SetOptions(setup.Options() | poMinMargins | poThousandthsOfInches);
    EXPECT_EQ(setup.Options(), poMargins | poMinMargins | poThousandthsOfInches);
    setup.SetMarginLeft(300);
    setup.SetMinMarginLeft(400);  // above its margin: not taken
    EXPECT_EQ(setup.MinMarginLeft(), 0);
    setup.SetMinMarginLeft(200);
    setup.SetMarginLeft(100);  // below its minimum: not taken
    EXPECT_EQ(setup.MarginLeft(), 300);
}

TEST_F(PageSetupTest, WithoutPrintersEveryOperationStopsWithTheMessage) {
    testkit::FakePrinters none(std::vector<std::string>{});
    TPageSetupDialog setup;
    setup.RegString = MainProfileKey;
    EXPECT_TRUE(setup.NoPrinter());
    EXPECT_EQ(setup.Device(), nullptr);
    setup.Execute();
    EXPECT_FALSE(setup.ExecutePrinterSetup());
    EXPECT_FALSE(setup.LoadSettings(MainProfileName));
    setup.SaveSettings();
    EXPECT_FALSE(OptionStore().KeyExists(std::string(MainProfileKey) + "\\PrnSettings_"));
    ASSERT_EQ(answers.messages.size(), 2u);
    EXPECT_EQ(answers.messages[0], NoPrinterMessage);
    EXPECT_EQ(answers.kinds[0], MessageKind::Error);
}

TEST_F(PageSetupTest, CancelledSetupKeepsTheMargins) {
    testkit::FakePrinters printers;
    TPageSetupDialog setup;
    const int before = setup.MarginTop();
    for (bool confirm : {false, true}) {
        SetPageSetupRunner([confirm](TPageSetupDialog& s) {
            s.SetMarginTop(4000);
            return confirm;
        });
        setup.Execute();
        EXPECT_EQ(setup.MarginTop(), confirm ? 4000 : before);
    }
    SetPageSetupRunner(nullptr);
}

}  // namespace
}  // namespace tavora

TAVORA_TEST_APPLICATION(QGuiApplication);
