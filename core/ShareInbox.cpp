#include "core/ShareInbox.h"

#include "core/AtomicFile.h"
#include "platform/AppFolders.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <sys/stat.h>

namespace stashwick {
namespace {

const QString kInboxFolderName = QStringLiteral("Inbox");
const QString kSettingsFileName = QStringLiteral("Stashwick.conf");
const QString kEntrySuffix = QStringLiteral(".json");
// A few keys; a larger file was not written by either program.
constexpr qint64 kMaxSettingsBytes = 64 * 1024;

// QSettings opens its file with an open that waits and reads it without a limit: it is given
// only a path that holds nothing yet or a small regular file.
bool isSafeSettingsFile(const QString &path)
{
    struct stat status;
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return errno == ENOENT;
    try {
        readFileCapped(path, kMaxSettingsBytes);
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

QString entryFileName(const QUuid &id)
{
    return uuidText(id) + kEntrySuffix;
}

} // namespace

QJsonObject ShareInbox::Entry::toJson() const
{
    return JsonWriter().set("id", id).set("source", source.toJson()).set("createdAt", createdAt).object();
}

ShareInbox::Entry ShareInbox::Entry::fromJson(const JsonReader &json)
{
    return {json.uuid("id"), SourceLink::fromJson(json.object("source")), json.time("createdAt")};
}

QString ShareInbox::inboxFolder(const QString &root)
{
    return QDir(root).filePath(kInboxFolderName);
}

ShareInbox::Entry ShareInbox::enqueue(const SourceLink &source, const QString &root)
{
    const QString folder = inboxFolder(root);
    std::filesystem::create_directories(QFile::encodeName(folder).toStdString());
    const Entry entry{QUuid::createUuid(), source, TimePoint::now()};
    writeFileAtomically(QDir(folder).filePath(entryFileName(entry.id)),
                        QJsonDocument(entry.toJson()).toJson(QJsonDocument::Compact));
    return entry;
}

std::optional<ShareInbox::Entry> ShareInbox::decodeEntry(const QByteArray &bytes)
{
    try {
        Entry entry = Entry::fromJson(JsonReader::document(bytes));
        entry.source = SourceLink::fromUrl(entry.source.url());
        return entry;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

std::optional<ShareInbox::Entry> ShareInbox::readEntry(const QString &path, const QString &fileName)
{
    QByteArray bytes;
    try {
        bytes = readFileCapped(path, kMaxEntryBytes);
    } catch (const std::exception &) {
        return std::nullopt;
    }
    auto entry = decodeEntry(bytes);
    // The application removes an entry by its identifier; an entry whose name says
    // otherwise could never be removed and would be handed out forever.
    if (entry && entryFileName(entry->id) != fileName)
        return std::nullopt;
    return entry;
}

QList<ShareInbox::Entry> ShareInbox::pending(const QString &root)
{
    const QDir folder(inboxFolder(root));
    QList<Entry> entries;
    // Regular files only: opening a pipe or a device placed here would block or never end.
    for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden, QDir::Unsorted)) {
        if (!name.endsWith(kEntrySuffix, Qt::CaseSensitive))
            continue;
        const QString path = folder.filePath(name);
        if (auto entry = readEntry(path, name))
            entries.append(std::move(*entry));
        else
            QFile::remove(path);
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry &a, const Entry &b) { return a.createdAt < b.createdAt; });
    return entries;
}

void ShareInbox::remove(const QUuid &id, const QString &root)
{
    QFile::remove(QDir(inboxFolder(root)).filePath(entryFileName(id)));
}

std::optional<QString> ShareInbox::root()
{
    return root(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
}

std::optional<QString> ShareInbox::root(const QString &dataFolder)
{
    if (dataFolder.isEmpty())
        return std::nullopt;
    const QString folder = appFolder(dataFolder);
    QDir().mkpath(folder);
    return folder;
}

std::unique_ptr<QSettings> ShareInbox::defaults()
{
    return defaults(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
}

std::unique_ptr<QSettings> ShareInbox::defaults(const QString &dataFolder)
{
    const auto folder = root(dataFolder);
    if (!folder)
        return nullptr;
    const QString path = QDir(*folder).filePath(kSettingsFileName);
    if (!isSafeSettingsFile(path))
        return nullptr;
    return std::make_unique<QSettings>(path, QSettings::IniFormat);
}

bool ShareInbox::opensAppAfterSharing(const QSettings *settings)
{
    if (!settings)
        return true;
    // The settings file keeps no types: a Boolean reads back as the text "true" or "false".
    const QVariant value = settings->value(kOpenAfterSharingKey);
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    const QString text = value.toString();
    return text != QLatin1String("false");
}

} // namespace stashwick
