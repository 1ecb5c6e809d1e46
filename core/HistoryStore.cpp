#include "core/HistoryStore.h"

#include "core/AtomicFile.h"
#include "platform/FileSystem.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextBoundaryFinder>

#include <cerrno>
#include <cstdio>
#include <system_error>
#include <unistd.h>

namespace stashwick {
namespace {

const QString kFileName = QStringLiteral("history.json");
// A write of the history takes moments: a temporary file of one this much older is what a
// killed write left behind, never one that is still running.
constexpr qint64 kAbandonedAfterSeconds = 3600;
const QString kUnreadableSuffix = QStringLiteral(".unreadable");

bool isMissingFile(const std::system_error &error)
{
    return error.code() == std::errc::no_such_file_or_directory;
}

// The first `limit` characters of the text as a reader sees them (grapheme clusters), so a
// cut never splits an accented letter or an emoji.
QString leadingCharacters(const QString &text, int limit)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (count < limit && finder.toNextBoundary() != -1)
        ++count;
    if (count < limit)
        return text;
    return text.left(finder.position());
}

// Removes the temporary files that writes killed before their rename left beside the file.
void removeAbandonedWrites(const QString &path)
{
    const QFileInfo file(path);
    const QDir folder = file.dir();
    const QString pattern = u'.' + file.fileName() + QStringLiteral(".*.tmp");
    const QDateTime abandoned = QDateTime::currentDateTimeUtc().addSecs(-kAbandonedAfterSeconds);
    for (const QFileInfo &temporary : folder.entryInfoList({pattern}, QDir::Files | QDir::Hidden | QDir::System)) {
        if (!temporary.isSymLink() && temporary.lastModified() < abandoned)
            removeQuietly(temporary.filePath());
    }
}

} // namespace

HistoryStore::HistoryStore(const QString &root, Clock now, BeforeWrite beforeWrite)
    : m_path(QDir(root).filePath(kFileName)), m_now(std::move(now)), m_beforeWrite(std::move(beforeWrite))
{
    removeAbandonedWrites(m_path);
    try {
        m_entries = decodeHistory(readFileCapped(m_path, kMaxFileBytes));
    } catch (const std::system_error &error) {
        m_hasUnreadableFile = !isMissingFile(error);
    } catch (const std::exception &) {
        m_hasUnreadableFile = true;
    }
}

QString HistoryStore::fileName()
{
    return kFileName;
}

QList<HistoryEntry> HistoryStore::snapshot() const
{
    std::lock_guard lock(m_mutex);
    return m_entries;
}

void HistoryStore::record(const SourceLink &source, const SourceLink &attempted, HistoryEntry::Outcome outcome,
                          const std::optional<QUuid> &itemID, const std::optional<QString> &title,
                          const std::optional<QString> &message)
{
    std::lock_guard lock(m_mutex);
    const QSet<QString> keys{source.identity(), attempted.identity()};
    const bool hasTitle = title && !title->isEmpty();
    HistoryEntry entry{
        QUuid::createUuid(), source, keys, outcome, itemID, hasTitle ? title : std::nullopt, message, m_now()};

    QList<HistoryEntry> kept;
    for (const HistoryEntry &older : m_entries) {
        if (!older.sharesIdentity(keys)) {
            kept.append(older);
            continue;
        }
        entry.identities.unite(older.identities);
        if (!entry.itemID)
            entry.itemID = older.itemID;
        if (!entry.title)
            entry.title = older.title;
    }
    if (entry.title)
        entry.title = leadingCharacters(*entry.title, kTitleLimit);

    QList<HistoryEntry> entries{entry};
    entries.append(kept.mid(0, kLimit - 1));
    persist(std::move(entries));
}

void HistoryStore::deleteEntries(const QSet<QUuid> &ids)
{
    std::lock_guard lock(m_mutex);
    QList<HistoryEntry> entries = m_entries;
    entries.removeIf([&](const HistoryEntry &entry) { return ids.contains(entry.id); });
    persist(std::move(entries));
}

void HistoryStore::removeItems(const QSet<QUuid> &itemIDs)
{
    std::lock_guard lock(m_mutex);
    const auto belongsToRemovedItem = [&](const HistoryEntry &entry) {
        return entry.itemID && itemIDs.contains(*entry.itemID);
    };
    QList<HistoryEntry> entries = m_entries;
    if (entries.removeIf(belongsToRemovedItem) == 0)
        return;
    persist(std::move(entries));
}

void HistoryStore::clear()
{
    std::lock_guard lock(m_mutex);
    confirmHeld();
    if (::unlink(QFile::encodeName(m_path).constData()) != 0 && errno != ENOENT)
        throwErrno("cannot remove " + m_path);
    m_entries.clear();
    m_hasUnreadableFile = false;
}

void HistoryStore::persist(QList<HistoryEntry> entries)
{
    const QByteArray bytes = encodeHistory(entries);
    if (m_hasUnreadableFile) {
        confirmHeld();
        setAsideUnreadableFile();
    }
    write(bytes);
    m_entries = std::move(entries);
}

// The lease is looked at once the new file is complete beside the history: a copy that takes
// the library over after that look removes the file with every other pending write's
// (LibraryStore::endWritesOfACopyTakenOver), so that this copy's rename, however late it
// comes, fails rather than putting its history over what the other copy wrote.
void HistoryStore::write(const QByteArray &bytes) const
{
    try {
        writeFileAtomically(
            m_path, [&bytes](FilePieceWriter &writer) { writer.write(bytes); }, [this] { confirmHeld(); });
    } catch (const std::system_error &) {
        // A rename that failed as its file was removed by a copy that took the library over:
        // the caller is told so.
        confirmHeld();
        throw;
    }
}

void HistoryStore::confirmHeld() const
{
    if (m_beforeWrite)
        m_beforeWrite();
}

void HistoryStore::setAsideUnreadableFile()
{
    const QByteArray from = QFile::encodeName(m_path);
    const QByteArray to = QFile::encodeName(m_path + kUnreadableSuffix);
    if (::rename(from.constData(), to.constData()) != 0 && errno != ENOENT)
        throwErrno("cannot set aside " + m_path);
    m_hasUnreadableFile = false;
}

} // namespace stashwick
