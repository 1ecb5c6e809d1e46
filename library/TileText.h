// The words and the badge of one grid tile, and the entries of its context menu.
#pragma once

#include "core/SavedItem.h"
#include "views/SymbolIcons.h"

#include <QList>
#include <QString>
#include <optional>

namespace stashwick {

// The badge's text: a video's or a sound's length as minutes and seconds without wrapping at
// an hour ("62:05"), a photo set's number of entries.
QString tileBadgeText(const SavedItem &item);
Symbol tileBadgeSymbol(MediaKind kind);

struct TileTitle {
    QString text;
    int maxLines = 1; // one for a creator's handle, three for a caption or "Saved item"
};
TileTitle tileTitle(const SavedItem &item);
// The caption under the handle, only when the item has both a creator and a caption.
std::optional<QString> tileCaption(const SavedItem &item);

enum class TileAction {
    Open,
    ShowInFolder,
    Share,
    CopyFile,
    OpenInDefaultApp,
    CopyLink,
    CopyCaption,
    AddToCollection,
    RemoveFromCollection,
    Delete,
    Separator,
};

struct TileMenuEntry {
    TileAction action;
    QString title;
    bool destructive = false;

    friend bool operator==(const TileMenuEntry &, const TileMenuEntry &) = default;
};

// The menu of a tile whose item is `item`, acting on `targetCount` items; "Remove from
// Collection" only while an existing collection is shown. Besides the Share menu's mail and
// program chooser, the files can be copied for a file manager or opened in their default program.
QList<TileMenuEntry> tileMenuEntries(const SavedItem &item, qsizetype targetCount, bool showsCollection);
// "Delete", or "Delete 3 items".
QString deleteTitle(qsizetype count);

} // namespace stashwick
