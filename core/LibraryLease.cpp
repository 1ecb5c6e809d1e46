#include "core/LibraryLease.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <system_error>
#include <unistd.h>

namespace stashwick {
namespace {

constexpr qint64 kMaxLeaseBytes = 4096;
// Every record is padded to this size, so that a renewal writes over the whole of the last
// one in place and a reader never finds the file empty or cut short.
constexpr qsizetype kRecordBytes = 1024;
constexpr qsizetype kMaxComputerName = 255;

// A lease's bytes; none once it is gone. One that cannot be read for another reason reads
// as empty.
std::optional<QByteArray> readLease(const QByteArray &path)
{
    try {
        return readFileCapped(QFile::decodeName(path), kMaxLeaseBytes);
    } catch (const std::system_error &error) {
        if (error.code() == std::errc::no_such_file_or_directory)
            return std::nullopt;
        return QByteArray();
    } catch (const std::exception &) {
        return QByteArray();
    }
}

struct Record {
    QString id;
    LibraryLease::Holder holder;
    // When its copy began to start, by its computer's clock: of two copies that both run, the
    // one that started first goes on.
    qint64 since = 0;
    // Whether its copy judged the others' leases and runs; until then it may still refuse.
    bool admitted = true;
};

std::optional<Record> decode(const QByteArray &bytes)
{
    const QJsonObject lease = QJsonDocument::fromJson(bytes.trimmed()).object();
    if (!lease.value("computer").isString())
        return std::nullopt;
    return Record{.id = lease.value("id").toString(),
                  .holder = {.computer = lease.value("computer").toString().left(kMaxComputerName),
                             .machine = lease.value("machine").toString(),
                             .boot = lease.value("boot").toString(),
                             .processes = lease.value("processes").toString(),
                             .process = lease.value("process").toInteger(),
                             .started = lease.value("started").toInteger(),
                             // An earlier version's lease is renewed wherever it is kept.
                             .renewed = lease.value("renewed").toBool(true)},
                  // An earlier version's lease is as old as any and its copy runs.
                  .since = lease.value("since").toInteger(0),
                  .admitted = lease.value("admitted").toBool(true)};
}

FileDescriptor openLease(const QByteArray &path)
{
    return FileDescriptor(::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
}

// Whether a copy holds the lock on the lease where this one's locks reach it. Only a lock
// that is held tells: a lock that fails for any other reason (a network folder without its
// lock service) says nothing of who holds it.
bool isLockedHere(const FileDescriptor &file, const LibraryLease::Surroundings &surroundings)
{
    if (!file.isOpen())
        return false;
    if (surroundings.lock(file.get(), LOCK_SH | LOCK_NB) == 0) {
        surroundings.lock(file.get(), LOCK_UN);
        return false;
    }
    return errno == EWOULDBLOCK;
}

bool isOfThisComputer(const LibraryLease::Holder &holder, const LibraryLease::Holder &self)
{
    return !self.machine.isEmpty() && holder.machine == self.machine;
}

enum class Verdict { Runs, Ended, MustRenew, Unproven };

// A lease whose lock this copy could not take: `local` tells whether this copy reaches the
// folder on this computer's own file system.
Verdict judge(const std::optional<Record> &record, const LibraryLease::Holder &self, bool local)
{
    if (!record)
        return Verdict::MustRenew;
    const LibraryLease::Holder &holder = record->holder;
    const bool here = isOfThisComputer(holder, self);
    // No process of an earlier boot still runs.
    if (here && holder.boot != self.boot)
        return Verdict::Ended;
    if (here && holder.processes == self.processes)
        return processStart(holder.process) == holder.started ? Verdict::Runs : Verdict::Ended;
    // Another computer, or another container of this one, whose process numbers mean nothing
    // here.
    if (holder.renewed)
        return Verdict::MustRenew;
    // Kept by a lock alone on its own computer's file system. On this computer's own file
    // system every lock of this kernel is seen: one not held has ended with its copy.
    return here && local ? Verdict::Ended : Verdict::Unproven;
}

QStringList otherLeaseNames(const QString &folder, const QString &own)
{
    // Filtered here rather than by a name filter, which compiles a regular expression.
    QStringList others;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (name.startsWith(LibraryLease::filePrefix()) && name != own)
            others << name;
    }
    return others;
}

// Another copy's lease whose lock this copy could not take, with what it says.
struct FoundLease {
    QByteArray path;
    QByteArray bytes;
    std::optional<Record> record;
};

// The other leases in the folder, but for those of copies that this copy's locks reach (which
// take turns with it through the library's lock) and those gone meanwhile. A directory listing
// and small reads: no file is written.
std::vector<FoundLease> unlockedLeases(const QString &folder, const QString &own,
                                       const LibraryLease::Surroundings &surroundings)
{
    std::vector<FoundLease> found;
    for (const QString &name : otherLeaseNames(folder, own)) {
        const QByteArray path = QFile::encodeName(folder + u'/' + name);
        if (isLockedHere(openLease(path), surroundings))
            continue;
        if (std::optional<QByteArray> bytes = readLease(path))
            found.push_back({path, *bytes, decode(*bytes)});
    }
    return found;
}

// Of two copies that both started, which one goes on: the one that started first, by the
// clocks of their computers, or by the leases' names where those say the same.
bool startedBefore(const Record &other, qint64 since, const QString &id)
{
    return other.since < since || (other.since == since && other.id < id);
}

} // namespace

LibraryInUseElsewhere::LibraryInUseElsewhere(const QString &computer, bool tookOver)
    : LibraryInUseElsewhere(computer, Facts{.tookOver = tookOver})
{
}

LibraryInUseElsewhere::LibraryInUseElsewhere(const QString &computer, Facts facts)
    : std::runtime_error("another copy uses the library on " + computer.toStdString()), m_computer(computer),
      m_facts(facts)
{
}

LibraryLease::Holder LibraryLease::Holder::thisCopy()
{
    return Holder{
        .computer = QSysInfo::machineHostName().left(kMaxComputerName),
        .machine = machineId(),
        .boot = bootId(),
        .processes = processNamespace(),
        .process = ::getpid(),
        .started = processStart(::getpid()).value_or(0),
    };
}

QString LibraryLease::filePrefix()
{
    return QStringLiteral(".library.lease.");
}

LibraryLease::LibraryLease(const QString &folder) : LibraryLease(folder, Timing{}) {}

LibraryLease::LibraryLease(const QString &folder, Timing timing) : LibraryLease(folder, timing, Surroundings{}) {}

LibraryLease::LibraryLease(const QString &folder, Timing timing, Surroundings surroundings, Unproven unproven)
    : m_folder(folder), m_timing(timing), m_surroundings(std::move(surroundings)),
      m_local(m_surroundings.onLocalFileSystem(folder)), m_since(QDateTime::currentMSecsSinceEpoch())
{
    if (!make())
        return;
    try {
        judgeOthers(unproven);
    } catch (...) {
        ::unlink(m_path.constData());
        throw;
    }
    if (m_unsettled.empty())
        admit();
    if (!m_local)
        m_renewing = std::thread([this] { renewUntilStopped(); });
}

LibraryInUseElsewhere LibraryLease::elsewhere(const Holder &holder, LibraryInUseElsewhere::Facts facts) const
{
    facts.onThisComputer = isOfThisComputer(holder, m_surroundings.self);
    // A clone of this computer, or a container, that kept its name: the name would point here.
    const bool misnamed = !facts.onThisComputer && holder.computer == m_surroundings.self.computer;
    return LibraryInUseElsewhere(misnamed ? QString() : holder.computer, facts);
}

LibraryLease::~LibraryLease()
{
    stopRenewing();
    std::lock_guard lock(m_mutex);
    if (!m_path.isEmpty() && !m_lostTo)
        ::unlink(m_path.constData());
}

// Locked and written under another name first, so that no copy ever finds the lease
// unlocked or empty while this one runs. Each lease is made under a name of its own: a file
// system in user space may refuse to put a file in place of one that is still open here.
bool LibraryLease::make()
{
    m_id = QUuid::createUuid().toString(QUuid::Id128);
    const QByteArray path = QFile::encodeName(m_folder + u'/' + filePrefix() + m_id);
    const QByteArray making = QFile::encodeName(m_folder + QStringLiteral("/.library.lease-making.") + m_id);
    FileDescriptor file(::open(making.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!file.isOpen())
        return false;
    const QByteArray lease = record();
    if (!lockFile(file, LOCK_EX | LOCK_NB) || !file.writeAll(lease.constData(), std::size_t(lease.size())) ||
        ::rename(making.constData(), path.constData()) != 0) {
        const int error = errno;
        ::unlink(making.constData());
        errno = error;
        return false;
    }
    m_file = std::move(file);
    m_path = path;
    return true;
}

void LibraryLease::judgeOthers(Unproven unproven)
{
    std::vector<QByteArray> unprovenPaths;
    std::optional<LibraryInUseElsewhere> firstUnproven;
    for (const FoundLease &lease : unlockedLeases(m_folder, filePrefix() + m_id, m_surroundings)) {
        // A copy that began to start after this one and has not yet judged the others: this
        // one is in its way, and it will give way.
        if (lease.record && !lease.record->admitted && !startedBefore(*lease.record, m_since, m_id))
            continue;
        const Holder holder = lease.record ? lease.record->holder : Holder{};
        switch (judge(lease.record, m_surroundings.self, m_local)) {
        case Verdict::Runs: throw elsewhere(holder, {});
        case Verdict::Ended: ::unlink(lease.path.constData()); break;
        case Verdict::MustRenew: m_unsettled.push_back({lease.path, lease.bytes, elsewhere(holder, {})}); break;
        case Verdict::Unproven:
            unprovenPaths.push_back(lease.path);
            if (!firstUnproven)
                firstUnproven = elsewhere(holder, {.mayHaveEnded = true});
            break;
        }
    }
    if (firstUnproven && unproven == Unproven::Refuses)
        throw *firstUnproven;
    for (const QByteArray &path : unprovenPaths)
        ::unlink(path.constData());
    m_tookOver = !unprovenPaths.empty();
}

void LibraryLease::settle(const CancellationToken &cancellation, const Waiting &waiting)
{
    if (m_unsettled.empty())
        return;
    waiting(m_unsettled.front().holder, m_timing.renewedWithin);
    const auto until = std::chrono::steady_clock::now() + m_timing.renewedWithin;
    const auto pause = std::max(m_timing.renewEvery / 4, std::chrono::milliseconds(1));
    while (!m_unsettled.empty()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        const bool last = left <= std::chrono::milliseconds(0);
        if (!last)
            cancellation.sleepFor(std::min(pause, left));
        for (auto lease = m_unsettled.begin(); lease != m_unsettled.end();) {
            const std::optional<QByteArray> now = readLease(lease->path);
            if (now && *now != lease->first) {
                stopRenewing();
                ::unlink(m_path.constData());
                m_path.clear();
                throw lease->holder;
            }
            // Gone: its copy ended, or refused to run beside this one.
            if (!now || last) {
                if (now) {
                    ::unlink(lease->path.constData());
                    m_tookOver = true;
                }
                lease = m_unsettled.erase(lease);
            } else {
                ++lease;
            }
        }
    }
    std::lock_guard lock(m_mutex);
    admit();
}

void LibraryLease::confirm()
{
    std::lock_guard lock(m_mutex);
    if (m_path.isEmpty())
        return;
    if (keepOwn()) {
        m_lostTo = earlierHolder();
        if (!m_lostTo)
            return;
        ::unlink(m_path.constData());
    }
    if (m_lostTo)
        throw *m_lostTo;
    // Without its lease this copy would be found by no other: it writes nothing until the
    // lease is there again.
    throw std::system_error(errno, std::generic_category(), "the library's lease cannot be made");
}

bool LibraryLease::keepOwn()
{
    if (m_lostTo)
        return false;
    const std::optional<QByteArray> bytes = readLease(m_path);
    // A lease that cannot be read just now is still this copy's as far as anyone can tell.
    if (bytes && (bytes->isEmpty() || decode(*bytes).value_or(Record{}).id == m_id))
        return true;
    // Taken for ended by a copy that runs now, or removed by another program.
    if (std::optional<LibraryInUseElsewhere> other = otherHolder()) {
        m_lostTo = std::move(other);
        return false;
    }
    return make();
}

std::optional<LibraryInUseElsewhere> LibraryLease::otherHolder() const
{
    for (const FoundLease &lease : unlockedLeases(m_folder, filePrefix() + m_id, m_surroundings))
        return elsewhere(lease.record ? lease.record->holder : Holder{}, {.tookOver = true});
    return std::nullopt;
}

// A copy whose start missed this one's lease (a network folder that showed an old listing of
// the folder) runs beside it; of the two, the one that started later gives way. A copy still
// starting, or one that started later, stops no one: it gives way itself.
std::optional<LibraryInUseElsewhere> LibraryLease::earlierHolder() const
{
    for (const FoundLease &lease : unlockedLeases(m_folder, filePrefix() + m_id, m_surroundings)) {
        if (lease.record && lease.record->admitted && startedBefore(*lease.record, m_since, m_id) &&
            judge(lease.record, m_surroundings.self, m_local) != Verdict::Ended)
            return elsewhere(lease.record->holder, {});
    }
    return std::nullopt;
}

void LibraryLease::renewUntilStopped()
{
    std::unique_lock lock(m_mutex);
    while (!m_wake.wait_for(lock, m_timing.renewEvery, [this] { return m_stopping; })) {
        if (keepOwn())
            write();
        else if (m_lostTo)
            return;
    }
}

void LibraryLease::stopRenewing()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_renewing.joinable())
        m_renewing.join();
}

QByteArray LibraryLease::record() const
{
    const Holder &self = m_surroundings.self;
    QByteArray lease = QJsonDocument(QJsonObject{{"id", m_id},
                                                 {"computer", self.computer},
                                                 {"machine", self.machine},
                                                 {"boot", self.boot},
                                                 {"processes", self.processes},
                                                 {"process", self.process},
                                                 {"started", self.started},
                                                 {"renewed", !m_local},
                                                 {"since", m_since},
                                                 {"admitted", m_admitted},
                                                 {"renewals", m_renewals}})
                           .toJson(QJsonDocument::Compact);
    lease.append(std::max<qsizetype>(kRecordBytes - lease.size(), 0), ' ');
    return lease;
}

// Once, when this copy has judged every other lease and runs: from then on a copy that
// started later and missed this lease gives way to this one.
void LibraryLease::admit()
{
    m_admitted = true;
    write();
}

// A failed renewal is no harm to this copy; another copy may take it for ended.
void LibraryLease::write()
{
    ++m_renewals;
    const QByteArray lease = record();
    [[maybe_unused]] const ssize_t written = ::pwrite(m_file.get(), lease.constData(), std::size_t(lease.size()), 0);
}

} // namespace stashwick
