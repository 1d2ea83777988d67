/*
 * Drives TATShell inside a throwaway data folder: its fields are filled, written out as a settings
 * record or as the MIME package and desktop entry of an extension, and mostly read back by a fresh
 * object, so that the values must come from disk. The Association fixture redirects XDG_DATA_HOME
 * and installs two process-wide hooks, one recording the desktop tool calls and one recording
 * messages; TearDown undoes all three. Setting an extension loads its association into the fields,
 * so that call has to come before the fields are assigned. Records hold texts with a length byte
 * in front, at fixed offsets.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/ATShell.h"
#include "foundation/uMsgDir.h"
#include "platform/Messages.h"

using namespace tavora;

namespace {

class RecordingResponder : public IMessageResponder {
public:
    std::vector<MessageRequest> seen;
    // Keeps a copy of the request and answers at once, so a test can count the messages and
    // compare their wording without a dialog.
    int Answer(const MessageRequest& request) override {
        seen.push_back(request);
        return idOK;
    }
};

struct Call {
    QString program;
    QStringList arguments;
};

// A file that can't be opened gives the same empty string as an empty file, so callers check
// existence or size where the difference matters.
std::string ReadBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

// Every test works in a data folder of its own: XDG_DATA_HOME points into a
// temporary folder, and the desktop tools are a fake that records its calls.
struct Association : ::testing::Test {
    QTemporaryDir dir;
    // Both values are taken while the fixture is constructed, before SetUp overwrites the
    // variable.
    QByteArray savedDataHome = qgetenv("XDG_DATA_HOME");
    // Tells an unset variable from one set to an empty text, which savedDataHome alone can't do.
    bool hadDataHome = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    QString data;
    std::vector<Call> calls;
    QByteArray xdgMimeAnswer;  // what `xdg-mime query default` prints
    RecordingResponder responder;

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // Only a name at this point: the folder is not created here, so a test can check that
        // nothing was written by checking that it doesn't exist.
        data = dir.path() + "/data";
        qputenv("XDG_DATA_HOME", QFile::encodeName(data));
        // The runner captures the fixture, so it must not stay installed after the test ends.
        // Calls are recorded before the answer is chosen, so failing ones are counted too.
        SetShellCommandRunner([this](const QString& program, const QStringList& args, QByteArray* out) {
            calls.push_back({program, args});
            if (program == "xdg-mime") {
                if (out) *out = xdgMimeAnswer;
                // No prepared answer means the query fails with a non-zero exit code; the other
                // tools succeed with 0.
                return xdgMimeAnswer.isEmpty() ? 4 : 0;
            }
            return 0;
        });
        SetMessageResponder(&responder);
    }
    void TearDown() override {
        // Both hooks refer to this fixture object and would dangle in the next test if they
        // stayed.
        SetShellCommandRunner({});
        SetMessageResponder(nullptr);
        if (hadDataHome)
            qputenv("XDG_DATA_HOME", savedDataHome);
        else
            qunsetenv("XDG_DATA_HOME");
    }
    // An executable file standing in for the program.
    std::string Program(const QString& relative) {
        const QString path = dir.path() + "/" + relative;
        // QFile creates the file but not its folders, and relative may contain some, as in "My
        // Programs/ed itor".
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n");
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // The path goes back as bytes in the file system's encoding, the form in which PathToApp
        // is compared later.
        return QFile::encodeName(path).toStdString();
    }
    // Setting the extension reads its association, so it comes first.
    static void Fill(TATShell& shell, const std::string& program) {
        // Given in capitals and without the dot on purpose; the extension reads back as ".okw".
        shell.SetExtension("OKW");
        shell.KeyName = "Tavora.Document";
        shell.TypeName = "Tavora document";
        shell.IconPath = "/opt/My Icons/tavora.png";
        shell.PathToApp = program;
        // One verb with its parameters, split by a bar; the comma closes the entry.
        shell.ShellCommands = "print|/p,";
        shell.ShowInNew = true;
    }
};

TEST(AssociationHelpers, CommaListsAndProgramCuts) {
    using V = std::vector<std::string>;
    // Empty pieces are dropped, so the closing comma adds no third entry, and neither do leading
    // or doubled commas.
    EXPECT_EQ(SplitCommaList("print|/p,edit|-e,"), (V{"print|/p", "edit|-e"}));
    EXPECT_EQ(SplitCommaList(",a,,b"), (V{"a", "b"}));
    EXPECT_EQ(SplitCommaList(""), V{});

    // The cut falls right after ".exe" in either case, but only if at least two characters follow.
    // "C:\Prog\ed.exe" has 14 characters: with " %" behind it, 16 in all, it is cut to 14, while
    // with a single blank, 15 in all, it stays whole. A command without ".exe" is returned as it
    // is.
    const std::pair<const char*, const char*> cuts[] = {
        {"C:\\Prog\\ed.exe %1", "C:\\Prog\\ed.exe"}, {"C:\\Prog\\ED.EXE /p %1", "C:\\Prog\\ED.EXE"},
        {"C:\\Prog\\ed.exe", "C:\\Prog\\ed.exe"},    {"C:\\Prog\\ed.exe %", "C:\\Prog\\ed.exe"},
        {"C:\\Prog\\ed.exe ", "C:\\Prog\\ed.exe "},  // one character after it: whole
        {"/usr/bin/ed %1", "/usr/bin/ed %1"},        {"", ""},
    };
    for (auto [command, cut] : cuts) EXPECT_EQ(CutAfterExe(command), cut) << command;
}

TEST_F(Association, SettingsRecordRoundTripsByteForByte) {
    const std::string golden = ReadBytes(TAVORA_TEST_DATA "/ATShell/settings.rec");
    // Also catches a missing data file, which ReadBytes would return as an empty string.
    ASSERT_EQ(golden.size(), TATShell::RecordSize);

    TATShell shell;
    ASSERT_TRUE(shell.ApplySettingsRecord(golden));
    EXPECT_EQ(shell.KeyName, "Tavora.Document");
    EXPECT_EQ(shell.Extension(), ".okw");
    EXPECT_EQ(shell.IconPath, "/opt/tavora/tavora.png");
    // The last character is the single byte 0xE4: texts in the record are kept as bytes and not
    // turned into UTF-8.
    EXPECT_EQ(shell.TypeName, "Tavora document \xE4");
    EXPECT_TRUE(shell.ShowInNew);
    EXPECT_EQ(shell.PathToApp, "/opt/tavora/tavora");
    EXPECT_EQ(shell.ShellCommands, "print|/p,edit|-e,");
    EXPECT_EQ(shell.ParamPos, ppAfter);
    EXPECT_FALSE(shell.QuickView);
    // Writing the fields again must give the same bytes everywhere, including the unused space
    // after each text.
    EXPECT_EQ(shell.SettingsRecord(), golden);

    const std::string file = QFile::encodeName(dir.path() + "/assoc.rec").toStdString();
    ASSERT_TRUE(shell.SaveToFile(file));
    EXPECT_EQ(ReadBytes(dir.path() + "/assoc.rec"), golden);

    // Bytes past a string's length mean nothing.
    std::string noisy = golden;
    // The key name takes 256 bytes, a length byte and 255 characters, so the extension's length
    // byte is at 256 and ".okw" at 257 to 260. Offset 261 is the first byte past it.
    noisy[256 + 1 + 4] = 'Z';
    ASSERT_TRUE(shell.ApplySettingsRecord(noisy));
    EXPECT_EQ(shell.Extension(), ".okw");
    // One byte short of RecordSize is enough for a record to be refused.
    EXPECT_FALSE(shell.ApplySettingsRecord(golden.substr(1)));
}

TEST_F(Association, SettingsRecordCutsLongTextsAndLoadsThenReadsTheDesktop) {
    TATShell shell;
    shell.KeyName = std::string(300, 'k');
    const std::string record = shell.SettingsRecord();
    // The length has to fit one byte, so 300 characters are cut to 255. The cast is needed because
    // a signed char would read as -1.
    EXPECT_EQ(static_cast<unsigned char>(record[0]), 255);
    TATShell other;
    other.ApplySettingsRecord(record);
    EXPECT_EQ(other.KeyName, std::string(255, 'k'));

    // Loading reads the association of the loaded extension: an unregistered
    // one clears what the record held.
    const std::string file = QFile::encodeName(dir.path() + "/assoc.rec").toStdString();
    QFile out(dir.path() + "/assoc.rec");
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    const std::string golden = ReadBytes(TAVORA_TEST_DATA "/ATShell/settings.rec");
    std::string unknown = golden;
    // Overwrites the length byte, 4, and the four characters of ".zqx" in place, five bytes in
    // all, so the record keeps its size and the later offsets don't move.
    unknown.replace(256, 5, std::string("\x04.zqx", 5));
    out.write(unknown.data(), static_cast<qint64>(unknown.size()));
    // Closing flushes the bytes to disk before LoadFromFile opens the same path.
    out.close();
    // False here means that the extension has no association. The record itself was read, so the
    // extension changes and no message appears, unlike the failed loads below.
    EXPECT_FALSE(other.LoadFromFile(file));
    EXPECT_EQ(other.Extension(), ".zqx");
    EXPECT_EQ(other.KeyName, "");
    EXPECT_EQ(other.PathToApp, "");
    EXPECT_TRUE(responder.seen.empty());

    // A missing or short file changes nothing and says so.
    other.KeyName = "kept";
    QFile shortFile(dir.path() + "/short.rec");
    ASSERT_TRUE(shortFile.open(QIODevice::WriteOnly));
    shortFile.write("abc");
    shortFile.close();
    for (const QString& name : {dir.path() + "/short.rec", dir.path() + "/missing.rec"}) {
        // Cleared for each name, so the count of one below belongs to this load alone.
        responder.seen.clear();
        EXPECT_FALSE(other.LoadFromFile(QFile::encodeName(name).toStdString()));
        ASSERT_EQ(responder.seen.size(), 1u);
        EXPECT_EQ(responder.seen[0].text, "Could not open " + QFile::encodeName(name).toStdString());
    }
    EXPECT_EQ(other.KeyName, "kept");
    responder.seen.clear();
    // Saving doesn't create missing folders; it fails with an error message.
    EXPECT_FALSE(other.SaveToFile(QFile::encodeName(dir.path() + "/no/such/folder/x.rec").toStdString()));
    ASSERT_EQ(responder.seen.size(), 1u);
    EXPECT_EQ(responder.seen[0].kind, MessageKind::Error);
}

TEST_F(Association, RegisterWritesTheTypeAndTheHandlerAndReadsThemBack) {
    struct Case {
        QString program;  // below the temporary folder
        TParamPos paramPos;
        const char* printExec;  // the print action's Exec after the quoted program
    };
    // The programs cover a blank, then the characters that need escaping in Exec, then a non-ASCII
    // name. ppBefore puts the verb's parameters ahead of the file, as in "/p %f", and ppAfter
    // behind it, as in "%f /p".
    const Case cases[] = {
        {"My Programs/ed itor", ppBefore, " /p %f"},
        {"odd/we\"ird $name 100%", ppAfter, " %f /p"},
        {QString::fromUtf8("Programmes/\u00E9diteur"), ppBefore, " /p %f"},  // read back byte for byte
    };
    for (const Case& c : cases) {
        // The cases share one fixture and one key name, so each registers over the files of the
        // case before and needs an empty call log.
        calls.clear();
        const std::string program = Program(c.program);
        TATShell shell;
        Fill(shell, program);
        shell.ParamPos = c.paramPos;
        EXPECT_EQ(shell.Extension(), ".okw");
        ASSERT_TRUE(shell.CanRegister());
        shell.Register();

        // The type: one glob for the extension, the description as comment.
        QFile xml(TATShell::PackagePathFor("Tavora.Document"));
        ASSERT_TRUE(xml.open(QIODevice::ReadOnly)) << xml.fileName().toStdString();
        EXPECT_EQ(xml.fileName(), data + "/mime/packages/tavora-tavora.document.xml");
        QXmlStreamReader reader(&xml);
        QStringList globs;
        QString type, comment;
        while (!reader.atEnd()) {
            if (reader.readNext() != QXmlStreamReader::StartElement) continue;
            if (reader.name() == u"mime-type") type = reader.attributes().value("type").toString();
            if (reader.name() == u"glob") globs << reader.attributes().value("pattern").toString();
            // readElementText moves the reader on to the closing tag, so this test stays the last
            // one in the loop.
            if (reader.name() == u"comment") comment = reader.readElementText();
        }
        // atEnd is also true after a parse error, so the loop alone doesn't prove that the XML is
        // well formed.
        EXPECT_FALSE(reader.hasError());
        EXPECT_EQ(type, "application/x-tavora.document");
        EXPECT_EQ(globs, QStringList{"*.okw"});
        EXPECT_EQ(comment, "Tavora document");

        // The handler: the program quoted in Exec with %f, one action per verb.
        const QString desktop = QString::fromUtf8(ReadBytes(TATShell::DesktopPathFor("Tavora.Document")));
        QString quoted = QFile::decodeName(QByteArray::fromStdString(program));
        // The backslash goes first, or the ones added for the quote and the dollar sign would be
        // doubled again. we"ird $name 100% becomes we\"ird \$name 100%%.
        quoted.replace("\\", "\\\\").replace("\"", "\\\"").replace("$", "\\$").replace("%", "%%");
        quoted = "\"" + quoted + "\"";
        // Doubling every backslash once more turns we\"ird \$name into we\\"ird \\$name, which is
        // how the line stands in the file.
        quoted.replace("\\", "\\\\");  // and the key file's own escaping
        const QStringList lines = desktop.split('\n');
        EXPECT_TRUE(lines.contains("Exec=" + quoted + " %f")) << desktop.toStdString();
        EXPECT_TRUE(lines.contains("MimeType=application/x-tavora.document;"));
        EXPECT_TRUE(lines.contains("Actions=print;"));
        EXPECT_TRUE(lines.contains("Exec=" + quoted + c.printExec)) << desktop.toStdString();
        EXPECT_TRUE(lines.contains("Icon=/opt/My Icons/tavora.png"));

        // The desktop's caches are rebuilt, with argument lists.
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[0].program, "update-mime-database");
        EXPECT_EQ(calls[0].arguments, QStringList{data + "/mime"});
        EXPECT_EQ(calls[1].program, "update-desktop-database");
        EXPECT_EQ(calls[1].arguments, QStringList{data + "/applications"});

        TATShell read;
        read.SetExtension("okw");
        EXPECT_EQ(read.KeyName, "Tavora.Document");
        EXPECT_EQ(read.TypeName, "Tavora document");
        EXPECT_EQ(read.IconPath, "/opt/My Icons/tavora.png");
        EXPECT_EQ(read.PathToApp, program);
        // The parameters are what remains once the file placeholder is taken out. "/p %f" leaves
        // "/p" with its blank, while "%f /p" leaves "/p" alone.
        EXPECT_EQ(read.ShellCommands, c.paramPos == ppBefore ? "print|/p ," : "print|/p,");
        EXPECT_TRUE(read.ShowInNew);
        EXPECT_FALSE(read.QuickView);
        std::string app;
        read.GetAssociatedApp(app);
        EXPECT_EQ(app, program);
    }
}

TEST_F(Association, NothingIsWrittenWithoutTheProgram) {
    // The using declaration makes WriteAssociation callable from the test, so the check for the
    // program can be tried without going through Register.
    struct Writer : TATShell {
        using TATShell::WriteAssociation;
    } shell;
    Fill(shell, "/no/such/program");
    EXPECT_FALSE(shell.CanRegister());
    shell.Register();
    EXPECT_FALSE(shell.WriteAssociation(data, ".okw", "/no/such/program", false, "T", "K", "i"));
    // One message in total for Register and the direct write together.
    ASSERT_EQ(responder.seen.size(), 1u);
    EXPECT_EQ(responder.seen[0].text, "Error: Program not found: /no/such/program");
    EXPECT_FALSE(QFileInfo::exists(data));
    EXPECT_TRUE(calls.empty());
}

TEST_F(Association, UnregisterUnlinksOrRemoves) {
    const std::string program = Program("bin/tavora");
    {
        TATShell shell;
        Fill(shell, program);
        shell.Register();
    }
    calls.clear();
    // A new object knows the registration only from what SetExtension reads off the disk.
    TATShell shell;
    shell.SetExtension(".okw");
    // The first argument removes the files, the second notifies the desktop, seen as the two cache
    // calls below.
    shell.Unregister(false, true);
    // The type stays, the extension no longer points at it.
    EXPECT_TRUE(QFileInfo::exists(TATShell::PackagePathFor("Tavora.Document")));
    EXPECT_TRUE(QFileInfo::exists(TATShell::DesktopPathFor("Tavora.Document")));
    // A missing file would pass this check as well, so the existence checks above have to stay.
    EXPECT_FALSE(QString::fromUtf8(ReadBytes(TATShell::PackagePathFor("Tavora.Document"))).contains("*.okw"));
    EXPECT_EQ(calls.size(), 2u);
    TATShell read;
    read.SetExtension(".okw");
    EXPECT_EQ(read.KeyName, "");
    EXPECT_FALSE(read.ReadAssociation());

    // Registered again, then removed with its files and no notification.
    Fill(shell, program);
    shell.Register();
    calls.clear();
    shell.Unregister(true, false);
    EXPECT_FALSE(QFileInfo::exists(TATShell::PackagePathFor("Tavora.Document")));
    EXPECT_FALSE(QFileInfo::exists(TATShell::DesktopPathFor("Tavora.Document")));
    EXPECT_TRUE(calls.empty());
}

TEST_F(Association, BackupAndRestore) {
    const std::string program = Program("bin/tavora");
    TATShell shell;
    shell.SetExtension(".okw");
    EXPECT_FALSE(shell.BackupToKey("Software\\Tavora\\Backup"));  // nothing registered yet
    Fill(shell, program);
    shell.Register();
    ASSERT_TRUE(shell.BackupToKey("Software\\Tavora\\Backup"));
    // A key path never leaves the backup folder.
    EXPECT_TRUE(QFileInfo::exists(data + "/tavora/association-backups/Software/Tavora/Backup"));
    // The parent steps are dropped and only "escape" remains as the name, while the backslashes of
    // an ordinary key become folders.
    ASSERT_TRUE(shell.BackupToKey("..\\..\\escape"));
    EXPECT_TRUE(QFileInfo::exists(data + "/tavora/association-backups/escape"));

    // With the files gone, whatever is read further down can only come from the restored backup.
    shell.Unregister(true, false);
    // A key without a backup fails and leaves the object's extension alone.
    EXPECT_FALSE(shell.RestoreFromKey("Software\\Other"));
    EXPECT_EQ(shell.Extension(), ".okw");
    ASSERT_TRUE(shell.RestoreFromKey("Software\\Tavora\\Backup"));
    TATShell read;
    read.SetExtension(".okw");
    EXPECT_EQ(read.KeyName, "Tavora.Document");
    EXPECT_EQ(read.PathToApp, program);
    // Every read leaves the blank before "%1" with the parameters, as it
    // always has; blanks between arguments change nothing.
    EXPECT_EQ(QString::fromStdString(read.ShellCommands).remove(' '), "print|/p,");
}

TEST_F(Association, DesktopTypesAreLookedUpThroughXdgMime) {
    QDir().mkpath(data + "/applications");
    QFile viewer(data + "/applications/viewer.desktop");
    ASSERT_TRUE(viewer.open(QIODevice::WriteOnly));
    viewer.write("[Desktop Entry]\nType=Application\nName=Viewer\nExec=/usr/bin/viewer %U\nMimeType=image/jpeg;\n");
    viewer.close();
    // The tool's output ends in a newline, which has to be trimmed before the name can match a
    // file.
    xdgMimeAnswer = "viewer.desktop\n";

    TATShell shell;
    shell.SetExtension(".JPG");
    std::string app;
    shell.GetAssociatedApp(app);
    // The %U placeholder is not part of the program.
    EXPECT_EQ(app, "/usr/bin/viewer");
    EXPECT_EQ(shell.Extension(), ".jpg");
    // Guards back() below, which is undefined on an empty vector.
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().program, "xdg-mime");
    EXPECT_EQ(calls.back().arguments, (QStringList{"query", "default", "image/jpeg"}));

    // No program for the type: its description; an unknown extension: "".
    xdgMimeAnswer.clear();
    shell.GetAssociatedApp(app);
    // The wording of the description is not fixed here, so it only has to be there and differ from
    // the earlier program.
    EXPECT_FALSE(app.empty());
    EXPECT_NE(app, "/usr/bin/viewer");
    shell.SetExtension(".zqx-unknown");
    shell.GetAssociatedApp(app);
    // The text left in app by the previous call must be overwritten, not kept.
    EXPECT_EQ(app, "");
    EXPECT_EQ(shell.KeyName, "");
}

}  // namespace
