#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/CodePage.h"
#include "foundation/controls/Fontcomb.h"
#include "foundation/controls/u3propList.h"
#include "platform/Messages.h"
#include "platform/Streams.h"

#include "tests/TestMain.h"

namespace tavora {
namespace {

std::string Block(std::int32_t n, const std::string& text) {
    const auto u = static_cast<std::uint32_t>(n);
    std::string out{char(u), char(u >> 8), char(u >> 16), char(u >> 24)};
    return out + text;
}

class RecordingResponder : public IMessageResponder {
public:
    std::vector<MessageRequest> seen;
    int Answer(const MessageRequest& r) override {
        seen.push_back(r);
        return idOK;
    }
};

struct Grid : ::testing::Test {
    RecordingResponder boxes;
    QWidget form;
    TRvPropList* grid = new TRvPropList(&form);
    QLineEdit* elsewhere = new QLineEdit(&form);

    void SetUp() override {
        SetMessageResponder(&boxes);
        grid->setGeometry(0, 0, 300, 200);
        elsewhere->move(0, 210);
        form.resize(300, 240);
        form.show();
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    }
    void TearDown() override { SetMessageResponder(nullptr); }

    void Load(TRvPropListType kind, const std::string& definitions) {
        grid->SetKind(kind);
        TMemoryStream s(definitions);
        grid->LoadDefinitions(s);
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (int r = 0; r < grid->PropCount(); ++r) names.push_back(grid->PropAt(r)->Name);
        return names;
    }
    // Types into the name editor of the current row and leaves it.
    void Rename(const char* typed) {
        grid->SetActiveColumn(0);
        grid->ShowEditor(true);
        QLineEdit* edit = grid->TextEditor();
        edit->selectAll();
        QTest::keyClicks(edit, typed);
        elsewhere->setFocus();
        QApplication::processEvents();
    }
};

const std::string Definitions = Block(4, "bg\r\n3\r\nTitle\r\n1\r\n");

TEST_F(Grid, DefinitionBlockRoundTripsInNameOrder) {
    Load(pgPropCreate, Block(6, "Title\r\n1\r\nbg\r\n3\r\nsrc\r\n7\r\n"));
    EXPECT_EQ(Names(), (std::vector<std::string>{"bg", "src", "Title"}));
    EXPECT_EQ(grid->currentRow(), 0);
    TMemoryStream out;
    grid->SaveDefinitions(out);
    EXPECT_EQ(out.Bytes(), Block(6, "bg\r\n3\r\nsrc\r\n7\r\nTitle\r\n1\r\n"));
    EXPECT_TRUE(boxes.seen.empty());
}

TEST_F(Grid, ValuesAreMatchedIgnoringCaseAndWrittenLowerCase) {
    Load(pgPropEdit, Definitions);
    TMemoryStream in(Block(6, "BG\r\n#FFFFFF\r\nghost\r\nx\r\nTitle\r\nHello\r\n"));
    grid->LoadValues(in);
    TMemoryStream out;
    grid->SaveValues(out);
    EXPECT_EQ(out.Bytes(), Block(4, "bg\r\n#FFFFFF\r\ntitle\r\nHello\r\n"));
}

TEST_F(Grid, LineBreakInAValueCannotShiftThePairs) {
    Load(pgPropEdit, Block(4, "a\r\n1\r\nb\r\n1\r\n"));
    grid->PropAt(0)->Value = "first\r\nsecond";
    grid->PropAt(1)->Value = "B";
    TMemoryStream out;
    grid->SaveValues(out);
    out.SetPosition(0);
    TRvPropLoader loader;
    TMemoryStream defs(Block(4, "a\r\n1\r\nb\r\n1\r\n"));
    loader.LoadDefinitions(defs);
    loader.LoadValues(out);
    EXPECT_EQ(loader.FindProp("a")->Value, "first second");
    EXPECT_EQ(loader.FindProp("b")->Value, "B");
}

TEST_F(Grid, ShortStreamsAreIgnoredByTheGridToo) {
    Load(pgPropEdit, Definitions);
    TMemoryStream values(Block(2, "bg\r\n#123456\r\n"));
    grid->LoadValues(values);
    for (const std::string& bytes : {std::string(), std::string("\x04\x00\x00", 3)}) {
        TMemoryStream s(bytes);
        EXPECT_NO_THROW(grid->LoadDefinitions(s));
        EXPECT_NO_THROW(grid->LoadValues(s));
        ASSERT_EQ(Names(), (std::vector<std::string>{"bg", "Title"}));
        EXPECT_EQ(grid->PropAt(0)->Value, "#123456");
    }
}

TEST_F(Grid, UseAgainstItsKindWarnsAndChangesNothing) {
    struct Case {
        TRvPropListType kind;
        const char* what;
        void (*use)(TRvPropList&, TStream&);
    };
    const Case cases[] = {
        {pgPropEdit, "add", [](TRvPropList& g, TStream&) { g.AddProp(); }},
        {pgPropEdit, "delete", [](TRvPropList& g, TStream&) { g.DeleteProp(); }},
        {pgPropEdit, "save definitions", [](TRvPropList& g, TStream& s) { g.SaveDefinitions(s); }},
        {pgPropCreate, "load values", [](TRvPropList& g, TStream& s) { g.LoadValues(s); }},
        {pgPropCreate, "save values", [](TRvPropList& g, TStream& s) { g.SaveValues(s); }},
    };
    for (const Case& c : cases) {
        Load(c.kind, Definitions);
        grid->setCurrentRow(1);
        boxes.seen.clear();
        const std::string bytes = Block(2, "bg\r\nred\r\n");
        TMemoryStream s(bytes);
        c.use(*grid, s);
        ASSERT_EQ(boxes.seen.size(), 1u) << c.what;
        EXPECT_EQ(boxes.seen[0].kind, MessageKind::Warning);
        EXPECT_EQ(boxes.seen[0].text, "incorrect usage");
        EXPECT_EQ(Names(), (std::vector<std::string>{"bg", "Title"})) << c.what;
        EXPECT_EQ(grid->PropAt(0)->Value, "") << c.what;
        EXPECT_EQ(s.Bytes(), bytes) << c.what << ": nothing written";
    }
}

TEST_F(Grid, NewPropertiesAndRenamesGetUniqueIdentifiers) {
    grid->SetKind(pgPropCreate);
    grid->AddProp();
    grid->AddProp();
    grid->AddProp();
    EXPECT_EQ(Names(), (std::vector<std::string>{"NewProperty", "NewProperty1", "NewProperty2"}));
    EXPECT_EQ(grid->PropAt(2)->Kind, pkString);
    EXPECT_EQ(grid->VisibleEditor(), grid->TextEditor()) << "the name editor is open";
    EXPECT_EQ(grid->ActiveColumn(), 0);

    grid->setCurrentRow(2);
    Rename("1 abc!");
    EXPECT_EQ(grid->PropAt(2)->Name, "__abc_");
    grid->setCurrentRow(1);
    Rename("NEWproperty");
    EXPECT_EQ(grid->PropAt(1)->Name, "NEWproperty1") << "the other row's name is taken";
    grid->setCurrentRow(0);
    Rename("NewProperty");
    EXPECT_EQ(grid->PropAt(0)->Name, "NewProperty") << "a row does not collide with itself";

    grid->setCurrentRow(1);
    grid->DeleteProp();
    EXPECT_EQ(Names(), (std::vector<std::string>{"NewProperty", "__abc_"}));
    EXPECT_EQ(grid->currentRow(), 1);
}

TEST_F(Grid, EditorsByKind) {
    Load(pgPropEdit, Block(12, "c\r\n3\r\nf\r\n4\r\nimg\r\n7\r\nodd\r\nabc\r\nfar\r\n42\r\ns\r\n1\r\n"));
    struct Case {
        const char* name;
        QWidget* editor;
    };
    const Case cases[] = {{"c", grid->ColorEditor()}, {"f", grid->FontEditor()}, {"img", grid->TextEditor()},
                          {"odd", nullptr},           {"far", nullptr},          {"s", grid->TextEditor()}};
    grid->SetActiveColumn(1);
    for (const Case& c : cases) {
        grid->setCurrentRow(grid->RowOf(c.name));
        grid->ShowEditor(false);
        EXPECT_EQ(grid->VisibleEditor(), c.editor) << c.name;
    }
    grid->setCurrentRow(grid->RowOf("f"));
    grid->ShowEditor(false);
    EXPECT_EQ(grid->PropAt(grid->RowOf("f"))->Value, "Arial") << "an empty font name becomes Arial";

    grid->SetActiveColumn(0);
    grid->ShowEditor(false);
    EXPECT_EQ(grid->VisibleEditor(), nullptr) << "names cannot be changed in a value grid";
}

TEST_F(Grid, TypedValueIsCommittedWhenTheEditorLosesFocus) {
    Load(pgPropEdit, Block(2, "s\r\n1\r\n"));
    grid->SetActiveColumn(1);
    grid->ShowEditor(true);
    QTest::keyClicks(grid->TextEditor(), "typed");
    elsewhere->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(grid->PropAt(0)->Value, "typed");
}

// Values are the hypertext's bytes: the grid shows and takes Unicode and
// crosses through what its window hands in (else the open document's page).
// A letter the hypertext cannot hold is refused by the property's name.
TEST_F(Grid, ValuesCrossThroughTheHypertextsCodePage) {
    struct TCase {
        int codePage;
        bool crossing;  // handed in, or the open document's
    };
    for (const TCase c : {TCase{1250, true}, TCase{1251, false}}) {
        SCOPED_TRACE(c.codePage);
        SetOpenDocumentCodePageSource([&c] { return c.crossing ? 1252 : c.codePage; });
        if (c.crossing)
            grid->SetTextCrossing([](std::string_view b) { return ToUnicode(b, 1250); },
                                  [](const QString& t, int& u) { return FromUnicode(t, 1250, '?', u); },
                                  [] { return 1250; });
        else
            grid->SetTextCrossing({}, {});
        const QString shown = QString::fromUtf8(c.codePage == 1250 ? "P\u0159\u00EDli\u0161 \u0159eka"
                                                                   : "\u0441\u044A\u0435\u0448\u044C");
        const QString foreign = QString::fromUtf8(c.codePage == 1250 ? "\u0436" : "\u0159");
        Load(pgPropEdit, Block(2, "s\r\n1\r\n"));
        grid->PropAt(0)->Value = FromUnicode(shown, c.codePage);
        grid->SetActiveColumn(1);
        grid->ShowEditor(true);
        EXPECT_EQ(grid->TextEditor()->text(), shown);
        // As typed: a text of its own, marked as the user's edit.
        grid->TextEditor()->setText(shown + "!");
        grid->TextEditor()->setModified(true);
        elsewhere->setFocus();
        QApplication::processEvents();
        EXPECT_EQ(grid->PropAt(0)->Value, FromUnicode(shown + "!", c.codePage));

        boxes.seen.clear();
        grid->ShowEditor(true);
        grid->TextEditor()->setText(foreign);
        grid->TextEditor()->setModified(true);
        elsewhere->setFocus();
        QApplication::processEvents();
        EXPECT_EQ(grid->PropAt(0)->Value, FromUnicode(shown + "!", c.codePage));
        ASSERT_EQ(boxes.seen.size(), 1u);
        EXPECT_NE(boxes.seen[0].text.find("\"s\""), std::string::npos) << boxes.seen[0].text;
        EXPECT_NE(boxes.seen[0].text.find("(code page " + std::to_string(c.codePage) + ")"), std::string::npos)
            << boxes.seen[0].text;
    }
    SetOpenDocumentCodePageSource({});
}

TEST_F(Grid, TabInAnEditorCommitsAndMovesToTheNextRow) {
    Load(pgPropEdit, Block(4, "a\r\n1\r\nb\r\n9\r\n"));
    grid->PropAt(1)->Value = "http://b";
    grid->SetActiveColumn(1);
    grid->ShowEditor(true);
    QTest::keyClicks(grid->TextEditor(), "x");
    QTest::keyClick(grid->TextEditor(), Qt::Key_Tab);
    QApplication::processEvents();
    EXPECT_EQ(grid->PropAt(0)->Value, "x");
    EXPECT_EQ(grid->currentRow(), 1);
    EXPECT_EQ(grid->TextEditor()->text(), "http://b");
    EXPECT_TRUE(grid->TextEditor()->hasFocus());

    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_EQ(grid->currentRow(), 1) << "Enter in the grid is swallowed";
}

TEST_F(Grid, ObjectPropertiesShowCaptionsAndOpenTheChooser) {
    Load(pgPropEdit, Block(2, "img\r\n7\r\n"));
    grid->PropAt(0)->Value = "42";
    EXPECT_EQ(grid->GetCaption("42"), "val.42");

    int shown = 0;
    grid->OnShowObj = [&](QObject*, TProp&) { ++shown; };
    grid->OnGetName = [](QObject*, const std::string& nam, std::string& val) { val = "picture " + nam; };
    grid->OnEdit = [](QObject*, TProp& p) { p.Value = "43"; };
    grid->SetActiveColumn(1);
    grid->ShowEditor(false);
    EXPECT_EQ(shown, 1) << "objects are previewed even without the focus";
    EXPECT_EQ(grid->TextEditor()->text(), "picture 42");
    EXPECT_TRUE(grid->TextEditor()->isReadOnly());
    ASSERT_TRUE(grid->EllipsisButton()->isVisible());

    grid->EllipsisButton()->click();
    EXPECT_EQ(grid->PropAt(0)->Value, "43");
    EXPECT_EQ(grid->TextEditor()->text(), "picture 43");
}

TEST_F(Grid, SplitDragStaysTwentyPixelsInside) {
    Load(pgPropEdit, Definitions);
    QWidget* area = grid->viewport();
    const int y = 5;
    for (int target : {5, area->width() - 2}) {
        const int from = grid->SplitPos();
        QTest::mousePress(area, Qt::LeftButton, {}, QPoint(from + 2, y));
        QMouseEvent move(QEvent::MouseMove, QPointF(target, y), area->mapToGlobal(QPointF(target, y)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(area, &move);
        QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(target, y));
        EXPECT_EQ(grid->SplitPos(), target == 5 ? 20 : area->width() - 20);
    }
    // A press away from the split picks the column under the mouse.
    QTest::mouseClick(area, Qt::LeftButton, {}, QPoint(5, y));
    EXPECT_EQ(grid->ActiveColumn(), 0);
    QTest::mouseClick(area, Qt::LeftButton, {}, QPoint(grid->SplitPos() + 10, y));
    EXPECT_EQ(grid->ActiveColumn(), 1);
}

}  // namespace
}  // namespace tavora

TAVORA_TEST_APPLICATION(QApplication);
