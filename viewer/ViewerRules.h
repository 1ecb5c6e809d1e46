// The item viewer's rules, apart from its widgets: which items a route shows, which one is
// current after the library changed, where a step goes, and the texts naming the item.
#pragma once

#include "core/LibrarySnapshot.h"
#include "views/Presentation.h"

#include <QList>
#include <QString>
#include <optional>

namespace stashwick::ViewerRules {

// The library's items for the route's identifiers, in route order; missing ones skipped.
QList<SavedItem> items(const ViewerRoute &route, const LibrarySnapshot &library);

// The position among `items` of the item on show: the route's item while it is there, else
// the survivor that followed it in the route (the last when none did). None when no item is
// left.
std::optional<qsizetype> currentIndex(const ViewerRoute &route, const QList<SavedItem> &items);

// The route after a step of `delta` from `current`, listing only the items still there;
// none when the step leaves the list.
std::optional<ViewerRoute> stepped(const ViewerRoute &route, const QList<SavedItem> &items, qsizetype current,
                                   qsizetype delta);

// "@creator", or "Saved item" for an item without a creator.
QString title(const SavedItem &item);
// "4 / 12": plain numbers, no grouping.
QString position(qsizetype current, qsizetype count);

} // namespace stashwick::ViewerRules
