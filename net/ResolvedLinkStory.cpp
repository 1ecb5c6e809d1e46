/*
 * Maps a story's kind to a media-type name and to and from its text form, where the two
 * conversions must agree.
 */
#include "net/ResolvedLinkStory.h"

#include "net/MediaSniffer.h"

namespace stashwick {

QString ResolvedLinkStory::contentType() const
{
    return kind == Kind::Video ? QString::fromLatin1(MediaSniffer::kMpeg4Movie) : QStringLiteral("public.jpeg");
}

std::optional<ResolvedLinkStory::Kind> ResolvedLinkStory::kindFromRawValue(const QString &text)
{
    // Matching is exact, so "Photo" gives nullopt.
    if (text == u"photo")
        return Kind::Photo;
    if (text == u"video")
        return Kind::Video;
    return std::nullopt;
}

QString ResolvedLinkStory::rawValue(Kind kind)
{
    // Any kind other than Video becomes "photo".
    return kind == Kind::Video ? QStringLiteral("video") : QStringLiteral("photo");
}

} // namespace stashwick
