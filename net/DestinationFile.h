// A download's destination: created afresh and exclusively, never through a symbolic
// link, and deleted again unless the download that fills it completes.
#pragma once

#include "net/WriteBehind.h"
#include "platform/FileSystem.h"

#include <QString>
#include <cstddef>
#include <functional>

namespace stashwick {

class DestinationFile {
public:
    // Large enough that the write-outs cost nothing beside the writes, small enough that
    // the disk keeps up with a fast transfer.
    static constexpr std::size_t kWriteBehindWindow = std::size_t(8) << 20;

    // Creates an empty file at `path`. A regular file already there is replaced; a
    // symbolic link or anything else there is refused. Throws std::system_error.
    explicit DestinationFile(const QString &path);
    // As above, with the write-out behind the writer given: `writeOut(fd, fresh, previous)`
    // does to the descriptor what WriteBehind::WriteOut describes. Tests give one that fails.
    using WriteOut = std::function<int(int fd, FileRange fresh, FileRange previous)>;
    DestinationFile(const QString &path, WriteOut writeOut);
    // The write-out of the first form: starts writing the fresh bytes, flushes the file, then
    // drops the flushed pages up to the end of the fresh bytes from the page cache, from the
    // start of the previous range on; 0, or the system's reason the writing failed.
    static int writeOutToDisk(int fd, FileRange fresh, FileRange previous);
    DestinationFile(const DestinationFile &) = delete;
    DestinationFile &operator=(const DestinationFile &) = delete;
    // Deletes the file unless keep() was called.
    ~DestinationFile();

    // Appends all the bytes. Throws std::system_error. Every few megabytes the file is
    // written out behind the writer's back (see WriteBehind) and leaves the page cache:
    // whoever takes the file flushes it once, and by then little is left to write.
    void write(const char *data, std::size_t size);
    // Closes the file and leaves it in place. Throws std::system_error when a write-out
    // behind the writer failed, since the final flush would no longer hear of it.
    void keep();

private:
    QString m_path;
    FileDescriptor m_fd;
    bool m_kept = false;
    std::size_t m_written = 0;
    WriteBehind m_writeBehind;
};

} // namespace stashwick
