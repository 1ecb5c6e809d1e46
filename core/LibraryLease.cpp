#include "core/LibraryLease.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <system_error>
#include <unistd.h>

namespace stashwick {
namespace {

constexpr qint64 kMaxLeaseBytes = 4096;
// Every record is padded to this size, so that a renewal writes over the whole of the last
// one in place and a reader never finds the file empty or cut short.
constexpr qsizetype kRecordBytes = 1024;
constexpr qsizetype kMaxComputerName = 255;

QByteArray readSmallFile(const QString &path)
{
    try {
        return readFileCapped(path, kMaxLeaseBytes);
    } catch (const std::exception &) {
        return {};
    }
}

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

// When the process started, in clock ticks since boot; none when it does not run.
std::optional<qint64> processStart(qint64 process)
{
    const QByteArray stat = readSmallFile(QStringLiteral("/proc/%1/stat").arg(process));
    // The fields after the command name, which may hold spaces and parentheses itself.
    const qsizetype afterName = stat.lastIndexOf(')');
    if (afterName < 0)
        return std::nullopt;
    const QList<QByteArray> fields = stat.mid(afterName + 2).split(' ');
    // The start time is the 22nd field; the name was the 2nd.
    constexpr qsizetype kStartField = 22 - 3;
    bool ok = false;
    const qint64 started = fields.value(kStartField).toLongLong(&ok);
    return ok ? std::optional(started) : std::nullopt;
}

QString machineId()
{
    for (const QString &path : {QStringLiteral("/etc/machine-id"), QStringLiteral("/var/lib/dbus/machine-id")}) {
        const QByteArray id = readSmallFile(path).trimmed();
        if (!id.isEmpty())
            return QString::fromLatin1(id);
    }
    return {};
}

QString processNamespace()
{
    char link[128];
    const ssize_t length = ::readlink("/proc/self/ns/pid", link, sizeof link);
    return length > 0 ? QString::fromLatin1(link, length) : QString();
}

struct Record {
    QString id;
    LibraryLease::Holder holder;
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
                             .started = lease.value("started").toInteger()}};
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

enum class Verdict { Runs, Ended, MustRenew };

Verdict judge(const std::optional<Record> &record, const LibraryLease::Holder &self)
{
    if (!record || self.machine.isEmpty() || record->holder.machine != self.machine)
        return Verdict::MustRenew;
    const LibraryLease::Holder &holder = record->holder;
    // No process of an earlier boot still runs.
    if (holder.boot != self.boot)
        return Verdict::Ended;
    // Another container of this computer: its process numbers mean nothing here.
    if (holder.processes != self.processes)
        return Verdict::MustRenew;
    return processStart(holder.process) == holder.started ? Verdict::Runs : Verdict::Ended;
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

} // namespace

LibraryInUseElsewhere::LibraryInUseElsewhere(const QString &computer, bool tookOver)
    : std::runtime_error("another copy uses the library on " + computer.toStdString()), m_computer(computer),
      m_tookOver(tookOver)
{
}

LibraryLease::Holder LibraryLease::Holder::thisCopy()
{
    return Holder{
        .computer = QSysInfo::machineHostName().left(kMaxComputerName),
        .machine = machineId(),
        .boot = QString::fromLatin1(readSmallFile(QStringLiteral("/proc/sys/kernel/random/boot_id")).trimmed()),
        .processes = processNamespace(),
        .process = ::getpid(),
        .started = processStart(::getpid()).value_or(0),
    };
}

QString LibraryLease::filePrefix()
{
    return QStringLiteral(".library.lease.");
}

bool LibraryLease::isOnLocalFileSystem(const QString &folder)
{
    struct statfs facts;
    if (::statfs(QFile::encodeName(folder).constData(), &facts) != 0)
        return false;
    constexpr unsigned long kZfs = 0x2FC12FC1;
    constexpr unsigned long kJfs = 0x3153464A;
    constexpr unsigned long kBcachefs = 0xCA451A4E;
    switch (static_cast<unsigned long>(facts.f_type)) {
    case EXT4_SUPER_MAGIC:
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case RAMFS_MAGIC:
    case F2FS_SUPER_MAGIC:
    case REISERFS_SUPER_MAGIC:
    case NILFS_SUPER_MAGIC:
    case kZfs:
    case kJfs:
    case kBcachefs: return true;
    default: return false;
    }
}

LibraryLease::LibraryLease(const QString &folder) : LibraryLease(folder, Timing{}) {}

LibraryLease::LibraryLease(const QString &folder, Timing timing) : LibraryLease(folder, timing, Surroundings{}) {}

LibraryLease::LibraryLease(const QString &folder, Timing timing, Surroundings surroundings)
    : m_folder(folder), m_timing(timing), m_surroundings(std::move(surroundings)),
      m_id(QUuid::createUuid().toString(QUuid::Id128))
{
    if (m_surroundings.locksReachEveryCopy(folder))
        return;
    if (!make())
        return;
    try {
        judgeOthers();
    } catch (...) {
        ::unlink(m_path.constData());
        throw;
    }
    m_renewing = std::thread([this] { renewUntilStopped(); });
}

LibraryLease::~LibraryLease()
{
    stopRenewing();
    std::lock_guard lock(m_mutex);
    if (!m_path.isEmpty() && !m_lostTo)
        ::unlink(m_path.constData());
}

// Locked and written under another name first, so that no copy ever finds the lease
// unlocked or empty while this one runs.
bool LibraryLease::make()
{
    const QByteArray path = QFile::encodeName(m_folder + u'/' + filePrefix() + m_id);
    const QByteArray making = QFile::encodeName(m_folder + QStringLiteral("/.library.lease-making.") + m_id);
    FileDescriptor file(::open(making.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!file.isOpen())
        return false;
    const QByteArray lease = record();
    if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0 || !file.writeAll(lease.constData(), std::size_t(lease.size())) ||
        ::rename(making.constData(), path.constData()) != 0) {
        ::unlink(making.constData());
        return false;
    }
    m_file = std::move(file);
    m_path = path;
    return true;
}

void LibraryLease::judgeOthers()
{
    for (const QString &name : otherLeaseNames(m_folder, filePrefix() + m_id)) {
        const QByteArray path = QFile::encodeName(m_folder + u'/' + name);
        if (isLockedHere(openLease(path), m_surroundings))
            continue;
        const std::optional<QByteArray> bytes = readLease(path);
        if (!bytes)
            continue;
        const std::optional<Record> record = decode(*bytes);
        switch (judge(record, m_surroundings.self)) {
        case Verdict::Runs: throw LibraryInUseElsewhere(record->holder.computer);
        case Verdict::Ended: ::unlink(path.constData()); break;
        case Verdict::MustRenew:
            m_unsettled.push_back({path, *bytes, record ? record->holder.computer : QString()});
            break;
        }
    }
}

void LibraryLease::settle(const CancellationToken &cancellation, const Waiting &waiting)
{
    if (m_unsettled.empty())
        return;
    waiting(m_unsettled.front().computer, m_timing.renewedWithin);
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
                throw LibraryInUseElsewhere(lease->computer);
            }
            // Gone: its copy ended, or refused to run beside this one.
            if (!now || last) {
                if (now)
                    ::unlink(lease->path.constData());
                lease = m_unsettled.erase(lease);
            } else {
                ++lease;
            }
        }
    }
}

void LibraryLease::confirm()
{
    std::lock_guard lock(m_mutex);
    if (!m_path.isEmpty() && !keepOwn())
        throw LibraryInUseElsewhere(*m_lostTo, true);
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
    if (const std::optional<QString> other = otherHolder()) {
        m_lostTo = *other;
        return false;
    }
    make();
    return true;
}

std::optional<QString> LibraryLease::otherHolder() const
{
    for (const QString &name : otherLeaseNames(m_folder, filePrefix() + m_id)) {
        const QByteArray path = QFile::encodeName(m_folder + u'/' + name);
        if (isLockedHere(openLease(path), m_surroundings))
            continue;
        if (const std::optional<QByteArray> bytes = readLease(path)) {
            const std::optional<Record> record = decode(*bytes);
            return record ? record->holder.computer : QString();
        }
    }
    return std::nullopt;
}

void LibraryLease::renewUntilStopped()
{
    std::unique_lock lock(m_mutex);
    while (!m_wake.wait_for(lock, m_timing.renewEvery, [this] { return m_stopping; })) {
        if (!keepOwn())
            return;
        write();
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
                                                 {"renewals", m_renewals}})
                           .toJson(QJsonDocument::Compact);
    lease.append(std::max<qsizetype>(kRecordBytes - lease.size(), 0), ' ');
    return lease;
}

// A failed renewal is no harm to this copy; another copy may take it for ended.
void LibraryLease::write()
{
    ++m_renewals;
    const QByteArray lease = record();
    [[maybe_unused]] const ssize_t written = ::pwrite(m_file.get(), lease.constData(), std::size_t(lease.size()), 0);
}

} // namespace stashwick
