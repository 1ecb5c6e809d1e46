/*
 * Builds a saved item, derives its title and file names, and converts it to and from JSON. A new
 * item passes through the constructor, which cuts its creator and caption, while a stored one is
 * filled in field by field through the record templates and is not cut. Titles and names are
 * worked out from the members at each call, so a changed caption, kind or id shows at once.
 */
#include "core/SavedItem.h"

#include "core/RecordJson.h"
#include "core/UserCharacters.h"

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

// A tab is a control character in Unicode, not a space separator, so it needs its own test; the
// no-break space is covered by the category.
bool isSpaceOrTab(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

// For a blank line the first loop runs up to `end`, the second has nothing left to do, and the
// result is empty.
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

} // namespace

// These texts are stored in library files, so changing one makes existing items unreadable.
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
    // A new kind must be added to this list too, or it would be written but refused when read
    // back.
    for (const MediaKind kind : {MediaKind::Video, MediaKind::Photos, MediaKind::Audio}) {
        if (storedText(kind) == text)
            return kind;
    }
    return std::nullopt;
}

// A zero character would end the path early for the system: "a", zero, "b" would name the file
// "a". Names such as "..a" pass, as only the exact "." and ".." have a special meaning.
bool isPlainFileName(const QString &name)
{
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') && !name.contains(QChar(0));
}

SavedItem::SavedItem(Fields fields)
    : id(fields.id), source(std::move(fields.source)), kind(fields.kind),
      creator(cutTo(fields.creator, kMaxCreatorLength)), caption(cutTo(fields.caption, kMaxCaptionLength)),
      duration(fields.duration), width(fields.width), height(fields.height), byteCount(fields.byteCount),
      photoNames(std::move(fields.photoNames)), audioName(std::move(fields.audioName)), createdAt(fields.createdAt)
{
}

std::optional<QString> SavedItem::displayTitle() const
{
    // Only an empty custom title gives way to the caption; one made of spaces is returned as it
    // is.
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
    // Runs one step past the last character, so that the end of the text closes the last line as a
    // break would. "\n  Hi \nyou" gives an empty line at 0, then characters 1 to 5 at the break at
    // 6, trimmed to "Hi". The pair "\r\n" merely adds an empty line, which is skipped.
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

// The ending follows the kind, so changing the kind of an item makes this name another file.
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
    // The comparison is case-sensitive: "1.mp4" counts and "1.MP4" does not.
    return std::count_if(photoNames.cbegin(), photoNames.cend(),
                         [](const QString &name) { return name.endsWith(QStringLiteral(".mp4")); });
}

QJsonObject SavedItem::toJson() const
{
    return records::jsonObject(*this, newerMembers);
}

QByteArray SavedItem::toJsonText() const
{
    QByteArray out;
    // A starting capacity, not a limit: a longer item makes the array grow.
    out.reserve(512);
    records::RecordText(out).write(*this, newerMembers);
    return out;
}

SavedItem SavedItem::fromJson(const JsonReader &reader)
{
    return records::readRecord<SavedItem>(reader);
}

} // namespace stashwick
