// Which file systems count as this computer's own: there a running copy's lock on its lease is
// seen by every copy on this computer, so the lease is written once and never renewed (no
// writes that keep a disk awake) and an unlocked lease of this computer is judged at once.
// Anything else, or anything unknown, is taken as a share, where leases are renewed.
#include "platform/MachineFacts.h"

#include "tests/support/TempDir.h"

#include <QDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace stashwick {
namespace {

struct Kind {
    const char *kind;
    bool local;
    const char *why;
};

const Kind kKinds[] = {
    {"ext2", true, "a disk file system of this kernel"},
    {"ext3", true, "a disk file system of this kernel"},
    {"ext4", true, "the usual disk file system of this kernel"},
    {"xfs", true, "a disk file system of this kernel"},
    {"btrfs", true, "a disk file system of this kernel, also with subvolumes"},
    {"f2fs", true, "a flash file system of this kernel"},
    {"zfs", true, "a pool of this computer's disks, served by its kernel module"},
    {"bcachefs", true, "a disk file system of this kernel"},
    {"tmpfs", true, "this computer's memory"},
    {"vfat", true, "a USB stick or SD card plugged in here"},
    {"exfat", true, "a USB stick or SD card plugged in here"},
    {"ntfs3", true, "a Windows disk, by this kernel's own driver"},
    {"fuseblk", true,
     "a disk attached here served by a program of this computer (ntfs-3g, exfat-fuse): every FUSE file system "
     "that reports this kind needs a block device here, and its locks are this kernel's"},
    {"ecryptfs", true, "an encrypted folder stacked on a local file system by this kernel"},
    {"overlay", true, "a container's layers on this computer's own disk, stacked by this kernel"},
    {"nfs", false, "a network folder: other computers reach it with locks of their own"},
    {"nfs4", false, "a network folder"},
    {"cifs", false, "a Windows share"},
    {"smb3", false, "a Windows share"},
    {"fuse", false, "a FUSE file system over anything, with locks that stay in this kernel"},
    {"fuse.sshfs", false, "a folder of another computer, reached over SSH"},
    {"fuse.bindfs", false, "another view of a folder, whose locks do not reach the folder itself"},
    {"9p", false, "a virtual machine's shared folder"},
    {"virtiofs", false, "a virtual machine's shared folder"},
    {"vboxsf", false, "a virtual machine's shared folder"},
    {"ceph", false, "a cluster file system of many computers"},
    {"", false, "unknown: taken as a share, where a lease is renewed"},
};

TEST(MachineFacts, TellsTheFileSystemsOfThisComputersOwnDisksFromShares)
{
    for (const Kind &kind : kKinds)
        EXPECT_EQ(isLocalFileSystemKind(QString::fromLatin1(kind.kind)), kind.local) << kind.kind << ": " << kind.why;
}

TEST(MachineFacts, NamesTheKindOfTheMountAFolderIsOn)
{
    EXPECT_EQ(fileSystemKind("/proc/self"), "proc");
    EXPECT_EQ(fileSystemKind("/no/such/folder"), "");
    test::TempDir dir;
    // A folder within a mount is on that mount, not on the one above it.
    EXPECT_EQ(fileSystemKind(dir.path()), fileSystemKind(QDir(dir.path()).filePath("..")));
    EXPECT_FALSE(fileSystemKind(dir.path()).isEmpty());
}

TEST(MachineFacts, KnowsThisProcessAndThisBoot)
{
    EXPECT_FALSE(bootId().isEmpty());
    EXPECT_TRUE(processNamespace().startsWith("pid:["));
    EXPECT_TRUE(processStart(::getpid()).has_value());
    EXPECT_FALSE(processStart(qint64(1) << 30).has_value());
}

} // namespace
} // namespace stashwick
