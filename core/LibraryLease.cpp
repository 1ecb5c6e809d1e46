#include "core/LibraryLease.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>
#include <QUuid>

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <unistd.h>

namespace stashwick {
namespace {

constexpr qint64 kMaxLeaseBytes = 4096;

// Who holds a lease, as its file says.
struct LeaseHolder {
    QString computer;
    // The running system of the computer: a process number means the same process only
    // within one boot of one computer.
    QString boot;
    qint64 process = 0;
    qint64 started = 0;
};

QByteArray readSmallFile(const QString &path)
{
    try {
        return readFileCapped(path, kMaxLeaseBytes);
    } catch (const std::exception &) {
        return {};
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

LeaseHolder thisCopy()
{
    return LeaseHolder{
        .computer = QSysInfo::machineHostName(),
        .boot = QString::fromLatin1(readSmallFile(QStringLiteral("/proc/sys/kernel/random/boot_id")).trimmed()),
        .process = ::getpid(),
        .started = processStart(::getpid()).value_or(0),
    };
}

QByteArray encode(const LeaseHolder &holder, qint64 renewals)
{
    return QJsonDocument(QJsonObject{{"computer", holder.computer},
                                     {"boot", holder.boot},
                                     {"process", holder.process},
                                     {"started", holder.started},
                                     {"renewals", renewals}})
        .toJson(QJsonDocument::Compact);
}

std::optional<LeaseHolder> decode(const QByteArray &bytes)
{
    const QJsonObject lease = QJsonDocument::fromJson(bytes).object();
    if (!lease.value("computer").isString())
        return std::nullopt;
    return LeaseHolder{.computer = lease.value("computer").toString(),
                       .boot = lease.value("boot").toString(),
                       .process = lease.value("process").toInteger(),
                       .started = lease.value("started").toInteger()};
}

// Whether a copy holds the lock on the lease where this one's locks reach it.
bool isLockedHere(const QString &path)
{
    const FileDescriptor file(
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!file.isOpen())
        return false;
    if (::flock(file.get(), LOCK_SH | LOCK_NB) == 0) {
        ::flock(file.get(), LOCK_UN);
        return false;
    }
    return errno == EWOULDBLOCK;
}

// Whether the lease changes (is renewed) within the time given, looked at afresh each time.
bool isRenewedWithin(const QString &path, const QByteArray &first, const LibraryLease::Timing &timing)
{
    const auto until = std::chrono::steady_clock::now() + timing.renewedWithin;
    const auto pause = std::max(timing.renewEvery / 4, std::chrono::milliseconds(1));
    while (std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(pause);
        if (readSmallFile(path) != first)
            return true;
    }
    return false;
}

// The computer of the copy that holds the lease where this one's locks do not reach it; none
// when no such copy runs. A lease whose copy has ended is removed.
std::optional<QString> unreachedHolder(const QString &path, const LeaseHolder &self, const LibraryLease::Timing &timing)
{
    if (isLockedHere(path))
        return std::nullopt;
    const QByteArray lease = readSmallFile(path);
    const std::optional<LeaseHolder> holder = decode(lease);
    const bool runs = holder && holder->boot == self.boot ? processStart(holder->process) == holder->started
                                                          : isRenewedWithin(path, lease, timing);
    if (runs)
        return holder ? holder->computer : QString();
    ::unlink(QFile::encodeName(path).constData());
    return std::nullopt;
}

} // namespace

LibraryInUseElsewhere::LibraryInUseElsewhere(const QString &computer)
    : std::runtime_error("another copy uses the library on " + computer.toStdString()), m_computer(computer)
{
}

QString LibraryLease::filePrefix()
{
    return QStringLiteral(".library.lease.");
}

LibraryLease::LibraryLease(const QString &folder) : LibraryLease(folder, Timing{}) {}

LibraryLease::LibraryLease(const QString &folder, Timing timing) : m_timing(timing)
{
    const QString id = QUuid::createUuid().toString(QUuid::Id128);
    const QString path = folder + u'/' + filePrefix() + id;
    // Locked and written under another name first, so that no copy ever finds the lease
    // unlocked or empty while this one runs.
    const QByteArray making = QFile::encodeName(folder + QStringLiteral("/.library.lease-making.") + id);
    m_file = FileDescriptor(::open(making.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!m_file.isOpen())
        return;
    const LeaseHolder self = thisCopy();
    const bool locked = ::flock(m_file.get(), LOCK_EX | LOCK_NB) == 0;
    if (locked)
        write();
    if (!locked || ::rename(making.constData(), QFile::encodeName(path).constData()) != 0) {
        ::unlink(making.constData());
        m_file = FileDescriptor();
        return;
    }
    m_path = QFile::encodeName(path);
    // Filtered here rather than by a name filter, which compiles a regular expression: the
    // lease is taken on the way to the tray icon, and that compiling was a tenth of its wait.
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        if (!name.startsWith(filePrefix()) || name == filePrefix() + id)
            continue;
        if (const std::optional<QString> computer = unreachedHolder(folder + u'/' + name, self, m_timing)) {
            ::unlink(m_path.constData());
            throw LibraryInUseElsewhere(*computer);
        }
    }
    m_renewing = std::thread([this] { renewUntilStopped(); });
}

LibraryLease::~LibraryLease()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_renewing.joinable())
        m_renewing.join();
    if (!m_path.isEmpty())
        ::unlink(m_path.constData());
}

void LibraryLease::renewUntilStopped()
{
    std::unique_lock lock(m_mutex);
    while (!m_wake.wait_for(lock, m_timing.renewEvery, [this] { return m_stopping; }))
        write();
}

// A failed renewal is no harm to this copy; another copy may take it for ended.
void LibraryLease::write()
{
    const QByteArray lease = encode(thisCopy(), m_renewals++);
    if (::pwrite(m_file.get(), lease.constData(), std::size_t(lease.size()), 0) == lease.size())
        ::ftruncate(m_file.get(), lease.size());
}

} // namespace stashwick
