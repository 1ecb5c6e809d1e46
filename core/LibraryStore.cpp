#include "core/LibraryStore.h"

#include "core/AtomicFile.h"
#include "core/CollectionName.h"
#include "core/HistoryStore.h"
#include "core/LibraryFileMoments.h"
#include "core/LibraryLease.h"
#include "core/UserCharacters.h"
#include "platform/FileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace stashwick {
namespace {

namespace fs = std::filesystem;

const QString kLibraryFileName = QStringLiteral("library.json");
const QString kMediaFolderName = QStringLiteral("Media");
const QString kStagingFolderName = QStringLiteral("Staging");

// An edit that finds the library file changed by another program is made again on what the
// file holds then; a file that changes under every attempt is left to its other writer.
constexpr int kEditAttempts = 3;
// A file that changes while it is read is read again, as often.
constexpr int kReadAttempts = 3;
// A network folder's client (NFS, FUSE) replaces a file that it holds open in two steps:
// the old file goes to a hidden name, then the new one takes its place. Read through another
// client, the name is missing in between; it is looked for again a few times, a moment later
// each time (about a quarter of a second in all), before the file counts as removed.
constexpr int kVanishedReadAttempts = 8;

// Far beyond any real library (100,000 items take about 60 MB), small enough to refuse
// a runaway file before it exhausts memory.
constexpr qint64 kMaxLibraryFileBytes = qint64(1) << 30;
constexpr qint64 kMaxTranscriptFileBytes = qint64(64) << 20;
// A download, import or library write keeps touching its files: one this much older is what
// a killed copy left behind, never one that is still running.
constexpr qint64 kAbandonedAfterSeconds = 3600;

fs::path fsPath(const QString &path)
{
    return fs::path(QFile::encodeName(path).toStdString());
}

bool entryExists(const QString &path)
{
    struct stat status;
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

void makeFolder(const QString &path)
{
    std::error_code error;
    fs::create_directories(fsPath(path), error);
    if (error)
        throw std::system_error(error, "cannot create " + path.toStdString());
}

void moveEntry(const QString &from, const QString &to)
{
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        throwErrno("cannot move " + from);
}

void flushToDisk(const QString &path, int openFlags, int (*flush)(int))
{
    const FileDescriptor fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | openFlags));
    if (!fd.isOpen() || flush(fd.get()) != 0)
        throwErrno(QStringLiteral("cannot flush ") + path);
}

// A file's bytes and size: its times need not be on the disk for the media to be whole.
void flushFile(const QString &path)
{
    flushToDisk(path, 0, ::fdatasync);
}

// A folder's entries.
void flushFolder(const QString &path)
{
    flushToDisk(path, O_DIRECTORY, ::fsync);
}

// The moved media must be on disk before the library file names it; a photo set's
// members are flushed with their folder. Throws std::system_error.
void flushMedia(const QString &entry, const QString &mediaFolder)
{
    if (fs::is_directory(fs::symlink_status(fsPath(entry)))) {
        for (const auto &member : fs::directory_iterator(fsPath(entry)))
            flushFile(QFile::decodeName(member.path().c_str()));
        flushFolder(entry);
    } else {
        flushFile(entry);
    }
    flushFolder(mediaFolder);
}

bool isTemporaryOf(const QString &path, const QString &fileName)
{
    const QString name = QFileInfo(path).fileName();
    return name.startsWith(u'.' + fileName + u'.') && name.endsWith(QStringLiteral(".tmp"));
}

// A new library file before its rename, or what the path held kept under a second name.
bool isLibraryTemporary(const QString &path)
{
    return isTemporaryOf(path, kLibraryFileName);
}

// Removes every entry directly inside the folder that `keep` refuses (given its path);
// failures leave the entry in place.
template <typename Keep> void removeEntries(const QString &folder, Keep keep)
{
    std::error_code error;
    fs::directory_iterator entries(fsPath(folder), error);
    if (error)
        return;
    QStringList doomed;
    for (const fs::directory_entry &entry : entries) {
        const QString path = QFile::decodeName(entry.path().c_str());
        if (!keep(path))
            doomed << path;
    }
    for (const QString &path : doomed)
        removeQuietly(path);
}

// When the entry (not what a link leads to) was last written or moved, in seconds since the
// epoch; the status change time moves with a rename, so media just moved into place is
// recent however old its bytes. A folder counts from its newest member. An entry that cannot
// be looked at counts as recent.
qint64 lastTouched(const QString &path)
{
    struct stat status;
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return std::numeric_limits<qint64>::max();
    qint64 touched = std::max<qint64>(status.st_mtim.tv_sec, status.st_ctim.tv_sec);
    if (S_ISDIR(status.st_mode)) {
        std::error_code error;
        for (const fs::directory_entry &member : fs::directory_iterator(fsPath(path), error))
            touched = std::max(touched, lastTouched(QFile::decodeName(member.path().c_str())));
        if (error)
            return std::numeric_limits<qint64>::max();
    }
    return touched;
}

// The file could not be read back if these reached it: a number the writer refuses, or a
// name that is not a plain entry of the photo set's folder.
bool isStorable(const SavedItem &item)
{
    if (!std::isfinite(item.duration) || !std::isfinite(item.createdAt.secondsSinceReference))
        return false;
    if (item.audioName && !isPlainFileName(*item.audioName))
        return false;
    return std::all_of(item.photoNames.cbegin(), item.photoNames.cend(), isPlainFileName);
}

LibraryError::Case readFailure(const std::error_code &error)
{
    if (error == std::errc::no_such_file_or_directory)
        return LibraryError::Case::FileRemoved;
    if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted)
        return LibraryError::Case::AccessDenied;
    return LibraryError::Case::CorruptLibrary;
}

// Reads the library file. One that changes while it is read is read again; one that keeps
// changing is taken as last read, and read again before it is first written. Throws
// LibraryError FileRemoved when nothing is at the path, AccessDenied when it may not be
// read, and CorruptLibrary when it cannot be read or decoded.
LibraryFile readLibraryFile(const QString &path, const CancellationToken &cancellation = {})
{
    for (int attempt = 1;; ++attempt) {
        FileDescriptor file;
        QByteArray bytes;
        std::optional<FileStamp> before;
        try {
            file = openForReading(path);
            before = FileStamp::of(file);
            bytes = readFileCapped(file, path, kMaxLibraryFileBytes);
        } catch (const std::system_error &error) {
            const LibraryError::Case failure = readFailure(error.code());
            if (failure == LibraryError::Case::FileRemoved && attempt < kVanishedReadAttempts) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1 << attempt));
                continue;
            }
            throw LibraryError(failure);
        } catch (const std::exception &) {
            throw LibraryError(LibraryError::Case::CorruptLibrary);
        }
        passLibraryFileMoment(LibraryFileMoment::Read);
        if (attempt < kReadAttempts && FileStamp::of(file) != before)
            continue;
        return LibraryFile::read(std::move(bytes), std::move(file), before, cancellation);
    }
}

} // namespace

LibraryStore::LibraryStore(const QString &root, Clock now, const CancellationToken &cancellation,
                           BeforeCommit beforeCommit)
    : m_root(QDir::cleanPath(root)), m_now(std::move(now)), m_lock(m_root), m_beforeCommit(std::move(beforeCommit))
{
    makeFolder(mediaDirectory());
    makeFolder(stagingDirectory());
    m_hadLibraryFile = entryExists(libraryFilePath());
    m_file = m_hadLibraryFile ? readLibraryFile(libraryFilePath(), cancellation) : LibraryFile::none();
}

QString LibraryStore::mediaDirectory() const
{
    return m_root + u'/' + kMediaFolderName;
}

QString LibraryStore::stagingDirectory() const
{
    return m_root + u'/' + kStagingFolderName;
}

QString LibraryStore::libraryFilePath() const
{
    return m_root + u'/' + kLibraryFileName;
}

QString LibraryStore::mediaPath(const QString &name) const
{
    return mediaDirectory() + u'/' + name;
}

QString LibraryStore::fileURL(const SavedItem &item) const
{
    return mediaPath(item.fileName());
}

QString LibraryStore::posterURL(const SavedItem &item) const
{
    return mediaPath(item.posterName());
}

QString LibraryStore::transcriptURL(const SavedItem &item) const
{
    return mediaPath(item.transcriptName());
}

QStringList LibraryStore::photoURLs(const SavedItem &item) const
{
    QStringList urls;
    const QString folder = fileURL(item);
    for (const QString &name : item.photoNames)
        urls.append(folder + u'/' + name);
    return urls;
}

std::optional<QString> LibraryStore::playbackURL(const SavedItem &item) const
{
    if (item.kind != MediaKind::Photos)
        return fileURL(item);
    if (!item.audioName)
        return std::nullopt;
    return fileURL(item) + u'/' + *item.audioName;
}

LibrarySnapshot LibraryStore::snapshot() const
{
    std::lock_guard lock(m_mutex);
    return value();
}

void LibraryStore::cleanUp(const CancellationToken &cancellation, const std::function<void()> &whileWaiting)
{
    std::lock_guard lock(m_mutex);
    // Another copy may keep its turn for long: a program that begins to quit meanwhile leaves
    // the clean-up to its next start.
    const LibraryLock::Held held = m_lock.hold(cancellation, whileWaiting);
    cancellation.throwIfCancelled();
    // Another copy may be downloading into Staging, writing a temporary library file or
    // committing media right now, also where the lock does not reach it: only what nothing
    // has touched for long is left over.
    const qint64 abandonedBefore = m_now().toDateTime().toSecsSinceEpoch() - kAbandonedAfterSeconds;
    const auto isRecent = [&abandonedBefore](const QString &path) { return lastTouched(path) >= abandonedBefore; };
    removeEntries(stagingDirectory(), isRecent);
    // Temporary files of library writes that a crash interrupted.
    removeEntries(m_root, [&](const QString &path) { return !isLibraryTemporary(path) || isRecent(path); });
    if (!m_hadLibraryFile)
        return;
    // Media that another copy committed since this one read the file is named only in the
    // file as it is now; media is kept whole while the file cannot be read.
    try {
        if (!m_file.isUnchangedAt(libraryWritePath()))
            reload();
    } catch (const std::exception &) {
        return;
    }
    QSet<QString> keep;
    for (const SavedItem &item : value().items)
        keep << item.fileName() << item.posterName() << item.transcriptName();
    removeEntries(mediaDirectory(),
                  [&](const QString &path) { return keep.contains(QFileInfo(path).fileName()) || isRecent(path); });
}

void LibraryStore::endWritesOfACopyTakenOver(const CancellationToken &cancellation)
{
    std::lock_guard lock(m_mutex);
    const LibraryLock::Held held = m_lock.hold(cancellation, [] {});
    cancellation.throwIfCancelled();
    removeEntries(m_root, [](const QString &path) {
        return !isLibraryTemporary(path) && !isTemporaryOf(path, HistoryStore::fileName());
    });
}

std::optional<SavedItem> LibraryStore::existingItem(const QString &identity, MediaKind kind) const
{
    std::lock_guard lock(m_mutex);
    const SavedItem *item = findExisting(identity, kind);
    return item ? std::optional(*item) : std::nullopt;
}

SavedItem LibraryStore::save(const SavedItem &item, const QString &stagedFile, const std::optional<QByteArray> &poster,
                             const std::optional<Transcript> &transcript, const CancellationToken &cancellation)
{
    std::lock_guard lock(m_mutex);
    cancellation.throwIfCancelled();
    requireFolder();
    if (const SavedItem *stored = findExisting(item.source.identity(), item.kind))
        return *stored;
    if (item.byteCount < kMinimumMediaBytes || !isStorable(item) || !entryExists(stagedFile))
        throw LibraryError(LibraryError::Case::InvalidMedia);

    // Held from the media's move on, so that another copy's clean-up never finds it unnamed.
    const LibraryLock::Held held = m_lock.hold();
    moveEntry(stagedFile, fileURL(item));
    std::optional<SavedItem> existing;
    bool committing = false;
    try {
        if (poster)
            writeFileAtomically(posterURL(item), *poster);
        if (transcript) {
            try {
                writeFileAtomically(transcriptURL(item), transcript->toJson());
            } catch (const std::exception &) {
                // A transcript is a convenience: the item is committed without one.
            }
        }
        flushMedia(fileURL(item), mediaDirectory());
        cancellation.throwIfCancelled();
        committing = true;
        edit([&]() -> std::optional<LibraryChange> {
            existing.reset();
            // Made again on another writer's file, which may hold the link already.
            if (const SavedItem *stored = findExisting(item.source.identity(), item.kind)) {
                if (stored->id != item.id)
                    existing = *stored;
                return std::nullopt;
            }
            LibraryChange change = m_file.change();
            change.added.append(item);
            return change;
        });
    } catch (const LibraryInUseElsewhere &) {
        if (landedAnyway(item))
            return item;
        // The copy that holds the library now may have read the file while it named the
        // item: the media stays where that names it, for the clean-up of a later start.
        throw;
    } catch (...) {
        if (committing && landedAnyway(item))
            return item;
        rollBack(item, stagedFile);
        throw;
    }
    if (existing) {
        rollBack(item, stagedFile);
        return *existing;
    }
    return item;
}

bool LibraryStore::landedAnyway(const SavedItem &item)
{
    try {
        reload();
    } catch (const std::exception &) {
        return false;
    }
    return findItem(item.id) != nullptr;
}

void LibraryStore::rollBack(const SavedItem &item, const QString &stagedFile) const
{
    ::rename(QFile::encodeName(fileURL(item)).constData(), QFile::encodeName(stagedFile).constData());
    removeQuietly(posterURL(item));
    removeQuietly(transcriptURL(item));
}

std::optional<Transcript> LibraryStore::transcript(const SavedItem &item) const
{
    std::lock_guard lock(m_mutex);
    try {
        return Transcript::fromJson(readFileCapped(transcriptURL(item), kMaxTranscriptFileBytes));
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

void LibraryStore::setTranscript(const Transcript &transcript, const QUuid &itemID)
{
    std::lock_guard lock(m_mutex);
    requireFolder();
    const SavedItem *item = findItem(itemID);
    if (!item || item->kind == MediaKind::Photos)
        throw LibraryError(LibraryError::Case::MissingItem);
    writeFileAtomically(transcriptURL(*item), transcript.toJson());
}

void LibraryStore::setCustomTitle(const std::optional<QString> &title, const QUuid &itemID)
{
    std::lock_guard lock(m_mutex);
    const LibraryLock::Held held = m_lock.hold();
    edit([&]() -> std::optional<LibraryChange> {
        const SavedItem *item = findItem(itemID);
        if (!item)
            throw LibraryError(LibraryError::Case::MissingItem);
        const QString trimmed = title.value_or(QString()).trimmed();
        std::optional<QString> automatic = item->captionTitle();
        if (automatic)
            automatic = leadingUserCharacters(*automatic, SavedItem::kMaxCustomTitleLength).trimmed();
        const QString kept = leadingUserCharacters(trimmed, SavedItem::kMaxCustomTitleLength);
        const bool clears = trimmed.isEmpty() || (automatic && *automatic == kept.trimmed());

        SavedItem edited = *item;
        edited.customTitle = clears ? std::nullopt : std::optional(kept);
        LibraryChange change = m_file.change();
        change.replaced.emplace(item - value().items.constData(), std::move(edited));
        return change;
    });
}

void LibraryStore::deleteItems(const QSet<QUuid> &itemIDs)
{
    std::lock_guard lock(m_mutex);
    const LibraryLock::Held held = m_lock.hold();
    // Every attempt's: an attempt written before another program's change may have removed
    // items that the file no longer holds when the change is made again.
    QMap<QUuid, SavedItem> removed;
    edit([&]() -> std::optional<LibraryChange> {
        LibraryChange change = m_file.change();
        const QList<SavedItem> &items = value().items;
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (!itemIDs.contains(items[i].id))
                continue;
            change.removed.append(i);
            removed.insert(items[i].id, items[i]);
        }
        for (ItemCollection &collection : change.collections) {
            if (collection.itemIDs.isEmpty())
                continue;
            for (const QUuid &id : itemIDs)
                collection.itemIDs.remove(id);
        }
        return change;
    });
    for (const SavedItem &item : removed) {
        if (findItem(item.id))
            continue;
        removeQuietly(fileURL(item));
        removeQuietly(posterURL(item));
        removeQuietly(transcriptURL(item));
    }
}

ItemCollection LibraryStore::createCollection(const QString &name, const QSet<QUuid> &adding)
{
    std::lock_guard lock(m_mutex);
    const LibraryLock::Held held = m_lock.hold();
    const QString trimmed = name.trimmed();
    if (!isValidCollectionName(trimmed))
        throw LibraryError(LibraryError::Case::InvalidCollectionName);
    ItemCollection collection{.id = QUuid::createUuid(), .name = trimmed, .itemIDs = {}, .createdAt = m_now()};
    edit([&]() -> std::optional<LibraryChange> {
        collection.itemIDs = knownItems(adding);
        LibraryChange change = m_file.change();
        // Made again on a file that an earlier attempt's write reached, it is there already.
        if (ItemCollection *made = findCollection(change, collection.id))
            *made = collection;
        else
            change.collections.append(collection);
        return change;
    });
    return collection;
}

void LibraryStore::renameCollection(const QUuid &collectionID, const QString &name)
{
    std::lock_guard lock(m_mutex);
    const LibraryLock::Held held = m_lock.hold();
    const QString trimmed = name.trimmed();
    if (!isValidCollectionName(trimmed))
        throw LibraryError(LibraryError::Case::InvalidCollectionName);
    edit([&]() -> std::optional<LibraryChange> {
        LibraryChange change = m_file.change();
        ItemCollection *collection = findCollection(change, collectionID);
        if (!collection)
            return std::nullopt;
        collection->name = trimmed;
        return change;
    });
}

void LibraryStore::deleteCollection(const QUuid &collectionID)
{
    std::lock_guard lock(m_mutex);
    const LibraryLock::Held held = m_lock.hold();
    edit([&]() -> std::optional<LibraryChange> {
        LibraryChange change = m_file.change();
        change.collections.removeIf([&](const ItemCollection &collection) { return collection.id == collectionID; });
        if (change.favoritesID == collectionID)
            change.favoritesID.reset();
        return change;
    });
}

void LibraryStore::setMembership(const QSet<QUuid> &itemIDs, const QUuid &collectionID, bool included)
{
    std::lock_guard lock(m_mutex);
    const LibraryLock::Held held = m_lock.hold();
    edit([&]() -> std::optional<LibraryChange> {
        LibraryChange change = m_file.change();
        ItemCollection *collection = findCollection(change, collectionID);
        if (!collection)
            throw LibraryError(LibraryError::Case::MissingItem);
        const QSet<QUuid> members = knownItems(itemIDs);
        // Items that another program removed meanwhile are no change to confirm.
        if (members.isEmpty() && !itemIDs.isEmpty())
            throw LibraryError(LibraryError::Case::MissingItem);
        if (included)
            collection->itemIDs.unite(members);
        else
            collection->itemIDs.subtract(members);
        return change;
    });
}

void LibraryStore::setFavorite(const QUuid &itemID, bool favorite, const QString &creatingNamed)
{
    std::lock_guard lock(m_mutex);
    const LibraryLock::Held held = m_lock.hold();
    edit([&]() -> std::optional<LibraryChange> {
        if (!findItem(itemID))
            throw LibraryError(LibraryError::Case::MissingItem);
        LibraryChange change = m_file.change();
        if (!value().favorites()) {
            if (!favorite)
                return std::nullopt;
            const QString name = creatingNamed.trimmed();
            if (!isValidCollectionName(name))
                throw LibraryError(LibraryError::Case::InvalidCollectionName);
            change.collections.prepend(
                ItemCollection{.id = QUuid::createUuid(), .name = name, .itemIDs = {}, .createdAt = m_now()});
            change.favoritesID = change.collections.first().id;
        }
        ItemCollection *favorites = findCollection(change, *change.favoritesID);
        if (favorite)
            favorites->itemIDs.insert(itemID);
        else
            favorites->itemIDs.remove(itemID);
        return change;
    });
}

const SavedItem *LibraryStore::findItem(const QUuid &itemID) const
{
    for (const SavedItem &item : value().items) {
        if (item.id == itemID)
            return &item;
    }
    return nullptr;
}

const SavedItem *LibraryStore::findExisting(const QString &identity, MediaKind kind) const
{
    for (const SavedItem &item : value().items) {
        if (item.source.identity() == identity && item.kind == kind)
            return &item;
    }
    return nullptr;
}

QSet<QUuid> LibraryStore::knownItems(const QSet<QUuid> &itemIDs) const
{
    QSet<QUuid> known;
    for (const SavedItem &item : value().items) {
        if (itemIDs.contains(item.id))
            known.insert(item.id);
    }
    return known;
}

ItemCollection *LibraryStore::findCollection(LibraryChange &change, const QUuid &collectionID)
{
    const auto found = std::find_if(change.collections.begin(), change.collections.end(),
                                    [&](const ItemCollection &c) { return c.id == collectionID; });
    return found == change.collections.end() ? nullptr : &*found;
}

bool LibraryStore::isFolderGone() const
{
    struct stat status;
    return ::stat(QFile::encodeName(mediaDirectory()).constData(), &status) != 0 || !S_ISDIR(status.st_mode);
}

void LibraryStore::requireFolder() const
{
    if (isFolderGone())
        throw LibraryError(LibraryError::Case::LibraryUnavailable);
}

QString LibraryStore::libraryWritePath() const
{
    const QFileInfo link(libraryFilePath());
    if (!link.isSymLink())
        return libraryFilePath();
    const QString target = link.canonicalFilePath();
    return target.isEmpty() ? link.symLinkTarget() : target;
}

void LibraryStore::edit(const std::function<std::optional<LibraryChange>()> &makeChange)
{
    for (int attempt = 1;; ++attempt) {
        requireFolder();
        // Built on what the file holds now, never on texts another program may have moved.
        if (!m_file.isUnchangedAt(libraryWritePath()))
            reload();
        const std::optional<LibraryChange> change = makeChange();
        if (!change)
            return;
        try {
            m_file.commit(*change, libraryWritePath(), [this] { confirmHeld(); });
            return;
        } catch (const LibraryFileChanged &) {
            if (attempt == kEditAttempts)
                throw LibraryError(LibraryError::Case::ChangedElsewhere);
        } catch (const LibraryFileRemoved &) {
            throw LibraryError(LibraryError::Case::FileRemoved);
        }
    }
}

void LibraryStore::confirmHeld() const
{
    if (m_beforeCommit)
        m_beforeCommit();
}

void LibraryStore::reload()
{
    requireFolder();
    m_file = readLibraryFile(libraryFilePath());
    m_hadLibraryFile = true;
}

void LibraryStore::writeBack()
{
    std::lock_guard lock(m_mutex);
    const LibraryLock::Held held = m_lock.hold();
    requireFolder();
    try {
        // A file that reads again, mended or put back meanwhile, is taken as it is.
        reload();
        return;
    } catch (const LibraryError &error) {
        if (!error.is(LibraryError::Case::CorruptLibrary) && !error.is(LibraryError::Case::FileRemoved))
            throw;
    }
    m_file.forgetFileOnDisk();
    m_file.commit(m_file.change(), libraryWritePath(), [this] { confirmHeld(); });
    m_hadLibraryFile = true;
}

} // namespace stashwick
