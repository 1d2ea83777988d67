#include "document/uOKWorder.h"

#include "DocumentTestKit.h"
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "platform/Messages.h"
#include "platform/Streams.h"

namespace tavora {
namespace {

struct RecordingResponder : IMessageResponder {
    RecordingResponder() { SetMessageResponder(this); }
    ~RecordingResponder() override { SetMessageResponder(nullptr); }
    int Answer(const MessageRequest& request) override {
        texts.push_back(request.text);
        return DefaultAnswer(request.kind);
    }
    std::vector<std::string> texts;
};

using testkit::TestEnv;

using testkit::Add;

std::string Id(const TOKWoggetto* o) { return std::to_string(o->GetId()); }

// The tree as "level.caption" lines, records marked: R root, C chapter,
// P object, - none.
std::string Dump(const TPageOrder& order) {
    std::string out;
    order.ForEach([&out](TOrderNode& n) {
        const char mark = n.IsRoot() ? 'R' : n.IsChapter() ? 'C' : n.IsObject() ? 'P' : '-';
        out += std::to_string(n.Level()) + mark + n.caption + "|";
    });
    return out;
}

std::string StoredLines(TOKWoggetto* tree) { return tree && tree->MainBlock() ? tree->MainBlock()->Bytes() : ""; }

class PageOrderTest : public ::testing::Test {
protected:
    void SetUp() override {
        set.OKWFileName = "/home/u/sites/My site.okw";
        for (const char* title : {"Home", "About", "Contact", "News"})
            pages.push_back(Add<TOKWtesto>(set, testoHtml, title));
        order.SetLinkedOKWset(&set);
    }
    void Load(const std::string& lines) {
        TMemoryStream stream(lines);
        report = order.LoadFromStream(stream);
    }
    TOrderNode* Node(std::size_t i) const {
        std::vector<TOrderNode*> all;
        order.ForEach([&all](TOrderNode& n) { all.push_back(&n); });
        return all.at(i);
    }

    RecordingResponder boxes;
    Environment env = TestEnv();
    TOKWset set{&env};
    std::vector<TOKWoggetto*> pages;
    TPageOrder order;
    TTreeLoadReport report;
};

TEST(ParseTreeLine, SplitsLevelCodeAndCaptionAndRejectsAnythingElse) {
    struct Case {
        std::string line;
        bool ok;
        int level;
        std::int32_t code;
        std::string caption;
    };
    const Case cases[] = {
        {"a0,-2,My site.okw", true, 0, -2, "My site.okw"},
        {"a1,17,x", true, 1, 17, "x"},
        {"a2,-3,Chapter, with, commas", true, 2, -3, "Chapter, with, commas"},
        {"a1,-1,", true, 1, -1, ""},
        {"a+1,+5,c", true, 1, 5, "c"},
        {"", false, 0, 0, ""},
        {"b1,2,x", false, 0, 0, ""},
        {"A1,2,x", false, 0, 0, ""},
        {"a1", false, 0, 0, ""},
        {"a1,2", false, 0, 0, ""},
        {"a,2,x", false, 0, 0, ""},
        {"ax,2,x", false, 0, 0, ""},
        {"a1,2x,x", false, 0, 0, ""},
        {"a1, 2,x", false, 0, 0, ""},
        {"a1,99999999999,x", false, 0, 0, ""},
    };
    for (const Case& c : cases) {
        int level = 77;
        std::int32_t code = 77;
        std::string caption = "unchanged";
        EXPECT_EQ(ParseTreeLine(c.line, level, code, caption), c.ok) << c.line;
        if (c.ok) {
            EXPECT_EQ(level, c.level) << c.line;
            EXPECT_EQ(code, c.code) << c.line;
            EXPECT_EQ(caption, c.caption) << c.line;
        } else {
            EXPECT_EQ(level, 77) << c.line;
            EXPECT_EQ(code, 77) << c.line;
            EXPECT_EQ(caption, "unchanged") << c.line;
        }
    }
}

TEST(FormatTreeLine, EndsWithCrLfAndKeepsLineBreaksOutOfTheCaption) {
    EXPECT_EQ(FormatTreeLine(0, -2, "a,b"), "a0,-2,a,b\r\n");
    EXPECT_EQ(FormatTreeLine(3, 5, "x"), "a3,5,x\r\n");
    EXPECT_EQ(FormatTreeLine(1, -3, "one\r\ntwo\nthree"), "a1,-3,one  two three\r\n");
}

TEST_F(PageOrderTest, WithoutStoredLinesTheRootAndEveryLivePageAreStoredAtOnce) {
    pages[1]->Release();  // a deleted page is not part of a fresh order
    set.Modified = false;
    order.Reload();

    EXPECT_EQ(Dump(order), "0RMy site.okw|1PHome|1PContact|1PNews|");
    ASSERT_NE(order.TreeObject(), nullptr);
    EXPECT_EQ(StoredLines(order.TreeObject()), "a0,-2,My site.okw\r\na1," + Id(pages[0]) + ",x\r\na1," + Id(pages[2]) +
                                                   ",x\r\na1," + Id(pages[3]) + ",x\r\n");
    EXPECT_FALSE(set.Modified);  // only the default order was written down

    // A custom-object tree orders prototypes in their own tree object.
    Add(set, custom, "Proto");
    TPageOrder protos;
    protos.SetLinkedOKWset(&set);
    protos.SetObjects(custom);
    protos.Reload();
    EXPECT_EQ(Dump(protos), "0RMy site.okw|1PProto|");
    EXPECT_NE(protos.TreeObject(), order.TreeObject());
}

TEST_F(PageOrderTest, StoredLinesReadBackAsTheSameTreeWithCurrentObjectNames) {
    const std::string lines =
        "a0,-2,Site root\r\n"
        "a1,-3,Chapter one, the start\r\n"
        "a2," +
        Id(pages[2]) +
        ",x\r\n"
        "a2,-3,Deeper\r\n"
        "a3," +
        Id(pages[0]) +
        ",x\r\n"
        "a1," +
        Id(pages[1]) +
        ",x\r\n"
        "a1,-1,leftover\r\n";
    set.GetPageTreeObject()->SetMainBlock(std::make_unique<TMemoryStream>(lines));
    pages[2]->SetName("Contact us");  // names are read when the tree is loaded

    order.Reload();
    EXPECT_EQ(Dump(order), "0RSite root|1CChapter one, the start|2PContact us|2CDeeper|3PHome|1PAbout|1-leftover|");
    EXPECT_TRUE(boxes.texts.empty());

    TMemoryStream out;
    order.SaveToStream(out);
    EXPECT_EQ(out.Bytes(), lines);

    std::vector<TOKWoggetto*> inOrder;
    order.GetPagesInOrder(inOrder);
    EXPECT_EQ(inOrder, (std::vector<TOKWoggetto*>{pages[2], pages[0], pages[1]}));
    std::vector<std::pair<std::string, TOKWoggetto*>> outline;
    order.GetOutline(outline);
    const std::vector<std::pair<std::string, TOKWoggetto*>> expected = {{"1.Chapter one, the start", nullptr},
                                                                        {"2.Contact us", pages[2]},
                                                                        {"2.Deeper", nullptr},
                                                                        {"3.Home", pages[0]},
                                                                        {"1.About", pages[1]}};
    EXPECT_EQ(outline, expected);
    EXPECT_EQ(order.FindObjectNode(pages[0]->GetId()), Node(4));
    EXPECT_EQ(order.FindObjectNode(pages[3]->GetId()), nullptr);
}

TEST_F(PageOrderTest, FaultyLinesAreSkippedAndReportedOnceNeverTurnedIntoNodes) {
    TOKWoggetto* image = Add(set, immagine, "Logo");
    pages[3]->Release();  // deleted: keeps its node with the stored caption
    Load(
        "a0,-2,Root\r\n"
        "garbage\r\n"
        "a1," +
        Id(pages[0]) +
        ",x\r\n"
        "a3,-3,jumps two levels\r\n"
        "a1,abc,x\r\n"
        "\r\n"
        "a1," +
        Id(image) +
        ",x\r\n"
        "a1," +
        Id(pages[3]) +
        ",x\r\n"
        "a-1,-3,negative level\r\n"
        "a1,-3,last chapter");
    EXPECT_EQ(Dump(order), "0RRoot|1PHome|1-*|1Px|1Clast chapter|");
    EXPECT_EQ(report.undecodable, 3);
    EXPECT_EQ(report.badLevel, 2);
    EXPECT_EQ(report.firstBadLine, 2);

    ReportTreeLoad(report);
    EXPECT_EQ(boxes.texts, (std::vector<std::string>{"error decoding nodes", "error loading nodes"}));

    std::vector<TOKWoggetto*> inOrder;
    order.GetPagesInOrder(inOrder);
    EXPECT_EQ(inOrder, (std::vector<TOKWoggetto*>{pages[0], nullptr}));
}

TEST_F(PageOrderTest, LevelsGoBackToTheRightAncestorAndNestingIsBounded) {
    Load("a0,-2,R\na1,-3,A\na2,-3,B\na3,-3,C\na1,-3,D\na2,-3,E\r\na0,-1,second top\ra1,-3,F\n");
    EXPECT_EQ(Dump(order), "0RR|1CA|2CB|3CC|1CD|2CE|0-second top|1CF|");
    EXPECT_EQ(report.undecodable + report.badLevel, 0);

    std::string deep;
    for (int level = 0; level <= MaxTreeDepth + 5; ++level) deep += FormatTreeLine(level, -3, "c");
    Load(deep);
    EXPECT_EQ(report.badLevel, 5);
    int deepest = 0;
    order.ForEach([&deepest](TOrderNode& n) { deepest = std::max(deepest, n.Level()); });
    EXPECT_EQ(deepest, MaxTreeDepth);
}

TEST_F(PageOrderTest, MovesAmongSiblings) {
    order.Reload();  // root, Home, About, Contact, News
    TOrderNode* about = Node(2);
    ASSERT_EQ(about->caption, "About");
    EXPECT_TRUE(order.MoveUp(about));
    EXPECT_EQ(Dump(order), "0RMy site.okw|1PAbout|1PHome|1PContact|1PNews|");
    EXPECT_FALSE(order.MoveUp(about));

    TOrderNode* contact = Node(3);
    EXPECT_TRUE(order.MoveDown(contact));
    EXPECT_EQ(Dump(order), "0RMy site.okw|1PAbout|1PHome|1PNews|1PContact|");
    EXPECT_FALSE(order.MoveDown(contact));
    EXPECT_FALSE(order.MoveUp(Node(0)));  // the only top-level node
}

TEST_F(PageOrderTest, DroppingMovesIntoChaptersOrBeforeObjectsButNeverIntoItself) {
    set.GetPageTreeObject()->SetMainBlock(
        std::make_unique<TMemoryStream>("a0,-2,R\r\na1,-3,Ch\r\na2," + Id(pages[0]) + ",x\r\na2,-3,Sub\r\na3," +
                                        Id(pages[1]) + ",x\r\na1," + Id(pages[2]) + ",x\r\na1,-1,bare\r\n"));
    order.Reload();
    const std::string before = Dump(order);
    ASSERT_EQ(before, "0RR|1CCh|2PHome|2CSub|3PAbout|1PContact|1-bare|");
    TOrderNode* root = Node(0);
    TOrderNode* chapter = Node(1);
    TOrderNode* sub = Node(3);
    TOrderNode* about = Node(4);
    TOrderNode* contact = Node(5);
    TOrderNode* bare = Node(6);

    // Refused: the root, onto itself, onto a descendant, onto a node without record.
    EXPECT_FALSE(order.MoveOnto(root, chapter));
    EXPECT_FALSE(order.MoveOnto(chapter, chapter));
    EXPECT_FALSE(order.MoveOnto(chapter, about));
    EXPECT_FALSE(order.MoveOnto(chapter, sub));
    EXPECT_FALSE(order.MoveOnto(contact, bare));
    EXPECT_EQ(Dump(order), before);

    EXPECT_TRUE(order.MoveOnto(contact, sub));  // onto a chapter: its first child
    EXPECT_EQ(Dump(order), "0RR|1CCh|2PHome|2CSub|3PContact|3PAbout|1-bare|");
    EXPECT_TRUE(order.MoveOnto(about, Node(2)));  // onto an object: just before it
    EXPECT_EQ(Dump(order), "0RR|1CCh|2PAbout|2PHome|2CSub|3PContact|1-bare|");
    EXPECT_TRUE(order.MoveOnto(sub, root));
    EXPECT_EQ(Dump(order), "0RR|1CSub|2PContact|1CCh|2PAbout|2PHome|1-bare|");
}

TEST_F(PageOrderTest, AddingGoesUnderTheSelectedChapterOrRootAndNeedsALiveObjectOfTheKind) {
    order.Reload();
    TOrderNode* root = Node(0);
    TOrderNode* home = Node(1);
    pages[3]->Release();

    TOrderNode* chapter = order.AddChapter(home, "Intro", true);  // object selected: its parent
    ASSERT_NE(chapter, nullptr);
    EXPECT_EQ(chapter->Parent(), root);
    EXPECT_TRUE(chapter->IsChapter());
    EXPECT_NE(order.AddPage(chapter, pages[1]->GetId(), false), nullptr);
    EXPECT_NE(order.AddPage(chapter, pages[0]->GetId(), true), nullptr);
    EXPECT_EQ(order.AddPage(chapter, pages[3]->GetId(), false), nullptr);  // deleted page
    EXPECT_EQ(order.AddPage(chapter, MakeObjectId(testoHtml, 999), false), nullptr);
    EXPECT_EQ(order.AddPage(chapter, Add(set, immagine, "img")->GetId(), false), nullptr);
    EXPECT_NE(order.AddChapter(root, "End", false), nullptr);
    EXPECT_EQ(Dump(order), "0RMy site.okw|1CIntro|2PHome|2PAbout|1PHome|1PAbout|1PContact|1PNews|1CEnd|");

    TPageOrder loose;  // without tree object nothing is added
    loose.SetLinkedOKWset(&set);
    TMemoryStream lines("a0,-2,R\r\na1,-1,bare\r\n");
    loose.LoadFromStream(lines);
    std::vector<TOrderNode*> nodes;
    loose.ForEach([&nodes](TOrderNode& n) { nodes.push_back(&n); });
    EXPECT_EQ(loose.AddChapter(nodes[0], "c", false), nullptr);
    EXPECT_EQ(order.AddChapter(nullptr, "c", false), nullptr);
}

TEST_F(PageOrderTest, DeletingRemovesTheSubtreeOnlyFromTheOrder) {
    set.GetPageTreeObject()->SetMainBlock(std::make_unique<TMemoryStream>("a0,-2,R\r\na1,-3,Ch\r\na2," + Id(pages[0]) +
                                                                          ",x\r\na1," + Id(pages[1]) + ",x\r\n"));
    order.Reload();
    EXPECT_FALSE(order.DeleteNode(Node(0)));
    EXPECT_TRUE(order.DeleteNode(Node(1)));
    EXPECT_EQ(Dump(order), "0RR|1PAbout|");
    EXPECT_FALSE(pages[0]->IsFree());
    EXPECT_EQ(set.GetObject(pages[0]->GetId()), pages[0]);
}

TEST_F(PageOrderTest, CaptionRulesAndRenamingObjects) {
    order.Reload();
    TOrderNode* root = Node(0);
    TOrderNode* page = Node(1);
    TOrderNode* chapter = order.AddChapter(root, "Ch", false);
    EXPECT_TRUE(order.CanEditCaption(root, false));
    EXPECT_FALSE(order.CanEditCaption(chapter, false));
    EXPECT_TRUE(order.CanEditCaption(chapter, true));
    EXPECT_FALSE(order.CanEditCaption(page, true));  // pages are named in their properties

    EXPECT_FALSE(order.RenameNode(chapter, "Chapter one"));
    EXPECT_EQ(chapter->caption, "Chapter one");

    TOKWoggetto* proto = Add(set, custom, "Proto");
    TPageOrder protos;
    protos.SetLinkedOKWset(&set);
    protos.SetObjects(custom);
    protos.Reload();
    std::vector<TOrderNode*> nodes;
    protos.ForEach([&nodes](TOrderNode& n) { nodes.push_back(&n); });
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_TRUE(protos.CanEditCaption(nodes[1], true));
    EXPECT_FALSE(protos.CanEditCaption(nodes[1], false));
    set.Modified = false;
    EXPECT_TRUE(protos.RenameNode(nodes[1], "Button"));
    EXPECT_EQ(proto->GetName(), "Button");
    EXPECT_TRUE(set.Modified);
}

TEST_F(PageOrderTest, StoreMarksChangesAndResetLetsTheNextReloadStartFresh) {
    order.Reload();
    set.Modified = false;
    order.Store();
    EXPECT_FALSE(set.Modified);  // same lines
    ASSERT_TRUE(order.MoveDown(Node(1)));
    order.Store();
    EXPECT_TRUE(set.Modified);
    EXPECT_NE(StoredLines(order.TreeObject()).find("a1," + Id(pages[1]) + ",x\r\na1," + Id(pages[0]) + ",x\r\n"),
              std::string::npos);

    order.ResetStoredTree();
    EXPECT_FALSE(order.TreeObject()->HasMainBlock());
    order.Reload();
    EXPECT_EQ(Dump(order), "0RMy site.okw|1PHome|1PAbout|1PContact|1PNews|");
}

TEST_F(PageOrderTest, ADeletedPagesNodeNeverPlacesTheNewPageThatTakesItsSlot) {
    // Stored with a node for "Contact" inside a chapter, as a document saved
    // before deletions took their nodes along may be.
    const std::string lines = "a0,-2,R\r\na1,-3,Chapter A\r\na2," + Id(pages[2]) + ",x\r\na3," + Id(pages[0]) +
                              ",x\r\na1," + Id(pages[1]) + ",x\r\n";
    set.GetPageTreeObject()->SetMainBlock(std::make_unique<TMemoryStream>(lines));
    const std::int32_t deletedId = pages[2]->GetId();
    pages[2]->Release();

    // Opened: the deleted page's node is left out, what hung below it stays.
    order.Reload();
    EXPECT_EQ(Dump(order), "0RR|1CChapter A|2PHome|1PAbout|");

    // A new page takes the slot: it stands nowhere until the user puts it.
    TOKWoggetto* fresh = Add(set, testoHtml, "Copy of News");
    ASSERT_EQ(fresh->GetId(), deletedId);
    EXPECT_EQ(StoredLines(order.TreeObject()).find("," + std::to_string(deletedId) + ","), std::string::npos);
    order.Reload();
    EXPECT_EQ(Dump(order), "0RR|1CChapter A|2PHome|1PAbout|");

    // Deleting drops the page's nodes from the stored lines at once; a
    // slot reused of a page without a node leaves them as they are.
    set.Modified = false;
    pages[1]->Release();
    ForgetStoredTreeNodes(set, pages[1]->GetId());
    EXPECT_EQ(StoredLines(order.TreeObject()), "a0,-2,R\r\na1,-3,Chapter A\r\na2," + Id(pages[0]) + ",x\r\n");
    EXPECT_TRUE(set.Modified);
    pages[3]->Release();
    Add(set, testoHtml, "Another");
    EXPECT_EQ(StoredLines(order.TreeObject()), "a0,-2,R\r\na1,-3,Chapter A\r\na2," + Id(pages[0]) + ",x\r\n");
}

TEST_F(PageOrderTest, DeletingSeveralPagesTakesAllTheirNodesInOneRewrite) {
    // "About" holds "Contact", which holds "Home": both deleted, "Home" is
    // lifted to where "About" stood.
    const std::string lines = "a0,-2,R\r\na1," + Id(pages[1]) + ",x\r\na2," + Id(pages[2]) + ",x\r\na3," +
                              Id(pages[0]) + ",x\r\na1," + Id(pages[3]) + ",x\r\n";
    set.GetPageTreeObject()->SetMainBlock(std::make_unique<TMemoryStream>(lines));
    const std::vector<std::int32_t> going{pages[1]->GetId(), pages[2]->GetId()};

    // Ids the tree does not name (a picture's, a page without a node) leave
    // the stored lines and the document as they were.
    const std::vector<std::int32_t> unnamed{Add(set, testoHtml, "No node")->GetId(),
                                            Add(set, immagine, "Logo")->GetId()};
    set.Modified = false;
    ForgetStoredTreeNodes(set, unnamed);
    EXPECT_EQ(StoredLines(set.GetPageTreeObject()), lines);
    EXPECT_FALSE(set.Modified);

    for (TOKWoggetto* page : {pages[1], pages[2]}) page->Release();
    ForgetStoredTreeNodes(set, going);
    EXPECT_EQ(StoredLines(set.GetPageTreeObject()),
              "a0,-2,R\r\na1," + Id(pages[0]) + ",x\r\na1," + Id(pages[3]) + ",x\r\n");
    EXPECT_TRUE(set.Modified);
}

}  // namespace
}  // namespace tavora
