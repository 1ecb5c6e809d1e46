// The other writer of the race tests: a process of its own that changes a library folder the
// way another program would, one command a line on its input, answering each on its output
// once it is done ("done" and what it made, or "failed" and why). It writes library.json in
// place (also leaving its size and times as they were) or by renaming a new file over it,
// truncates or removes it, or runs a store of the program's own on the folder as a second
// copy would (opening it again and again, or saving or recording an attempt while it holds a
// copy's lease on the folder).
#include "core/AtomicFile.h"
#include "core/HistoryStore.h"
#include "core/LibraryLease.h"
#include "core/LibraryStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QTextStream>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

using namespace stashwick;

namespace {

QString g_root;
// Held from the "lease" command on, as a running copy holds it.
std::optional<LibraryLease> g_lease;

QString libraryPath()
{
    return g_root + QStringLiteral("/library.json");
}

QByteArray readLibrary()
{
    QFile file(libraryPath());
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the library file");
    return file.readAll();
}

// A write lands in the file's status only once the clock the file system stamps files with
// has moved past the last one: two writes within one tick of it look alike.
void waitForTheClockToPassTheLastWrite()
{
    struct stat status;
    if (::stat(QFile::encodeName(libraryPath()).constData(), &status) != 0)
        return;
    const auto after = [](const timespec &a, const timespec &b) {
        return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec > b.tv_nsec);
    };
    timespec now{};
    for (;;) {
        ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
        if (after(now, status.st_ctim) && after(now, status.st_mtim))
            return;
        const timespec pause{0, 200000};
        ::nanosleep(&pause, nullptr);
    }
}

// Same file, new bytes: open, write, cut off what is left over.
void rewriteInPlace(const QByteArray &contents)
{
    waitForTheClockToPassTheLastWrite();
    const int fd = ::open(QFile::encodeName(libraryPath()).constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0 || ::pwrite(fd, contents.constData(), contents.size(), 0) != contents.size() ||
        ::ftruncate(fd, contents.size()) != 0)
        throw std::runtime_error("cannot rewrite the library file");
    ::close(fd);
}

// Same file, same size, new bytes, and the times put back as they were: what a rewrite within
// one tick of a coarse file-system clock leaves (the change time aside, which only the kernel sets).
void rewriteKeepingTimes(const QByteArray &contents)
{
    const int fd = ::open(QFile::encodeName(libraryPath()).constData(), O_WRONLY | O_CLOEXEC);
    struct stat before;
    if (fd < 0 || ::fstat(fd, &before) != 0 || before.st_size != contents.size())
        throw std::runtime_error("cannot rewrite the library file in its own size");
    const timespec times[2] = {before.st_atim, before.st_mtim};
    if (::pwrite(fd, contents.constData(), contents.size(), 0) != contents.size() || ::futimens(fd, times) != 0)
        throw std::runtime_error("cannot rewrite the library file");
    ::close(fd);
}

SavedItem theirItem(const QString &identity)
{
    const SourceLink source = SourceLink::fromJson(
        JsonReader(QJsonObject{{"url", "https://example.com/" + identity}, {"identity", identity}}));
    return SavedItem({.id = QUuid::createUuid(),
                      .source = source,
                      .kind = MediaKind::Video,
                      .creator = QStringLiteral("@them"),
                      .caption = QStringLiteral("Their caption"),
                      .duration = 3,
                      .width = 640,
                      .height = 480,
                      .byteCount = 100,
                      .createdAt = TimePoint{790000000.0}});
}

QString stageMedia(const LibraryStore &store, const SavedItem &item)
{
    const QString staged = store.stagingDirectory() + QStringLiteral("/theirs-") +
                           QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".download");
    QFile file(staged);
    if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(item.byteCount, 'm')) != item.byteCount)
        throw std::runtime_error("cannot stage media");
    return staged;
}

// Whether a command has come in on the input and waits to be read.
bool isCommandWaiting()
{
    pollfd input{.fd = STDIN_FILENO, .events = POLLIN, .revents = 0};
    return ::poll(&input, 1, 0) > 0;
}

QString uuidText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// Runs one command; gives what the answer reports beside "done".
QString run(const QStringList &words)
{
    const QString &command = words.value(0);
    if (command == QLatin1String("rewrite-spaced")) {
        rewriteInPlace(readLibrary().replace("\"items\":[", "\"items\":[" + QByteArray(64, ' ')));
    } else if (command == QLatin1String("rewrite-text")) {
        const QByteArray from = words.value(1).toUtf8();
        const QByteArray to = words.value(2).toUtf8();
        const QByteArray contents = readLibrary();
        if (!contents.contains(from))
            throw std::runtime_error("no such text");
        rewriteInPlace(QByteArray(contents).replace(from, to));
    } else if (command == QLatin1String("rewrite-shifted")) {
        // The first text a byte shorter, the last one of the other a byte longer: the file
        // keeps its size while every text between them moves.
        const QByteArray shortened = words.value(1).toUtf8();
        const QByteArray lengthened = words.value(2).toUtf8();
        QByteArray contents = readLibrary();
        const qsizetype cut = contents.indexOf(shortened) + shortened.size() - 1;
        const qsizetype grown = contents.lastIndexOf(lengthened);
        if (cut < shortened.size() - 1 || grown < 0 || grown < cut)
            throw std::runtime_error("no such texts in that order");
        contents.insert(grown + lengthened.size(), lengthened.back());
        contents.remove(cut, 1);
        rewriteKeepingTimes(contents);
    } else if (command == QLatin1String("rewrite-empty")) {
        rewriteInPlace(LibrarySnapshot().toJson());
    } else if (command == QLatin1String("rewrite-with-item") || command == QLatin1String("replace-with-item")) {
        LibrarySnapshot library = LibrarySnapshot::fromFileContents(readLibrary());
        const SavedItem item = theirItem(words.value(1));
        library.items.prepend(item);
        if (command == QLatin1String("rewrite-with-item"))
            rewriteInPlace(library.toJson());
        else
            writeFileAtomically(libraryPath(), library.toJson());
        return uuidText(item.id);
    } else if (command == QLatin1String("truncate")) {
        waitForTheClockToPassTheLastWrite();
        if (::truncate(QFile::encodeName(libraryPath()).constData(), QFileInfo(libraryPath()).size() / 2) != 0)
            throw std::runtime_error("cannot truncate");
    } else if (command == QLatin1String("delete")) {
        if (!QFile::remove(libraryPath()))
            throw std::runtime_error("cannot remove");
    } else if (command == QLatin1String("lease")) {
        // Renewed as often as asked, and waiting as long as asked for other leases to be
        // renewed (in milliseconds), else as the program does.
        LibraryLease::Timing timing;
        if (words.size() > 1)
            timing.renewEvery = std::chrono::milliseconds(words.value(1).toInt());
        if (words.size() > 2)
            timing.renewedWithin = std::chrono::milliseconds(words.value(2).toInt());
        try {
            g_lease.emplace(g_root, timing);
            g_lease->settle({}, [](const LibraryInUseElsewhere &, std::chrono::milliseconds) {});
            // As a start that took the library over does before it writes.
            if (g_lease->tookOver())
                LibraryStore(g_root, TimePoint::now).endWritesOfACopyTakenOver();
        } catch (const LibraryInUseElsewhere &refused) {
            return QStringLiteral("refused ") + refused.computer();
        }
        return QStringLiteral("held");
    } else if (command == QLatin1String("store-open")) {
        // As many starts as asked, each opening the library and cleaning up as a start does.
        for (int count = words.value(1).toInt(); count > 0; --count)
            LibraryStore(g_root, TimePoint::now).cleanUp();
    } else if (command == QLatin1String("leased-save")) {
        // A save of a copy that holds the lease and confirms it before its commit.
        LibraryStore store(g_root, TimePoint::now, {}, [] { g_lease->confirm(); });
        const SavedItem item = theirItem(words.value(1));
        return uuidText(store.save(item, stageMedia(store, item), std::nullopt, std::nullopt).id);
    } else if (command == QLatin1String("leased-saves")) {
        // Saves as a person does who keeps adding, one item after another, until the next
        // command comes in; the ones confirmed, after "stopped" when the lease was lost.
        LibraryStore store(g_root, TimePoint::now, {}, [] { g_lease->confirm(); });
        QStringList saved;
        for (int count = 0; !isCommandWaiting(); ++count) {
            const SavedItem item = theirItem(QStringLiteral("saves:%1").arg(count));
            try {
                saved << uuidText(store.save(item, stageMedia(store, item), std::nullopt, std::nullopt).id);
            } catch (const LibraryInUseElsewhere &) {
                return QStringLiteral("stopped ") + saved.join(u',');
            }
        }
        return saved.join(u',');
    } else if (command == QLatin1String("leased-record")) {
        // An attempt recorded in the history by a copy that holds the lease.
        const SourceLink source = theirItem(words.value(1)).source;
        HistoryStore history(g_root, TimePoint::now, [] { g_lease->confirm(); });
        history.record(source, source, HistoryEntry::Outcome::failed, std::nullopt, std::nullopt, std::nullopt);
    } else if (command == QLatin1String("stop")) {
        // Ends "leased-saves", which answers first.
    } else if (command == QLatin1String("store-collection")) {
        LibraryStore store(g_root, [] { return TimePoint{1}; });
        return uuidText(store.createCollection(words.value(1), {}).id);
    } else if (command == QLatin1String("store-collections")) {
        // As many as asked, one edit each, as fast as they go; the ones confirmed.
        LibraryStore store(g_root, [] { return TimePoint{1}; });
        QStringList made;
        for (int count = words.value(1).toInt(); count > 0; --count)
            made << uuidText(store.createCollection(QStringLiteral("Theirs %1").arg(count), {}).id);
        return made.join(u',');
    } else if (command == QLatin1String("store-save")) {
        LibraryStore store(g_root, [] { return TimePoint{1}; });
        const SavedItem item = theirItem(words.value(1));
        return uuidText(store.save(item, stageMedia(store, item), std::nullopt, std::nullopt).id);
    } else {
        throw std::runtime_error("unknown command");
    }
    return {};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    g_root = QString::fromLocal8Bit(argv[1]);
    QTextStream in(stdin);
    QTextStream out(stdout);
    QString line;
    while (in.readLineInto(&line)) {
        try {
            // Run first: a failed command answers nothing but its failure.
            const QString made = run(line.split(u' '));
            out << "done " << made << '\n';
        } catch (const std::exception &error) {
            out << "failed " << error.what() << '\n';
        }
        out.flush();
    }
    return 0;
}
