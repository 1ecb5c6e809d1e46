/*
 * Works out what the viewer shows from a route and the current library, keeping nothing between
 * calls. The list from items() is what currentIndex() and stepped() take, and the index from the
 * one is the `current` of the other. A place in the route and a place in that list differ once an
 * earlier item is gone.
 */
#include "viewer/ViewerRules.h"

#include "views/SummaryLines.h"

#include <QCoreApplication>
#include <QHash>
#include <QSet>

namespace stashwick::ViewerRules {

QList<SavedItem> items(const ViewerRoute &route, const LibrarySnapshot &library)
{
    // The pointers reach into `library.items` and last only for this call; the result holds
    // copies. An identifier not found gives a null pointer and is skipped.
    QHash<QUuid, const SavedItem *> byID;
    for (const SavedItem &item : library.items)
        byID.insert(item.id, &item);
    QList<SavedItem> found;
    for (const QUuid &id : route.itemIDs) {
        if (const SavedItem *item = byID.value(id))
            found.append(*item);
    }
    return found;
}

std::optional<qsizetype> currentIndex(const ViewerRoute &route, const QList<SavedItem> &items)
{
    if (items.isEmpty())
        return std::nullopt;
    if (route.index >= 0 && route.index < route.itemIDs.size()) {
        const QUuid &shown = route.itemIDs[route.index];
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (items[i].id == shown)
                return i;
        }
    }
    // The item on show left the library: the next survivor after its place in the route, or
    // the last one. Its place counts only the survivors before it, as items gone before it
    // are not listed.
    QSet<QUuid> present;
    for (const SavedItem &item : items)
        present.insert(item.id);
    // For a route A, B, C, D at index 2 with A and C gone, only B counts, so the result is 1,
    // which is D. With D gone too, the limit below brings it to 0, which is B.
    qsizetype before = 0;
    for (qsizetype i = 0; i < std::min(route.index, route.itemIDs.size()); ++i)
        before += present.contains(route.itemIDs[i]);
    return std::min(before, items.size() - 1);
}

std::optional<ViewerRoute> stepped(const ViewerRoute &route, const QList<SavedItem> &items, qsizetype current,
                                   qsizetype delta)
{
    const qsizetype target = current + delta;
    if (target < 0 || target >= items.size())
        return std::nullopt;
    // The new route lists only the survivors, so `target`, a place among them, is valid in it as
    // it stands.
    ViewerRoute next;
    for (const SavedItem &item : items)
        next.itemIDs.append(item.id);
    next.index = target;
    next.collectionID = route.collectionID;
    return next;
}

QString title(const SavedItem &item)
{
    return creatorHandle(item.creator).value_or(QCoreApplication::translate("ItemViewer", "Saved item"));
}

QString position(qsizetype current, qsizetype count)
{
    return QString::number(current + 1) + QStringLiteral(" / ") + QString::number(count);
}

} // namespace stashwick::ViewerRules
