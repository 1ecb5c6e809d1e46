// What a running copy learns about the computer it runs on and the folders it reaches, to tell
// another copy where it runs and whether it still does.
#pragma once

#include <QString>
#include <optional>

namespace stashwick {

// The kind of file system `folder` is on, as the kernel names it for its mount ("ext4",
// "fuseblk", "fuse.sshfs", "nfs4"); empty when the folder cannot be found.
QString fileSystemKind(const QString &folder);

// Whether a file system of `kind` lies on this computer's own disks or memory, served by this
// kernel alone: every lock on it is taken where this copy takes its own, unless another
// computer reaches the folder through a share this computer serves.
bool isLocalFileSystemKind(const QString &kind);

bool isOnLocalFileSystem(const QString &folder);

// What tells this computer from others (its machine id); empty when unknown. A cloned system
// or a container may keep the host name, never this id.
QString machineId();

// The running system: it changes with every boot.
QString bootId();

// The process namespace: a process number means one process only within it.
QString processNamespace();

// When `process` started, in clock ticks since boot; none when it does not run.
std::optional<qint64> processStart(qint64 process);

} // namespace stashwick
