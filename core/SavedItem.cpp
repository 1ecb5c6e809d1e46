#include "core/SavedItem.h"

#include "core/JsonText.h"
#include "core/UserCharacters.h"

#include <QJsonArray>

#include <array>

namespace stashwick {
namespace {

bool isLineBreak(QChar c)
{
    switch (c.unicode()) {
    case u'\n':
    case u'\v':
    case u'\f':
    case u'\r':
    case 0x0085:
    case 0x2028:
    case 0x2029: return true;
    default: return false;
    }
}

bool isSpaceOrTab(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QString trimmedSpacesAndTabs(QStringView line)
{
    qsizetype begin = 0;
    qsizetype end = line.size();
    while (begin < end && isSpaceOrTab(line[begin]))
        ++begin;
    while (end > begin && isSpaceOrTab(line[end - 1]))
        --end;
    return line.sliced(begin, end - begin).toString();
}

std::optional<QString> cutTo(const std::optional<QString> &text, qsizetype limit)
{
    return text ? std::optional(leadingUserCharacters(*text, limit)) : std::nullopt;
}

constexpr std::array kJsonKeys = {
    QLatin1StringView("id"),         QLatin1StringView("source"),    QLatin1StringView("kind"),
    QLatin1StringView("creator"),    QLatin1StringView("caption"),   QLatin1StringView("duration"),
    QLatin1StringView("width"),      QLatin1StringView("height"),    QLatin1StringView("byteCount"),
    QLatin1StringView("photoNames"), QLatin1StringView("audioName"), QLatin1StringView("createdAt"),
    QLatin1StringView("likes"),      QLatin1StringView("comments"),  QLatin1StringView("views"),
    QLatin1StringView("customTitle")};
constexpr std::array kSourceKeys = {QLatin1StringView("url"), QLatin1StringView("identity"),
                                    QLatin1StringView("creatorHint")};

} // namespace

QString storedText(MediaKind kind)
{
    switch (kind) {
    case MediaKind::Video: return QStringLiteral("video");
    case MediaKind::Photos: return QStringLiteral("photos");
    case MediaKind::Audio: return QStringLiteral("audio");
    }
    Q_UNREACHABLE();
}

std::optional<MediaKind> mediaKindFromStoredText(const QString &text)
{
    for (const MediaKind kind : {MediaKind::Video, MediaKind::Photos, MediaKind::Audio}) {
        if (storedText(kind) == text)
            return kind;
    }
    return std::nullopt;
}

bool isPlainFileName(const QString &name)
{
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') && !name.contains(QChar(0));
}

SavedItem::SavedItem(QUuid id, SourceLink source, MediaKind kind, std::optional<QString> creator,
                     std::optional<QString> caption, double duration, std::int64_t width, std::int64_t height,
                     std::int64_t byteCount, QStringList photoNames, TimePoint createdAt,
                     std::optional<QString> audioName)
    : id(id), source(std::move(source)), kind(kind), creator(cutTo(creator, kMaxCreatorLength)),
      caption(cutTo(caption, kMaxCaptionLength)), duration(duration), width(width), height(height),
      byteCount(byteCount), photoNames(std::move(photoNames)), audioName(std::move(audioName)), createdAt(createdAt)
{
}

std::optional<QString> SavedItem::displayTitle() const
{
    if (customTitle && !customTitle->isEmpty())
        return customTitle;
    return captionTitle();
}

std::optional<QString> SavedItem::captionTitle() const
{
    if (!caption)
        return std::nullopt;
    const QString &text = *caption;
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isLineBreak(text[i]))
            continue;
        const QString line = trimmedSpacesAndTabs(QStringView(text).sliced(lineStart, i - lineStart));
        if (!line.isEmpty())
            return line;
        lineStart = i + 1;
    }
    return std::nullopt;
}

QString SavedItem::fileName() const
{
    switch (kind) {
    case MediaKind::Video: return uuidText(id) + QStringLiteral(".mp4");
    case MediaKind::Photos: return uuidText(id) + QStringLiteral(".photos");
    case MediaKind::Audio: return uuidText(id) + QStringLiteral(".m4a");
    }
    Q_UNREACHABLE();
}

QString SavedItem::posterName() const
{
    return uuidText(id) + QStringLiteral(".jpg");
}

QString SavedItem::transcriptName() const
{
    return uuidText(id) + QStringLiteral(".transcript.json");
}

qsizetype SavedItem::videoCount() const
{
    return std::count_if(photoNames.cbegin(), photoNames.cend(),
                         [](const QString &name) { return name.endsWith(QStringLiteral(".mp4")); });
}

QJsonObject SavedItem::toJson() const
{
    QJsonObject link = newerSourceMembers;
    const QJsonObject known = source.toJson();
    for (auto member = known.constBegin(); member != known.constEnd(); ++member)
        link.insert(member.key(), member.value());
    JsonWriter writer(newerMembers);
    writer.set("id", id)
        .set("source", link)
        .set("kind", storedText(kind))
        .set("creator", creator)
        .set("caption", caption)
        .set("duration", duration)
        .set("width", width)
        .set("height", height)
        .set("byteCount", byteCount)
        .set("photoNames", QJsonArray::fromStringList(photoNames))
        .set("audioName", audioName)
        .set("createdAt", createdAt)
        .set("likes", likes)
        .set("comments", comments)
        .set("views", views)
        .set("customTitle", customTitle);
    return writer.object();
}

QByteArray SavedItem::toJsonText() const
{
    QByteArray out;
    out.reserve(512);
    JsonObjectText object(out, &newerMembers);
    object.optionalString("audioName", audioName)
        .integer("byteCount", byteCount)
        .optionalString("caption", caption)
        .optionalInteger("comments", comments)
        .number("createdAt", createdAt.secondsSinceReference)
        .optionalString("creator", creator)
        .optionalString("customTitle", customTitle)
        .number("duration", duration)
        .integer("height", height)
        .string("id", uuidText(id))
        .string("kind", storedText(kind))
        .optionalInteger("likes", likes);
    QByteArray &names = object.raw("photoNames");
    names += '[';
    for (qsizetype i = 0; i < photoNames.size(); ++i) {
        if (i > 0)
            names += ',';
        appendJsonString(names, photoNames[i]);
    }
    names += ']';
    JsonObjectText link(object.raw("source"), &newerSourceMembers);
    link.optionalString("creatorHint", source.creatorHint())
        .string("identity", source.identity())
        .string("url", source.url().toString());
    link.close();
    object.optionalInteger("views", views).integer("width", width).close();
    return out;
}

SavedItem SavedItem::fromJson(const JsonReader &reader)
{
    const auto kind = mediaKindFromStoredText(reader.string("kind"));
    if (!kind)
        throw JsonDecodeError(QStringLiteral("\"kind\" is not a known media kind"));
    QStringList photoNames;
    for (const QJsonValue &value : reader.array("photoNames")) {
        photoNames.append(JsonReader::stringElement(value));
        if (!isPlainFileName(photoNames.last()))
            throw JsonDecodeError(QStringLiteral("a photo name is not a plain file name"));
    }
    const auto audioName = reader.optionalString("audioName");
    if (audioName && !isPlainFileName(*audioName))
        throw JsonDecodeError(QStringLiteral("\"audioName\" is not a plain file name"));

    SavedItem item(reader.uuid("id"), SourceLink::fromJson(reader.object("source")), *kind, std::nullopt, std::nullopt,
                   reader.number("duration"), reader.integer("width"), reader.integer("height"),
                   reader.integer("byteCount"), std::move(photoNames), reader.time("createdAt"), audioName);
    item.creator = reader.optionalString("creator");
    item.caption = reader.optionalString("caption");
    item.likes = reader.optionalInteger("likes");
    item.comments = reader.optionalInteger("comments");
    item.views = reader.optionalInteger("views");
    item.customTitle = reader.optionalString("customTitle");
    item.newerMembers = membersOtherThan(reader.raw(), kJsonKeys);
    item.newerSourceMembers = membersOtherThan(reader.object("source").raw(), kSourceKeys);
    return item;
}

} // namespace stashwick
