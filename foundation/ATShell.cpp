/*
 * Ties a file extension to a program on a freedesktop.org desktop. A type consists of two files
 * below a data root: a MIME package with the globs and a desktop entry with the program, icon and
 * verbs. Both are named after an id derived from the key name, and FindPackage leads from an
 * extension to that id. Reading tries such a package first, then the desktop's own types through
 * xdg-mime. Backups are the same two files below another root, so ReadFrom and WriteAssociation
 * serve both. The fields of TATShell carry the settings between reading and writing.
 */
#include "foundation/ATShell.h"
#include "foundation/TextConvert.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <optional>

#include "foundation/CodePage.h"
#include "foundation/uMessageText.h"
#include "foundation/uMsgDir.h"
#include "platform/Desktop.h"
#include "platform/Environment.h"
#include "platform/RecentDocs.h"

namespace tavora {

// ---- External desktop tools ------------------------------------------------------

namespace {

// A static inside the function is created on first use, so a runner can be set whatever the order
// in which other globals are initialised. An empty runner means that the installed tools are run.
TShellCommandRunner& Runner() {
    static TShellCommandRunner runner;
    return runner;
}

// Returns the tool's exit code, or -1 when it is not installed, does not start within 10 seconds,
// does not finish within 60, or crashes. On the early failures the output is left untouched.
int RunInstalledTool(const QString& program, const QStringList& arguments, QByteArray* output) {
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty()) return -1;
    QProcess process;
    process.setProgram(path);
    process.setArguments(arguments);
    // An empty standard input keeps a tool that asks a question from waiting for an answer.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(10000)) return -1;
    if (!process.waitForFinished(60000)) {
        process.kill();
        // The killed process is waited for, so that it has normally ended before the QProcess
        // object is destroyed.
        process.waitForFinished(5000);
        return -1;
    }
    if (output) *output = process.readAllStandardOutput();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

}  // namespace

void SetShellCommandRunner(TShellCommandRunner runner) { Runner() = std::move(runner); }

// A runner that has been set replaces the real tools completely; there is no fallback to them when
// it reports a failure.
int RunShellCommand(const QString& program, const QStringList& arguments, QByteArray* output) {
    if (Runner()) return Runner()(program, arguments, output);
    return RunInstalledTool(program, arguments, output);
}

// ---- Helpers ---------------------------------------------------------------------

std::vector<std::string> SplitCommaList(std::string_view text) {
    // Empty items are dropped, so "a,,b," gives "a" and "b". The closing comma that VerbsText
    // leaves therefore does no harm.
    std::vector<std::string> items;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(',', start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) items.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return items;
}

namespace {

// Changes only ASCII letters and keeps the length, so a position found in the converted copy is
// valid in the original text too.
std::string UpperAZ(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

std::string LowerAZ(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

}  // namespace

std::string CutAfterExe(const std::string& command) {
    // The search ignores case but the cut is made in the original: "a.exe /x" gives "a.exe". With
    // position p = 2 and length 6, "a.exe " fails the test 2 < 2, so a single character after the
    // extension stays.
    const std::size_t at = UpperAZ(command).find(".EXE");
    // 1-based position p = at + 1 must be below length - 4.
    if (at != std::string::npos && at + 1 < command.size() - 4) return command.substr(0, at + 4);
    return command;
}

// ---- Files of an association ---------------------------------------------------------

namespace {

// The id becomes part of file names and of the MIME type, so everything outside a small ASCII set,
// blanks and slashes included, turns into "-": "My Doc/1" gives "my-doc-1". Key names that differ
// only in case or in replaced characters share one id, and so the same files.
QString TypeId(const std::string& keyName) {
    QString id;
    for (char c : LowerAZ(keyName)) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-';
        id += keep ? QChar::fromLatin1(c) : QChar(u'-');
    }
    return id;
}

QString PackagePath(const QString& root, const QString& id) {
    return root + QStringLiteral("/mime/packages/tavora-") + id + QStringLiteral(".xml");
}
QString DesktopPath(const QString& root, const QString& id) {
    return root + QStringLiteral("/applications/tavora-") + id + QStringLiteral(".desktop");
}

// One type as its package file describes it.
struct TPackage {
    QString path;  // the package file
    QString id;    // from the file name
    QString mimeType;
    QString comment;
    QString icon;
    QStringList globs;
};

// Gives nothing for a file that cannot be opened, is not well-formed or names no type.
// WritePackage writes back only what TPackage holds, so a new field has to be added to both, or a
// rewrite loses it.
std::optional<TPackage> ReadPackage(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    QXmlStreamReader xml(&file);
    TPackage p;
    p.path = path;
    // An id may contain dots, so only the last suffix is cut off: "tavora-my.doc.xml" gives
    // "my.doc".
    p.id = QFileInfo(path).completeBaseName().mid(7);  // after "tavora-"
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        const QStringView name = xml.name();
        if (name == u"mime-type" && p.mimeType.isEmpty()) {
            p.mimeType = xml.attributes().value(QStringLiteral("type")).toString();
        } else if (name == u"comment" && !xml.attributes().hasAttribute(QStringLiteral("xml:lang"))) {
            p.comment = xml.readElementText();
        } else if (name == u"glob") {
            p.globs << xml.attributes().value(QStringLiteral("pattern")).toString();
        } else if (name == u"icon") {
            p.icon = xml.attributes().value(QStringLiteral("name")).toString();
        }
    }
    if (xml.hasError() || p.mimeType.isEmpty()) return std::nullopt;
    return p;
}

bool WriteWhole(const QString& path, const QByteArray& bytes) {
    // Creates the missing folders too, as on a first registration or for a new backup root.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) return false;
    // The result is not tested here because QSaveFile remembers a failed write and commit then
    // returns false, leaving the previous file as it was.
    out.write(bytes);
    return out.commit();
}

bool WritePackage(const TPackage& p) {
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("mime-info"));
    xml.writeDefaultNamespace(QStringLiteral("http://www.freedesktop.org/standards/shared-mime-info"));
    xml.writeStartElement(QStringLiteral("mime-type"));
    xml.writeAttribute(QStringLiteral("type"), p.mimeType);
    xml.writeTextElement(QStringLiteral("comment"), p.comment);
    if (!p.icon.isEmpty()) {
        // The attribute has to follow directly, while the empty element is still open; the same
        // holds for the globs below.
        xml.writeEmptyElement(QStringLiteral("icon"));
        xml.writeAttribute(QStringLiteral("name"), p.icon);
    }
    for (const QString& glob : p.globs) {
        xml.writeEmptyElement(QStringLiteral("glob"));
        xml.writeAttribute(QStringLiteral("pattern"), glob);
    }
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    return WriteWhole(p.path, bytes);
}

// The extension must bring its dot: ".okw" gives "*.okw". This is why the callers normalise it, or
// at least add the dot, first.
QString GlobOf(const std::string& extension) {
    return QStringLiteral("*") + FromDocBytes(extension, CurrentEnvironment().codePage);
}

bool SameGlob(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Our package under root that claims the extension.
std::optional<TPackage> FindPackage(const QString& root, const std::string& extension) {
    // Files are tried in name order, so if two packages claim the extension the first name wins.
    // Packages that ReadPackage rejects are passed over.
    const QDir dir(root + QStringLiteral("/mime/packages"));
    const QString glob = GlobOf(extension);
    for (const QString& name : dir.entryList({QStringLiteral("tavora-*.xml")}, QDir::Files, QDir::Name)) {
        std::optional<TPackage> p = ReadPackage(dir.filePath(name));
        if (p && std::any_of(p->globs.begin(), p->globs.end(), [&](const QString& g) { return SameGlob(g, glob); }))
            return p;
    }
    return std::nullopt;
}

// ---- Desktop entry files ----

// Key-file values escape "\", line breaks, tabs and a leading blank.
QString EscapeValue(const QString& value) {
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\r')
            out += QStringLiteral("\\r");
        else if (c == u'\t')
            out += QStringLiteral("\\t");
        else if (c == u' ' && i == 0)
            out += QStringLiteral("\\s");
        else
            out += c;
    }
    return out;
}

// Reverses EscapeValue. A backslash at the very end stands for itself, and an unknown escape gives
// the character after it, so "\;" becomes ";".
QString UnescapeValue(const QString& value) {
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c != u'\\' || i + 1 == value.size()) {
            out += c;
            continue;
        }
        const QChar n = value.at(++i);
        if (n == u's')
            out += u' ';
        else if (n == u'n')
            out += u'\n';
        else if (n == u'r')
            out += u'\r';
        else if (n == u't')
            out += u'\t';
        else
            out += n;
    }
    return out;
}

// A program path as one quoted argument of Exec.
QString QuoteProgram(const QString& program) {
    // Quote, backquote, dollar sign and backslash get a backslash and "%" is doubled: /opt/50%/a$b
    // becomes "/opt/50%%/a\$b" with its quotes. ParseExec undoes both steps.
    QString out = QStringLiteral("\"");
    for (const QChar c : program) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') out += u'\\';
        if (c == u'%') out += u'%';
        out += c;
    }
    return out + u'"';
}

// Parameters written into Exec: a literal "%" is doubled so that it is never
// taken for a field code.
QString ExecParameters(const QString& parameters) {
    QString out = parameters;
    out.replace(u'%', QStringLiteral("%%"));
    return out;
}

// Exec split into its program and the rest as a Windows-style command line
// ("program rest", with "%f" read back as "%1").
struct TExec {
    QString program;
    QString command;
};

// Accepts a quoted or a bare program. For "/opt/a b/x" %f -p the program is /opt/a b/x and the
// command is /opt/a b/x %1 -p; the quotes are gone, so the command alone no longer shows where the
// program ends.
TExec ParseExec(const QString& exec) {
    TExec out;
    qsizetype i = 0;
    while (i < exec.size() && exec.at(i) == u' ') ++i;
    if (i < exec.size() && exec.at(i) == u'"') {
        for (++i; i < exec.size() && exec.at(i) != u'"'; ++i) {
            if (exec.at(i) == u'\\' && i + 1 < exec.size()) ++i;
            out.program += exec.at(i);
        }
        // Steps over the closing quote. If that is missing, i ends one past the size, for which
        // mid returns an empty string.
        ++i;
    } else {
        for (; i < exec.size() && exec.at(i) != u' '; ++i) out.program += exec.at(i);
    }
    out.program.replace(QStringLiteral("%%"), QStringLiteral("%"));
    QString rest = exec.mid(i);
    rest.replace(QStringLiteral("%f"), QStringLiteral("%1"));
    rest.replace(QStringLiteral("%F"), QStringLiteral("%1"));
    rest.replace(QStringLiteral("%u"), QStringLiteral("%1"));
    rest.replace(QStringLiteral("%U"), QStringLiteral("%1"));
    rest.replace(QStringLiteral("%%"), QStringLiteral("%"));
    out.command = out.program + rest;
    return out;
}

// The groups of a desktop entry file: group name -> key -> value (unescaped;
// localised keys are left out).
using TKeyFile = std::map<QString, std::map<QString, QString>>;

std::optional<TKeyFile> ReadKeyFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    TKeyFile groups;
    QString group;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        // Trimming also removes the carriage return of files with Windows line ends.
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(u'#')) continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            group = line.mid(1, line.size() - 2);
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // Lines without a key, and keys before the first group header, are ignored.
        if (eq <= 0 || group.isEmpty()) continue;
        const QString key = line.left(eq).trimmed();
        if (key.contains(u'[')) continue;
        // Trimmed before it is unescaped, so a leading blank written as "\s" survives. If a key is
        // repeated in a group, the last value counts.
        groups[group][key] = UnescapeValue(line.mid(eq + 1).trimmed());
    }
    return groups;
}

// What a handler file says about the open command and the extra verbs.
struct THandler {
    QString program;
    QString icon;
    QString keyName;
    bool quickView = false;
    bool showInNew = false;
    std::vector<std::pair<QString, QString>> verbs;  // verb name, its command
};

// Missing keys become empty strings and missing flags false. Without a "Desktop Entry" group the
// result is an empty handler, so callers test the program before they rely on it.
THandler HandlerFrom(const TKeyFile& file) {
    THandler h;
    const auto entry = file.find(QStringLiteral("Desktop Entry"));
    if (entry == file.end()) return h;
    const auto& keys = entry->second;
    auto value = [&](const char* key) {
        const auto it = keys.find(QString::fromLatin1(key));
        return it == keys.end() ? QString() : it->second;
    };
    h.program = ParseExec(value("Exec")).program;
    h.icon = value("Icon");
    h.keyName = value("X-Tavora-KeyName");
    h.quickView = value("X-Tavora-QuickView") == u"true";
    h.showInNew = value("X-Tavora-ShowInNew") == u"true";
    for (const QString& action : value("Actions").split(u';', Qt::SkipEmptyParts)) {
        const auto group = file.find(QStringLiteral("Desktop Action ") + action);
        // An action that is listed but has no group or no Exec is left out; one without a Name
        // goes by its id.
        if (group == file.end()) continue;
        const auto name = group->second.find(QStringLiteral("Name"));
        const auto exec = group->second.find(QStringLiteral("Exec"));
        if (exec == group->second.end()) continue;
        h.verbs.emplace_back(name == group->second.end() ? action : name->second, ParseExec(exec->second).command);
    }
    return h;
}

// The extra verbs as "verb|parameters," items: the program and the first
// "%1" are taken out of each command, and leading blanks.
std::string VerbsText(const THandler& h, const std::string& pathToApp) {
    // Produces the form that WriteAssociation splits again. With the program /usr/bin/x, the verb
    // "Print" and the command "/usr/bin/x %1 -p", the steps leave " %1 -p", then "  -p", then
    // "-p", and the item is "Print|-p,".
    std::string text;
    for (const auto& [verb, commandText] : h.verbs) {
        if (verb.toUpper() == u"OPEN") continue;
        std::string command = ToFileName(commandText);
        if (!pathToApp.empty() && command.find(pathToApp) != std::string::npos)
            command.erase(0, std::min(pathToApp.size(), command.size()));
        if (const std::size_t at = UpperAZ(command).find("%1"); at != std::string::npos) command.erase(at, 2);
        // When only blanks are left, find_first_not_of returns npos and min turns that into the
        // whole length, so the command becomes empty.
        command.erase(0, std::min(command.find_first_not_of(' '), command.size()));
        text += ToDocBytes(verb, CurrentEnvironment().codePage) + "|" + command + ",";
    }
    return text;
}

// Desktop ids name files in the applications folders of the XDG data
// folders; "vendor-name.desktop" may also live at "vendor/name.desktop".
QString FindDesktopFile(const QString& desktopId) {
    // The user's own data folder comes first, so an entry there hides one of the same id in the
    // system folders.
    QStringList roots{XdgDataHome()};
    QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    // The default that the XDG base directory specification gives for an unset or empty variable.
    if (dirs.isEmpty()) dirs = QStringLiteral("/usr/local/share/:/usr/share/");
    roots << dirs.split(u':', Qt::SkipEmptyParts);
    for (const QString& root : roots) {
        const QString folder = root + QStringLiteral("/applications/");
        if (QFileInfo(folder + desktopId).isFile()) return folder + desktopId;
        QString nested = desktopId;
        // Dashes are turned into slashes one by one from the left and stay turned: "a-b-c.desktop"
        // is tried as such, then as "a/b-c.desktop", then as "a/b/c.desktop".
        for (qsizetype dash = nested.indexOf(u'-'); dash > 0; dash = nested.indexOf(u'-', dash + 1)) {
            nested[dash] = u'/';
            if (QFileInfo(folder + nested).isFile()) return folder + nested;
        }
    }
    return {};
}

// The handler the desktop opens a MIME type with, through xdg-mime.
std::optional<THandler> DefaultHandler(const QString& mimeType) {
    QByteArray output;
    if (RunShellCommand(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), mimeType},
                        &output) != 0)
        return std::nullopt;
    const QString id = QString::fromUtf8(output).trimmed();
    // The id is joined to folder names, so one with a slash is refused, as is output of more than
    // one line.
    if (id.isEmpty() || id.contains(u'/') || id.contains(u'\n')) return std::nullopt;
    const QString path = FindDesktopFile(id);
    if (path.isEmpty()) return std::nullopt;
    const std::optional<TKeyFile> file = ReadKeyFile(path);
    if (!file) return std::nullopt;
    THandler h = HandlerFrom(*file);
    // An entry that names no program is of no use to the callers and counts as no handler.
    if (h.program.isEmpty()) return std::nullopt;
    return h;
}

QMimeType SystemTypeOf(const std::string& extension) {
    static const QMimeDatabase mimes;
    // Only the name is matched, so no such file has to exist. For an unknown extension the
    // database returns its default type, which is why callers test isDefault as well as isValid.
    return mimes.mimeTypeForFile(QStringLiteral("file") + FromDocBytes(extension, CurrentEnvironment().codePage),
                                 QMimeDatabase::MatchExtension);
}

// Key paths name folders below the program's backup folder: every part
// reduced to letters, digits, blanks, ".", "_" and "-", and no "." or "..".
QString BackupRoot(const std::string& keyPath) {
    // The path "\Software\..\My:App" ends in "Software/My_App": the empty first part and ".." are
    // dropped and ":" is replaced. Because no part can climb upwards, the result stays below the
    // backup folder.
    QString path = XdgDataHome() + QStringLiteral("/tavora/association-backups");
    QString part;
    bool any = false;
    auto flush = [&] {
        if (!part.isEmpty() && part != u"." && part != u"..") {
            path += u'/' + part;
            any = true;
        }
        part.clear();
    };
    for (char c : keyPath) {
        if (c == '\\' || c == '/') {
            flush();
            continue;
        }
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
                          c == '.' || c == '_' || c == '-';
        part += keep ? QChar::fromLatin1(c) : QChar(u'_');
    }
    // The last part has no separator after it and is added here.
    flush();
    if (!any) path += QStringLiteral("/default");
    return path;
}

// Stores a length byte and up to 255 characters; longer values are cut. The bytes behind a short
// value are not touched, so the record must be zero-filled beforehand.
void PutString(std::string& record, std::size_t offset, const std::string& value) {
    const std::size_t n = std::min<std::size_t>(value.size(), 255);
    record[offset] = static_cast<char>(n);
    std::copy_n(value.begin(), n, record.begin() + static_cast<std::ptrdiff_t>(offset) + 1);
}

std::string GetString(std::string_view record, std::size_t offset) {
    // The cast matters for lengths above 127, which would come out negative where char is signed.
    const std::size_t n = static_cast<unsigned char>(record[offset]);
    return std::string(record.substr(offset + 1, n));
}

}  // namespace

// ---- The association component -----------------------------------------------------

QString TATShell::MimeTypeFor(const std::string& keyName) { return QStringLiteral("application/x-") + TypeId(keyName); }
QString TATShell::PackagePathFor(const std::string& keyName) { return PackagePath(XdgDataHome(), TypeId(keyName)); }
QString TATShell::DesktopPathFor(const std::string& keyName) { return DesktopPath(XdgDataHome(), TypeId(keyName)); }

// "OKW" becomes ".okw". An empty extension becomes ".", which CanRegister refuses.
void TATShell::NormaliseExtension() {
    extension_ = LowerAZ(extension_);
    if (extension_.empty() || extension_[0] != '.') extension_.insert(extension_.begin(), '.');
}

// Leaves the extension and ParamPos alone: they are the caller's choice and not something read
// from an association.
void TATShell::ClearAssociation() {
    KeyName.clear();
    IconPath.clear();
    PathToApp.clear();
    TypeName.clear();
    QuickView = false;
    ShowInNew = false;
    ShellCommands.clear();
}

// Replaces the other fields with what the desktop knows about the extension, or clears them. Set
// the extension first and the remaining fields afterwards, or their values are lost.
void TATShell::SetExtension(const std::string& extension) {
    extension_ = extension;
    ReadAssociation();
}

// Returns false without touching a field if no package claims the extension. A package without a
// readable handler file still counts, with program and verbs left empty.
bool TATShell::ReadFrom(const QString& root) {
    const std::optional<TPackage> package = FindPackage(root, extension_);
    if (!package) return false;
    THandler handler;
    if (const std::optional<TKeyFile> file = ReadKeyFile(DesktopPath(root, package->id))) handler = HandlerFrom(*file);
    // The id has lost case and special characters, so the key name stored in the handler is
    // preferred.
    KeyName = handler.keyName.isEmpty() ? ToDocBytes(package->id, CurrentEnvironment().codePage)
                                        : ToDocBytes(handler.keyName, CurrentEnvironment().codePage);
    // The handler's icon goes first because WriteAssociation leaves an icon given as a file path
    // out of the package.
    IconPath = ToFileName(handler.icon.isEmpty() ? package->icon : handler.icon);
    PathToApp = ToFileName(handler.program);
    TypeName = ToDocBytes(package->comment, CurrentEnvironment().codePage);
    QuickView = handler.quickView;
    ShowInNew = handler.showInNew;
    ShellCommands = VerbsText(handler, PathToApp);
    return true;
}

bool TATShell::ReadAssociation() {
    NormaliseExtension();
    // A package of this program takes precedence over whatever the desktop itself says about the
    // extension.
    if (ReadFrom(XdgDataHome())) return true;
    // A type of the desktop's own: read, never written.
    const QMimeType type = SystemTypeOf(extension_);
    if (!type.isValid() || type.isDefault()) {
        ClearAssociation();
        return false;
    }
    // For a type of the desktop the MIME type name serves as the key name, for example
    // "text/plain".
    KeyName = ToDocBytes(type.name(), CurrentEnvironment().codePage);
    TypeName = ToDocBytes(type.comment(), CurrentEnvironment().codePage);
    IconPath = ToFileName(type.iconName());
    QuickView = false;
    ShowInNew = false;
    const std::optional<THandler> handler = DefaultHandler(type.name());
    PathToApp = handler ? ToFileName(handler->program) : std::string();
    ShellCommands = handler ? VerbsText(*handler, PathToApp) : std::string();
    return true;
}

// Looks up the program without changing the association fields; only the extension is normalised.
// If the type is known but no program is, the path receives the type's description instead, and
// for an unknown type it stays empty.
void TATShell::GetAssociatedApp(std::string& path) {
    path.clear();
    NormaliseExtension();
    if (const std::optional<TPackage> package = FindPackage(XdgDataHome(), extension_)) {
        const std::optional<TKeyFile> file = ReadKeyFile(DesktopPath(XdgDataHome(), package->id));
        const THandler handler = file ? HandlerFrom(*file) : THandler{};
        path = handler.program.isEmpty() ? ToDocBytes(package->comment, CurrentEnvironment().codePage)
                                         : ToFileName(handler.program);
        return;
    }
    const QMimeType type = SystemTypeOf(extension_);
    if (!type.isValid() || type.isDefault()) return;
    const std::optional<THandler> handler = DefaultHandler(type.name());
    path = handler ? ToFileName(handler->program) : ToDocBytes(type.comment(), CurrentEnvironment().codePage);
}

// The program must be an existing file, not a folder; whether it can be executed is not tested.
bool TATShell::CanRegister() const {
    if (KeyName.empty() || extension_.empty() || extension_ == "." || IconPath.empty() || TypeName.empty())
        return false;
    const QFileInfo program(FromFileName(PathToApp));
    return !PathToApp.empty() && program.exists() && !program.isDir();
}

void TATShell::Register() {
    // Returns silently if something is missing, so a caller who wants to tell the user asks
    // CanRegister first.
    if (!CanRegister()) return;
    if (extension_[0] != '.') extension_.insert(extension_.begin(), '.');
    WriteAssociation(XdgDataHome(), extension_, PathToApp, ShowInNew, TypeName, KeyName, IconPath);
    NotifyDesktop();
}

// With removeKeys the type goes with both its files; without it the type stays and only gives up
// this extension. Passing false for notify leaves the update of the desktop's databases to the
// caller.
void TATShell::Unregister(bool removeKeys, bool notify) {
    if (removeKeys)
        DeleteAssociation();
    else
        UnlinkExtension();
    if (notify) NotifyDesktop();
}

bool TATShell::WriteAssociation(const QString& root, const std::string& extension, const std::string& program,
                                bool showInNew, const std::string& typeName, const std::string& keyName,
                                const std::string& iconPath) {
    // Besides its parameters this method uses the fields QuickView, ShellCommands and ParamPos, so
    // they must be set as well before it is called. The root is either the user's data folder or a
    // backup folder.
    const std::string ext = LowerAZ(extension);
    const QFileInfo programFile(FromFileName(program));
    if (program.empty() || !programFile.exists() || programFile.isDir()) {
        ShowMessage("Error: Program not found: " + FileNameText(program));
        return false;
    }
    const QString id = TypeId(keyName);
    const QString glob = GlobOf(ext);

    // An extension belongs to one type: another type of ours gives it up.
    if (std::optional<TPackage> other = FindPackage(root, ext); other && other->id != id) {
        other->globs.erase(std::remove_if(other->globs.begin(), other->globs.end(),
                                          [&](const QString& g) { return SameGlob(g, glob); }),
                           other->globs.end());
        WritePackage(*other);
    }

    TPackage package;
    // Starts from the existing package to keep its other globs: a type that has "*.okw" and is
    // registered for ".okt" ends up with both. The remaining fields are replaced.
    if (std::optional<TPackage> existing = ReadPackage(PackagePath(root, id))) package = *existing;
    package.path = PackagePath(root, id);
    package.id = id;
    package.mimeType = MimeTypeFor(keyName);
    package.comment = FromDocBytes(typeName, CurrentEnvironment().codePage);
    // A theme icon name can go into the type as well; a file path only into
    // the handler.
    package.icon = iconPath.find('/') == std::string::npos ? FromFileName(iconPath) : QString();
    // Registering the same extension again must not add its glob twice.
    if (std::none_of(package.globs.begin(), package.globs.end(), [&](const QString& g) { return SameGlob(g, glob); }))
        package.globs << glob;
    // The handler file is written only after the package has succeeded, since ReadFrom finds it
    // through the package.
    if (!WritePackage(package)) return false;

    const QString exe = QuoteProgram(FromFileName(program));
    QString text = QStringLiteral("[Desktop Entry]\nType=Application\n");
    text += QStringLiteral("Name=") + EscapeValue(programFile.fileName()) + u'\n';
    text += QStringLiteral("Comment=") + EscapeValue(FromDocBytes(typeName, CurrentEnvironment().codePage)) + u'\n';
    // Two layers of escaping: QuoteProgram for the command line, then EscapeValue for the key
    // file. A "$" in the path is written as "\\$", read back by ReadKeyFile as "\$" and by
    // ParseExec as "$".
    text += QStringLiteral("Exec=") + EscapeValue(exe + QStringLiteral(" %f")) + u'\n';
    text += QStringLiteral("Icon=") + EscapeValue(FromFileName(iconPath)) + u'\n';
    text += QStringLiteral("MimeType=") + package.mimeType + QStringLiteral(";\n");
    text += QStringLiteral("NoDisplay=true\nTerminal=false\n");
    // Keeps the key name as it was given, because the id in the file name cannot be turned back
    // into it.
    text +=
        QStringLiteral("X-Tavora-KeyName=") + EscapeValue(FromDocBytes(keyName, CurrentEnvironment().codePage)) + u'\n';
    if (QuickView) text += QStringLiteral("X-Tavora-QuickView=true\n");
    if (showInNew) text += QStringLiteral("X-Tavora-ShowInNew=true\n");

    // Collected apart from the main text: the Actions key belongs to the "Desktop Entry" group and
    // has to come before the first action group starts.
    QString actions;
    QStringList used;
    for (const std::string& item : SplitCommaList(ShellCommands)) {
        const std::size_t bar = item.find('|');
        const std::string verb = item.substr(0, bar);
        const std::string parameters = bar == std::string::npos ? std::string() : item.substr(bar + 1);
        // Action ids may hold letters, digits and "-" only.
        QString actionId;
        for (char c : verb)
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-')
                actionId += QChar::fromLatin1(c);
        // A verb without a usable character still needs an id; its real name goes into the Name
        // key.
        if (actionId.isEmpty()) actionId = QStringLiteral("verb");
        const QString base = actionId;
        // Ids must differ within the file. Three verbs named "Print" get "Print", "Print-2" and
        // "Print-3".
        for (int n = 2; used.contains(actionId); ++n) actionId = base + u'-' + QString::number(n);
        used << actionId;
        // A verb without parameters just opens the file with the program.
        QString exec = exe + QStringLiteral(" %f");
        if (!parameters.empty()) {
            const QString p = ExecParameters(FromFileName(parameters));
            // For the parameters "-p", ppBefore puts them between program and file, as in "x" -p
            // %f; otherwise they follow the file, as in "x" %f -p. VerbsText does not recover this
            // position, so it depends on ParamPos at the time of writing.
            exec = ParamPos == ppBefore ? exe + u' ' + p + QStringLiteral(" %f") : exe + QStringLiteral(" %f ") + p;
        }
        actions += QStringLiteral("\n[Desktop Action ") + actionId + QStringLiteral("]\nName=") +
                   EscapeValue(FromDocBytes(verb, CurrentEnvironment().codePage)) + QStringLiteral("\nExec=") +
                   EscapeValue(exec) + u'\n';
    }
    if (!used.isEmpty()) text += QStringLiteral("Actions=") + used.join(u';') + QStringLiteral(";\n");
    text += actions;
    return WriteWhole(DesktopPath(root, id), text.toUtf8());
}

void TATShell::DeleteAssociation() {
    // Has to come before NormaliseExtension, which would turn an empty extension into ".".
    if (extension_.empty()) return;
    NormaliseExtension();
    // Only what this program wrote is ever removed; the type that claims the
    // extension is the one that goes (with all its files).
    const std::optional<TPackage> package = FindPackage(XdgDataHome(), extension_);
    if (!package) return;
    QFile::remove(package->path);
    QFile::remove(DesktopPath(XdgDataHome(), package->id));
}

void TATShell::UnlinkExtension() {
    // The index 0 below needs a character, so an empty extension leaves here. The case can stay as
    // it is because globs are compared without regard to it.
    if (extension_.empty()) return;
    if (extension_[0] != '.') extension_.insert(extension_.begin(), '.');
    std::optional<TPackage> package = FindPackage(XdgDataHome(), extension_);
    if (!package) return;
    const QString glob = GlobOf(extension_);
    package->globs.erase(std::remove_if(package->globs.begin(), package->globs.end(),
                                        [&](const QString& g) { return SameGlob(g, glob); }),
                         package->globs.end());
    // The package is written back even if no glob is left, and the handler file stays, so the type
    // itself lives on.
    WritePackage(*package);
}

// The tools rebuild the caches that desktops read types and handlers from. A folder that does not
// exist is skipped, and the exit codes are ignored because the files themselves are already in
// place.
void TATShell::NotifyDesktop() {
    const QString root = XdgDataHome();
    if (QFileInfo(root + QStringLiteral("/mime/packages")).isDir())
        RunShellCommand(QStringLiteral("update-mime-database"), {root + QStringLiteral("/mime")});
    if (QFileInfo(root + QStringLiteral("/applications")).isDir())
        RunShellCommand(QStringLiteral("update-desktop-database"), {root + QStringLiteral("/applications")});
}

// ---- Settings record and backups --------------------------------------------------------

std::string TATShell::SettingsRecord() const {
    // Fixed layout that ApplySettingsRecord reads at the same offsets. A string takes 256 bytes, a
    // length and 255 characters, and a flag one byte, so the flag at 1024 moves the next string to
    // 1025. Changing an offset makes saved files unreadable.
    std::string record(RecordSize, '\0');
    PutString(record, 0, KeyName);
    PutString(record, 256, extension_);
    PutString(record, 512, IconPath);
    PutString(record, 768, TypeName);
    record[1024] = ShowInNew ? 1 : 0;
    PutString(record, 1025, PathToApp);
    PutString(record, 1281, ShellCommands);
    record[1537] = ParamPos == ppAfter ? 1 : 0;
    record[1538] = QuickView ? 1 : 0;
    return record;
}

bool TATShell::ApplySettingsRecord(std::string_view record) {
    // The exact size is required because the offsets below are read without further checks. On a
    // mismatch no field changes.
    if (record.size() != RecordSize) return false;
    KeyName = GetString(record, 0);
    extension_ = GetString(record, 256);
    IconPath = GetString(record, 512);
    TypeName = GetString(record, 768);
    ShowInNew = record[1024] != 0;
    PathToApp = GetString(record, 1025);
    ShellCommands = GetString(record, 1281);
    // Only the value 1 means ppAfter; whatever else is stored counts as ppBefore.
    ParamPos = record[1537] == 1 ? ppAfter : ppBefore;
    QuickView = record[1538] != 0;
    return true;
}

bool TATShell::SaveToFile(const std::string& fileName) {
    const std::string record = SettingsRecord();
    // Cleared first so that the message does not quote an error left over from an earlier call.
    errno = 0;
    if (fileName.empty() || WriteFileAtomically(fileName, record, UserFileMode) != TAtomicWrite::Written) {
        const std::string why = errno ? ": " + std::string(std::strerror(errno)) : std::string();
        ShowError("Could not open " + FileNameText(fileName) + why);
        return false;
    }
    return true;
}

bool TATShell::LoadFromFile(const std::string& fileName) {
    QFile in(FromFileName(fileName));
    QByteArray bytes;
    // Reads no more than one record: a longer file is accepted and its rest ignored, a shorter one
    // is refused below.
    if (!fileName.empty() && in.open(QIODevice::ReadOnly)) bytes = in.read(static_cast<qint64>(RecordSize));
    if (bytes.size() != static_cast<qsizetype>(RecordSize)) {
        ShowError("Could not open " + FileNameText(fileName));
        return false;
    }
    ApplySettingsRecord(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    // The loaded extension decides what is looked up here, and the result tells whether a type was
    // found for it.
    return ReadAssociation();
}

bool TATShell::BackupToKey(const std::string& keyPath) {
    NormaliseExtension();
    // Fills the fields with the current state, because WriteAssociation stores fields and does not
    // copy files. An extension without a type has nothing to back up.
    if (!ReadAssociation()) return false;
    if (!WriteAssociation(BackupRoot(keyPath), extension_, PathToApp, ShowInNew, TypeName, KeyName, IconPath))
        return false;
    return ReadAssociation();
}

bool TATShell::RestoreFromKey(const std::string& keyPath) {
    NormaliseExtension();
    // Looks for a backup that claims the current extension, so that must be set to the same value
    // as for the backup. If there is none, the live association is not touched.
    if (!ReadFrom(BackupRoot(keyPath))) return false;
    Register();
    // Reads the live files again, so the fields show what is really registered, even if Register
    // declined because the program no longer exists.
    return ReadAssociation();
}

}  // namespace tavora
