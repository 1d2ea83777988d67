/*
 * Checks helpers that deal with the user, the file system and process-wide settings, from message
 * boxes and folder deletion to file search, icons and shortcuts. ScriptedResponder takes the place
 * of the real box, and the WithResponder fixture installs it for one test; the temp folder test
 * uses the same fixture to catch an error box. Small guard classes change an environment variable
 * or the temp root and put it back on leaving the scope. TreeFixture builds a folder tree with
 * read-only entries and links leading out of it, to see what a deletion takes and what it leaves.
 * The icon tests compare a lookup counter with its earlier value, because the icon cache lasts
 * from one test to the next.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <deque>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/uMsgDir.h"
#include "platform/Desktop.h"
#include "platform/Environment.h"

using namespace tavora;
namespace fs = std::filesystem;

namespace {

// Records every box and answers from a script (idOK once the script is used up).
class ScriptedResponder : public IMessageResponder {
public:
    std::vector<MessageRequest> seen;
    std::deque<int> answers;
    bool throwing = false;

    int Answer(const MessageRequest& request) override {
        // Recorded before the throw, so a test can also count the boxes that failed.
        seen.push_back(request);
        if (throwing) throw std::runtime_error("box failed");
        if (answers.empty()) return idOK;
        int a = answers.front();
        answers.pop_front();
        return a;
    }
};

struct WithResponder : ::testing::Test {
    ScriptedResponder responder;
    // Copied while the fixture is constructed, before a test body can change the global caption.
    std::string savedCaption = QuestionCaption;
    void SetUp() override { SetMessageResponder(&responder); }
    void TearDown() override {
        // The responder is a member of the fixture and is about to be destroyed, so the global
        // pointer to it must be cleared first.
        SetMessageResponder(nullptr);
        QuestionCaption = savedCaption;
    }
};

// Sets an environment variable for one test.
class ScopedEnv {
public:
    // The old state is read in the initialisers, before the body overwrites the variable.
    ScopedEnv(const char* name, const QByteArray& value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
        qputenv(name, value);
    }
    ~ScopedEnv() {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

private:
    // Kept as a bare pointer, so the name must outlive the guard; a string literal does.
    const char* name_;
    bool had_;
    QByteArray old_;
};

// Points the temp root somewhere else for one test.
class ScopedTempRoot {
public:
    explicit ScopedTempRoot(const QString& path) : old_(CurrentEnvironment().tempRoot) {
        // The temp root is kept with a trailing slash, which the expected value of GetTempFolder
        // shows as well.
        CurrentEnvironment().tempRoot = QFile::encodeName(path).toStdString() + "/";
    }
    ~ScopedTempRoot() { CurrentEnvironment().tempRoot = old_; }

private:
    std::string old_;
};

// Without rel the folder comes back with no trailing slash, so callers add their own before a
// name.
std::string Path(const QTemporaryDir& dir, const char* rel = "") {
    std::string p = QFile::encodeName(dir.path()).toStdString();
    return *rel ? p + "/" + rel : p;
}

void WriteFile(const std::string& path, const std::string& bytes = "x") {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadFile(const std::string& path) {
    // A missing file reads as an empty string, so a comparison with the expected content fails
    // instead of throwing.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// ---- Message boxes -------------------------------------------------------

using MessageBoxTest = WithResponder;

TEST_F(MessageBoxTest, EveryKindReachesTheResponderWithItsCaptionAndAnswer) {
    QuestionCaption = "TAVORA";
    struct Case {
        std::function<int(const std::string&)> call;
        MessageKind kind;
        std::string caption;
        int scripted;
        int expected;
    };
    // Adapts the boxes that return nothing to the signature of the table. The fixed -1 fills the
    // column for the expected answer.
    auto none = [](void (*f)(const std::string&)) {
        return [f](const std::string& t) {
            f(t);
            return -1;
        };
    };
    // AskYesNo and AskYesNoCancel can also be called with a default button. The lambdas fix the
    // call with the text alone, in the form the table needs.
    auto yesNo = [](const std::string& t) { return AskYesNo(t); };
    auto yesNoCancel = [](const std::string& t) { return AskYesNoCancel(t); };
    // QuestionCaption shows up in the first two question kinds but not in YesNoAll, which has an
    // empty caption like a plain message.
    const std::vector<Case> cases = {
        {none(ShowInfo), MessageKind::Info, "Information", idOK, -1},
        {none(ShowWarning), MessageKind::Warning, "Warning!", idOK, -1},
        {none(ShowError), MessageKind::Error, "Error!", idOK, -1},
        {none(ShowMessage), MessageKind::Plain, "", idOK, -1},
        {yesNo, MessageKind::YesNo, "TAVORA", idYes, idYes},
        {yesNo, MessageKind::YesNo, "TAVORA", idNo, idNo},
        {yesNoCancel, MessageKind::YesNoCancel, "TAVORA", idCancel, idCancel},
        {yesNoCancel, MessageKind::YesNoCancel, "TAVORA", idYes, idYes},
        {AskYesNoAll, MessageKind::YesNoAll, "", idAll, idAll},
        {AskYesNoAll, MessageKind::YesNoAll, "", idNo, idNo},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        // Mixes a lone \r, a \r\n and the byte E8, which is not valid UTF-8 by itself, so any
        // conversion of breaks or encoding on the way would show.
        const std::string text = "line one\rline " + std::to_string(i) + "\r\n\xe8";
        responder.answers = {c.scripted};
        EXPECT_EQ(c.call(text), c.expected) << i;
        // Requests pile up over the loop, so i + 1 means exactly one box for this call. It is an
        // ASSERT because back() on an empty vector is undefined.
        ASSERT_EQ(responder.seen.size(), i + 1);
        const MessageRequest& r = responder.seen.back();
        EXPECT_EQ(r.kind, c.kind) << i;
        EXPECT_EQ(r.caption, c.caption) << i;
        EXPECT_EQ(r.text, text) << i;  // passed on unchanged, bytes and breaks
        // Zero stands for a call that named no default button.
        EXPECT_EQ(r.defaultButton, 0) << i;
    }
    // A question whose Yes loses data asks for No under Enter.
    responder.answers = {idYes};
    EXPECT_EQ(AskYesNo("Delete?", idNo), idYes);
    EXPECT_EQ(responder.seen.back().defaultButton, idNo);
    responder.answers = {idCancel};
    EXPECT_EQ(AskYesNoCancel("Replace?", idNo), idCancel);
    EXPECT_EQ(responder.seen.back().defaultButton, idNo);
}

TEST_F(MessageBoxTest, QuestionsBeforeTheMainWindowHaveAnEmptyCaption) {
    QuestionCaption.clear();
    AskYesNo("Save?");
    AskYesNoCancel("Save?");
    ASSERT_EQ(responder.seen.size(), 2u);
    EXPECT_EQ(responder.seen[0].caption, "");
    EXPECT_EQ(responder.seen[1].caption, "");
}

TEST_F(MessageBoxTest, ShowInfoSwallowsAFailingBoxOthersDoNot) {
    responder.throwing = true;
    EXPECT_NO_THROW(ShowInfo("hello"));
    EXPECT_THROW(ShowError("hello"), std::runtime_error);
    // Both boxes reached the responder, so ShowInfo did try to show its box and caught the
    // exception.
    EXPECT_EQ(responder.seen.size(), 2u);
}

TEST(MessageDefaults, WithoutAResponderNothingGoesAhead) {
    // This test runs without the fixture and clears the pointer itself, so it does not depend on
    // what ran before.
    SetMessageResponder(nullptr);
    EXPECT_EQ(AskYesNo("?"), idNo);
    EXPECT_EQ(AskYesNoCancel("?"), idCancel);
    EXPECT_EQ(AskYesNoAll("?"), idNo);
}

// ---- Deleting folders ----------------------------------------------------

namespace {

// root/ a/b/deep.txt, ro.txt (read-only), rodir/ (read-only, with a file),
// to-file -> outside/target.txt, to-dir -> outside/
struct TreeFixture : ::testing::Test {
    QTemporaryDir base;
    std::string root, outside;

    void SetUp() override { Build("root"); }

    // Can be called again within a test: root and outside then name the newest tree. The outside
    // folder is a sibling of root and not inside it, so it can be reached from the tree through
    // the links alone.
    void Build(const std::string& name) {
        ASSERT_TRUE(base.isValid());
        root = Path(base) + "/" + name;
        outside = root + "-outside";
        fs::create_directories(root + "/a/b");
        fs::create_directories(root + "/rodir");
        fs::create_directories(outside);
        WriteFile(root + "/a/b/deep.txt");
        WriteFile(root + "/ro.txt");
        WriteFile(root + "/rodir/inner.txt");
        WriteFile(outside + "/target.txt", "keep me");
        // Modes come after the files are written, as a folder with mode 0555 takes no new entries.
        // Removing inner.txt also needs write permission on rodir, so for an ordinary user the
        // deletion succeeds only after lifting that mode.
        chmod((root + "/ro.txt").c_str(), 0444);
        chmod((root + "/rodir/inner.txt").c_str(), 0444);
        chmod((root + "/rodir").c_str(), 0555);
        fs::create_symlink(outside + "/target.txt", root + "/to-file");
        fs::create_directory_symlink(outside, root + "/to-dir");
    }

    void ExpectOutsideUntouched() {
        EXPECT_EQ(ReadFile(outside + "/target.txt"), "keep me");
        EXPECT_TRUE(fs::is_directory(outside));
    }
};

}  // namespace

using DeleteFolderTreeTest = TreeFixture;

TEST_F(DeleteFolderTreeTest, RemovesTheWholeTreeWhateverTheSpelling) {
    const std::vector<std::string> spellings = {"", "/", "\\", "/.", "/a/.."};
    int n = 0;
    for (const std::string& suffix : spellings) {
        SCOPED_TRACE("suffix '" + suffix + "'");
        // Each deletion uses up its tree, so every spelling gets a new one, tree0 to tree4.
        Build("tree" + std::to_string(n++));
        DeleteFolderTree(root + suffix);
        // symlink_status looks at the entry itself. A plain exists(root) follows links and would
        // miss a dangling one left behind.
        EXPECT_FALSE(fs::exists(fs::symlink_status(root)));
        ExpectOutsideUntouched();
    }
}

TEST_F(DeleteFolderTreeTest, BackslashSeparatorsAreAccepted) {
    std::string windowsStyle = root;
    // Replaces every slash, the leading one too, so the absolute path /tmp/x is passed as \tmp\x.
    std::replace(windowsStyle.begin(), windowsStyle.end(), '/', '\\');
    DeleteFolderTree(windowsStyle);
    EXPECT_FALSE(fs::exists(fs::symlink_status(root)));
    ExpectOutsideUntouched();
}

TEST_F(DeleteFolderTreeTest, ALinkGivenAsTheFolderLosesOnlyTheLink) {
    // to-dir leads to the outside folder. The deletion has to remove the entry without following
    // it, and the rest of the tree stays.
    DeleteFolderTree(root + "/to-dir");
    EXPECT_FALSE(fs::exists(fs::symlink_status(root + "/to-dir")));
    ExpectOutsideUntouched();
    EXPECT_TRUE(fs::exists(root + "/a/b/deep.txt"));
}

TEST_F(DeleteFolderTreeTest, RefusesEmptyAndTheHomeFolder) {
    // Makes the tree itself the home folder for this test; the guard puts the real value back at
    // the end.
    ScopedEnv home("HOME", QFile::encodeName(QString::fromStdString(root)));
    DeleteFolderTree("");
    // All of these name the home folder, so it has to be recognised by the path they resolve to
    // and not by comparing the text.
    for (const std::string& spelling : {root, root + "/", root + "/.", root + "/a/..", root + "\\"}) {
        DeleteFolderTree(spelling);
        EXPECT_TRUE(fs::exists(root + "/a/b/deep.txt")) << spelling;
    }
    // A folder that holds the home folder would take it with it.
    DeleteFolderTree(Path(base));
    EXPECT_TRUE(fs::exists(root + "/a/b/deep.txt"));
}

TEST(DeleteFolderFiles, RemovesFilesAndLinksButKeepsSubfolders) {
    QTemporaryDir dir;
    const std::string d = Path(dir);
    fs::create_directories(d + "/sub");
    WriteFile(d + "/one.txt");
    WriteFile(d + "/sub/kept.txt");
    // A link to a folder counts as a link and goes, while the folder it leads to stays with its
    // content.
    fs::create_directory_symlink(d + "/sub", d + "/link");
    DeleteFolderFiles(d);
    EXPECT_FALSE(fs::exists(d + "/one.txt"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(d + "/link")));
    EXPECT_TRUE(fs::exists(d + "/sub/kept.txt"));
}

// ---- Finding, copying and measuring files --------------------------------

TEST(FirstFileMatching, MasksInNameOrderSkippingFolders) {
    QTemporaryDir dir;
    const std::string d = Path(dir);
    for (const char* name : {"README", "a.TXT", "b.txt", "x"}) WriteFile(d + "/" + name);
    fs::create_directories(d + "/sub.txt");
    fs::create_directories(d + "/only-dirs.doc");
    struct Case {
        const char* mask;
        const char* expected;
    };
    // README comes before a.TXT, so capitals sort ahead of small letters although the masks ignore
    // case. *.* also takes names without a dot. Both s* and *.doc fit nothing but folders and
    // therefore give an empty result.
    const Case cases[] = {
        {"*.*", "README"}, {"*", "README"}, {"*.txt", "a.TXT"}, {"B.*", "b.txt"},
        {"?", "x"},        {"s*", ""},      {"*.doc", ""},      {"r??dme", "README"},
    };
    for (const Case& c : cases) {
        const std::string expected = *c.expected ? d + "/" + c.expected : "";
        // The folder may be given with or without its trailing slash; the result has a single
        // slash either way.
        EXPECT_EQ(FirstFileMatching(d, c.mask), expected) << c.mask;
        EXPECT_EQ(FirstFileMatching(d + "/", c.mask), expected) << c.mask;
    }
    EXPECT_EQ(FirstFileMatching(d + "/missing", "*.*"), "");
}

TEST(MatchesFileMask, Wildcards) {
    struct Case {
        const char* name;
        const char* mask;
        bool match;
    };
    // A star may stand for no characters, so ac fits a*c, while a ? needs exactly one, so ac does
    // not fit a?c. In the name itself a star is an ordinary character.
    const Case cases[] = {
        {"a.b.c", "*.c", true},    {"abc", "a*c", true}, {"ac", "a*c", true}, {"ab", "a*c", false},
        {"abc", "a?c", true},      {"ac", "a?c", false}, {"*ab", "*b", true}, {"noext", "*.*", true},
        {"noext", "*.txt", false}, {"", "*", true},      {"", "?", false},    {"Doc.HTM", "*.htm", true},
    };
    for (const Case& c : cases) EXPECT_EQ(MatchesFileMask(c.name, c.mask), c.match) << c.name << " " << c.mask;
}

TEST(CopyFileOverwrite, ReplacesTheDestinationAndFailsCleanly) {
    QTemporaryDir dir;
    const std::string src = Path(dir, "src.bin"), dst = Path(dir, "dst.bin");
    // The length 9 keeps the zero byte and what follows it, so a copy that stopped at the zero
    // would be noticed.
    WriteFile(src, std::string("new\0bytes", 9));
    WriteFile(dst, "old");
    EXPECT_TRUE(CopyFileOverwrite(src, dst));
    EXPECT_EQ(ReadFile(dst), std::string("new\0bytes", 9));

    // Put back so that the failing copies below have something to preserve: a failure must leave
    // the old destination as it was.
    WriteFile(dst, "old");
    EXPECT_FALSE(CopyFileOverwrite(Path(dir, "missing"), dst));
    EXPECT_FALSE(CopyFileOverwrite(Path(dir), dst));  // a folder is no file
    EXPECT_EQ(ReadFile(dst), "old");
    EXPECT_EQ(fs::directory_iterator(Path(dir)) == fs::directory_iterator(), false);
    int files = 0;
    for (auto& e : fs::directory_iterator(Path(dir))) files += e.is_regular_file();
    EXPECT_EQ(files, 2);  // no temporary left behind
}

TEST(FileSizeOf, SizesAbove4GiBMasksFoldersAndMissingFiles) {
    QTemporaryDir dir;
    const std::string big = Path(dir, "big.bin");
    // 5 * 2^30 + 123 = 5368709243, more than 32 bits can hold. The 64-bit operand keeps the shift
    // itself from overflowing.
    const std::int64_t size = (std::int64_t{5} << 30) + 123;
    int fd = open(big.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, size), 0);  // sparse: takes no space
    close(fd);
    WriteFile(Path(dir, "small.txt"), "12345");

    EXPECT_EQ(FileSizeOf(big), size);
    // The last part of the path may be a mask. A folder, a mask without a match and an empty name
    // all give 0, so 0 does not tell an empty file from a missing one.
    EXPECT_EQ(FileSizeOf(Path(dir, "*.bin")), size);
    EXPECT_EQ(FileSizeOf(Path(dir, "s?all.*")), 5);
    EXPECT_EQ(FileSizeOf(Path(dir)), 0);
    EXPECT_EQ(FileSizeOf(Path(dir, "nothing.*")), 0);
    EXPECT_EQ(FileSizeOf(""), 0);
}

TEST(JoinParams, FromAnIndexToTheFirstEmptyArgument) {
    // A document name with a blank in it arrives as two arguments, and joining from index 2
    // restores "My Document.okw".
    SetCommandLine({"/usr/bin/tavora", "/PRINT", "My", "Document.okw"});
    struct Case {
        int index;
        const char* expected;
    };
    const Case cases[] = {
        {0, "/usr/bin/tavora /PRINT My Document.okw"},
        {1, "/PRINT My Document.okw"},
        {2, "My Document.okw"},
        {3, "Document.okw"},
        {4, ""},
        {-1, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(JoinParams(c.index), c.expected) << c.index;

    // The empty argument at index 2 ends the joining, so b is left out.
    SetCommandLine({"tavora", "a", "", "b"});
    EXPECT_EQ(JoinParams(1), "a");
    SetCommandLine({});
    EXPECT_EQ(JoinParams(0), "");
}

// ---- Icons ---------------------------------------------------------------

TEST(FileIconIndex, ProgramsAndBareNamesNeedNoLookupOneLookupPerExtension) {
    QTemporaryDir temp;
    // Declared after temp and so destroyed before it: the old root is back before the directory is
    // removed.
    ScopedTempRoot root(temp.path());
    const int before = ShellIconLookups;

    // Index 3 is given without a lookup to .exe names and to names with no extension. A dot in a
    // folder part does not count, with either separator: dir.d/noext and c:\x.y\z have none.
    for (const char* name : {"", "setup.exe", "SETUP.EXE", "README", "dir.d/noext", "c:\\x.y\\z"})
        EXPECT_EQ(FileIconIndex(name), 3) << name;
    EXPECT_EQ(ShellIconLookups, before);

    const int html = FileIconIndex("page.htm");
    // Holds as long as nothing earlier in the process has asked for .htm, since a cached extension
    // needs no new lookup. The same goes for .png below.
    EXPECT_EQ(ShellIconLookups, before + 1);
    // The cache key is the extension in small letters, so INDEX.HTM in another folder finds the
    // entry made for page.htm.
    EXPECT_EQ(FileIconIndex("C:\\Site\\INDEX.HTM"), html);
    EXPECT_EQ(ShellIconLookups, before + 1);
    EXPECT_EQ(FileIconCache.at(".htm"), html);
    EXPECT_NE(IconName(html), "");

    const int png = FileIconIndex("photo.png");
    EXPECT_EQ(ShellIconLookups, before + 2);
    EXPECT_NE(png, html);

    // Nothing is written into the temp folder on the way.
    EXPECT_TRUE(QDir(temp.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
}

TEST(FileIconIndex, RegisteredExtensionsAreKeptAndNotReplaced) {
    const int before = ShellIconLookups;
    // The first registration wins: .QQZ1 and .qqz1 are one key, so 17 stays and 18 is ignored.
    RegisterExtensionIcon("x.QQZ1", 17);
    RegisterExtensionIcon("y.qqz1", 18);
    EXPECT_EQ(FileIconIndex("z.qqz1"), 17);
    EXPECT_EQ(ShellIconLookups, before);
}

TEST(FolderIconIndex, AskedOnce) {
    const int before = ShellIconLookups;
    const int folder = FolderIconIndex();
    EXPECT_EQ(FolderIconIndex(), folder);
    // Two calls but one lookup. This needs the first call in the process to be the one above, as
    // the index is remembered from then on.
    EXPECT_EQ(ShellIconLookups, before + 1);
    EXPECT_EQ(IconFallbackName(folder), "folder");
}

// ---- Special folders -----------------------------------------------------

TEST_F(MessageBoxTest, TempFolderIsCreatedOrReported) {
    QTemporaryDir base;
    {
        // Neither made nor here exists yet, so both levels have to be created.
        ScopedTempRoot root(base.path() + "/made/here");
        EXPECT_EQ(GetTempFolder(), Path(base, "made/here/"));
        EXPECT_TRUE(fs::is_directory(Path(base, "made/here")));
    }
    WriteFile(Path(base, "file"));
    {
        ScopedTempRoot root(base.path() + "/file/sub");
        const std::string path = Path(base, "file/sub/");
        // file is a regular file, so no folder can be created below it. The path is returned all
        // the same and the failure is told in a box.
        EXPECT_EQ(GetTempFolder(), path);
    }
    // Exactly one box over the whole test, so the successful call above showed none.
    ASSERT_EQ(responder.seen.size(), 1u);
    EXPECT_EQ(responder.seen[0].kind, MessageKind::Error);
    EXPECT_EQ(responder.seen[0].text, "The system can not create a temporary folder (" + Path(base, "file/sub/") +
                                          "). Please correct and/or increase the powers of your MSWindows user.");
}

TEST(SpecialFolders, KindsWithAndWithoutACounterpart) {
    // Kinds without a counterpart give an empty string, with no error and no fallback folder.
    for (int kind : {0, 2, 3, 8, 10, 255}) EXPECT_EQ(GetShellFolder(TShellFolder(kind)), "") << kind;
    for (int kind : {1, 4, 5, 6, 7, 9}) {
        const std::string folder = GetShellFolder(TShellFolder(kind));
        EXPECT_FALSE(folder.empty()) << kind;
        // Shell folders come without a trailing slash, whereas GetStartMenuProgramsFolder below
        // adds one.
        EXPECT_NE(folder.back(), '/') << kind;
    }
    EXPECT_EQ(GetShellFolder(TShellFolder::StartMenu), GetShellFolder(TShellFolder::Programs));
    EXPECT_TRUE(GetShellFolder(TShellFolder::Startup).ends_with("/autostart"));
    EXPECT_EQ(GetStartMenuProgramsFolder(), GetShellFolder(TShellFolder::Programs) + "/");
    EXPECT_EQ(GetWindowsFolder(), "");
}

// ---- Shortcuts -----------------------------------------------------------

TEST(Shortcuts, LinkRoundTripAndNothingSavedWithoutAFolder) {
    QTemporaryDir dir;
    const std::string folder = Path(dir) + "/";
    WriteFile(folder + "prog");

    // The .lnk ending is dropped when the link is made: it is called Tavora on disk, and
    // ResolveShortcut finds it under both names.
    EXPECT_TRUE(CreateShortcut(folder + "prog", "Tavora.lnk", TShellFolder::Desktop, folder));
    EXPECT_EQ(fs::read_symlink(folder + "Tavora").string(), folder + "prog");
    EXPECT_EQ(ResolveShortcut(folder + "Tavora.lnk", TShellFolder::Desktop), folder + "prog");
    EXPECT_EQ(ResolveShortcut(folder + "Tavora", TShellFolder::Desktop), folder + "prog");

    // A second shortcut of the same name replaces the link.
    EXPECT_TRUE(CreateShortcut(folder + "other", "Tavora", TShellFolder::Desktop, Path(dir)));
    // The file other is never created, so a link may be made to and resolved from a target that
    // does not exist. The folder was also given without its slash this time.
    EXPECT_EQ(ResolveShortcut(folder + "Tavora", TShellFolder::Desktop), folder + "other");
    // A real file of that name is never replaced.
    WriteFile(folder + "Doc");
    EXPECT_FALSE(CreateShortcut(folder + "prog", "Doc.lnk", TShellFolder::Desktop, folder));
    EXPECT_EQ(ReadFile(folder + "Doc"), "x");

    // Empty folder and a kind without a folder: nothing is saved anywhere.
    const fs::path cwd = fs::current_path();
    // With the test folder as current directory, a link wrongly saved under a relative name would
    // land here and change the count.
    fs::current_path(Path(dir));
    const auto count = [&] { return std::distance(fs::directory_iterator(folder), fs::directory_iterator()); };
    const auto entries = count();
    for (int kind : {0, 2, 3, 8})
        EXPECT_FALSE(CreateShortcut(folder + "prog", "Lost.lnk", TShellFolder(kind), "")) << kind;
    EXPECT_EQ(count(), entries);
    EXPECT_EQ(ResolveShortcut("Lost.lnk", TShellFolder::QuickLaunch), "");
    // Must be undone before dir is destroyed, or the process would be left in a deleted directory.
    fs::current_path(cwd);
    EXPECT_EQ(ResolveShortcut(folder + "prog", TShellFolder::Desktop), "");  // not a link
}
