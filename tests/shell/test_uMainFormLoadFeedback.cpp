// What a load sets beyond the document itself (the character sets the rest
// of the program reads, the spell checker's language), and the menu items
// that follow the caret: the link items and the table's delete commands.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <string>

#include "document/uOKWheader.h"
#include "document/uOKWoggetto.h"
#include "document/uOKWrecord.h"
#include "document/uOKWset.h"
#include "editor/uOKWbox.h"
#include "editor/widgets/uDragCustom.h"
#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWframeSet.h"
#include "foundation/CodePage.h"
#include "foundation/RvSpellEngine.h"
#include "foundation/RvSpellers.h"
#include "foundation/u3Utils.h"
#include "foundation/uRegOptions.h"
#include "platform/Environment.h"
#include "shell/uMainForm.h"
#include "tests/shell/ShellTestKit.h"
#include "tests/TestMain.h"

namespace tavora {
namespace {

// Knows every word; enough for the checker to open.
class FakeEngine : public ISpellEngine {
public:
    std::string Encoding() const override { return "UTF-8"; }
    bool Spell(const QString&) override { return true; }
    QStringList Suggest(const QString&) override { return {}; }
};

class MainFormLoad : public testkit::MainWindowFixture {
protected:
    void SetUp() override {
        // English and Italian dictionaries, opened by the fake engine.
        QDir dir(dictionaries.path());
        for (const char* name : {"en_US.aff", "en_US.dic", "it_IT.aff", "it_IT.dic"}) {
            QFile file(dir.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        SetDictionaryFolders({dictionaries.path().toStdString() + "/"});
        MainWindowFixture::SetUp();
        if (HasFatalFailure()) return;
        form->Speller.EngineFactory = [](const std::string&, const std::string&) {
            return std::make_unique<FakeEngine>();
        };
    }
    void TearDown() override {
        MainWindowFixture::TearDown();
        SetDictionaryFolders({});
        LiteralHighCharacters = false;
    }
    std::string Path(const char* name) const { return data.path().toStdString() + "/" + name; }
    // A hypertext file with those character sets and that language.
    std::string Document(const char* name, const std::string& charSet, int fontCharSet, int language) {
        TOKWset set;
        set.NewDocument();
        set.SetCharSet(charSet);
        if (fontCharSet != 1) set.SetFontCharSet(fontCharSet);
        set.Header().SetAt<std::uint16_t>(hdr::Language, std::uint16_t(language));
        const std::string path = Path(name);
        EXPECT_TRUE(set.SaveToFile(path, 2, TSaveMode::Copy));
        return path;
    }

    QTemporaryDir dictionaries;
};

TEST_F(MainFormLoad, EachLoadSetsTheCharacterSetsAndANewDocumentResetsThem) {
    struct Case {
        const char* charSet;
        int fontCharSet;
        bool literal;
        int codePage;
    } cases[] = {
        {"", 1, false, 1252},
        {"windows-1251", 204, true, 1251},
        {"iso-8859-2", 238, true, 1250},
        {"", 161, false, 1253},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each in a file of its own: the window holds the file it opened.
        const std::string name = "cs" + std::to_string(++n) + ".okw";
        ASSERT_TRUE(form->LoadDocument(Document(name.c_str(), c.charSet, c.fontCharSet, 1033), false));
        EXPECT_EQ(LiteralHighCharacters, c.literal) << c.charSet;
        EXPECT_EQ(OpenDocumentCodePage(), c.codePage) << c.charSet;
        EXPECT_EQ(HintCodePage(), c.codePage) << c.charSet;
    }
    // A blank document does not keep the last document's sets (it declares
    // "iso-8859-1" itself).
    ASSERT_TRUE(form->LoadDocument(Document("cyrillic.okw", "windows-1251", 204, 1033), false));
    form->Action("FileNew")->trigger();
    EXPECT_EQ(form->mainOKWset().GetCharSet(), "iso-8859-1");
    EXPECT_TRUE(LiteralHighCharacters);
    EXPECT_EQ(OpenDocumentCodePage(), 1252);
}

// What message boxes quote of the document (the data of a form about to be
// sent, page names) reads in the open hypertext's code page, also one chosen
// after it was loaded; a closed window leaves the environment's.
TEST_F(MainFormLoad, MessagesQuoteTheDocumentInItsCodePageFromTheMomentItIsChosen) {
    ASSERT_TRUE(form->LoadDocument(Document("cz.okw", "", 238, 1029), false));
    EXPECT_EQ(OpenDocumentText("jmeno=\xD8"
                               "eho\xF8 \xCFur\xEDk"),
              QString::fromUtf8("jmeno=\u0158eho\u0159 \u010eur\u00edk"));
    form->mainOKWset().SetFontCharSet(204);
    EXPECT_EQ(OpenDocumentText("\xC6\xF3\xEA"), QString::fromUtf8("\u0416\u0443\u043a"));
    form.reset();
    CurrentEnvironment().codePage = 1252;
    EXPECT_EQ(OpenDocumentText("\xC6"), QString(QChar(0xC6)));
}

TEST_F(MainFormLoad, TheSpellCheckerTakesTheDocumentsLanguage) {
    struct Case {
        const char* match;     // "matchfilelang" of "orto"
        const char* disabled;  // "SpellDisable"
        int language;          // of the document
        bool open;
        int checkerLanguage;
    } cases[] = {
        {"", "0", 1040, true, 1040},   {"1", "0", 1033, true, 1033},
        {"0", "0", 1040, true, 1033},   // not asked for: the checker keeps its own
        {"1", "0", 1031, false, 1031},  // no German dictionary: closed
        {"1", "1", 1040, false, 1033},  // spelling switched off stays off
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "lang" + std::to_string(++n) + ".okw";
        form->Speller.Close();
        form->Speller.SetLanguage(1033);
        WriteOptionString("SpellDisable", c.disabled);
        if (c.disabled[0] == '0') form->Speller.Open();
        form->UpdateSpellItems();
        WriteProgramString("orto", "matchfilelang", c.match);
        ASSERT_TRUE(form->LoadDocument(Document(name.c_str(), "", 1, c.language), false));
        const std::string label = std::string(c.match) + "/" + c.disabled + "/" + std::to_string(c.language);
        EXPECT_EQ(form->Speller.IsOpen(), c.open) << label;
        EXPECT_EQ(form->Speller.Language(), c.checkerLanguage) << label;
        // Also without a dictionary: F7 then says which one is missing.
        EXPECT_TRUE(form->Action("PageSpellCheck")->isEnabled()) << label;
        // The mode the load chose is not disturbed by the switch.
        EXPECT_FALSE(form->FrameSet()->IsReadOnly()) << label;
    }
}

TEST_F(MainFormLoad, TheLinkItemsFollowTheSelectionAndTheLinkAtTheCaret) {
    form->SetFeatureBuilt("link");
    TOKWset& set = form->mainOKWset();
    auto link = [&set](TOggettiHel kind, int action) {
        auto* object = new TOKWoggetto();
        object->SetHypertext(&set);
        object->SetKind(kind);
        if (kind == speclink) object->Rec().Set<rec::slink::Action>(std::uint8_t(action));
        return std::unique_ptr<TOKWoggetto>(object);
    };
    const auto web = link(internetLink, 0), special = link(speclink, 1), plugin = link(speclink, 10);
    const char* items[] = {"Collegamentospecialevelocea1",
                           "InsertAutoLink",
                           "InsertLink",
                           "InsertEmailLink",
                           "Pluginlink1",
                           "InsertSpecialLink",
                           "InsertCartLink",
                           "FormatLinkProperties",
                           "FormatFollowLink",
                           "FormatRemoveLink"};
    struct Case {
        bool selection;
        TOKWoggetto* link;
        const char* enabled;  // one letter per item above
    } cases[] = {
        {true, nullptr, "1111111000"},        {false, nullptr, "0000000000"},      {false, web.get(), "0011000111"},
        {false, special.get(), "0011011111"}, {false, plugin.get(), "0011111111"}, {true, plugin.get(), "1111111111"},
    };
    for (const Case& c : cases) {
        form->EnableLinkItems(c.selection, c.link);
        std::string shown;
        for (const char* name : items) shown += form->Action(name)->isEnabled() ? '1' : '0';
        EXPECT_EQ(shown, c.enabled) << c.selection << " " << (c.link ? int(c.link->Kind()) : -1);
    }
    // From the caret: a selection in the page enables "&Link...".
    form->Action("FileNew")->trigger();
    TOKWboxView* body = form->FrameSet()->GetMainPageBox();
    ASSERT_NE(body, nullptr);
    body->setFocus();
    QTest::keyClicks(body, "one two");
    form->UpdateTextTools();
    EXPECT_FALSE(form->Action("InsertLink")->isEnabled());
    body->SetSelectionAndRepaint({body->FirstBodyIndex(), 4}, {body->FirstBodyIndex(), 7});
    form->UpdateTextTools();
    EXPECT_TRUE(form->Action("InsertLink")->isEnabled());
    // Without the link commands in this build, nothing is offered.
    form->SetFeatureBuilt("link", false);
    form->UpdateTextTools();
    EXPECT_FALSE(form->Action("InsertLink")->isEnabled());
}

// A table of so many rows and columns.
class Grid : public ITableCells {
public:
    Grid(int rows, int columns) : rows_(rows), columns_(columns) {}
    std::int32_t RowCount() const override { return rows_; }
    std::int32_t ColumnCount() const override { return columns_; }
    TOKWbox* CellAt(std::int32_t, std::int32_t) const override { return nullptr; }
    TOKWbox* HoldingBox() const override { return nullptr; }
    TOKWoggetto* TableObject() const override { return nullptr; }

private:
    int rows_, columns_;
};

TEST_F(MainFormLoad, ARowOrAColumnIsDeletedOnlyWhileTheTableKeepsOne) {
    form->SetFeatureBuilt("object");
    struct Case {
        int rows, columns;
        bool column, row;
    } cases[] = {{1, 1, false, false}, {1, 3, true, false}, {4, 1, false, true}, {2, 2, true, true}};
    for (const Case& c : cases) {
        form->EnableTableDeletes(Grid(c.rows, c.columns));
        const std::string label = std::to_string(c.rows) + "x" + std::to_string(c.columns);
        EXPECT_EQ(form->Action("CancColonna")->isEnabled(), c.column) << label;
        EXPECT_EQ(form->Action("TableDeleteColumn")->isEnabled(), c.column) << label;
        EXPECT_EQ(form->Action("CancRiga")->isEnabled(), c.row) << label;
        EXPECT_EQ(form->Action("TableDeleteRow")->isEnabled(), c.row) << label;
    }
}

}  // namespace
}  // namespace tavora

TAVORA_TEST_APPLICATION(QApplication);
