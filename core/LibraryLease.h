// A running copy's claim on a library folder, for finding a copy that the folder's locks do
// not reach. Copies that share the folder through one file system take turns through its
// lock (LibraryLock) and its atomic swap. Through two mounts that share no locks (two
// computers on a network folder, two FUSE mounts of one folder) neither means anything, and
// two copies would write over each other's changes unseen: the second is not to run.
//
// Each copy keeps a lease file in the folder that names its computer and process, holds a
// lock on it for as long as it runs and renews it meanwhile. A copy that starts looks at
// every other lease. One whose lock it cannot take belongs to a copy its locks reach. One
// whose lock it can take belongs to a copy that has ended, or to one its locks do not reach:
// a copy on this computer still runs while its process does; a copy on another computer
// while it renews its lease. Two copies that start through two such mounts at once may
// both find the other and both refuse; neither races.
#pragma once

#include "platform/FileSystem.h"

#include <QByteArray>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace stashwick {

// Another copy runs on the library where this one's locks do not reach it.
class LibraryInUseElsewhere : public std::runtime_error {
public:
    explicit LibraryInUseElsewhere(const QString &computer);
    // The name of the computer the other copy runs on.
    const QString &computer() const { return m_computer; }

private:
    QString m_computer;
};

class LibraryLease {
public:
    struct Timing {
        std::chrono::milliseconds renewEvery{5000};
        // How long a lease from another computer may go unrenewed before its copy counts as
        // ended: long enough for a network folder to show the renewal.
        std::chrono::milliseconds renewedWithin{20000};
    };

    // Takes a lease on `folder`. Throws LibraryInUseElsewhere when a copy that its locks do
    // not reach runs there. Where no lease file can be made (a read-only folder, where no
    // edit could be made either) it holds none.
    LibraryLease(const QString &folder, Timing timing);
    explicit LibraryLease(const QString &folder);
    ~LibraryLease();
    LibraryLease(const LibraryLease &) = delete;
    LibraryLease &operator=(const LibraryLease &) = delete;

    // Lease files begin with this.
    static QString filePrefix();

private:
    void renewUntilStopped();
    void write();

    const Timing m_timing;
    QByteArray m_path;
    FileDescriptor m_file;
    qint64 m_renewals = 0;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::thread m_renewing;
};

} // namespace stashwick
