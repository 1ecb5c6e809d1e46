// The save folder: where every saved item is also copied under a readable name (Downloads
// unless the user chose a folder), the record of each item's copy beside the library, and
// finding a copy again to show it. Lives on the GUI thread; the copying runs on a worker.
#pragma once

#include "core/JsonCoding.h"
#include "core/SavedItem.h"
#include "platform/Cancellation.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>

namespace stashwick {

class PreferencesStore;

// What the application model calls after each save and each deletion.
class ItemExporter {
public:
    virtual ~ItemExporter() = default;
    // Copies the item (its media at `mediaPath` in the library) into the save folder unless
    // a copy of it exists; returns at once. With `reveal`, a new copy is shown in the file
    // manager once made.
    virtual void exportItem(const SavedItem &item, const QString &mediaPath, bool reveal) = 0;
    // Forgets the copies of deleted items; the copies themselves stay.
    virtual void prune(const QSet<QUuid> &ids) = 0;
};

class SaveFolder : public QObject, public ItemExporter {
    Q_OBJECT

public:
    // Shows a file or folder in the desktop's file manager (the shell's D-Bus call).
    using Revealer = std::function<void(const QString &path)>;

    // The key that holds the chosen folder (its absolute path, as UTF-8 data).
    static inline const QString kFolderKey = QStringLiteral("saveFolder.bookmark");

    // `downloads` overrides the user's Downloads folder (tests); the preferences must
    // outlive this object.
    SaveFolder(PreferencesStore &preferences, Revealer revealer, std::optional<QString> downloads = std::nullopt,
               QObject *parent = nullptr);
    // Cancels the copies under way: at a quit, a copy would keep the program waiting for the
    // disk, and one that is not whole has no name yet.
    ~SaveFolder() override;

    // The folder in use: the chosen one, or Downloads when none is chosen or it cannot be used.
    QString folder() const { return m_folder; }
    // A folder is chosen, even when it cannot be used at the moment.
    bool isCustom() const { return m_isCustom; }
    // Items whose copy is being made.
    const QSet<QUuid> &exporting() const { return m_exporting; }
    // The last sentence for the user, until a view clears it.
    const std::optional<QString> &notice() const { return m_notice; }
    void clearNotice();
    QString downloads() const { return m_downloads; }

    // Reads the chosen folder again and tests that it can be used.
    void reload();
    // Stores a folder the user chose; an unusable one leaves the choice as it was and sets
    // the notice.
    void choose(const QString &folderPath);
    // Reads "exports.json" in the library folder; a missing or unreadable file is an empty record.
    void loadRecord(const QString &libraryRoot);
    // The item's recorded copy while it is still there (and not in the trash).
    std::optional<QString> existingCopy(const QUuid &id) const;
    // Shows the item's copy, making it first when there is none.
    void reveal(const SavedItem &item, const QString &mediaPath);

    void exportItem(const SavedItem &item, const QString &mediaPath, bool reveal) override;
    void prune(const QSet<QUuid> &ids) override;

    // A folder that exists, is writable and does not lie in a trash folder.
    static bool isAvailable(const QString &folderPath);
    // Whether the path, its links resolved, lies inside a trash folder.
    static bool isInTrash(const QString &path);

    // Copies a file, or a folder of files, into `folder` under the first free name made of
    // `stem`, then " 2", " 3", ... before the extension (none when empty). Never writes
    // through a symbolic link or over anything that exists: each name is created
    // exclusively, and a name taken meanwhile moves on to the next. A copy shows under its
    // name only once it is whole, a photo set's folder with all its files. Returns the copy's
    // path, or nothing (having removed what it wrote, or leaving nothing under the name where
    // the program ended mid-copy), also once `cancellation` is cancelled. Runs on any thread.
    static std::optional<QString> copyUnderFreeName(const QString &source, const QString &folder, const QString &stem,
                                                    const QString &extension,
                                                    const CancellationToken &cancellation = {});

    // The readable name of an item's copy, without extension: creator and caption (hashtags
    // removed), cut to a sensible length, or the product word and the creation time.
    static QString fileStem(const std::optional<QString> &creator, const std::optional<QString> &caption,
                            TimePoint createdAt);
    // One name part: white space collapsed, path separators and control characters
    // dropped, dots and spaces trimmed at the ends.
    static QString cleanNamePart(const QString &text);

signals:
    // The folder, the custom flag, the exporting set or the notice changed.
    void changed();

private:
    struct CopyResult {
        std::optional<QString> path;
        bool wentToDownloads = false;
    };
    static CopyResult copyToSaveFolder(const QString &source, const std::optional<QString> &target,
                                       const QString &downloads, const QString &stem, const QString &extension,
                                       const CancellationToken &cancellation);
    void finishExport(const QUuid &id, const CopyResult &result, bool customFlag, bool reveal);
    void setNotice(const QString &text);
    void writeRecord() const;

    PreferencesStore &m_preferences;
    const Revealer m_revealer;
    const QString m_downloads;
    QString m_folder;
    bool m_isCustom = false;
    std::optional<QString> m_scoped;
    QSet<QUuid> m_exporting;
    std::optional<QString> m_notice;
    // What the last copy had to say: said again only when a copy in between went where it
    // should, the user chose a folder, or asked to see the copy. Without a Downloads folder
    // every save would otherwise say the same.
    std::optional<QString> m_lastCopyNotice;
    QHash<QUuid, QString> m_copies;
    std::optional<QString> m_recordPath;
    // Cancelled when this goes.
    const CancellationToken m_copying;
};

} // namespace stashwick
