// A running copy's claim on a library folder, for finding a copy that the folder's locks do
// not reach. Copies that share the folder through one file system take turns through its
// lock (LibraryLock) and its atomic swap. Through two mounts that share no locks (two
// computers on a network folder, two FUSE mounts of one folder, two containers on one host)
// neither means anything, and two copies would write over each other's changes unseen: the
// second is not to run.
//
// Every copy keeps a lease file in the folder that names its computer, its boot, its process
// namespace and its process, and holds a lock on it. On a file system of this computer's own
// disks the lease is written once, at the start, and kept by that lock alone: the folder may
// still be reached from another computer through a share this one serves, so the lease is
// there to be found, but a person who only ever uses the library here pays for no renewals.
// Elsewhere the lease is renewed in place while the copy runs.
//
// A copy that starts looks at every other lease. One whose lock it cannot take belongs to a
// copy its locks reach. Of the others, one from an earlier boot of this computer has ended;
// one from this boot and process namespace runs while its process does; one kept by its lock
// alone in another computer or container cannot be shown to have ended, and the person says
// whether to open the library anyway; any other runs only if it is renewed within a while,
// which all such leases are given at once. Before every commit the holder makes sure the
// lease is still its own: a copy that was taken for ended (a computer that slept, or one
// another copy opened the library over) then stops writing. It also reads the other leases
// then, for a start may have missed its own (a network folder that showed the folder as it
// was): of two copies that both run, the one that started later gives way. A lease says when
// its copy started and whether that copy has judged the others and runs; one of a copy still
// starting, or that started later, stops no copy that runs, for that copy gives way itself.
#pragma once

#include "platform/Cancellation.h"
#include "platform/FileLock.h"
#include "platform/FileSystem.h"
#include "platform/MachineFacts.h"

#include <QByteArray>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace stashwick {

// Another copy runs on the library where this one's locks do not reach it.
class LibraryInUseElsewhere : public std::runtime_error {
public:
    struct Facts {
        // The other copy took the library from this one, which had it first.
        bool tookOver = false;
        // It runs on this computer: in another container, or through another mount.
        bool onThisComputer = false;
        // Its lease is kept by a lock that this copy cannot see, so whether it still runs
        // cannot be found out from here: the person may open the library anyway.
        bool mayHaveEnded = false;
    };

    explicit LibraryInUseElsewhere(const QString &computer, bool tookOver = false);
    LibraryInUseElsewhere(const QString &computer, Facts facts);
    // The name of the computer the other copy runs on; empty when its lease does not say, or
    // names it as this computer is named while it is another (a clone, a container).
    const QString &computer() const { return m_computer; }
    bool tookOver() const { return m_facts.tookOver; }
    bool onThisComputer() const { return m_facts.onThisComputer; }
    bool mayHaveEnded() const { return m_facts.mayHaveEnded; }

private:
    QString m_computer;
    Facts m_facts;
};

class LibraryLease {
public:
    struct Timing {
        std::chrono::milliseconds renewEvery{5000};
        // How long a lease that has to show its copy still runs may go unrenewed before that
        // copy counts as ended: long enough for a network folder to show the renewal.
        std::chrono::milliseconds renewedWithin{20000};
    };

    // Who holds a lease, as its file says.
    struct Holder {
        // The host name, to tell a person which computer it is.
        QString computer;
        // What tells this computer from others (its machine id); empty when unknown.
        QString machine;
        // The running system: a process number means one process only within one boot.
        QString boot;
        // The process namespace: a process number means one process only within it.
        QString processes;
        qint64 process = 0;
        qint64 started = 0;
        // Whether its copy renews it; one on a file system of its computer's own disks is
        // kept by its lock alone.
        bool renewed = true;

        static Holder thisCopy();
    };

    // What the lease learns from the system; tests replace parts of it.
    struct Surroundings {
        // Whether the folder is on a file system of this computer's own disks or memory.
        std::function<bool(const QString &folder)> onLocalFileSystem = isOnLocalFileSystem;
        // The look at another copy's lock, as flock(2) is called.
        std::function<int(int fd, int operation)> lock = lockBothWays;
        Holder self = Holder::thisCopy();
    };

    // Told of a copy whose lease must show that it runs (where it runs: its computer, or this
    // one in another container), and how long that may take.
    using Waiting = std::function<void(const LibraryInUseElsewhere &other, std::chrono::milliseconds longest)>;

    // What becomes of a lease kept by a lock this copy cannot see.
    enum class Unproven {
        Refuses,  // this copy does not run: LibraryInUseElsewhere with mayHaveEnded()
        TakesOver // the person opens the library anyway: the lease is removed
    };

    // Takes a lease on `folder` and judges every other lease that tells at once whether its
    // copy runs; quick enough for any thread. Throws LibraryInUseElsewhere when one does.
    // Where no lease file can be made (a read-only folder, where no edit could be made
    // either) it holds none.
    LibraryLease(const QString &folder, Timing timing, Surroundings surroundings,
                 Unproven unproven = Unproven::Refuses);
    LibraryLease(const QString &folder, Timing timing);
    explicit LibraryLease(const QString &folder);
    ~LibraryLease();
    LibraryLease(const LibraryLease &) = delete;
    LibraryLease &operator=(const LibraryLease &) = delete;

    // Waits, all at once, for the leases that must show by renewing whether their copies run,
    // and removes those that do not; `waiting` is told first when there are any. Throws
    // LibraryInUseElsewhere when one is renewed, CancelledError once `cancellation` is
    // cancelled. Off the GUI thread: it may take Timing::renewedWithin.
    void settle(const CancellationToken &cancellation, const Waiting &waiting);

    // Before every commit: throws LibraryInUseElsewhere once this copy's lease is no longer
    // its own (another copy took it for ended and runs). A lease that was removed while no
    // other copy holds one is made again; std::system_error while it cannot be.
    void confirm();

    // Whether this copy removed the lease of a copy that may still run (one not renewed in time,
    // or one the person opened the library over): that copy may be stalled inside a commit,
    // whose writes are to be ended before this copy writes (LibraryStore::endWritesOfACopyTakenOver).
    bool tookOver() const { return m_tookOver; }

    // Lease files begin with this.
    static QString filePrefix();

private:
    struct Unsettled {
        QByteArray path;
        QByteArray first;
        LibraryInUseElsewhere holder;
    };

    bool make();
    void judgeOthers(Unproven unproven);
    void renewUntilStopped();
    // Whether the lease is still this copy's, making it again where it was removed and no
    // other copy holds one; false also while it cannot be made. Under m_mutex.
    bool keepOwn();
    void admit();
    void write();
    void stopRenewing();
    QByteArray record() const;
    // Another copy that holds a lease here beyond this one's locks.
    std::optional<LibraryInUseElsewhere> otherHolder() const;
    // A copy that runs beside this one and started first; this copy then gives way.
    std::optional<LibraryInUseElsewhere> earlierHolder() const;
    LibraryInUseElsewhere elsewhere(const Holder &holder, LibraryInUseElsewhere::Facts facts) const;

    const QString m_folder;
    const Timing m_timing;
    const Surroundings m_surroundings;
    // On this computer's own file system: the lease is kept by its lock, never renewed.
    const bool m_local;
    // When this copy began to start (milliseconds since the epoch).
    const qint64 m_since;
    // Whether this copy judged every other lease and runs; its lease says so.
    bool m_admitted = false;
    QString m_id;
    QByteArray m_path;
    FileDescriptor m_file;
    qint64 m_renewals = 0;
    std::vector<Unsettled> m_unsettled;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    bool m_tookOver = false;
    // The copy that took the library over; set once this copy lost its lease.
    std::optional<LibraryInUseElsewhere> m_lostTo;
    std::thread m_renewing;
};

} // namespace stashwick
