#include "core/ShareInbox.h"

#include "core/AtomicFile.h"
#include "platform/AppFolders.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

constexpr qint64 kUnixSecondsAtReference = 978307200; // 2001-01-01 00:00:00 UTC

// An entry's file as the folder's listing shows it, before it is read.
struct InboxFile {
    QUuid id;
    qint64 writtenAtMs; // milliseconds since 1970
};

bool isTimeOrdered(const QUuid &id)
{
    return (id.data3 >> 12) == 7 && (id.data4[0] & 0xC0) == 0x80;
}

// A file or a symbolic link (which reading refuses, and which is then deleted as any other
// unreadable entry); a pipe or a device here is left alone.
bool isEntryFileType(int folder, const dirent &found)
{
    if (found.d_type != DT_UNKNOWN)
        return found.d_type == DT_REG || found.d_type == DT_LNK;
    struct stat status;
    return ::fstatat(folder, found.d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
           (S_ISREG(status.st_mode) || S_ISLNK(status.st_mode));
}

// When the entry was written: the time its name carries, else its file's.
std::optional<qint64> writtenAtMs(int folder, const char *name, const QUuid &id)
{
    if (isTimeOrdered(id))
        return (qint64(id.data1) << 16) | id.data2;
    struct stat status;
    if (::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return qint64(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1'000'000;
}

// The identifier a file name "<UUID>.json" carries in its canonical form; none for any
// other name.
std::optional<QUuid> entryId(QLatin1StringView fileName)
{
    static constexpr qsizetype kUuidLength = 36;
    if (fileName.size() != kUuidLength + kEntrySuffix.size())
        return std::nullopt;
    const QUuid id = QUuid::fromString(fileName.first(kUuidLength));
    if (id.isNull() || entryFileName(id) != fileName)
        return std::nullopt;
    return id;
}

// The folder's entry files by name alone (a file's time is looked up only for a name that
// carries none). ".json" files that no entry can be named are deleted; anything but a file
// or a symbolic link is left alone, as are names with other endings.
std::vector<InboxFile> listedEntryFiles(const QString &folder)
{
    std::vector<InboxFile> files;
    DIR *const listing = ::opendir(QFile::encodeName(folder).constData());
    if (!listing)
        return files;
    const int descriptor = ::dirfd(listing);
    while (const dirent *found = ::readdir(listing)) {
        const QLatin1StringView name(found->d_name);
        if (!name.endsWith(QLatin1StringView(".json")) || !isEntryFileType(descriptor, *found))
            continue;
        const std::optional<QUuid> id = entryId(name);
        if (!id) {
            ::unlinkat(descriptor, found->d_name, 0);
            continue;
        }
        if (const auto writtenAt = writtenAtMs(descriptor, found->d_name, *id))
            files.push_back({*id, *writtenAt});
    }
    ::closedir(listing);
    return files;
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
    const TimePoint createdAt = TimePoint::now();
    const Entry entry{timeOrderedId(createdAt), source, createdAt};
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

std::optional<ShareInbox::Entry> ShareInbox::oldest(const QString &root, const std::optional<QUuid> &passedOver)
{
    const QString folder = inboxFolder(root);
    std::vector<InboxFile> files = listedEntryFiles(folder);
    std::erase_if(files, [&passedOver](const InboxFile &file) { return file.id == passedOver; });
    std::sort(files.begin(), files.end(),
              [](const InboxFile &a, const InboxFile &b) { return a.writtenAtMs < b.writtenAtMs; });
    std::optional<Entry> oldest;
    int compared = 0;
    for (auto file = files.cbegin(); file != files.cend() && compared < kEntriesCompared; ++file) {
        const QString fileName = entryFileName(file->id);
        const QString path = QDir(folder).filePath(fileName);
        auto entry = readEntry(path, fileName);
        if (!entry) {
            QFile::remove(path);
            continue;
        }
        ++compared;
        if (!oldest || entry->createdAt < oldest->createdAt)
            oldest = std::move(entry);
    }
    return oldest;
}

void ShareInbox::remove(const QUuid &id, const QString &root)
{
    QFile::remove(QDir(inboxFolder(root)).filePath(entryFileName(id)));
}

QUuid ShareInbox::timeOrderedId(TimePoint createdAt)
{
    const auto unixMs = quint64(std::llround((createdAt.secondsSinceReference + kUnixSecondsAtReference) * 1000));
    QRandomGenerator *const random = QRandomGenerator::system();
    QUuid id;
    id.data1 = uint(unixMs >> 16);
    id.data2 = ushort(unixMs & 0xFFFF);
    id.data3 = ushort(0x7000 | (random->generate() & 0x0FFF));
    const quint64 bits = random->generate64();
    for (int i = 0; i < 8; ++i)
        id.data4[i] = uchar(bits >> (8 * i));
    id.data4[0] = uchar(0x80 | (id.data4[0] & 0x3F));
    return id;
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
