// The hand-over of shared links from the share command to the application: one small JSON
// file per link in the "Inbox" folder of a root folder that both programs use.
#pragma once

#include "core/JsonCoding.h"
#include "core/SourceLink.h"

#include <QSettings>
#include <QString>
#include <QUuid>
#include <memory>
#include <optional>

namespace stashwick {

// Stateless: every operation works on the files alone and may run from any thread, also
// while another program writes entries (each entry file appears whole or not at all).
class ShareInbox {
public:
    struct Entry {
        QUuid id; // also the file's name
        SourceLink source;
        TimePoint createdAt;

        QJsonObject toJson() const;
        // Throws JsonDecodeError (or the source link's reading error) for a malformed entry.
        static Entry fromJson(const JsonReader &json);
        friend bool operator==(const Entry &, const Entry &) = default;
    };

    // A Boolean preference in the shared settings file; absent means true.
    static inline const QString kOpenAfterSharingKey = QStringLiteral("share.autoOpen");
    // An entry is a link and a few fields; anything larger did not come from our writer.
    static constexpr qint64 kMaxEntryBytes = 64 * 1024;

    // How many entries, in the order their files' times give, are read to find the oldest.
    static constexpr int kEntriesCompared = 32;

    // Writes a new entry for the link into root/Inbox, creating the folder when needed. Its
    // identifier starts with its creation time (the layout of a version 7 UUID), so that
    // the names of the inbox's files tell their order without being read.
    // Throws std::system_error (std::filesystem::filesystem_error for the folder) or
    // JsonEncodeError; a failed write leaves no partial file.
    static Entry enqueue(const SourceLink &source, const QString &root);

    // The oldest entry under root/Inbox, found without reading every entry, since any
    // program of the user may fill the folder. The files are ordered by the time their names
    // carry, or for names without one (another version's) by when they were written; of the
    // first kEntriesCompared that can be read, the one created first is the oldest.
    // Files whose names do not end in ".json" are left alone. ".json" files that are not
    // named "<UUID>.json", or that come up in that order and cannot be read or decoded, are
    // larger than kMaxEntryBytes, carry another identifier than their name or hold a link
    // that no longer parses, are deleted. The entry's link is parsed again, since the file
    // came from another program. Never throws; a missing folder gives none and is not created.
    // The entry `passedOver` (one an attempt holds already) is neither read nor given.
    static std::optional<Entry> oldest(const QString &root, const std::optional<QUuid> &passedOver = std::nullopt);

    // Deletes the entry's file; a missing file or a failed delete is ignored.
    static void remove(const QUuid &id, const QString &root);

    // The folder that the share command and the application share: "Stashwick" under the
    // user's data folder (`dataFolder`, by default the generic data location), created when
    // missing. Absent when there is no data folder.
    static std::optional<QString> root();
    static std::optional<QString> root(const QString &dataFolder);

    // The settings file shared by both programs ("Stashwick.conf" in the root); absent
    // when there is no root, or when something other than a small regular file lies at
    // its path (its defaults then hold).
    static std::unique_ptr<QSettings> defaults();
    static std::unique_ptr<QSettings> defaults(const QString &dataFolder);

    // Whether the share command brings the application up after writing an entry: true
    // without settings, otherwise the Boolean stored under kOpenAfterSharingKey, else true.
    static bool opensAppAfterSharing(const QSettings *settings);

    static QString inboxFolder(const QString &root);

    // One entry file's contents with its link parsed again; absent when they do not decode
    // or the link is not one we can save.
    static std::optional<Entry> decodeEntry(const QByteArray &bytes);

    // A new identifier whose text starts with the time, to the millisecond.
    static QUuid timeOrderedId(TimePoint createdAt);

private:
    static std::optional<Entry> readEntry(const QString &path, const QString &fileName);
};

} // namespace stashwick
