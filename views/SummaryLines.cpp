/*
 * Composes short texts from small parts: counts, durations, sizes and dimensions, joined by
 * kPartSeparator. The two summaryLine overloads pick the parts by kind of media, one for a
 * prepared save whose details may be missing, the other for a saved item. Missing or unusable
 * details are left out or read as zero time.
 */
#include "views/SummaryLines.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringList>
#include <cmath>

namespace stashwick {

namespace {

// Seven days in seconds, 604800, the longest time durationText shows.
constexpr double kLongestDuration = 7 * 24 * 3600;
const QString kDimensionSeparator = QStringLiteral(" \u00D7 ");

QString dimensions(std::int64_t width, std::int64_t height)
{
    return QString::number(width) + kDimensionSeparator + QString::number(height);
}

// The entry a summary describes: none when no quality was asked for or the video lists none, else
// the one best finds, else the first listed.
std::optional<LinkVideoQuality> chosenEntry(const ResolvedLinkVideo &video, std::optional<std::int64_t> quality)
{
    if (!quality || video.qualities.isEmpty())
        return std::nullopt;
    if (auto entry = best(video.qualities, *quality))
        return entry;
    return video.qualities.first();
}

// Size and duration are added only when known, so the line may be the quality alone, such as
// "720p".
QString videoWithEntry(const ResolvedLinkVideo &video, const LinkVideoQuality &entry)
{
    QStringList parts{QString::number(entry.quality) + QLatin1Char('p')};
    if (entry.bytes)
        parts << QStringLiteral("\u2248 ") + byteCountText(*entry.bytes);
    if (video.duration)
        parts << durationText(*video.duration);
    return parts.join(kPartSeparator);
}

std::optional<QString> videoWithoutEntry(const ResolvedLinkVideo &video)
{
    // Unknown dimensions go in as 0, which dimensionsAndDuration leaves out, so the duration
    // stands alone.
    if (video.duration)
        return dimensionsAndDuration(video.pixelWidth.value_or(0), video.pixelHeight.value_or(0), *video.duration);
    if (video.pixelWidth.value_or(0) >= 1 && video.pixelHeight.value_or(0) >= 1)
        return dimensions(*video.pixelWidth, *video.pixelHeight);
    return std::nullopt;
}

} // namespace

std::optional<QString> creatorHandle(const std::optional<QString> &creator)
{
    if (!creator || creator->isEmpty())
        return std::nullopt;
    return QLatin1Char('@') + *creator;
}

// photos counts every entry of the set and videos those among them that are videos. So 5 and 0
// give "5 photos", 3 and 3 give "3 videos", and 5 and 2 give "5 photos & videos".
QString countPhrase(qsizetype photos, qsizetype videos)
{
    if (videos == 0)
        return countedNoun(photos, QStringLiteral("photo"), QStringLiteral("photos"));
    if (videos == photos)
        return countedNoun(videos, QStringLiteral("video"), QStringLiteral("videos"));
    return QStringLiteral("%1 photos & videos").arg(photos);
}

QString countedNoun(std::int64_t count, const QString &one, const QString &many)
{
    return QLocale().toString(qint64(count)) + QLatin1Char(' ') + (count == 1 ? one : many);
}

QString durationText(double seconds)
{
    // The check comes before the cast, since turning NaN or a huge double into an integer is
    // undefined.
    const bool shown = std::isfinite(seconds) && seconds >= 0 && seconds <= kLongestDuration;
    const auto whole = shown ? static_cast<std::int64_t>(std::floor(seconds)) : 0;
    // 225.9 seconds floor to 225, which is 3 minutes and 45 seconds: "3:45". Minutes are not split
    // into hours.
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

QString dimensionsAndDuration(std::int64_t width, std::int64_t height, double seconds)
{
    if (width >= 1 && height >= 1)
        return dimensions(width, height) + kPartSeparator + durationText(seconds);
    return durationText(seconds);
}

QString byteCountText(std::int64_t bytes)
{
    // The locale's sizes below a kilobyte are all plural.
    if (bytes == 1)
        return countedNoun(bytes, QStringLiteral("byte"), QStringLiteral("bytes"));
    // SI units count in thousands: 1200000 bytes are 1.2 MB, not 1.1.
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

std::optional<QString> summaryLine(const SavePipeline::Prepared &prepared, std::optional<std::int64_t> quality)
{
    if (const auto *photos = prepared.photos())
        return countPhrase(photos->imageURLs.size(), photos->videoIndices.size());
    if (const auto *audio = prepared.audio()) {
        if (!audio->duration)
            return QStringLiteral("Audio");
        return QStringLiteral("Audio") + kPartSeparator + durationText(*audio->duration);
    }
    // Photos and audio have returned above, so what is left is taken to be a video without a
    // check.
    const ResolvedLinkVideo &video = *prepared.video();
    if (const auto entry = chosenEntry(video, quality))
        return videoWithEntry(video, *entry);
    return videoWithoutEntry(video);
}

QString summaryLine(const SavedItem &item)
{
    switch (item.kind) {
    case MediaKind::Video: return dimensionsAndDuration(item.width, item.height, item.duration);
    case MediaKind::Photos:
        return countPhrase(item.photoNames.size(), item.videoCount()) + kPartSeparator +
               dimensions(item.width, item.height);
    case MediaKind::Audio: break;
    }
    return QStringLiteral("Audio") + kPartSeparator + durationText(item.duration);
}

QString joinedLines(const QString &text)
{
    // Every line break the text may carry: CR LF, LF, VT, FF, CR, NEL, LS and PS.
    static const QRegularExpression kLineBreaks(QStringLiteral("\r\n|[\n\v\f\r\u0085\u2028\u2029]"));
    // A blank line between two others yields an empty part, which is skipped, so only one space
    // joins them.
    return text.split(kLineBreaks, Qt::SkipEmptyParts).join(QLatin1Char(' '));
}

QString shownTitle(const SavedItem &item)
{
    // The caption wins over the creator, and either is passed over when missing or empty.
    for (const auto &text : {item.caption, item.creator}) {
        if (text && !text->isEmpty())
            return joinedLines(*text);
    }
    return QStringLiteral("Saved item");
}

} // namespace stashwick
