// One saved video, photo set or sound of the library, the kind of its media and the names
// of its files in the media folder.
#pragma once

#include "core/JsonCoding.h"
#include "core/JsonText.h"
#include "core/SourceLink.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <cstdint>
#include <optional>

namespace stashwick {

struct RecordAccess;

enum class MediaKind { Video, Photos, Audio };

// "video", "photos" or "audio", as stored in the library file.
QString storedText(MediaKind kind);
std::optional<MediaKind> mediaKindFromStoredText(const QString &text);

// Whether a name from a photo set can stand as one entry inside its folder: a single plain
// path component, so that it never reaches outside the folder.
bool isPlainFileName(const QString &name);

struct SavedItem {
    static constexpr qsizetype kMaxCustomTitleLength = 200;
    static constexpr qsizetype kMaxCreatorLength = 200;
    static constexpr qsizetype kMaxCaptionLength = 20000;

    // What a new item is made from, each named where the item is built. A member without a
    // default must be given there: the targets that build items make a missing one an error.
    struct Fields {
        QUuid id;
        SourceLink source;
        MediaKind kind;
        std::optional<QString> creator;
        std::optional<QString> caption;
        double duration;
        std::int64_t width;
        std::int64_t height;
        std::int64_t byteCount;
        QStringList photoNames = {};
        std::optional<QString> audioName = std::nullopt;
        TimePoint createdAt;
    };

    // A new item; the creator and caption are cut to their limits and the counts and the
    // custom title start empty.
    explicit SavedItem(Fields fields);

    QUuid id;
    SourceLink source;
    MediaKind kind;
    std::optional<QString> creator;
    std::optional<QString> caption;
    double duration = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int64_t byteCount = 0;
    QStringList photoNames;
    std::optional<QString> audioName;
    TimePoint createdAt;
    std::optional<std::int64_t> likes;
    std::optional<std::int64_t> comments;
    std::optional<std::int64_t> views;
    std::optional<QString> customTitle;
    // What a newer version stored with the item, and inside its source link, kept as it was read.
    JsonMemberTexts newerMembers;
    JsonMemberTexts newerSourceMembers;

    // The custom title when it is not empty, else the first non-blank line of the caption.
    std::optional<QString> displayTitle() const;
    // The first non-blank caption line, ignoring any custom title.
    std::optional<QString> captionTitle() const;

    QString fileName() const;       // <ID>.mp4, <ID>.photos or <ID>.m4a
    QString posterName() const;     // <ID>.jpg
    QString transcriptName() const; // <ID>.transcript.json
    qsizetype videoCount() const;   // photo names ending in ".mp4"

    QJsonObject toJson() const;
    // The same object as compact JSON text, written directly; throws JsonEncodeError for a
    // number that is not finite.
    QByteArray toJsonText() const;
    // Reads an item as stored, without applying the length limits of the constructor.
    static SavedItem fromJson(const JsonReader &reader);

    friend bool operator==(const SavedItem &, const SavedItem &) = default;

private:
    // An item with nothing read yet, for the library file's readers to fill in.
    friend struct RecordAccess;
    SavedItem() = default;
};

} // namespace stashwick
