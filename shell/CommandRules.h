// Which menu commands may run, from what the model, the navigation state and the focused
// part of the library window say; and the View menu's section items.
#pragma once

#include "core/LibrarySnapshot.h"
#include "model/LibraryRules.h"
#include "views/Presentation.h"

#include <QKeySequence>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

namespace stashwick {

struct CommandContext {
    bool hasAgreedToTerms = false;
    bool libraryUnavailable = false;
    // A save is resolving, saving, committing or importing.
    bool saveBusy = false;
    // What the focused view publishes; none when nothing in the key window does.
    std::optional<ItemCommands> focus;
    bool canFind = false;
    bool viewerOpen = false;
    // Items the save folder is copying right now.
    QSet<QUuid> exporting;
};

struct CommandStates {
    bool saveFromLink = false;
    bool addFile = false;
    bool newCollection = false;
    bool open = false;
    bool showInFolder = false;
    bool copyLink = false;
    bool find = false;
    // The filter items and "History".
    bool sections = false;
    bool back = false;

    friend bool operator==(const CommandStates &, const CommandStates &) = default;
};

// One item of the View menu that shows a filter of the library.
struct FilterMenuEntry {
    LibraryFilter filter;
    QString title;
    QKeySequence shortcut;

    friend bool operator==(const FilterMenuEntry &, const FilterMenuEntry &) = default;
};

// The single item the item commands act on: the focus's only item, else none.
std::optional<SavedItem> focusedItem(const std::optional<ItemCommands> &focus);
CommandStates commandStates(const CommandContext &context);
QList<FilterMenuEntry> filterMenuEntries(const QList<LibraryFilter> &filters);

} // namespace stashwick
