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

// A complete new file, written and flushed under a temporary name beside `path`, that then
// takes the path's place in one step. For a file another program may write too: it can swap
// places with what the path holds, so that nothing the other program put there is lost
// unseen. Whatever its temporary name holds at the end is removed.
class ReplacementFile {
public:
    // Throws std::system_error when the file cannot be made or written; nothing stays behind.
    ReplacementFile(const QString &path, const FilePieces &pieces);
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile &) = delete;
    ReplacementFile &operator=(const ReplacementFile &) = delete;

    // The new file, open for reading; it stays open wherever the file goes.
    const FileDescriptor &file() const { return m_file; }
    FileDescriptor takeFile() { return std::move(m_file); }

    enum class Swap {
        Swapped,     // the path holds the new file; the temporary name what the path held
        PathIsEmpty, // nothing was at the path; nothing moved
        Unsupported, // the file system can neither swap two names nor give a file a second one; nothing moved
    };
    // Where the file system cannot swap two names (a FUSE mount, a network folder), what the
    // path holds is given a second name first and then replaced: a file another program puts
    // at the path between those two calls alone goes unseen. Throws std::system_error for
    // any other failure.
    Swap swap();
    // After Swapped: what the path held, open for reading.
    FileDescriptor openSwappedOut() const;
    // Puts the new file at the path unless something is there; false when something is.
    bool placeWhereNothingIs();
    // Puts the new file at the path over whatever is there.
    void replace();
    // Makes the last move durable.
    void flushFolder() const;

private:
    Swap swapThroughALink();

    QString m_path;
    QString m_folder;
    QByteArray m_temporaryPath;
    FileDescriptor m_file;
};
// The same for bytes given in pieces, written as they come rather than first joined in
// memory. `beforeReplacing` runs last thing before the rename, when the new file is complete:
// what it throws stops the write as any failure does. Returns the new file, open for reading.
FileDescriptor writeFileAtomically(const QString &path, const FilePieces &pieces,
                                   const std::function<void()> &beforeReplacing = {});

} // namespace stashwick
