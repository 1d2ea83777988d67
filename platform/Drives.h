// The machine's "drives" as the file browsers show them: the root folder "/"
// and every mount point where the user keeps files, with a kind that tells
// local disks from network shares, optical discs and RAM disks.
//
// The mount table is read from /proc/self/mountinfo; nothing is asked of the
// mounted file systems themselves, so a dead network share cannot stall a
// listing. Disk sizes are a separate call (GetDiskSpace).
//
// Paths are file-system bytes, "/" separated; every root ends with "/".
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tavora {

// The drive kinds, numbered as the file browsers' type names are.
enum TDriveKind : int {
    dkUnknown = 0,
    dkNoRoot = 1,     // nothing to list there; never reported by GetDrives
    dkRemovable = 2,  // floppies and media mounted under /media or /run/media
    dkFixed = 3,      // a block device of this machine
    dkRemote = 4,     // NFS, SMB/CIFS, SSHFS and other network file systems
    dkCdRom = 5,      // ISO 9660 and UDF
    dkRamDisk = 6,    // tmpfs and ramfs
};

struct TDrive {
    std::string root;  // "/" or the mount point, with a trailing "/"
    TDriveKind kind = dkUnknown;
    std::string fileSystem;  // "ext4", "nfs4", ...
    std::string device;      // the mount source, such as "/dev/sda1"
};

// The drives in path order, "/" always first. Kernel and system mounts
// (/proc, /sys, /dev, /run except /run/media, snaps, cgroups ...) are left
// out. False, with the list untouched, when the mount table cannot be read.
bool GetDrives(std::vector<TDrive>& drives);

// Replaces where GetDrives takes its answer from; an empty function restores
// the mount table. Tests install a fixed list of folders.
using TDriveSource = std::function<bool(std::vector<TDrive>& drives)>;
void SetDriveSource(TDriveSource source);

// Parses the text of a mountinfo file into drives (the part GetDrives adds
// to reading the file).
std::vector<TDrive> DrivesFromMountInfo(const std::string& mountInfo);

// Size and free bytes (for the user) of the file system holding `root`;
// false when it cannot be asked.
bool GetDiskSpace(const std::string& root, std::int64_t& total, std::int64_t& free);

// Index of the drive that holds `path`: the one whose root is the longest
// leading part of the path (compared whole folder names); -1 when none.
int DriveOfPath(const std::vector<TDrive>& drives, const std::string& path);

}  // namespace tavora
