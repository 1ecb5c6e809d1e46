// Takes turns with every other copy of the program (or second store in one process) that
// writes the same library folder: an advisory lock on ".library.lock" in the folder (flock and
// an open-file-description lock, see FileLock.h, so that it also meets a copy on another
// computer that reaches this folder through a file server here), held from an edit's look at
// the file to its new file being in place, so that two copies never check and write at once. Programs that do not take
// it are caught by the library file's own checks instead.
#pragma once

#include "platform/Cancellation.h"
#include "platform/FileSystem.h"

#include <QByteArray>
#include <QString>
#include <functional>

namespace stashwick {

class LibraryLock {
public:
    explicit LibraryLock(const QString &folder);

    // Held while it lives. Waits for the copy that holds it. Where no lock file can be made
    // (a read-only folder, where no write could succeed either) it holds nothing.
    class Held {
    public:
        Held(Held &&other) noexcept = default;
        Held &operator=(Held &&) = delete;
        ~Held();

    private:
        friend class LibraryLock;
        explicit Held(FileDescriptor file) : m_file(std::move(file)) {}
        FileDescriptor m_file;
    };

    Held hold() const;
    // As hold(), but the wait ends with CancelledError once `cancellation` is cancelled, and
    // `whileWaiting` is called when the lock is another's at first, before the wait.
    Held hold(const CancellationToken &cancellation, const std::function<void()> &whileWaiting) const;

    static QString fileName();

private:
    Held holdWith(const std::function<bool(const FileDescriptor &)> &lock) const;

    QByteArray m_path;
};

} // namespace stashwick
