/*
 * Picks a rendition from a list by quality, drops stats that hold no count, and joins a sound's
 * title and artist into one line. The functions keep no state, and each answers with an empty
 * optional when it has nothing to give.
 */
#include "net/ResolvedMedia.h"

#include <QLocale>

namespace stashwick {

std::optional<LinkPostStats> LinkPostStats::ifAnyCount(const LinkPostStats &counts)
{
    if (counts == LinkPostStats{})
        return std::nullopt;
    return counts;
}

std::optional<LinkVideoQuality> best(const QList<LinkVideoQuality> &qualities, std::int64_t atMost)
{
    std::optional<LinkVideoQuality> choice;
    // The strict comparison keeps the earlier of two equals. With qualities 480, 1080 and 720 and
    // a limit of 720, the choice is first 480, then 720.
    for (const LinkVideoQuality &candidate : qualities)
        if (candidate.quality <= atMost && (!choice || candidate.quality > choice->quality))
            choice = candidate;
    return choice;
}

std::optional<LinkVideoQuality> smallest(const QList<LinkVideoQuality> &qualities)
{
    std::optional<LinkVideoQuality> choice;
    for (const LinkVideoQuality &candidate : qualities)
        if (!choice || candidate.quality < choice->quality)
            choice = candidate;
    return choice;
}

std::optional<QString> ResolvedLinkAudio::displayTitle(const std::optional<QString> &title,
                                                       const std::optional<QString> &artist)
{
    std::optional<QString> trimmedTitle;
    if (title && !title->trimmed().isEmpty())
        trimmedTitle = title->trimmed();
    if (!artist || artist->trimmed().isEmpty())
        return trimmedTitle;
    const QString trimmedArtist = artist->trimmed();
    if (!trimmedTitle)
        return trimmedArtist;
    const QLocale locale;
    // A title that already names the artist, in any letter case, stands alone: "BAND - Song" by
    // "Band" stays as it is, while "Song" by "Band" gets the artist after a middle dot.
    if (locale.toLower(*trimmedTitle).contains(locale.toLower(trimmedArtist)))
        return trimmedTitle;
    return *trimmedTitle + QStringLiteral(" \u00B7 ") + trimmedArtist;
}

} // namespace stashwick
