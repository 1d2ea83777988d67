#include "platform/RecentDocs.h"
#include "platform/TextBytes.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSaveFile>
#include <QUrl>

namespace tavora {

namespace {

QString XmlEscaped(const QString& text) { return text.toHtmlEscaped(); }

// One <bookmark> element as GLib writes it.
QString BookmarkElement(const QString& uri, const QString& mimeType, const QString& app, const QString& exec) {
    const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    return QStringLiteral(
               "  <bookmark href=\"%1\" added=\"%2\" modified=\"%2\" visited=\"%2\">\n"
               "    <info>\n"
               "      <metadata owner=\"http://freedesktop.org\">\n"
               "        <mime:mime-type type=\"%3\"/>\n"
               "        <bookmark:applications>\n"
               "          <bookmark:application name=\"%4\" exec=\"%5\" modified=\"%2\" count=\"1\"/>\n"
               "        </bookmark:applications>\n"
               "      </metadata>\n"
               "    </info>\n"
               "  </bookmark>\n")
        .arg(XmlEscaped(uri), now, XmlEscaped(mimeType), XmlEscaped(app), XmlEscaped(exec));
}

}  // namespace

QString XdgDataHome() {
    const QString env = qEnvironmentVariable("XDG_DATA_HOME");
    QString folder =
        (!env.isEmpty() && QDir::isAbsolutePath(env)) ? env : QDir::homePath() + QStringLiteral("/.local/share");
    while (folder.size() > 1 && folder.endsWith(u'/')) folder.chop(1);
    return folder;
}

bool AddToRecentDocuments(const std::string& path, const QString& applicationName) {
    if (path.empty()) return false;
    const QFileInfo file(FromFileName(path));
    if (file.isDir()) return false;
    const QString uri = FromUtf8(StdBytes(QUrl::fromLocalFile(file.absoluteFilePath()).toEncoded()));

    const QString listPath = XdgDataHome() + QStringLiteral("/recently-used.xbel");
    QString text;
    const bool existed = QFile::exists(listPath);
    if (existed) {
        QFile in(listPath);
        if (!in.open(QIODevice::ReadOnly)) return false;
        text = FromUtf8(StdBytes(in.readAll()));
        if (text.contains(QStringLiteral("href=\"") + XmlEscaped(uri) + u'"')) return true;
        if (!text.contains(QStringLiteral("</xbel>"))) return false;
    } else {
        text = QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<xbel version=\"1.0\"\n"
            "      xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\"\n"
            "      xmlns:mime=\"http://www.freedesktop.org/standards/shared-mime-info\"\n"
            ">\n</xbel>\n");
    }

    const QString mimeType = QMimeDatabase().mimeTypeForFile(file, QMimeDatabase::MatchExtension).name();
    const QString app = applicationName.isEmpty() ? QCoreApplication::applicationName() : applicationName;
    const QString exec = QStringLiteral("'") + app + QStringLiteral(" %u'");
    text.insert(text.lastIndexOf(QStringLiteral("</xbel>")), BookmarkElement(uri, mimeType, app, exec));

    QDir().mkpath(XdgDataHome());
    QSaveFile out(listPath);
    if (!out.open(QIODevice::WriteOnly)) return false;
    out.write(QtBytes(ToUtf8(text)));
    if (!out.commit()) return false;
    // The list tells what the user worked on: for the user's eyes only.
    if (!existed) QFile::setPermissions(listPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

}  // namespace tavora
