// Whole-file writes that never leave a half-written file behind: a crash or a full disk
// leaves either the old contents or the new ones.
#pragma once

#include "platform/FileSystem.h"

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

// Takes a file's bytes piece by piece, in order. A piece written must stay as it is until
// the whole file is written: the writer gathers pieces into few writes.
class FilePieceWriter {
public:
    virtual void write(QByteArrayView piece) = 0;
    // The `length` bytes at `offset` of the open file `from`, copied by the kernel without
    // passing through this process where the file system allows.
    virtual void copy(int from, qint64 offset, qint64 length) = 0;

protected:
    ~FilePieceWriter() = default;
};

// Gives a file's bytes to the writer, in order.
using FilePieces = std::function<void(FilePieceWriter &writer)>;
// The same for bytes given in pieces, written as they come rather than first joined in
// memory. `beforeReplacing` runs last thing before the rename, when the new file is complete:
// what it throws stops the write as any failure does. Returns the new file, open for reading.
FileDescriptor writeFileAtomically(const QString &path, const FilePieces &pieces,
                                   const std::function<void()> &beforeReplacing = {});

} // namespace stashwick
