#include "foundation/uDataFolders.h"

#include "platform/RecentDocs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#ifndef TAVORA_SOURCE_DATA_DIR
#define TAVORA_SOURCE_DATA_DIR ""
#endif
#ifndef TAVORA_INSTALL_DATA_DIR
#define TAVORA_INSTALL_DATA_DIR ""
#endif
#ifndef TAVORA_BUILD_DATA_DIR
#define TAVORA_BUILD_DATA_DIR ""
#endif

namespace tavora {
namespace {

std::string installedOverride;

std::string WithSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

QString Decode(const std::string& s) { return QFile::decodeName(QByteArray::fromStdString(s)); }
std::string Encode(const QString& s) { return QFile::encodeName(s).toStdString(); }

// Splits a "/"-separated relative name; false for anything that could leave
// the folder it is joined to.
bool PlainParts(const std::string& relative, QStringList& parts) {
    if (relative.empty() || relative.front() == '/') return false;
    for (const QString& part : Decode(relative).split(u'/', Qt::SkipEmptyParts)) {
        if (part == u"." || part == u"..") return false;
        for (QChar c : part)
            if (c.unicode() < 32) return false;
        parts << part;
    }
    return !parts.isEmpty();
}

// Exact name first, then the first entry that differs only in case.
QString Resolve(const QString& folder, const QStringList& parts) {
    QString path = folder;
    for (const QString& part : parts) {
        QString next = path + u'/' + part;
        if (!QFileInfo::exists(next)) {
            const QStringList entries = QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
            next.clear();
            for (const QString& entry : entries)
                if (entry.compare(part, Qt::CaseInsensitive) == 0) {
                    next = path + u'/' + entry;
                    break;
                }
            if (next.isEmpty()) return QString();
        }
        path = next;
    }
    return path;
}

}  // namespace

std::string UserDataFolder() { return Encode(XdgDataHome()) + "/tavora/"; }

std::string InstalledDataFolder() {
    if (!installedOverride.empty()) return installedOverride;
    if (QCoreApplication::instance()) {
        const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/../share/tavora");
        if (QFileInfo(beside).isDir()) return WithSlash(Encode(QDir::cleanPath(beside)));
    }
    const std::string installed = TAVORA_INSTALL_DATA_DIR;
    if (!installed.empty() && QFileInfo(Decode(installed)).isDir()) return WithSlash(installed);
    return WithSlash(TAVORA_SOURCE_DATA_DIR);
}

void SetInstalledDataFolder(const std::string& folder) { installedOverride = WithSlash(folder); }

std::string BuildDataFolder() {
    const std::string build = TAVORA_BUILD_DATA_DIR;
    if (build.empty() || !QFileInfo(Decode(build)).isDir()) return std::string();
    return WithSlash(build);
}

std::vector<std::string> DataFolders(const std::string& sub) {
    std::vector<std::string> folders;
    const std::string installed = InstalledDataFolder();
    const std::string source = WithSlash(TAVORA_SOURCE_DATA_DIR);
    const std::string build = installed == source ? BuildDataFolder() : std::string();
    for (const std::string& base : {UserDataFolder(), installed, build}) {
        if (base.empty()) continue;
        folders.push_back(sub.empty() ? base : WithSlash(base + sub));
    }
    return folders;
}

std::string FindDataFile(const std::string& relative) {
    QStringList parts;
    if (!PlainParts(relative, parts)) return std::string();
    for (const std::string& base : DataFolders()) {
        QString folder = Decode(base);
        while (folder.size() > 1 && folder.endsWith(u'/')) folder.chop(1);
        const QString found = Resolve(folder, parts);
        if (!found.isEmpty()) return Encode(found);
    }
    return std::string();
}

std::string UserDataPath(const std::string& relative) {
    QStringList parts;
    if (!PlainParts(relative, parts)) return std::string();
    const QString path = Decode(UserDataFolder()) + parts.join(u'/');
    if (!QDir().mkpath(QFileInfo(path).path())) return std::string();
    return Encode(path);
}

}  // namespace tavora
