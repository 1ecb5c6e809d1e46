// Whole-file writes that never leave a half-written file behind: a crash or a full disk
// leaves either the old contents or the new ones.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <functional>
#include <system_error>

namespace stashwick {

// Writes the bytes to a new temporary file beside `path`, flushes them to disk, renames
// it over `path` and flushes the folder. Throws std::system_error (the old file stays as
// it was and the temporary file is removed).
void writeFileAtomically(const QString &path, const QByteArray &bytes);

// Calls its argument with each piece of a file's bytes, in order.
using FilePieces = std::function<void(const std::function<void(QByteArrayView piece)> &write)>;
// The same for bytes given in pieces, written as they come rather than first joined in memory.
void writeFileAtomically(const QString &path, const FilePieces &pieces);

// Reads at most `maxBytes` of a file; throws std::system_error when it cannot be read
// and std::length_error when the file is larger.
QByteArray readFileCapped(const QString &path, qint64 maxBytes);

} // namespace stashwick
