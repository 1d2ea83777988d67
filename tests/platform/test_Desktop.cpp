#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "platform/Desktop.h"

using namespace tavora;
namespace fs = std::filesystem;

namespace {

std::string Native(const QString& path) { return QFile::encodeName(path).toStdString(); }

struct RecordingLauncher : ::testing::Test {
    QString program;
    QStringList arguments;
    int launches = 0;
    void SetUp() override {
        SetProgramLauncher([this](const QString& p, const QStringList& a) {
            program = p;
            arguments = a;
            ++launches;
            return true;
        });
    }
    void TearDown() override { SetProgramLauncher({}); }
};

}  // namespace

using OpenWithDesktopTest = RecordingLauncher;

TEST_F(OpenWithDesktopTest, PassesOneArgumentToXdgOpen) {
    struct Case {
        QString given;
        QString passed;
    };
    const Case cases[] = {
        {"https://example.org/a b?x=1;rm -rf ~", "https://example.org/a b?x=1;rm -rf ~"},
        {"/home/u/My Site/index.html", "/home/u/My Site/index.html"},
        {"mailto:someone@example.org", "mailto:someone@example.org"},
        {"--help", "./--help"},  // never read as an option
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(OpenWithDesktop(c.given));
        EXPECT_EQ(program, "xdg-open");
        EXPECT_EQ(arguments, QStringList{c.passed});
    }
    EXPECT_FALSE(OpenWithDesktop(""));
    EXPECT_EQ(launches, 4);
}

TEST(CommandLine, ProgramFirstEmptyBeyond) {
    const char* argv[] = {"/usr/bin/tavora", "/HELP", nullptr};
    SetCommandLine(2, argv);
    EXPECT_EQ(ParamCount(), 1);
    EXPECT_EQ(ParamStr(0), "/usr/bin/tavora");
    EXPECT_EQ(ParamStr(1), "/HELP");
    EXPECT_EQ(ParamStr(2), "");
    EXPECT_EQ(ParamStr(-1), "");
    SetCommandLine({});
    EXPECT_EQ(ParamCount(), 0);
}

TEST(Icons, OneEntryPerIconTheProgramIconFixed) {
    EXPECT_EQ(IconName(DefaultIconIndex), "application-x-executable");
    const int html = IconIndexForExtension("a.html");
    EXPECT_EQ(IconIndexForExtension("other.HTML"), html);
    const int count = IconCount();
    EXPECT_EQ(IconIndexForExtension("b.html"), html);
    EXPECT_EQ(IconCount(), count);
    EXPECT_NE(IconIndexForExtension("c.png"), html);
    EXPECT_EQ(IconName(html), "text-html");
    EXPECT_EQ(IconName(-1), "");
    EXPECT_EQ(IconName(IconCount()), "");
}

TEST(ProtectedFolders, RootHomeAndWhatHoldsHome) {
    QTemporaryDir dir;
    const QString home = dir.path() + "/home/user";
    QDir().mkpath(home + "/work");
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home));
    struct Case {
        QString path;
        bool refused;
    };
    const Case cases[] = {
        {"", true},
        {"/", true},
        {"//", true},
        {"/./", true},
        {"/..", true},
        {home, true},
        {home + "/", true},
        {home + "/.", true},
        {home + "//", true},
        {home + "/work/..", true},
        {dir.path() + "/home", true},
        {home + "/work", false},
        {home + "/work/", false},
        {dir.path() + "/elsewhere", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsProtectedFolder(Native(c.path)), c.refused) << c.path.toStdString();

    // Reached through a link, the home folder is still the home folder.
    fs::create_directory_symlink(Native(home), Native(dir.path() + "/alias"));
    EXPECT_TRUE(IsProtectedFolder(Native(dir.path() + "/alias/")));
    qputenv("HOME", savedHome);
}

TEST(SymbolicLinks, ReplaceALinkButNeverAFile) {
    QTemporaryDir dir;
    const std::string link = Native(dir.path() + "/link");
    EXPECT_TRUE(MakeSymbolicLink("/first", link));
    EXPECT_TRUE(MakeSymbolicLink("/second", link));
    EXPECT_EQ(ReadSymbolicLink(link), "/second");
    std::ofstream(Native(dir.path() + "/file")) << "data";
    EXPECT_FALSE(MakeSymbolicLink("/first", Native(dir.path() + "/file")));
    EXPECT_EQ(ReadSymbolicLink(Native(dir.path() + "/file")), "");
    EXPECT_EQ(std::distance(fs::directory_iterator(Native(dir.path())), fs::directory_iterator()), 2);
}

TEST(CopyFileReplacing, KeepsPermissionsOfTheSource) {
    QTemporaryDir dir;
    const std::string src = Native(dir.path() + "/run.sh"), dst = Native(dir.path() + "/copy.sh");
    std::ofstream(src) << "#!/bin/sh\n";
    chmod(src.c_str(), 0750);
    ASSERT_TRUE(CopyFileReplacing(src, dst));
    struct stat st {};
    ASSERT_EQ(stat(dst.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0750u);
}

namespace {

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Records every step the atomic writers take and fails the chosen one.
struct FileSteps : ::testing::Test {
    QTemporaryDir dir;
    std::vector<std::string> steps;
    std::string failStep, failPath;
    int failError = EIO;
    std::string In(const char* name) const { return Native(dir.path() + "/" + name); }
    void SetUp() override {
        SetFileStepSeam([this](const std::string& step, const std::string& path) {
            steps.push_back(step + " " + path);
            return step == failStep && path == failPath ? failError : 0;
        });
    }
    void TearDown() override { SetFileStepSeam(nullptr); }
    std::size_t Entries() const {
        return std::distance(fs::directory_iterator(Native(dir.path())), fs::directory_iterator());
    }
};

}  // namespace

TEST_F(FileSteps, ABatchFlushesItsOwnFilesWhereEachLoneWriteSyncsItself) {
    const std::string a = In("a.htm"), b = In("b.htm"), c = In("c.htm");
    std::ofstream(b) << "old";
    std::ofstream(c) << "same";
    chmod(b.c_str(), 0600);
    struct stat before {};
    ASSERT_EQ(stat(c.c_str(), &before), 0);
    {
        TAtomicWriteBatch batch;
        EXPECT_EQ(batch.Write(a, "first", 0644), TAtomicWrite::Written);
        EXPECT_EQ(batch.Write(b, "second", 0644), TAtomicWrite::Written);
        EXPECT_EQ(batch.Write(c, "same", 0644), TAtomicWrite::Written);
        EXPECT_TRUE(batch.Finish());
        EXPECT_EQ(batch.WrittenCount(), 2u);
        EXPECT_EQ(batch.UnchangedCount(), 1u);
    }
    EXPECT_EQ(Slurp(a), "first");
    EXPECT_EQ(Slurp(b), "second");
    struct stat st {};
    ASSERT_EQ(stat(b.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);  // an existing file keeps its permissions
    EXPECT_EQ(Entries(), 3u);             // no temporaries left
    // The unchanged file was not touched: same file, same time.
    ASSERT_EQ(stat(c.c_str(), &st), 0);
    EXPECT_EQ(st.st_ino, before.st_ino);
    EXPECT_EQ(st.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(
        std::count_if(steps.begin(), steps.end(), [&](const std::string& s) { return s.find(c) != std::string::npos; }),
        0);
    // Its own files' data and then its folder; nothing else of the disk.
    const std::string folder = Native(dir.path());
    const std::vector<std::string> syncs = {"flush " + a, "flush " + b, "sync " + folder};
    std::vector<std::string> seen;
    for (const std::string& s : steps)
        if (s.rfind("flush", 0) == 0 || s.rfind("sync", 0) == 0) seen.push_back(s);
    EXPECT_EQ(seen, syncs);

    steps.clear();
    EXPECT_EQ(WriteFileAtomically(a, "alone", 0644), TAtomicWrite::Written);
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "sync " + a), 1);
}

// A scratch batch (a folder the program throws away) writes each file whole
// under its name, leaves unchanged files alone and reports every failed
// step as a durable batch does; it only waits for no disk.
TEST_F(FileSteps, AScratchBatchWritesWholeFilesAndReportsFailuresButFlushesNothing) {
    for (const bool behind : {false, true}) {
        SCOPED_TRACE(behind ? "writing behind" : "in place");
        QTemporaryDir folder;
        auto name = [&](int i) { return Native(folder.path() + "/p" + QString::number(i) + ".htm"); };
        std::ofstream(name(1)) << "same";
        std::ofstream(name(2)) << "previous";
        failStep = "write";
        failPath = name(2);
        failError = ENOSPC;
        steps.clear();
        TAtomicWriteBatch batch(TDurability::Scratch);
        if (behind) batch.WriteBehind(2);
        for (int i = 0; i < 200; ++i) {
            if (i == 2) continue;
            ASSERT_EQ(batch.Write(name(i), i == 1 ? "same" : "page " + std::to_string(i), 0644), TAtomicWrite::Written);
        }
        if (!behind) {
            errno = 0;
            EXPECT_EQ(batch.Write(name(2), "new", 0644), TAtomicWrite::NotWritten);
            EXPECT_EQ(errno, ENOSPC);
            EXPECT_TRUE(batch.Finish());
        } else {
            (void)batch.Write(name(2), "new", 0644);
            errno = 0;
            EXPECT_FALSE(batch.Finish());
            EXPECT_EQ(errno, ENOSPC);
            EXPECT_EQ(batch.FailedPath(), name(2));
            EXPECT_TRUE(batch.FailedWriting());
        }
        EXPECT_EQ(batch.NotWritten(), std::vector<std::string>{name(2)});
        EXPECT_EQ(batch.UnchangedCount(), 1u);
        EXPECT_EQ(Slurp(name(2)), "previous");
        for (int i : {0, 3, 199}) EXPECT_EQ(Slurp(name(i)), "page " + std::to_string(i)) << i;
        EXPECT_EQ(std::distance(fs::directory_iterator(Native(folder.path())), fs::directory_iterator()), 200);
        for (const std::string& s : steps) {
            EXPECT_NE(s.rfind("flush", 0), 0u) << s;
            EXPECT_NE(s.rfind("sync", 0), 0u) << s;
        }
    }
}

TEST_F(FileSteps, AFailedStepLeavesThePreviousFileAndIsReported) {
    struct Case {
        const char* step;
        TAtomicWrite written;
    };
    for (const Case& c : {Case{"create", TAtomicWrite::NotCreated}, Case{"write", TAtomicWrite::NotWritten},
                          Case{"rename", TAtomicWrite::NotWritten}}) {
        SCOPED_TRACE(c.step);
        const std::string a = In("a.htm"), b = In("b.htm");
        std::ofstream(a) << "previous";
        failStep = c.step;
        failPath = a;
        failError = ENOSPC;
        TAtomicWriteBatch batch;
        errno = 0;
        EXPECT_EQ(batch.Write(a, "new text", 0644), c.written);
        EXPECT_EQ(errno, ENOSPC);
        EXPECT_EQ(batch.Write(b, "other", 0644), TAtomicWrite::Written);  // the batch goes on
        EXPECT_TRUE(batch.Finish());
        EXPECT_EQ(Slurp(a), "previous");
        EXPECT_EQ(Entries(), 2u);
        // The lone writer fails the same way.
        EXPECT_EQ(WriteFileAtomically(a, "new text", 0644), c.written);
        EXPECT_EQ(Slurp(a), "previous");
        EXPECT_EQ(Entries(), 2u);
    }
}

namespace {

// What is wrong with the writers' refusal to replace `path`, which holds
// `kept` in a folder of `entries` entries: "" when each writer leaves it as
// it is and says EACCES. Plain calls only, so that a forked child can run it.
std::string RefusalFaults(const std::string& path, const std::string& kept, std::size_t entries) {
    std::string faults;
    const auto check = [&faults](bool ok, const char* what) {
        if (!ok) faults += std::string(what) + "; ";
    };
    struct stat before {};
    check(stat(path.c_str(), &before) == 0, "no file");
    check(ReadOnlyFileError(path) == EACCES, "not refused");
    errno = 0;
    check(WriteFileAtomically(path, "new text", 0644) == TAtomicWrite::NotCreated && errno == EACCES,
          "lone writer replaced it");
    {
        TAtomicWriteBatch batch;
        errno = 0;
        check(batch.Write(path, "new text", 0644) == TAtomicWrite::NotCreated && errno == EACCES, "batch replaced it");
        check(batch.Write(path, kept, 0644) == TAtomicWrite::Written, "same bytes not taken as written");
        batch.Finish();
    }
    check(Slurp(path) == kept, "content changed");
    struct stat after {};
    check(stat(path.c_str(), &after) == 0 && after.st_mode == before.st_mode && after.st_ino == before.st_ino,
          "file replaced or its mode changed");
    const std::string folder = path.substr(0, path.rfind('/'));
    check(std::size_t(std::distance(fs::directory_iterator(folder), fs::directory_iterator())) == entries,
          "temporary left");
    return faults;
}

}  // namespace

// A file the user may not write is never replaced, though its folder would
// let a new file be renamed over it: one with every write bit off (root too
// is refused, whom the system would let write it), and one of another user's
// that this user may not write (checked as nobody when the tests run as root,
// as CI does).
TEST_F(FileSteps, AFileTheUserMayNotWriteIsNotReplaced) {
    const std::string a = In("a.txt");
    std::ofstream(a) << "mine";
    ASSERT_EQ(chmod(a.c_str(), 0444), 0);
    EXPECT_EQ(RefusalFaults(a, "mine", 1), "");
    ASSERT_EQ(chmod(a.c_str(), 0644), 0);
    EXPECT_EQ(ReadOnlyFileError(a), 0);
    EXPECT_EQ(ReadOnlyFileError(In("none.txt")), 0);
    EXPECT_EQ(ReadOnlyFileError(Native(dir.path())), 0);  // no regular file: the writer's own steps fail on it

    if (geteuid() != 0) return;  // only root can give a file to another user
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    // Root's file, 0644, in a folder everyone may write into.
    const std::string shared = In("shared");
    ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);
    ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
    ASSERT_EQ(chmod(Native(dir.path()).c_str(), 0755), 0);
    const std::string roots = shared + "/root.txt";
    std::ofstream(roots) << "root's";
    ASSERT_EQ(chmod(roots.c_str(), 0644), 0);
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipeEnds[0]);
        std::string faults;
        if (setgid(gid) != 0 || setuid(uid) != 0) faults = "could not become nobody";
        // The folder lets nobody make files: a refusal comes from the writers' check, not from the folder.
        const std::string probe = shared + "/probe";
        const int fd = faults.empty() ? open(probe.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0600) : -1;
        if (faults.empty() && fd < 0) faults = "nobody cannot write into the folder";
        if (fd >= 0) {
            close(fd);
            unlink(probe.c_str());
            faults = RefusalFaults(roots, "root's", 1);
        }
        faults += "end";
        (void)!write(pipeEnds[1], faults.data(), faults.size());
        _exit(0);
    }
    close(pipeEnds[1]);
    std::string said;
    char buffer[512];
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) said.append(buffer, std::size_t(n));
    close(pipeEnds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(said, "end");
    EXPECT_EQ(Slurp(roots), "root's");
}

// More files than the batch keeps open at once: each is flushed once, in
// the order written, and the first that fails is the one named.
TEST_F(FileSteps, ALargeBatchFlushesEachFileOnceInOrderAndNamesTheFirstFailure) {
    constexpr int Files = 600;
    auto name = [&](int i) { return In(("p" + std::to_string(i) + ".htm").c_str()); };
    failStep = "flush";
    failPath = name(123);
    TAtomicWriteBatch batch;
    for (int i = 0; i < Files; ++i)
        ASSERT_EQ(batch.Write(name(i), "page " + std::to_string(i), 0644), TAtomicWrite::Written);
    errno = 0;
    EXPECT_FALSE(batch.Finish());
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(batch.FailedPath(), name(123));
    std::vector<std::string> flushed, expected;
    for (const std::string& s : steps)
        if (s.rfind("flush ", 0) == 0) flushed.push_back(s.substr(6));
    for (int i = 0; i < Files; ++i) expected.push_back(name(i));
    EXPECT_EQ(flushed, expected);
    EXPECT_EQ(Entries(), std::size_t(Files));  // no temporaries left
    for (int i : {0, 123, Files - 1}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Slurp(name(i)), "page " + std::to_string(i));
        struct stat st {};
        ASSERT_EQ(stat(name(i).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0644u);
    }
}

TEST_F(FileSteps, AFailedFinalSyncIsReportedWithItsPath) {
    const std::string folder = Native(dir.path());
    for (const std::string& step : {std::string("flush"), std::string("sync")}) {
        SCOPED_TRACE(step);
        failStep = step;
        failPath = step == "flush" ? In("a.htm") : folder;
        fs::remove(In("a.htm"));
        TAtomicWriteBatch batch;
        EXPECT_EQ(batch.Write(In("a.htm"), "text", 0644), TAtomicWrite::Written);
        errno = 0;
        EXPECT_FALSE(batch.Finish());
        EXPECT_EQ(errno, EIO);
        EXPECT_EQ(batch.FailedPath(), failPath);
        EXPECT_FALSE(batch.Finish());                                                 // asked again, still failed
        EXPECT_EQ(batch.Write(In("b.htm"), "late", 0644), TAtomicWrite::NotCreated);  // finished batches take no more
        EXPECT_EQ(Slurp(In("a.htm")), "text");
    }
}

// A batch lists a folder when it comes to it, and does not search it again
// for a name that was free there; a name another program takes meanwhile,
// or one the batch wrote before, is still found and written over safely.
// Only a name listed as a link is looked at again. New files get the mode
// asked for less the user's mask, as every program's new files do.
TEST_F(FileSteps, NamesFreeWhenTheFolderWasListedAreWrittenOverSafelyWhenTakenMeanwhileOrWrittenBefore) {
    for (const bool empty : {true, false})
        for (const mode_t mask : {mode_t(022), mode_t(077), mode_t(0)}) {
            SCOPED_TRACE(std::to_string(mask) + (empty ? " empty" : " with other files"));
            QTemporaryDir folder;
            const std::string a = Native(folder.path() + "/a.htm"), b = Native(folder.path() + "/b.htm");
            const std::string mine = Native(folder.path() + "/mine.htm"), link = Native(folder.path() + "/link.htm");
            if (!empty) {
                std::ofstream(mine) << "mine";
                ASSERT_EQ(symlink(mine.c_str(), link.c_str()), 0);
            }
            const mode_t before = umask(mask);
            {
                TAtomicWriteBatch batch;
                EXPECT_TRUE(batch.IsKnownNoLink(a));
                EXPECT_EQ(batch.IsKnownNoLink(link), empty);  // free when empty, else listed as a link
                EXPECT_TRUE(batch.IsKnownNoLink(mine));       // free, or listed as a file
                EXPECT_EQ(batch.Write(a, "first", 0644), TAtomicWrite::Written);
                std::ofstream(b) << "theirs";
                chmod(b.c_str(), 0600);
                EXPECT_EQ(batch.Write(b, "ours", 0644), TAtomicWrite::Written);
                EXPECT_EQ(batch.Write(a, "first", 0644), TAtomicWrite::Written);
                EXPECT_EQ(batch.UnchangedCount(), 1u);
                EXPECT_EQ(batch.Write(a, "second", 0644), TAtomicWrite::Written);
                EXPECT_TRUE(batch.Finish());
            }
            umask(before);
            EXPECT_EQ(Slurp(a), "second");
            EXPECT_EQ(Slurp(b), "ours");
            struct stat st {};
            ASSERT_EQ(stat(a.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0644u & ~mask);
            ASSERT_EQ(stat(b.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0600u);  // theirs keeps its permissions
            EXPECT_EQ(std::distance(fs::directory_iterator(Native(folder.path())), fs::directory_iterator()),
                      empty ? 2 : 4);
            if (!empty) EXPECT_EQ(Slurp(mine), "mine");
        }
}

// Written behind the caller, a batch ends as one written in place: each
// file whole with the last bytes given for its name, an unchanged file left
// alone, an existing file's permissions kept, each written file flushed.
TEST_F(FileSteps, WritingBehindEndsAsWritingInPlace) {
    constexpr int Files = 300, Large = 8;
    constexpr std::size_t LargeBytes = std::size_t(3) << 20;
    auto name = [&](int i) { return In(("p" + std::to_string(i) + ".htm").c_str()); };
    auto big = [&](int i) { return In(("big" + std::to_string(i) + ".gif").c_str()); };
    const std::string same = In("same.htm");
    std::ofstream(name(1)) << "old";
    chmod(name(1).c_str(), 0600);
    std::ofstream(same) << "same";
    struct stat before {};
    ASSERT_EQ(stat(same.c_str(), &before), 0);
    {
        TAtomicWriteBatch batch;
        batch.WriteBehind(3);
        for (const char* text : {"draft ", "page "})
            for (int i = 0; i < Files; ++i)
                ASSERT_EQ(batch.Write(name(i), text + std::to_string(i), 0644), TAtomicWrite::Written);
        EXPECT_EQ(batch.Write(same, "same", 0644), TAtomicWrite::Written);
        // Large files fill a thread's share before its count does.
        for (int i = 0; i < Large; ++i)
            ASSERT_EQ(batch.Write(big(i), std::string(LargeBytes, char('a' + i)), 0644), TAtomicWrite::Written);
        EXPECT_TRUE(batch.Finish());
        EXPECT_FALSE(batch.FailedWriting());
        EXPECT_EQ(batch.WrittenCount(), std::size_t(2 * Files + Large));
        EXPECT_EQ(batch.UnchangedCount(), 1u);
    }
    for (int i = 0; i < Files; ++i) ASSERT_EQ(Slurp(name(i)), "page " + std::to_string(i)) << i;
    for (int i = 0; i < Large; ++i) EXPECT_EQ(Slurp(big(i)), std::string(LargeBytes, char('a' + i))) << i;
    EXPECT_EQ(Entries(), std::size_t(Files + Large + 1));  // no temporaries left
    struct stat st {};
    ASSERT_EQ(stat(name(1).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(name(2).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    ASSERT_EQ(stat(same.c_str(), &st), 0);
    EXPECT_EQ(st.st_ino, before.st_ino);
    EXPECT_EQ(st.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(std::count_if(steps.begin(), steps.end(), [](const std::string& s) { return s.rfind("flush ", 0) == 0; }),
              2 * Files + Large);
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "sync " + Native(dir.path())), 1);
}

// A step failing behind the caller: it is known by the time the writer
// has taken a queue's worth of later files, and then Write takes nothing
// more. Finish names the file and says whether it was the writing or the
// flush. Every file handed before it is written, the failed one keeps its
// previous bytes, and nothing half-made is left.
TEST_F(FileSteps, AFailureBehindTheCallerStopsTheBatchAndNamesItsFile) {
    struct Case {
        const char* step;
        bool writing;
    };
    constexpr int Files = 1000, Failing = 40;
    for (const Case& c : {Case{"create", true}, Case{"write", true}, Case{"rename", true}, Case{"flush", false}}) {
        SCOPED_TRACE(c.step);
        QTemporaryDir folder;
        auto name = [&](int i) { return Native(folder.path() + "/p" + QString::number(i) + ".htm"); };
        std::ofstream(name(Failing)) << "previous";
        failStep = c.step;
        failPath = name(Failing);
        failError = ENOSPC;
        TAtomicWriteBatch batch;
        batch.WriteBehind(2);
        int handed = 0;
        for (; handed < Files; ++handed) {
            errno = 0;
            if (batch.Write(name(handed), "page " + std::to_string(handed), 0644) != TAtomicWrite::Written) {
                EXPECT_EQ(errno, ENOSPC);
                EXPECT_EQ(batch.FailedPathSoFar(), name(Failing));
                break;
            }
        }
        // A flush fails only once the files are made.
        EXPECT_EQ(handed < Files, c.writing);
        errno = 0;
        EXPECT_FALSE(batch.Finish());
        EXPECT_EQ(errno, ENOSPC);
        EXPECT_EQ(batch.FailedPath(), name(Failing));
        EXPECT_EQ(batch.FailedWriting(), c.writing);
        for (int i = 0; i < Failing; ++i) EXPECT_EQ(Slurp(name(i)), "page " + std::to_string(i)) << i;
        EXPECT_EQ(Slurp(name(Failing)), c.writing ? "previous" : "page " + std::to_string(Failing));
        if (c.writing) EXPECT_FALSE(fs::exists(name(handed)));
        for (const auto& entry : fs::directory_iterator(Native(folder.path()))) {
            const std::string file = entry.path().filename().string();
            EXPECT_EQ(file.find(".tmp-"), std::string::npos) << file;
            const std::string number = file.substr(1, file.find('.') - 1);
            if (number != std::to_string(Failing)) EXPECT_EQ(Slurp(entry.path().string()), "page " + number);
        }
    }
}

// ---- files the user names: links, shared folders, other users' files ----

namespace {

// Runs `check` in a child process as the user `nobody`, a member of
// `groups` besides its own, and gives back what it said ("" when all held).
// Plain calls only in `check`.
std::string AsNobody(const std::function<std::string()>& check, const std::vector<gid_t>& groups = {}) {
    const passwd* nobody = getpwnam("nobody");
    if (!nobody) return "no user nobody";
    int ends[2];
    if (pipe(ends) != 0) return "no pipe";
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    const pid_t child = fork();
    if (child < 0) return "no fork";
    if (child == 0) {
        close(ends[0]);
        std::string said = setgroups(groups.size(), groups.data()) == 0 && setgid(gid) == 0 && setuid(uid) == 0
                               ? check()
                               : std::string("could not become nobody");
        said += "|";
        (void)!write(ends[1], said.data(), said.size());
        _exit(0);
    }
    close(ends[1]);
    std::string said;
    char buffer[512];
    for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;) said.append(buffer, std::size_t(n));
    close(ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (said.empty() || said.back() != '|') return "the child ended without a word";
    said.pop_back();
    return said;
}

// The names in a folder, sorted.
std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// A link the user names is written through: the file it leads to gets the
// bytes from a new file made beside it, and the link stays. A target the
// user may not write is refused, a dangling link gets its file, a circle of
// links is refused; nothing is left in either folder.
TEST_F(FileSteps, ALinkTheUserNamesIsWrittenThroughWithItsTargetsOwnSafety) {
    const std::string there = In("there");
    ASSERT_EQ(mkdir(there.c_str(), 0755), 0);
    struct Case {
        const char* name;
        const char* linkTo;      // relative to the link's folder
        const char* targetText;  // nullptr: no target file
        mode_t targetMode;
        TAtomicWrite result;
        int error;
        const char* afterText;  // what the target holds after; nullptr: none
    } cases[] = {
        {"writable.rtf", "there/w.rtf", "old", 0644, TAtomicWrite::Written, 0, "new"},
        {"readonly.rtf", "there/r.rtf", "old", 0444, TAtomicWrite::NotCreated, EACCES, "old"},
        {"dangling.rtf", "there/d.rtf", nullptr, 0, TAtomicWrite::Written, 0, "new"},
        {"nofolder.rtf", "missing/d.rtf", nullptr, 0, TAtomicWrite::NotCreated, ENOENT, nullptr},
        {"circle.rtf", "circle.rtf", nullptr, 0, TAtomicWrite::NotCreated, ELOOP, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string link = In(c.name), target = In(c.linkTo);
        if (c.targetText) {
            std::ofstream(target) << c.targetText;
            ASSERT_EQ(chmod(target.c_str(), c.targetMode), 0);
        }
        ASSERT_EQ(symlink(c.linkTo, link.c_str()), 0);
        const std::vector<std::string> before = Names(there), beside = Names(Native(dir.path()));
        errno = 0;
        EXPECT_EQ(WriteFileAtomically(link, "new", 0640), c.result);
        if (c.error) EXPECT_EQ(errno, c.error);
        EXPECT_EQ(ReadSymbolicLink(link), c.linkTo);
        if (c.afterText) {
            EXPECT_EQ(Slurp(target), c.afterText);
            struct stat st {};
            ASSERT_EQ(lstat(target.c_str(), &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_EQ(st.st_mode & 0777, c.targetText ? c.targetMode : 0640u);
        }
        std::vector<std::string> expected = before;
        if (!c.targetText && c.result == TAtomicWrite::Written) {
            expected.push_back(fs::path(target).filename().string());
            std::sort(expected.begin(), expected.end());
        }
        EXPECT_EQ(Names(there), expected);
        EXPECT_EQ(Names(Native(dir.path())), beside);
    }
    // A link to another user's file that the user may not write, checked as
    // nobody where the tests run as root.
    if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    const std::string shared = In("shared");
    ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);
    ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
    ASSERT_EQ(chmod(Native(dir.path()).c_str(), 0755), 0);
    std::ofstream(there + "/roots.rtf") << "root's";
    ASSERT_EQ(chmod((there + "/roots.rtf").c_str(), 0644), 0);
    ASSERT_EQ(symlink((there + "/roots.rtf").c_str(), (shared + "/link.rtf").c_str()), 0);
    EXPECT_EQ(AsNobody([&] {
                  errno = 0;
                  const TAtomicWrite r = WriteFileAtomically(shared + "/link.rtf", "nobody's", 0644);
                  std::string faults;
                  if (r != TAtomicWrite::NotCreated || errno != EACCES) faults += "not refused; ";
                  struct stat st {};
                  if (lstat((shared + "/link.rtf").c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
                      faults += "link replaced; ";
                  return faults;
              }),
              "");
    EXPECT_EQ(Slurp(there + "/roots.rtf"), "root's");
    EXPECT_EQ(Names(shared), std::vector<std::string>{"link.rtf"});
}

// Root writing a file of another user's keeps it that user's, group and
// mode included; in a sticky shared folder, another user's file that this
// user may write but never replace is refused before anything is made,
// while the user's own file there is written.
TEST_F(FileSteps, AFileKeepsItsOwnerAndASharedFoldersRuleIsKnownBeforeWriting) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can give files to other users";
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const std::string theirs = In("theirs.txt");
    std::ofstream(theirs) << "theirs";
    ASSERT_EQ(chown(theirs.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    ASSERT_EQ(chmod(theirs.c_str(), 0664), 0);
    ASSERT_EQ(WriteFileAtomically(theirs, "root wrote", 0644), TAtomicWrite::Written);
    struct stat st {};
    ASSERT_EQ(stat(theirs.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, nobody->pw_uid);
    EXPECT_EQ(st.st_gid, nobody->pw_gid);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
    EXPECT_EQ(Slurp(theirs), "root wrote");

    // A folder like /tmp: everyone may write, sticky, root's.
    const std::string sticky = In("sticky");
    ASSERT_EQ(mkdir(sticky.c_str(), 0777), 0);
    ASSERT_EQ(chmod(sticky.c_str(), 01777), 0);
    ASSERT_EQ(chmod(Native(dir.path()).c_str(), 0755), 0);
    const std::string roots = sticky + "/doc.txt";
    std::ofstream(roots) << "root's";
    ASSERT_EQ(chmod(roots.c_str(), 0666), 0);
    EXPECT_EQ(ReadOnlyFileError(roots), 0);  // root may replace it
    EXPECT_EQ(AsNobody([&] {
                  std::string faults;
                  if (ReadOnlyFileError(roots) != EPERM) faults += "not refused; ";
                  errno = 0;
                  if (WriteFileAtomically(roots, "nobody's", 0644) != TAtomicWrite::NotCreated || errno != EPERM)
                      faults += "written; ";
                  // The user's own file in the same folder is written.
                  const std::string own = sticky + "/own.txt";
                  if (WriteFileAtomically(own, "first", 0644) != TAtomicWrite::Written ||
                      WriteFileAtomically(own, "second", 0644) != TAtomicWrite::Written || Slurp(own) != "second")
                      faults += "own file not written; ";
                  if (ReadOnlyFileError(own) != 0) faults += "own file refused; ";
                  return faults;
              }),
              "");
    EXPECT_EQ(Slurp(roots), "root's");
    EXPECT_EQ(Names(sticky), (std::vector<std::string>{"doc.txt", "own.txt"}));
}

// Two members of a group share a folder without the set-group bit: files one
// of them made, 0664 and the group's, are written over by the other, who
// cannot give them away. Every writer keeps their group (and mode), so the
// first may still write them. As root the writer is `nobody`, given a group
// no one else has besides its own; as another user the process's own second
// group stands for the shared one (skipped when it belongs to none).
TEST_F(FileSteps, AFileWrittenOverByAnotherMemberOfItsGroupKeepsTheGroup) {
    const bool root = geteuid() == 0;
    gid_t shared = 0;
    if (root) {
        shared = 54321;  // the kernel needs no name for a group
    } else {
        std::vector<gid_t> groups(std::size_t(std::max(getgroups(0, nullptr), 0)));
        groups.resize(std::size_t(std::max(getgroups(int(groups.size()), groups.data()), 0)));
        const auto other = std::find_if(groups.begin(), groups.end(), [](gid_t g) { return g != getegid(); });
        if (other == groups.end()) GTEST_SKIP() << "needs a second group the process belongs to";
        shared = *other;
    }
    const std::string folder = In("shared");
    ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
    if (root) ASSERT_EQ(chmod(Native(dir.path()).c_str(), 0755), 0);
    const std::vector<std::string> files = {folder + "/lone.htm", folder + "/batch.htm", folder + "/scratch.htm",
                                            folder + "/behind.htm", folder + "/copy.htm"};
    for (const std::string& file : files) {
        std::ofstream(file) << "theirs";
        ASSERT_EQ(chown(file.c_str(), uid_t(-1), shared), 0) << file;
        ASSERT_EQ(chmod(file.c_str(), 0664), 0) << file;
    }
    const auto writeAll = [&] {
        std::string faults;
        if (WriteFileAtomically(files[0], "mine", UserFileMode) != TAtomicWrite::Written) faults += "lone; ";
        {
            TAtomicWriteBatch batch;
            if (batch.Write(files[1], "mine", UserFileMode) != TAtomicWrite::Written || !batch.Finish())
                faults += "batch; ";
        }
        {
            TAtomicWriteBatch batch(TDurability::Scratch);
            if (batch.Write(files[2], "mine", UserFileMode) != TAtomicWrite::Written || !batch.Finish())
                faults += "scratch batch; ";
        }
        {
            TAtomicWriteBatch batch;
            batch.WriteBehind(1);
            batch.Write(files[3], "mine", UserFileMode);
            if (!batch.Finish()) faults += "batch behind; ";
        }
        if (!CopyFileReplacing(files[0], files[4])) faults += "copy; ";
        for (const std::string& file : files) {
            struct stat st {};
            if (stat(file.c_str(), &st) != 0) {
                faults += file + " gone; ";
                continue;
            }
            if (st.st_gid != shared) faults += file + " group " + std::to_string(st.st_gid) + "; ";
            if ((st.st_mode & 07777) != 0664) faults += file + " mode; ";
            if (Slurp(file) != "mine") faults += file + " not written; ";
        }
        return faults;
    };
    if (root)
        EXPECT_EQ(AsNobody(writeAll, {shared}), "");
    else
        EXPECT_EQ(writeAll(), "");
}

// A link is followed as the kernel follows it: a relative target is taken
// from the folder the kernel found the link in. Here the user's "proj" is a
// link to "real/proj", so "proj/../data" is "real/data", while the name's
// text suggests the decoy "data" beside "proj". Every check and the new
// file apply to the file the kernel opens; the decoys stay as they were.
TEST_F(FileSteps, ALinkInALinkedFolderIsFollowedAsTheKernelFollowsIt) {
    const std::string root = Native(dir.path());
    for (const char* folder : {"real", "real/proj", "real/data", "data"})
        ASSERT_EQ(mkdir((root + "/" + folder).c_str(), 0755), 0);
    ASSERT_EQ(symlink("real/proj", In("proj").c_str()), 0);
    for (const char* decoy : {"data/f.txt", "data/ro.txt", "data/end.txt"}) std::ofstream(In(decoy)) << "decoy";
    std::ofstream(In("real/data/f.txt")) << "old";
    std::ofstream(In("real/data/ro.txt")) << "old";
    ASSERT_EQ(chmod(In("real/data/ro.txt").c_str(), 0444), 0);
    // A second hop that goes through the linked folder again.
    ASSERT_EQ(symlink("../../proj/../data/end.txt", In("real/data/hop.txt").c_str()), 0);
    ASSERT_EQ(symlink("loop-b.txt", In("real/proj/loop-a.txt").c_str()), 0);
    ASSERT_EQ(symlink("loop-a.txt", In("real/proj/loop-b.txt").c_str()), 0);
    const std::string absolute = In("real/data/abs.txt");

    struct Case {
        const char* name;     // made in proj/, that is in real/proj/
        std::string linkTo;   // what the link holds
        const char* written;  // the file the kernel's path leads to; nullptr: none
        TAtomicWrite result;
        int error;
    } cases[] = {
        {"relative", "../data/f.txt", "real/data/f.txt", TAtomicWrite::Written, 0},
        {"read-only", "../data/ro.txt", "real/data/ro.txt", TAtomicWrite::NotCreated, EACCES},
        {"absolute", absolute, "real/data/abs.txt", TAtomicWrite::Written, 0},
        {"chain", "../data/hop.txt", "real/data/end.txt", TAtomicWrite::Written, 0},
        {"loop", "loop-a.txt", nullptr, TAtomicWrite::NotCreated, ELOOP},
        {"missing folder", "../nowhere/sub/f.txt", nullptr, TAtomicWrite::NotCreated, ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string link = In((std::string("proj/") + c.name + ".txt").c_str());
        ASSERT_EQ(symlink(c.linkTo.c_str(), link.c_str()), 0);
        if (c.written) EXPECT_EQ(FollowLinks(link), In(c.written));
        const std::vector<std::string> before[] = {Names(root), Names(In("real")), Names(In("real/data")),
                                                   Names(In("data"))};
        errno = 0;
        EXPECT_EQ(WriteFileAtomically(link, "new", UserFileMode), c.result);
        if (c.error) EXPECT_EQ(errno, c.error);
        EXPECT_EQ(ReadSymbolicLink(link), c.linkTo);
        if (c.written) EXPECT_EQ(Slurp(In(c.written)), c.result == TAtomicWrite::Written ? "new" : "old");
        for (const char* decoy : {"data/f.txt", "data/ro.txt", "data/end.txt"}) EXPECT_EQ(Slurp(In(decoy)), "decoy");
        // No folder made, nothing left; only a new file where one was made.
        std::vector<std::string> expected = before[2];
        if (c.written && c.result == TAtomicWrite::Written &&
            std::find(expected.begin(), expected.end(), fs::path(c.written).filename()) == expected.end()) {
            expected.push_back(fs::path(c.written).filename().string());
            std::sort(expected.begin(), expected.end());
        }
        EXPECT_EQ(Names(root), before[0]);
        EXPECT_EQ(Names(In("real")), before[1]);
        EXPECT_EQ(Names(In("real/data")), expected);
        EXPECT_EQ(Names(In("data")), before[3]);
    }

    // A link into a folder that is missing is named by the part that is there.
    EXPECT_EQ(FollowLinks(In("proj/missing folder.txt")), In("real/nowhere/sub/f.txt"));

    // An ordinary user meets the real folder's rules, not the decoy's: the
    // real one is root's, the decoy everyone's.
    if (geteuid() != 0) GTEST_SKIP() << "only root can make a folder another user may not write";
    ASSERT_EQ(chmod(root.c_str(), 0755), 0);
    ASSERT_EQ(chmod(In("data").c_str(), 0777), 0);
    ASSERT_EQ(chmod(In("real/proj").c_str(), 0777), 0);
    EXPECT_EQ(
        AsNobody([&] {
            const std::string link = In("proj/nobody.txt");
            if (symlink("../data/nobody.txt", link.c_str()) != 0) return std::string("no link made");
            errno = 0;
            std::string faults;
            if (WriteFileAtomically(link, "nobody's", UserFileMode) != TAtomicWrite::NotCreated || errno != EACCES)
                faults += "not refused; ";
            if (access(In("data/nobody.txt").c_str(), F_OK) == 0) faults += "decoy written; ";
            return faults;
        }),
        "");
    EXPECT_EQ(Names(In("data")), (std::vector<std::string>{"end.txt", "f.txt", "ro.txt"}));
}

// A new file gets what every program's new file gets: the mode asked for
// less the user's umask. A file written over keeps its own mode, whatever
// the umask. The lone writer and a batch follow the one rule.
TEST_F(FileSteps, ANewFileTakesTheUmaskAndAnOldOneKeepsItsMode) {
    const mode_t saved = umask(022);
    for (const mode_t mask : {mode_t(022), mode_t(077), mode_t(0)}) {
        for (const bool batch : {false, true}) {
            SCOPED_TRACE(std::to_string(mask) + (batch ? " batch" : " lone"));
            umask(mask);
            const std::string made = In("made.txt"), kept = In("kept.txt"), own = In("own.txt");
            for (const std::string& file : {made, own}) unlink(file.c_str());
            std::ofstream(kept) << "old";
            ASSERT_EQ(chmod(kept.c_str(), 0640), 0);
            const auto write = [&](TAtomicWriteBatch* b, const std::string& path, unsigned mode) {
                return b ? b->Write(path, "new", mode) : WriteFileAtomically(path, "new", mode);
            };
            TAtomicWriteBatch writer;
            TAtomicWriteBatch* b = batch ? &writer : nullptr;
            EXPECT_EQ(write(b, made, UserFileMode), TAtomicWrite::Written);
            EXPECT_EQ(write(b, kept, UserFileMode), TAtomicWrite::Written);
            EXPECT_EQ(write(b, own, 0600), TAtomicWrite::Written);
            EXPECT_TRUE(writer.Finish());
            const auto mode = [](const std::string& path) {
                struct stat st {};
                return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 07777u;
            };
            EXPECT_EQ(mode(made), 0666u & ~mask);
            EXPECT_EQ(mode(kept), 0640u);
            EXPECT_EQ(mode(own), 0600u & ~mask);
            EXPECT_EQ(Slurp(kept), "new");
        }
    }
    umask(saved);
}
