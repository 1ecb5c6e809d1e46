/*
 * Turns a saved item into the words, badge and context menu of its grid tile. The functions keep
 * no state between calls: they read the item or count they are given and return fresh values, so a
 * changed item needs a new call. Title and caption work as a pair, and the menu takes its delete
 * wording from the same count rule that other callers can use.
 */
#include "library/TileText.h"

#include "views/SummaryLines.h"

#include <QLocale>
#include <cmath>

namespace stashwick {

namespace {

bool isPresent(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

} // namespace

QString tileBadgeText(const SavedItem &item)
{
    if (item.kind == MediaKind::Photos)
        return QString::number(item.photoNames.size());
    // Rounding down keeps a part second from counting: 3725.9 becomes 3725 and reads "62:05". NaN,
    // infinite and negative lengths take the -1 path and read "0:00".
    const double whole = std::isfinite(item.duration) ? std::floor(item.duration) : -1;
    // Past the range of a 64-bit count a length means nothing to a person either.
    const std::int64_t seconds = whole >= 0 && whole < 9.0e15 ? std::int64_t(whole) : 0;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

Symbol tileBadgeSymbol(MediaKind kind)
{
    // With no default branch, a compiler can warn when a new kind is not handled here.
    switch (kind) {
    case MediaKind::Video: return Symbol::PlayFill;
    case MediaKind::Photos: return Symbol::PhotoOnRectangle;
    case MediaKind::Audio: break;
    }
    return Symbol::Waveform;
}

TileTitle tileTitle(const SavedItem &item)
{
    if (const auto handle = creatorHandle(item.creator))
        return {*handle, 1};
    return {shownTitle(item), 3};
}

std::optional<QString> tileCaption(const SavedItem &item)
{
    if (isPresent(item.creator) && isPresent(item.caption))
        return item.caption;
    return std::nullopt;
}

QString deleteTitle(qsizetype count)
{
    // Only a count of exactly one drops the number; larger counts are written with the default
    // locale's digit grouping.
    if (count == 1)
        return QStringLiteral("Delete");
    return QStringLiteral("Delete %1 items").arg(QLocale().toString(qint64(count)));
}

QList<TileMenuEntry> tileMenuEntries(const SavedItem &item, qsizetype targetCount, bool showsCollection)
{
    QList<TileMenuEntry> entries;
    // These entries need a single item. With several targets the menu starts at "Add to
    // Collection", so no separator leads it.
    if (targetCount == 1) {
        entries << TileMenuEntry{TileAction::Open, QStringLiteral("Open")}
                << TileMenuEntry{TileAction::ShowInFolder, QStringLiteral("Show in Folder")}
                << TileMenuEntry{TileAction::Share, QStringLiteral("Share")}
                << TileMenuEntry{TileAction::CopyFile, QStringLiteral("Copy File")}
                << TileMenuEntry{TileAction::OpenInDefaultApp, QStringLiteral("Open in Default App")}
                << TileMenuEntry{TileAction::Separator, {}};
        // An item whose identity starts with "local:" gets no link entry.
        if (!item.source.identity().startsWith(QLatin1String("local:")))
            entries << TileMenuEntry{TileAction::CopyLink, QStringLiteral("Copy Link")};
        if (isPresent(item.caption))
            entries << TileMenuEntry{TileAction::CopyCaption, QStringLiteral("Copy Caption")};
        entries << TileMenuEntry{TileAction::Separator, {}};
    }
    entries << TileMenuEntry{TileAction::AddToCollection, QStringLiteral("Add to Collection")};
    if (showsCollection)
        entries << TileMenuEntry{TileAction::RemoveFromCollection, QStringLiteral("Remove from Collection")};
    entries << TileMenuEntry{TileAction::Separator, {}}
            << TileMenuEntry{TileAction::Delete, deleteTitle(targetCount), true};
    return entries;
}

} // namespace stashwick
