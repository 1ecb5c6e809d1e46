/*
 * Puts a readable copy of each saved item into a folder and remembers where it went. An export
 * starts on the GUI thread, which picks the target and marks the item as under way; a worker
 * copies, and the result comes back to the GUI thread to set the notice, record the path and clear
 * the mark. The sets and maps are touched on that thread alone, so they need no lock. Until
 * loadRecord has run, the record lives in memory only.
 */
#include "model/SaveFolder.h"

#include "core/AtomicFile.h"
#include "platform/PreferencesStore.h"
#include "platform/WorkerPool.h"

#include <QDir>
#include <QFileInfo>
#include <QFuture>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

namespace stashwick {

namespace {

const QString kRecordName = QStringLiteral("exports.json");
constexpr qint64 kMaxRecordBytes = 64 * 1024 * 1024;

QString userDownloads()
{
    const QString location = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // Qt returns an empty string when it cannot determine the location.
    return location.isEmpty() ? QDir::home().filePath(QStringLiteral("Downloads")) : location;
}

// The stored choice: an absolute folder path. Anything else cannot be resolved.
std::optional<QString> resolvedFolder(const QByteArray &stored)
{
    const QString path = QString::fromUtf8(stored);
    // A NUL would cut the path short in the C file calls, which would then open a different
    // folder.
    if (path.isEmpty() || !QDir::isAbsolutePath(path) || path.contains(QChar(0)))
        return std::nullopt;
    return QDir::cleanPath(path);
}

// The record: {"<ITEM UUID>": "<absolute path of the copy>"}. One bad entry makes the whole
// file unreadable, like any other file we cannot decode.
QHash<QUuid, QString> readRecord(const QString &path)
{
    try {
        const JsonReader reader = JsonReader::document(readFileCapped(path, kMaxRecordBytes));
        QHash<QUuid, QString> copies;
        for (auto it = reader.raw().begin(); it != reader.raw().end(); ++it) {
            const QUuid id(it.key());
            // QUuid turns text it cannot parse into a null id, so this test also catches malformed
            // keys.
            if (id.isNull() || !it.value().isString() || !QDir::isAbsolutePath(it.value().toString()))
                return {};
            copies.insert(id, it.value().toString());
        }
        return copies;
    } catch (const std::exception &) {
        return {};
    }
}

} // namespace

// m_folder is initialised from m_downloads, which works because the class declares m_downloads
// first.
SaveFolder::SaveFolder(PreferencesStore &preferences, Revealer revealer, std::optional<QString> downloads,
                       QObject *parent)
    : QObject(parent), m_preferences(preferences), m_revealer(std::move(revealer)),
      m_downloads(downloads.value_or(userDownloads())), m_folder(m_downloads)
{
    reload();
}

SaveFolder::~SaveFolder()
{
    m_copying.cancel();
}

void SaveFolder::clearNotice()
{
    if (!m_notice)
        return;
    m_notice.reset();
    emit changed();
}

void SaveFolder::setNotice(const QString &text)
{
    m_notice = text;
    emit changed();
}

void SaveFolder::reload()
{
    // Emptied first, so a choice that fails the test below leaves no target and exportItem falls
    // back to Downloads.
    m_scoped.reset();
    const auto stored = m_preferences.data(kFolderKey);
    const auto chosen = stored ? resolvedFolder(*stored) : std::nullopt;
    if (chosen && isAvailable(*chosen)) {
        m_scoped = *chosen;
        m_folder = *chosen;
    } else {
        m_folder = m_downloads;
    }
    // A stored choice that cannot be used still counts as custom: copies then go to
    // Downloads with a notice, and the choice is used again once the folder is back.
    m_isCustom = stored.has_value();
    emit changed();
}

void SaveFolder::choose(const QString &folderPath)
{
    const QFileInfo info(folderPath);
    if (folderPath.isEmpty() || !info.isDir()) {
        setNotice(tr("Stashwick can't use that folder. Choose another one."));
        return;
    }
    // Made absolute because resolvedFolder refuses a relative path when reload reads the choice
    // back.
    m_preferences.setData(kFolderKey, QDir::cleanPath(info.absoluteFilePath()).toUtf8());
    m_lastCopyNotice.reset();
    reload();
}

void SaveFolder::loadRecord(const QString &libraryRoot)
{
    m_recordPath = QDir(libraryRoot).filePath(kRecordName);
    // Replaces whatever the record held in memory, so this belongs before the first export.
    m_copies = readRecord(*m_recordPath);
}

// Errors are ignored: the record in memory stays right for this session, and a copy the
// record forgot is only made again.
void SaveFolder::writeRecord() const
{
    if (!m_recordPath)
        return;
    QJsonObject object;
    for (auto it = m_copies.cbegin(); it != m_copies.cend(); ++it)
        object.insert(uuidText(it.key()), it.value());
    try {
        writeFileAtomically(*m_recordPath, QJsonDocument(object).toJson(QJsonDocument::Compact));
    } catch (const std::exception &) {
    }
}

std::optional<QString> SaveFolder::existingCopy(const QUuid &id) const
{
    const auto it = m_copies.constFind(id);
    // The entry stays in the map when its file is missing, so a copy that comes back, say on a
    // remounted drive, is found again; a new copy overwrites the entry.
    if (it == m_copies.cend() || !QFileInfo::exists(*it) || isInTrash(*it))
        return std::nullopt;
    return *it;
}

void SaveFolder::exportItem(const SavedItem &item, const QString &mediaPath, bool reveal)
{
    // A copy has no recorded path until it is finished; m_exporting covers that gap, so two quick
    // requests for one item make one copy.
    if (m_exporting.contains(item.id) || existingCopy(item.id))
        return;
    // Re-test the chosen folder only while no copy runs, so that a copy in progress never
    // sees the folder change under it.
    if (m_isCustom && m_exporting.isEmpty() && (!m_scoped || !isAvailable(*m_scoped)))
        reload();
    m_exporting.insert(item.id);
    emit changed();

    const QString stem = fileStem(item.creator, item.caption, item.createdAt);
    // A photo set is copied as a folder, so it takes no extension.
    const QString extension = item.kind == MediaKind::Video   ? QStringLiteral("mp4")
                              : item.kind == MediaKind::Audio ? QStringLiteral("m4a")
                                                              : QString();
    const std::optional<QString> target = m_isCustom ? m_scoped : std::nullopt;
    // Fixed now, so the result is judged by the choice in force when the copy began, even if the
    // user chooses another folder meanwhile.
    const bool customFlag = m_isCustom;
    const QUuid id = item.id;
    QtConcurrent::run(workerPool(), copyToSaveFolder, mediaPath, target, m_downloads, stem, extension, m_copying)
        .then(this, [this, id, customFlag, reveal](const CopyResult &result) {
            finishExport(id, result, customFlag, reveal);
        });
}

SaveFolder::CopyResult SaveFolder::copyToSaveFolder(const QString &source, const std::optional<QString> &target,
                                                    const QString &downloads, const QString &stem,
                                                    const QString &extension, const CancellationToken &cancellation)
{
    if (target) {
        if (auto copy = copyUnderFreeName(source, *target, stem, extension, cancellation))
            return {copy, false};
        // A cancelled copy also returns no path; without this test it would be started again in
        // Downloads.
        if (cancellation.isCancelled())
            return {};
    }
    // The flag is true even when this copy fails too, so finishExport tests the path first.
    return {copyUnderFreeName(source, downloads, stem, extension, cancellation), true};
}

void SaveFolder::finishExport(const QUuid &id, const CopyResult &result, bool customFlag, bool reveal)
{
    std::optional<QString> copyNotice;
    if (!result.path)
        copyNotice = tr("Couldn't put a copy in your save folder. The item is still in your Library.");
    else if (result.wentToDownloads && customFlag)
        copyNotice = tr("Your save folder isn't available, so the copy went to Downloads.");
    // With the chosen folder gone, three plain saves in a row set the notice once; a good copy in
    // between empties m_lastCopyNotice, and the next trouble is told again.
    if (copyNotice && (reveal || copyNotice != m_lastCopyNotice))
        setNotice(*copyNotice);
    m_lastCopyNotice = copyNotice;
    if (result.path) {
        m_copies.insert(id, *result.path);
        writeRecord();
        if (reveal && m_revealer)
            m_revealer(QFileInfo(*result.path).canonicalFilePath());
    }
    // Cleared last: setNotice has already emitted changed, and a listener that asks for this item
    // again at that point is still turned away.
    m_exporting.remove(id);
    emit changed();
}

void SaveFolder::reveal(const SavedItem &item, const QString &mediaPath)
{
    if (const auto copy = existingCopy(item.id)) {
        if (m_revealer)
            m_revealer(QFileInfo(*copy).canonicalFilePath());
        return;
    }
    exportItem(item, mediaPath, true);
}

void SaveFolder::prune(const QSet<QUuid> &ids)
{
    bool recorded = false;
    // The removal stands left of the || on purpose: the other way round, the first hit would
    // short-circuit the rest, and later ids would stay in the record.
    for (const QUuid &id : ids)
        recorded = m_copies.remove(id) || recorded;
    if (recorded)
        writeRecord();
}

} // namespace stashwick
