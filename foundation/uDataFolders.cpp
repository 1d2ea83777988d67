/*
 * Lists the folders that hold data files, turns a relative name into a path inside one of them,
 * and tells whether a file lies in such a folder. FindDataFile checks the name with PlainParts,
 * then runs Resolve on each folder from DataFolders until one gives a path; UserDataPath makes the
 * same check but uses only the user's folder. The one piece of shared state is installedOverride,
 * read again on every call, so a change takes effect at once.
 */
#include "foundation/uDataFolders.h"
#include "foundation/TextConvert.h"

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

// An empty folder stays empty rather than becoming "/", so callers can still test the result for
// "no folder".
std::string WithSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

// Splits a "/"-separated relative name; false for anything that could leave
// the folder it is joined to.
bool PlainParts(const std::string& relative, QStringList& parts) {
    if (relative.empty() || relative.front() == '/') return false;
    // Empty parts are dropped: "a//b/" gives a and b.
    for (const QString& part : FromFileName(relative).split(u'/', Qt::SkipEmptyParts)) {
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
                    // The walk goes on from the entry's own spelling, so "custom/Default.cus" can
                    // end as "Custom/default.cus".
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

std::string UserDataFolder() { return ToFileName(XdgDataHome()) + "/tavora/"; }

std::string InstalledDataFolder() {
    if (!installedOverride.empty()) return installedOverride;
    if (QCoreApplication::instance()) {
        const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/../share/tavora");
        // cleanPath folds the "..": a program in /opt/t/bin gives /opt/t/share/tavora/.
        if (QFileInfo(beside).isDir()) return WithSlash(ToFileName(QDir::cleanPath(beside)));
    }
    const std::string installed = TAVORA_INSTALL_DATA_DIR;
    if (!installed.empty() && QFileInfo(FromFileName(installed)).isDir()) return WithSlash(installed);
    return WithSlash(TAVORA_SOURCE_DATA_DIR);
}

void SetInstalledDataFolder(const std::string& folder) { installedOverride = WithSlash(folder); }

std::string BuildDataFolder() {
    const std::string build = TAVORA_BUILD_DATA_DIR;
    if (build.empty() || !QFileInfo(FromFileName(build)).isDir()) return std::string();
    return WithSlash(build);
}

std::vector<std::string> DataFolders(const std::string& sub) {
    std::vector<std::string> folders;
    const std::string installed = InstalledDataFolder();
    const std::string source = WithSlash(TAVORA_SOURCE_DATA_DIR);
    // Compared as text, which works because both sides have been through WithSlash.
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
        QString folder = FromFileName(base);
        while (folder.size() > 1 && folder.endsWith(u'/')) folder.chop(1);
        // Each folder is tried with the whole name, so a user's "Custom" folder that lacks the
        // file does not hide the installed one.
        const QString found = Resolve(folder, parts);
        if (!found.isEmpty()) return ToFileName(found);
    }
    return std::string();
}

std::string UserDataPath(const std::string& relative) {
    QStringList parts;
    if (!PlainParts(relative, parts)) return std::string();
    const QString path = FromFileName(UserDataFolder()) + parts.join(u'/');
    // Only the parent folders are made; creating the file is left to the caller.
    if (!QDir().mkpath(QFileInfo(path).path())) return std::string();
    return ToFileName(path);
}

// Matches only files directly in the subfolder, not deeper ones. cleanPath takes the trailing "/"
// off each candidate, without which no comparison would match.
bool IsInDataSubfolder(const std::string& fileName, const std::string& sub) {
    if (fileName.empty() || sub.empty()) return false;
    const QString folder = QDir::cleanPath(QFileInfo(FromFileName(fileName)).absolutePath());
    for (const std::string& candidate : DataFolders(sub))
        if (QDir::cleanPath(QFileInfo(FromFileName(candidate)).absoluteFilePath())
                .compare(folder, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

}  // namespace tavora
