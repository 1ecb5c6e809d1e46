// What the item details panel shows for an item, apart from its widgets: which rows exist,
// the counts in short form and the time of saving.
#pragma once

#include "core/SavedItem.h"
#include "views/SymbolIcons.h"

#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

namespace stashwick::DetailsRules {

struct Count {
    Symbol symbol;
    QString shortText;  // "1.2K"
    QString spokenText; // "1234 likes"

    friend bool operator==(const Count &, const Count &) = default;
};

struct Rows {
    std::optional<QString> heading; // "@creator"
    std::optional<QString> caption;
    QList<Count> counts; // likes, comments, views: those the item has
    bool copyLink = false;
    bool removeFromCollection = false;
    bool subtitles = false;

    friend bool operator==(const Rows &, const Rows &) = default;
};

Rows rows(const SavedItem &item, const std::optional<QUuid> &collectionID);

// 950, 1.2K, 3.4M in the user's locale.
QString compactCount(std::int64_t count);
// The date and time of saving, with the month abbreviated ("Mar 5, 2026, 3:41 PM").
QString savedAtText(const SavedItem &item);

} // namespace stashwick::DetailsRules
