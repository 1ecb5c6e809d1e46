// Items, staged media and a store on a temporary folder for the library tests.
#pragma once

#include "core/LibraryStore.h"
#include "tests/support/LockWaiters.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestItems.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <cctype>
#include <csignal>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/resource.h>

namespace stashwick::test {

// A link with the given identity, as the library file would hold it.
inline SourceLink webSource(const QString &identity)
{
    const QString url = "https://example.com/" + QUuid::createUuid().toString(QUuid::Id128);
    return SourceLink::fromJson(JsonReader(QJsonObject{{"url", url}, {"identity", identity}}));
}

inline SavedItem makeItem(const QString &identity, MediaKind kind = MediaKind::Video, std::int64_t byteCount = 100)
{
    QStringList photoNames;
    if (kind == MediaKind::Photos)
        photoNames = {"001.jpg", "002.mp4"};
    return savedItem({.source = webSource(identity),
                      .kind = kind,
                      .creator = QStringLiteral("@maker"),
                      .caption = QStringLiteral("A caption\nsecond line"),
                      .duration = 12.5,
                      .width = 1080,
                      .height = 1920,
                      .byteCount = byteCount,
                      .photoNames = photoNames,
                      .createdAt = TimePoint{789000000.25}});
}

// Writes the item's media into the store's staging folder (a folder for a photo set)
// and returns its staged path.
inline QString stageMedia(const LibraryStore &store, const SavedItem &item)
{
    const QString staged = store.stagingDirectory() + u'/' + QUuid::createUuid().toString(QUuid::Id128) +
                           (item.kind == MediaKind::Photos ? ".photos" : ".download");
    const QByteArray bytes(qMax<qint64>(item.byteCount, 0), 'm');
    auto writeFile = [](const QString &path, const QByteArray &contents) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size())
            throw std::runtime_error("cannot stage " + path.toStdString());
    };
    if (item.kind != MediaKind::Photos) {
        writeFile(staged, bytes);
        return staged;
    }
    QDir().mkpath(staged);
    for (const QString &name : item.photoNames)
        writeFile(staged + u'/' + name, bytes);
    if (item.audioName)
        writeFile(staged + u'/' + *item.audioName, bytes);
    return staged;
}

inline bool exists(const QString &path)
{
    return QFileInfo::exists(path) || QFileInfo(path).isSymLink();
}

inline QStringList entries(const QString &folder)
{
    QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    return names;
}

inline QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Whether the process waits for the library folder's lock.
inline bool waitsForTheLock(qint64 processId, const QString &root)
{
    return waitsForLockOn(processId, root + u'/' + LibraryLock::fileName());
}

// While it lives, every write that would make a file larger than `largestFile` bytes fails
// as on a full disk, and the files stay as they are.
class FailingWrites {
public:
    explicit FailingWrites(rlim_t largestFile = 0)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_before);
        const rlimit small{largestFile, m_before.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &small);
    }
    FailingWrites(const FailingWrites &) = delete;
    FailingWrites &operator=(const FailingWrites &) = delete;
    ~FailingWrites() { ::setrlimit(RLIMIT_FSIZE, &m_before); }

private:
    rlimit m_before{};
};

// The library error a piece of work failed with; none when it did not fail with one.
inline std::optional<LibraryError::Case> refusal(const std::function<void()> &work)
{
    try {
        work();
    } catch (const LibraryError &error) {
        return error.kind();
    }
    return std::nullopt;
}

// A fixed clock, so that collection times are known.
inline LibraryStore::Clock fixedClock(double seconds)
{
    return [seconds] { return TimePoint{seconds}; };
}

} // namespace stashwick::test

namespace stashwick::test {

// A gtest parameter name from a case's description: its letters and digits, words joined.
inline std::string caseName(const char *description)
{
    std::string name;
    bool upper = true;
    for (const char *c = description; *c; ++c) {
        if (std::isalnum(static_cast<unsigned char>(*c))) {
            name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(*c))) : *c;
            upper = false;
        } else {
            upper = true;
        }
    }
    return name;
}

} // namespace stashwick::test
