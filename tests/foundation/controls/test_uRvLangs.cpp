#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/controls/ComCtrls95.h"
#include "foundation/controls/uRvLangs.h"

#include "tests/TestMain.h"

namespace tavora {
namespace {

TEST(UnescapeLocalization, DecodesApostrophesAndSectionSigns) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"Don''t", "Don't"}, {"it's", "it's"},   {"'''", "''"},   {"a\xA7!b", "a\r\nb"},  {"\xA7\xA7", "\xA7"},
        {"\xA7x", "x"},      {"end\xA7", "end"}, {"\xA7''", "'"}, {"\xA7\xA7!", "\xA7!"}, {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(UnescapeLocalization(c.in), c.out) << c.in;
}

TEST(SplitLocalizationLines, BreaksAtCrLfLoneCrAndLoneLf) {
    using Lines = std::vector<std::string>;
    EXPECT_EQ(SplitLocalizationLines("a\r\nb\rc\nd"), (Lines{"a", "b", "c", "d"}));
    EXPECT_EQ(SplitLocalizationLines("a\r\n"), (Lines{"a"}));
    EXPECT_EQ(SplitLocalizationLines("a\r\n\r\nb"), (Lines{"a", "", "b"}));
    EXPECT_EQ(SplitLocalizationLines("a\n\rb"), (Lines{"a", "", "b"}));
    EXPECT_TRUE(SplitLocalizationLines("").empty());
}

TEST(ReadString, MatchesWholeLinesIgnoringCase) {
    QWidget window;
    TRvLanguager lang(&window);
    lang.SetLocalizationString(
        "*_*LABEL1_Caption\r\n Upper\r\n"
        "*_*label2_caption \r\n Blank\r\n"
        "*_*label3_caption\r\n First\r\n"
        "*_*label3_caption\r\n Second\r\n"
        "*_*empty_caption\r\n\r\n"
        "*_*blank_caption\r\n \r\n"
        "*_*letter_caption\r\nX\r\n"
        "*_*last_caption");
    struct Case {
        const char* ident;
        std::string expected;
    } cases[] = {
        {"label1_caption", "Upper"},  // upper-case key line matches
        {"label2_caption", "def"},    // a trailing blank on the key line does not
        {"label3_caption", "First"},  // the first of two keys wins
        {"empty_caption", ""},       {"blank_caption", ""},
        {"letter_caption", ""},   // the first character is always dropped
        {"last_caption", "def"},  // a key with no line after it is absent
        {"missing_caption", "def"},
    };
    for (const Case& c : cases) EXPECT_EQ(lang.ReadString("_", c.ident, "def"), c.expected) << c.ident;
}

// A small window designed in Italian.
struct LocalisedForm : ::testing::Test {
    QWidget window;
    QLabel* title = new QLabel(" Etichetta ", &window);
    QLabel* unkeyed = new QLabel("  Resta qui  ", &window);
    QPushButton* ok = new QPushButton("Annulla", &window);
    QComboBox* choice = new QComboBox(&window);
    QListWidget* three = new QListWidget(&window);
    QListWidget* bad = new QListWidget(&window);
    QTreeWidget* columns = new QTreeWidget(&window);
    TTab95Control* strip = new TTab95Control(&window);
    QAction* open = new QAction("Apri", &window);
    QLabel* unnamed = new QLabel("  anonimo ", &window);
    TRvLanguager* lang = new TRvLanguager(&window);

    void SetUp() override {
        window.setObjectName("fopzprog");
        window.setWindowTitle("Opzioni");
        title->setObjectName("title");
        unkeyed->setObjectName("unkeyed");
        ok->setObjectName("btnOk");
        choice->setObjectName("cbx");
        choice->addItems({"uno", "due", "tre"});
        choice->setCurrentIndex(1);
        three->setObjectName("lb");
        bad->setObjectName("bad");
        bad->addItems({"a", "b"});
        columns->setObjectName("lv");
        columns->setHeaderLabels({"Nome", "Valore"});
        columns->setColumnWidth(0, 80);
        strip->setObjectName("tabs");
        strip->SetTabs({"Uno", "Due"});
        open->setObjectName("actOpen");
        lang->setObjectName("localiser");
    }
};

const char* const FormText =
    "*_*FOPZPROG_CAPTION\r\n Options\r\n"
    "*_*title_caption \r\n Wrong\r\n"
    "*_*title_caption\r\n  Label  eight\t \r\n"
    "*_*title_caption\r\n Second\r\n"
    "*_*btnok_caption\r\n Don''t \xA7\xA7 stop\xA7!now \xA7x\r\n"
    "*_*btnok_hint\r\n Caf\xE9\r\n"
    "*_.cbx_items*count\r\n 3\r\n"
    "*_.cbx_items*item0\r\n  one \r\n"
    "*_.cbx_items*item1\r\n two\r\n"
    "*_.cbx_items*item2\r\n three\r\n"
    "*_.lb_items*count\r\n 3\r\n"
    "*_.lb_items*item0\r\n first\r\n"
    "*_.bad_items*count\r\n x\r\n"
    "*_.bad_items*item0\r\n nope\r\n"
    "*_.lv_columns*item0_alignment\r\n taNowhere\r\n"
    "*_.lv_columns*item1_caption\r\n  Value \r\n"
    "*_.lv_columns*item1_width\r\n 30\r\n"
    "*_.lv_columns*item1_alignment\r\n tarightjustify\r\n"
    "*_.lv_columns*item2_caption\r\n Ghost\r\n"
    "*_.tabs_tabs*count\r\n 3\r\n"
    "*_.tabs_tabs*item0\r\n One\r\n"
    "*_.tabs_tabs*item1\r\n Two\r\n"
    "*_.tabs_tabs*item2\r\n Three\r\n"
    "*_.tabs_imageindexes*count\r\n 3\r\n"
    "*_.tabs_imageindexes*item0\r\n 4\r\n"
    "*_.tabs_imageindexes*item1\r\n abc\r\n"
    "*_.tabs_imageindexes*item2\r\n 7\r\n"
    "*_*actopen_caption\r\n Open\r\n"
    "*_*missingmenu_items\r\n MissingMenu.\r\n"
    "*_*_caption\r\n Nobody\r\n";

TEST_F(LocalisedForm, AppliesTheTextToTheWindowAndItsChildren) {
    lang->SetLocalizationString(FormText);

    EXPECT_EQ(window.windowTitle(), "Options");
    EXPECT_EQ(title->text(), "Label  eight");           // the first matching key, trimmed
    EXPECT_EQ(unkeyed->text(), "Resta qui");            // no key: the design text, trimmed
    EXPECT_EQ(unnamed->text(), "  anonimo ");           // no name: not a component
    EXPECT_EQ(ok->text(), "Don't \u00A7 stop\nnow x");  // decoded; the break as Qt writes it
    EXPECT_EQ(ok->toolTip(), "Caf\u00E9");              // through the code page
    EXPECT_EQ(open->text(), "Open");

    ASSERT_EQ(choice->count(), 3);
    EXPECT_EQ(choice->itemText(0), " one ");  // list items are not trimmed
    EXPECT_EQ(choice->itemText(1), "two");
    EXPECT_EQ(choice->currentIndex(), 1);  // the choice survives the new texts

    ASSERT_EQ(three->count(), 3);  // count 3 with only item 0 present
    EXPECT_EQ(three->item(0)->text(), "first");
    EXPECT_EQ(three->item(2)->text(), "");
    EXPECT_EQ(bad->count(), 2);  // a count that is no number leaves the list
    EXPECT_EQ(bad->item(0)->text(), "a");

    QTreeWidgetItem* header = columns->headerItem();
    EXPECT_EQ(columns->columnCount(), 2);  // a column beyond the list view adds nothing
    EXPECT_EQ(header->text(0), "Nome");
    EXPECT_EQ(columns->columnWidth(0), 80);
    EXPECT_EQ(header->text(1), "Value");
    EXPECT_EQ(columns->columnWidth(1), 30);
    EXPECT_TRUE(Qt::Alignment(header->textAlignment(1)) & Qt::AlignRight);
    EXPECT_FALSE(Qt::Alignment(header->textAlignment(0)) & (Qt::AlignRight | Qt::AlignHCenter));

    EXPECT_EQ(strip->Tabs(), (QStringList{"One", "Two", "Three"}));
    EXPECT_EQ(strip->TabImageIndex(0), 4);
    EXPECT_EQ(strip->TabImageIndex(1), -1);  // no number
    EXPECT_EQ(strip->TabImageIndex(2), 7);
}

TEST_F(LocalisedForm, ListsTheLocalisablePropertiesOfNamedComponents) {
    const QStringList list = lang->PropertiesList();
    for (const char* entry : {"fopzprog.caption", "fopzprog.hint", "title.caption", "btnok.hint", "cbx.items",
                              "cbx.text", "lv.columns", "tabs.tabs", "tabs.imageindexes", "actopen.caption"})
        EXPECT_TRUE(list.contains(entry)) << entry;
    for (const QString& entry : list) {
        EXPECT_FALSE(entry.startsWith("localiser.")) << entry.toStdString();
        EXPECT_FALSE(entry.startsWith("qt_")) << entry.toStdString();
        EXPECT_FALSE(entry.startsWith(".")) << entry.toStdString();
    }
}

TEST_F(LocalisedForm, ComponentsMadeAfterTheListWasReadAreNotLocalised) {
    auto* before = new QLabel("x", &window);
    before->setObjectName("early");
    lang->SetLocalizationString("*_*early_caption\r\n Early\r\n");
    EXPECT_EQ(before->text(), "Early");  // each text collects again ...

    lang->PropertiesList();  // ... until the list has been read
    auto* after = new QLabel("x", &window);
    after->setObjectName("late");
    lang->SetLocalizationString("*_*late_caption\r\n Late\r\n");
    EXPECT_EQ(after->text(), "x");
}

TEST_F(LocalisedForm, PagesOfAPageControlTakeTheirCaptions) {
    auto* pages = new TPage95Control(&window);
    pages->setObjectName("pc");
    auto* sheet = new TTab95Sheet(pages);
    sheet->setObjectName("tabsheet1");
    sheet->SetCaption("Generale");
    lang->SetLocalizationString("*_*tabsheet1_caption\r\n General\r\n");
    EXPECT_EQ(sheet->Caption(), "General");
    EXPECT_EQ(pages->tabText(0), "General");
}

// ---- The design-time source file of the localisation texts ----

TEST(LanguagesStore, NeverHoldsAnEmptyList) {
    TRvLanguagesStore store;
    EXPECT_EQ(store.LanguagesDefines(), std::vector<std::string>{"eng"});
    store.LoadLanguagesDefines({});
    EXPECT_EQ(store.LanguagesDefines(), std::vector<std::string>{"eng"});
}

std::string ReadAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll().toStdString();
}

TEST(LanguagesStore, CreatesTheSourceAndAddsMissingLanguagesFromTheFirstBlock) {
    QTemporaryDir dir;
    TRvLanguagesStore store;
    const QString path = dir.filePath("Texts.pas");
    store.LanguagesPasUnit = path.toStdString();
    ASSERT_TRUE(store.SetLanguagesDefines({"eng", "ita"}));
    const std::string block =
        "\r\n//STRING mantained by RvLanguagesStore.\r\n"
        "//Please modify only strings marked by {##>} {<##}.";
    EXPECT_EQ(ReadAll(path), "unit Texts;\r\ninterface\r\n\r\nconst\r\n" + block +
                                 "\r\n{$ifdef eng}\r\n\r\n{$endif}//RvLanguagesStore\r\n\r\n" + block +
                                 "\r\n{$ifdef ita}\r\n\r\n{$endif}//RvLanguagesStore\r\n\r\n"
                                 "\r\nimplementation\r\nend.");

    // Someone filled the English block; a new language gets a copy of it.
    std::string text = ReadAll(path);
    const std::string head = "{$ifdef eng}\r\n";
    text.insert(text.find(head) + head.size(), "X = 'x';\r\n");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.data(), qint64(text.size()));
    }
    ASSERT_TRUE(store.SetLanguagesDefines({"eng", "ita", "fre"}));
    const std::string updated = ReadAll(path);
    const std::string fre = "{$ifdef fre}\r\nX = 'x';\r\n\r\n{$endif}//RvLanguagesStore\r\n\r\n\r\nimplementation";
    EXPECT_NE(updated.find(fre), std::string::npos) << updated;
    EXPECT_EQ(updated.find("{$ifdef eng}"), updated.rfind("{$ifdef eng}"));  // no second English block
}

// The source is the user's file: written over, it keeps its mode and, where
// the writer may keep them (as root), the owner and group someone gave it.
TEST(LanguagesStore, WritingOverTheSourceKeepsItsModeOwnerAndGroup) {
    QTemporaryDir dir;
    TRvLanguagesStore store;
    const std::string path = dir.filePath("Texts.pas").toStdString();
    store.LanguagesPasUnit = path;
    ASSERT_TRUE(store.SetLanguagesDefines({"eng"}));
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    const bool root = ::geteuid() == 0;
    // The kernel needs no names for the owner and the group.
    if (root) ASSERT_EQ(::chown(path.c_str(), 54321, 54322), 0);

    ASSERT_TRUE(store.SetLanguagesDefines({"eng", "ita"}));
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(after.st_uid, root ? 54321u : before.st_uid);
    EXPECT_EQ(after.st_gid, root ? 54322u : before.st_gid);
    EXPECT_NE(ReadAll(dir.filePath("Texts.pas")).find("{$ifdef ita}"), std::string::npos);
}

}  // namespace
}  // namespace tavora

TAVORA_TEST_APPLICATION(QApplication);
