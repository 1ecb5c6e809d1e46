// What an item grid shows: the library under one filter, or one collection.
#pragma once

#include "model/LibraryRules.h"

#include <QUuid>

namespace stashwick {

struct GridScope {
    enum class Kind { Library, Collection };

    Kind kind = Kind::Library;
    LibraryFilter filter = LibraryFilter::All; // a library scope's filter
    QUuid collectionID;                        // a collection scope's collection

    static GridScope library(LibraryFilter filter) { return {Kind::Library, filter, {}}; }
    static GridScope collection(const QUuid &id) { return {Kind::Collection, LibraryFilter::All, id}; }

    friend bool operator==(const GridScope &, const GridScope &) = default;
};

} // namespace stashwick
