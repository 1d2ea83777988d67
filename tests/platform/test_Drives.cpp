/*
 * Checks how the platform code turns a mount table into a list of drives, matches paths to those
 * drives and records a document in the desktop's recent list. The mount table and path tests use
 * fixed input, so their results do not depend on the host. A few checks then query the running
 * machine, and the last test points XDG_DATA_HOME at a temporary folder and reads back the file
 * written there.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <QXmlStreamReader>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Drives.h"
#include "platform/RecentDocs.h"

using namespace tavora;

namespace {

TEST(Drives, MountTableBecomesRootAndMountPoints) {
    // Kernel and system mounts go, blanks in paths are decoded, a later mount
    // on the same point wins, and "/" comes first.
    const std::string mountInfo =
        "21 27 0:20 / /proc rw,relatime - proc proc rw\n"
        "23 27 0:6 / /dev rw - devtmpfs devtmpfs rw\n"
        "27 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
        "30 27 8:2 / /home rw shared:1 - ext4 /dev/sda2 rw\n"
        "31 27 0:40 / /mnt/nas rw - nfs4 server:/export rw\n"
        "32 27 8:17 / /media/u/STICK rw - vfat /dev/sdb1 rw\n"
        "33 27 0:41 / /tmp rw - tmpfs tmpfs rw\n"
        "34 27 0:42 / /run/user/1000 rw - tmpfs tmpfs rw\n"
        "35 27 0:43 / /mnt/with\\040blank rw - ext4 /dev/sdc1 rw\n"
        "36 27 11:0 / /mnt/cd ro - iso9660 /dev/sr0 ro\n"
        "37 27 0:44 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"
        "38 27 8:3 / /home rw - xfs /dev/sda3 rw\n"
        "garbage line\n";
    const std::vector<TDrive> drives = DrivesFromMountInfo(mountInfo);
    std::vector<std::pair<std::string, int>> got;
    for (const TDrive& d : drives) got.emplace_back(d.root, d.kind);
    // Sorted by root, not in table order. The two tmpfs lines differ by mount point: /tmp stays as
    // a RAM disk, /run/user/1000 is dropped. The unparsable last line adds nothing.
    const std::vector<std::pair<std::string, int>> expected = {
        {"/", dkFixed},        {"/home/", dkFixed},     {"/media/u/STICK/", dkRemovable},
        {"/mnt/cd/", dkCdRom}, {"/mnt/nas/", dkRemote}, {"/mnt/with blank/", dkFixed},
        {"/tmp/", dkRamDisk},
    };
    EXPECT_EQ(got, expected);
    // Both /home lines give dkFixed, so only the file system name shows that the later one won.
    EXPECT_EQ(drives[1].fileSystem, "xfs");

    // No mount table entry for "/" still gives the root.
    ASSERT_EQ(DrivesFromMountInfo("").size(), 1u);
    EXPECT_EQ(DrivesFromMountInfo("")[0].root, "/");
}

TDrive At(const std::string& root) {
    TDrive d;
    d.root = root;
    return d;
}

TEST(Drives, PathsBelongToTheDeepestMountPoint) {
    const std::vector<TDrive> drives = {At("/"), At("/home/"), At("/home/u/nas/")};
    // "/home" matches "/home/" even without its final slash, while "/homework/" shares only
    // letters with it and falls back to "/". An empty path has no drive, hence -1.
    const std::pair<const char*, int> cases[] = {
        {"/etc/", 0}, {"/home", 1}, {"/home/u/", 1}, {"/home/u/nas/x/", 2}, {"/homework/", 0}, {"", -1},
    };
    for (auto [path, drive] : cases) EXPECT_EQ(DriveOfPath(drives, path), drive) << path;
    std::vector<TDrive> real;
    ASSERT_TRUE(GetDrives(real));
    ASSERT_FALSE(real.empty());
    EXPECT_EQ(real[0].root, "/");
    std::int64_t total = 0, free = 0;
    EXPECT_TRUE(GetDiskSpace("/", total, free));
    EXPECT_GT(total, 0);
}

TEST(RecentDocs, AddsADocumentOnceInTheUsersDataFolder) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    // qgetenv returns an empty array both for an unset and for an empty variable, so this flag
    // decides how to restore it.
    const bool had = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.path() + "/data"));
    // The blank must be percent-encoded in the URL and the ampersand escaped in the XML.
    const std::string doc = QFile::encodeName(dir.path() + "/site & more.okw").toStdString();

    EXPECT_TRUE(AddToRecentDocuments(doc, "Tavora"));
    EXPECT_TRUE(AddToRecentDocuments(doc, "Tavora"));
    EXPECT_FALSE(AddToRecentDocuments("", "Tavora"));
    QFile list(dir.path() + "/data/recently-used.xbel");
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    EXPECT_EQ(list.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
    QXmlStreamReader xml(&list);
    QStringList hrefs;
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"bookmark")
            hrefs << xml.attributes().value("href").toString();
    // The loop also ends on a parse error, so this tells a malformed file from a complete one.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    // Comparing the whole list makes a second bookmark from the repeated call fail.
    EXPECT_EQ(hrefs, QStringList{QUrl::fromLocalFile(dir.path() + "/site & more.okw").toString(QUrl::FullyEncoded)});

    if (had)
        qputenv("XDG_DATA_HOME", saved);
    else
        qunsetenv("XDG_DATA_HOME");
}

}  // namespace
