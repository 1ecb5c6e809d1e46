/*
 * Makes library items and history entries and writes them to disk in the form the model loads. Ids
 * are random and ages count back from the present, so tests compare against the objects they were
 * given and not against fixed values. An item's link is derived from its id, and a history entry
 * either borrows its item's link or gets a fresh one. writeLibrary() then encodes the lot and
 * paints a poster for each item; it writes no media files.
 */
#include "tests/library/LibrarySeed.h"
#include "tests/support/TestItems.h"

#include <QColor>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>

namespace stashwick::test {

namespace {

TimePoint ago(double seconds)
{
    return TimePoint{TimePoint::now().secondsSinceReference - seconds};
}

SourceLink postLink(const QString &post, const std::optional<QString> &creator)
{
    // The post makes both the address and the identity, so a unique post gives a unique link.
    // Without a creator the hint is left out, not written as empty.
    QJsonObject link{{"url", "https://www.example.com/video/" + post}, {"identity", "video:" + post}};
    if (creator)
        link.insert("creatorHint", "@" + *creator);
    return SourceLink::fromJson(JsonReader(link));
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

} // namespace

SavedItem seededItem(MediaKind kind, std::optional<QString> creator, std::optional<QString> caption, double secondsAgo,
                     std::int64_t byteCount, qsizetype photos)
{
    const QUuid id = QUuid::createUuid();
    QStringList names;
    // Twelve photos give 1.jpg to 12.jpg; the default of 0 gives no names.
    for (qsizetype photo = 0; photo < photos; ++photo)
        names << QStringLiteral("%1.jpg").arg(photo + 1);
    // Members are initialised in the order written, so the link reads the creator before the move
    // empties it.
    return test::savedItem({.id = id,
                            .source = postLink(id.toString(QUuid::Id128), creator),
                            .kind = kind,
                            .creator = std::move(creator),
                            .caption = std::move(caption),
                            .duration = kind == MediaKind::Photos ? 0.0 : 65.4,
                            .width = 1080,
                            .height = 1920,
                            .byteCount = byteCount,
                            .photoNames = names,
                            .createdAt = ago(secondsAgo)});
}

SavedItem localItem(std::optional<QString> caption, double secondsAgo)
{
    // No creator and no source are set, which is why the grid tests see "-" for this item and find
    // no link to copy.
    return test::savedItem({.caption = std::move(caption),
                            .duration = 12,
                            .width = 640,
                            .height = 360,
                            .byteCount = 1000,
                            .createdAt = ago(secondsAgo)});
}

QList<SavedItem> manyItems(int count)
{
    static const QString captions[] = {QStringLiteral("Sunset over the bay"), QStringLiteral("Café crème at dawn"),
                                       QStringLiteral("Street food tour, part 2"),
                                       QStringLiteral("Mountain trail run")};
    QList<SavedItem> items;
    items.reserve(count);
    for (int index = 0; index < count; ++index) {
        // The test for 9 comes first: 0 and 36 are audio although 4 divides them, 4 and 8 are
        // photos, 1 is a video.
        const MediaKind kind = index % 9 == 0   ? MediaKind::Audio
                               : index % 4 == 0 ? MediaKind::Photos
                                                : MediaKind::Video;
        // Items are a minute apart, so a higher index is older. Creators repeat after 700, and the
        // sizes are scattered so that sorting by size differs from sorting by age: index 1 has
        // 1,007,919 bytes.
        items << seededItem(kind, QStringLiteral("maker%1").arg(index % 700),
                            captions[index % 4] + " " + QString::number(index), index * 60.0,
                            1000000 + (index * 7919) % 50000000, kind == MediaKind::Photos ? 5 : 0);
    }
    return items;
}

HistoryEntry historyEntry(HistoryEntry::Outcome outcome, const std::optional<SavedItem> &item,
                          std::optional<QString> title, std::optional<QString> message, double secondsAgo,
                          std::optional<QString> creatorHint)
{
    // With an item, its link and id are used and creatorHint is ignored; without one, a new link
    // carries the hint.
    HistoryEntry entry{QUuid::createUuid(),
                       item ? item->source : postLink(QUuid::createUuid().toString(QUuid::Id128), creatorHint),
                       {},
                       outcome,
                       item ? std::optional(item->id) : std::nullopt,
                       std::move(title),
                       std::move(message),
                       ago(secondsAgo)};
    // Filled in afterwards because it is read from the link the entry has just been given.
    entry.identities.insert(entry.source.identity());
    return entry;
}

void writeLibrary(const QString &root, const LibrarySnapshot &library, const QList<HistoryEntry> &history, bool posters)
{
    // Creates the root as well, which must exist before the two files below can be opened for
    // writing.
    QDir().mkpath(root + "/Media");
    writeFile(root + "/library.json", library.toJson());
    writeFile(root + "/history.json", encodeHistory(history));
    if (!posters)
        return;
    for (const SavedItem &item : library.items) {
        QImage poster(300, 400, QImage::Format_RGB32);
        // The remainder keeps the hue within 0 to 359. It comes from a random id, so a poster's
        // colour is not the same in every run.
        const QColor colour = QColor::fromHsv(int(qHash(item.id) % 360), 120, 190);
        poster.fill(colour);
        QPainter painter(&poster);
        painter.setBrush(colour.darker(160));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPointF(150, 170), 90, 90);
        // The painter lets go of the image before it is saved.
        painter.end();
        poster.save(root + "/Media/" + item.posterName(), "JPG", 85);
    }
}

} // namespace stashwick::test
