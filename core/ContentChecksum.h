// A checksum of a file's bytes. A file's status (device, inode, size, times) cannot tell
// every write apart: a file system stamps times with a clock that may tick only every few
// milliseconds, so a rewrite of the same size within one tick leaves the status as it was.
// Only the bytes themselves tell that a file still holds what was read or written there.
#pragma once

#include "platform/FileSystem.h"

#include <QByteArrayView>
#include <cstdint>
#include <optional>

namespace stashwick {

std::uint32_t contentChecksum(QByteArrayView bytes);
// The checksum of the open file's bytes from its start to its end; none when it cannot be read.
std::optional<std::uint32_t> contentChecksum(const FileDescriptor &file);

} // namespace stashwick
