// The file search: what a mask finds in one folder and in a tree, the
// level order, the walk's end at a link loop, stopping, and the worker that
// hands hits to the owning thread.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <set>
#include <string>
#include <vector>

#include "dialogs/uFindFile.h"
#include "tests/dialogs/FindFileFixture.h"
#include "tests/TestMain.h"

namespace tavora {
namespace {

class FindFileTest : public ::testing::Test {
protected:
    // The hits of the last run, relative to the tree's top.
    std::vector<std::string> Relative(const std::vector<std::string>& paths) const {
        std::vector<std::string> out;
        for (const std::string& p : paths)
            out.push_back(p.substr(0, tree.root.size()) == tree.root ? p.substr(tree.root.size()) : "?" + p);
        return out;
    }
    static std::vector<std::string> Sorted(std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    }
    static int Depth(const std::string& relative) { return int(std::count(relative.begin(), relative.end(), '/')); }
    testkit::FindFileTree tree;
};

TEST_F(FindFileTest, MasksAttributesAndRecursion) {
    const std::string deep = tree.deep.substr(tree.root.size());
    struct Case {
        const char* name;
        std::string filter;
        bool recurse;
        TAttrOptions extra;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"one folder, letters without case", "*.okw", false, 0, {"B.OKW", "a.okw", "linked.okw"}},
        {"several patterns", "*.JPG;*.JPEG", false, 0, {"pic.JPG", "pic2.jpeg"}},
        {"one name", "NOTES.TXT", false, 0, {"notes.txt"}},
        {"no pattern finds nothing", "", true, 0, {}},
        {"the tree, dot files and dot folders left out",
         "*.okw",
         true,
         0,
         {"B.OKW", "a.okw", "linked.okw", "level1/Upper.Okw", "level1/c.okw", "other/e.okw", "level1/level2/d.okw",
          deep}},
        {"hidden ones asked for", "*.okw", false, AttrOpt(ffHidden), {".hidden.okw", "B.OKW", "a.okw", "linked.okw"}},
        {"dot folders walked when asked", "inside.okw", true, AttrOpt(ffHidden), {".dotdir/inside.okw"}},
        {"folders found when asked",
         "*.okw",
         false,
         AttrOpt(ffDirectory),
         {"B.OKW", "a.okw", "folder.okw", "linked.okw"}},
        {"*.* takes every name",
         "*.*",
         false,
         0,
         {"B.OKW", "a.okw", "linked.okw", "notes.txt", "pic.JPG", "pic2.jpeg"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TFindFile finder;
        finder.Directory = tree.root;
        finder.Filter = c.filter;
        finder.Recurse = c.recurse;
        finder.Attributes |= c.extra;
        std::vector<std::string> events;
        finder.OnFind = [&](TFindFile*, const std::string& path) { events.push_back(path); };
        finder.Execute();
        EXPECT_EQ(Sorted(Relative(finder.Files)), Sorted(c.expected));
        EXPECT_EQ(events, finder.Files);
    }
}

TEST_F(FindFileTest, LevelOrderLongPathsAndTheLoopEnds) {
    TFindFile finder;
    finder.Directory = tree.root.substr(0, tree.root.size() - 1);  // the "/" is added
    finder.Filter = "*.okw";
    finder.Recurse = true;
    std::vector<std::string> folders;
    finder.OnNewPath = [&](TFindFile*, const std::string& path, bool&) { folders.push_back(path); };
    finder.Execute();
    const std::vector<std::string> hits = Relative(finder.Files);
    ASSERT_FALSE(hits.empty());
    for (std::size_t i = 1; i < hits.size(); ++i)
        EXPECT_LE(Depth(hits[i - 1]), Depth(hits[i])) << hits[i - 1] << " before " << hits[i];
    // Every folder once, the loop's target not again below itself.
    EXPECT_EQ(std::set<std::string>(folders.begin(), folders.end()).size(), folders.size());
    EXPECT_EQ(folders.front(), tree.root);
    for (const std::string& f : folders) EXPECT_EQ(f.find("/loop/"), std::string::npos) << f;
    // The long path arrives whole.
    ASSERT_GT(tree.deep.size(), 300u);
    EXPECT_EQ(finder.Files.back(), tree.deep);
    // Totals: each file holds its own relative name, the long one "deep",
    // and a link counts its own size (the length of its target).
    std::int64_t bytes = 0;
    for (const std::string& h : hits)
        bytes += h == "linked.okw"            ? std::int64_t((tree.root + "a.okw").size())
                 : tree.root + h == tree.deep ? 4
                                              : std::int64_t(h.size());
    EXPECT_EQ(finder.TotalSize(), bytes);
    EXPECT_EQ(finder.FileCount(), int(hits.size()));
    EXPECT_EQ(finder.DirCount(), 0);
}

TEST_F(FindFileTest, StartingFromALinkFollowsItOnce) {
    // The loop link itself as start: the top is searched through it, and
    // the link met again below is not walked.
    TFindFile finder;
    finder.Directory = tree.root + "level1/level2/loop";
    finder.Filter = "d.okw";
    finder.Recurse = true;
    finder.Execute();
    ASSERT_EQ(finder.Files.size(), 1u);
    EXPECT_EQ(finder.Files[0], tree.root + "level1/level2/loop/level1/level2/d.okw");
}

TEST_F(FindFileTest, CancelStopsTheRunAndStaysUntilReset) {
    TFindFile finder;
    finder.Directory = tree.root;
    finder.Filter = "*.okw";
    finder.Recurse = true;
    int before = 0, after = 0;
    finder.BeforeExecute = [&](TFindFile*) { ++before; };
    finder.AfterExecute = [&](TFindFile*) { ++after; };
    finder.OnNewPath = [&](TFindFile*, const std::string& path, bool& cancel) { cancel = path != tree.root; };
    finder.Execute();
    EXPECT_EQ(Sorted(Relative(finder.Files)), Sorted({"B.OKW", "a.okw", "linked.okw"}));
    EXPECT_TRUE(finder.Cancelled());
    // A stop asked for stays: the next run finds nothing until it is reset.
    finder.OnNewPath = nullptr;
    finder.Execute();
    EXPECT_TRUE(finder.Files.empty());
    finder.ResetCancel();
    finder.Execute();
    EXPECT_EQ(finder.Files.size(), 8u);
    EXPECT_EQ(before, 3);
    EXPECT_EQ(after, 3);
    // Stopping inside a folder: nothing after the entry that asked.
    finder.OnFind = [&](TFindFile* f, const std::string&) { f->Cancel(); };
    finder.ResetCancel();
    finder.Execute();
    EXPECT_EQ(finder.Files.size(), 1u);
}

TEST_F(FindFileTest, HomeFolderByDefaultAndNoFolderNoSearch) {
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", QByteArray::fromStdString(tree.root + "level1"));
    TFindFile finder;
    qputenv("HOME", home);
    EXPECT_EQ(finder.Directory, tree.root + "level1");
    finder.Filter = "c.okw";
    finder.Execute();
    EXPECT_EQ(finder.Files, std::vector<std::string>{tree.root + "level1/c.okw"});
    finder.Directory.clear();
    finder.Execute();
    EXPECT_TRUE(finder.Files.empty());
    finder.Directory = tree.root + "missing";
    finder.Execute();
    EXPECT_TRUE(finder.Files.empty());
}

// ---- the worker ---------------------------------------------------------------

// Holds the worker at its second folder until a stop is asked for, so the
// first folder's hits are on their way but not delivered.
class HeldSearch {
public:
    explicit HeldSearch(TFindFile& finder) {
        finder.OnNewPath = [this](TFindFile* f, const std::string&, bool&) {
            if (++folders < 2) return;
            QElapsedTimer guard;
            guard.start();
            while (!f->Cancelled() && guard.elapsed() < 20000) QThread::msleep(1);
        };
    }
    // Waits (without running the event loop) until the worker is held.
    bool WaitHeld() const {
        QElapsedTimer guard;
        guard.start();
        while (folders.load() < 2 && guard.elapsed() < 20000) QThread::msleep(1);
        return folders.load() >= 2;
    }
    std::atomic<int> folders{0};
};

void Pump(int rounds = 20) {
    for (int i = 0; i < rounds; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
}

class FindThreadTest : public FindFileTest {
protected:
    void SetUp() override {
        finder.Directory = tree.root;
        finder.Filter = "*.okw";
        finder.Recurse = true;
        worker.OnHits = [this](const std::vector<std::string>& batch) {
            EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
            hits.insert(hits.end(), batch.begin(), batch.end());
        };
        worker.OnDone = [this] { ++done; };
    }
    TFindFile finder;
    TFindThread worker{finder};
    std::vector<std::string> hits;
    int done = 0;
};

TEST_F(FindThreadTest, ARunHandsEveryHitOverThenEnds) {
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        hits.clear();
        done = 0;
        ASSERT_TRUE(worker.Start());
        EXPECT_FALSE(worker.Start());  // one run at a time
        QElapsedTimer guard;
        guard.start();
        while (done == 0 && guard.elapsed() < 20000) Pump(1);
        EXPECT_EQ(done, 1);
        EXPECT_FALSE(worker.Running());
        EXPECT_EQ(hits, finder.Files);
        EXPECT_EQ(hits.size(), 8u);
    }
}

TEST_F(FindThreadTest, StopKeepsTheHitsFoundSoFar) {
    HeldSearch held(finder);
    ASSERT_TRUE(worker.Start());
    ASSERT_TRUE(held.WaitHeld());
    worker.Stop();
    EXPECT_FALSE(worker.Running());
    // The top folder's hits were found before the stop: all of them listed.
    EXPECT_EQ(Sorted(Relative(hits)), Sorted({"B.OKW", "a.okw", "linked.okw"}));
    Pump();
    EXPECT_EQ(hits.size(), 3u);
    EXPECT_EQ(done, 0);
    // A stopped worker starts again with a full run.
    finder.OnNewPath = nullptr;
    hits.clear();
    ASSERT_TRUE(worker.Start());
    QElapsedTimer guard;
    guard.start();
    while (done == 0 && guard.elapsed() < 20000) Pump(1);
    EXPECT_EQ(hits.size(), 8u);
}

TEST_F(FindThreadTest, NothingReachesTheOwnerAfterClose) {
    HeldSearch held(finder);
    ASSERT_TRUE(worker.Start());
    ASSERT_TRUE(held.WaitHeld());
    worker.Close();
    EXPECT_FALSE(worker.Running());
    Pump();
    EXPECT_TRUE(hits.empty());
    EXPECT_EQ(done, 0);
}

TEST_F(FindThreadTest, DestroyingARunningWorkerJoinsIt) {
    auto owned = std::make_unique<TFindThread>(finder);
    int delivered = 0;
    owned->OnHits = [&](const std::vector<std::string>& b) { delivered += int(b.size()); };
    owned->OnDone = [&] { ++delivered; };
    HeldSearch held(finder);
    ASSERT_TRUE(owned->Start());
    ASSERT_TRUE(held.WaitHeld());
    owned.reset();
    Pump();
    EXPECT_EQ(delivered, 0);
    EXPECT_FALSE(finder.OnFind);
}

}  // namespace
}  // namespace tavora

TAVORA_TEST_APPLICATION(QCoreApplication);
