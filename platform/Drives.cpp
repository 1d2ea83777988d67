/*
 * Turns the kernel's mount table into a sorted list of roots and matches paths against it.
 * GetDrives asks the replacement source held by Source() first; without one it reads the table and
 * hands the text to DrivesFromMountInfo, which drops system mounts, classifies the rest and keeps
 * one entry per root. The slash WithSlash puts at the end of each root is what lets DriveOfPath
 * compare plain prefixes.
 */
#include "platform/Drives.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

namespace tavora {

namespace {

TDriveSource& Source() {
    static TDriveSource source;
    return source;
}

// mountinfo writes blanks, tabs, newlines and backslashes in paths as octal
// escapes ("\040").
std::string Unescape(const std::string& field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // A backslash without three octal digits after it is copied as it stands. The first digit
        // stops at 3 so the value fits a byte: "\040" gives 0*64 + 4*8 + 0 = 32, a blank.
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3' &&
            field[i + 2] >= '0' && field[i + 2] <= '7' && field[i + 3] >= '0' && field[i + 3] <= '7') {
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

bool StartsWithFolder(const std::string& path, const std::string& folder) {
    // folder has no trailing "/": "/run" holds "/run" and "/run/x", not "/runner".
    return path == folder ||
           (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/');
}

bool IsSystemMount(const std::string& mountPoint, const std::string& fsType) {
    static const std::set<std::string> pseudo = {
        "proc",      "sysfs",           "cgroup",      "cgroup2",        "devpts",     "devtmpfs", "mqueue",
        "debugfs",   "tracefs",         "securityfs",  "pstore",         "bpf",        "configfs", "fusectl",
        "hugetlbfs", "autofs",          "binfmt_misc", "efivarfs",       "rpc_pipefs", "nsfs",     "squashfs",
        "selinuxfs", "fuse.gvfsd-fuse", "fuse.portal", "ramfs-internal",
    };
    if (pseudo.count(fsType)) return true;
    // Settles everything under /run here, so /run/media survives unless its type was already
    // rejected above.
    if (StartsWithFolder(mountPoint, "/run")) return !StartsWithFolder(mountPoint, "/run/media");
    for (const char* folder : {"/proc", "/sys", "/dev", "/snap", "/var/snap", "/var/lib/docker", "/boot/efi"})
        if (StartsWithFolder(mountPoint, folder)) return true;
    return false;
}

// The order of the tests matters: the type is asked before the place, so an iso9660 disc under
// /run/media is dkCdRom, not dkRemovable. The removable test must precede the "/dev/" one, or a
// stick /dev/sdb1 mounted under /media would count as fixed.
TDriveKind KindOf(const std::string& mountPoint, const std::string& fsType, const std::string& device) {
    static const std::set<std::string> remote = {
        "nfs",   "nfs4",  "cifs",        "smb3",  "smbfs",       "afs",       "9p",   "fuse.sshfs",
        "sshfs", "davfs", "fuse.davfs2", "ncpfs", "fuse.rclone", "glusterfs", "ceph", "fuse.ceph"};
    if (remote.count(fsType)) return dkRemote;
    if (fsType == "iso9660" || fsType == "udf") return dkCdRom;
    if (fsType == "tmpfs" || fsType == "ramfs") return dkRamDisk;
    if (device.rfind("/dev/fd", 0) == 0 || StartsWithFolder(mountPoint, "/media") ||
        StartsWithFolder(mountPoint, "/run/media"))
        return dkRemovable;
    if (device.rfind("/dev/", 0) == 0 || mountPoint == "/") return dkFixed;
    return dkUnknown;
}

std::string WithSlash(std::string path) {
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

}  // namespace

std::vector<TDrive> DrivesFromMountInfo(const std::string& mountInfo) {
    // A later mount on the same point hides the earlier one: keep the last.
    std::vector<TDrive> found;
    std::istringstream lines(mountInfo);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::vector<std::string> f;
        for (std::string field; fields >> field;) f.push_back(field);
        // id parent major:minor root mountpoint options [optional...] - type source superoptions
        const auto dash = std::find(f.begin(), f.end(), "-");
        // The number of optional fields varies, so type and source are counted from the lone "-".
        // These minimum counts keep f[4] and dash + 2 inside the list; shorter or blank lines are
        // skipped.
        if (dash == f.end() || std::distance(f.begin(), dash) < 6 || std::distance(dash, f.end()) < 3) continue;
        // Unescaped only after the split, so a blank in a folder name cannot break the fields
        // apart.
        const std::string mountPoint = Unescape(f[4]);
        const std::string fsType = *(dash + 1);
        const std::string device = Unescape(*(dash + 2));
        if (mountPoint.empty() || mountPoint[0] != '/' || IsSystemMount(mountPoint, fsType)) continue;
        TDrive d{WithSlash(mountPoint), KindOf(mountPoint, fsType, device), fsType, device};
        found.erase(std::remove_if(found.begin(), found.end(), [&](const TDrive& x) { return x.root == d.root; }),
                    found.end());
        found.push_back(std::move(d));
    }
    // Even an empty table yields one drive, "/".
    if (std::none_of(found.begin(), found.end(), [](const TDrive& d) { return d.root == "/"; }))
        found.push_back(TDrive{"/", dkFixed, "", ""});
    // "/" is a prefix of every other root, so plain byte order puts it first.
    std::sort(found.begin(), found.end(), [](const TDrive& a, const TDrive& b) { return a.root < b.root; });
    return found;
}

bool GetDrives(std::vector<TDrive>& drives) {
    if (Source()) return Source()(drives);
    std::ifstream in("/proc/self/mountinfo");
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    drives = DrivesFromMountInfo(text.str());
    return true;
}

void SetDriveSource(TDriveSource source) { Source() = std::move(source); }

bool GetDiskSpace(const std::string& root, std::int64_t& total, std::int64_t& free) {
    struct statvfs s {};
    if (root.empty() || statvfs(root.c_str(), &s) != 0) return false;
    // Block counts are in units of f_frsize, widened before multiplying: 1000 blocks of 4096 give
    // 4096000 bytes. The free figure uses f_bavail, which leaves out blocks reserved for root.
    total = static_cast<std::int64_t>(s.f_blocks) * static_cast<std::int64_t>(s.f_frsize);
    free = static_cast<std::int64_t>(s.f_bavail) * static_cast<std::int64_t>(s.f_frsize);
    return true;
}

int DriveOfPath(const std::vector<TDrive>& drives, const std::string& path) {
    if (path.empty()) return -1;
    // With the slash added, "/mnt/usb" matches the root "/mnt/usb/" while "/mnt/usb2" does not.
    // Given "/" and "/mnt/usb/", the latter wins with length 9 against 1.
    const std::string p = WithSlash(path);
    int best = -1;
    std::size_t bestLength = 0;
    for (std::size_t i = 0; i < drives.size(); ++i) {
        const std::string& root = drives[i].root;
        if (root.empty() || p.compare(0, root.size(), root) != 0) continue;
        if (best < 0 || root.size() > bestLength) {
            best = static_cast<int>(i);
            bestLength = root.size();
        }
    }
    return best;
}

}  // namespace tavora
