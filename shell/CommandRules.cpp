/*
 * Works out which menu commands are enabled from a snapshot of the program's state, and builds the
 * View menu's filter entries, keeping no state itself.
 */
#include "shell/CommandRules.h"

#include <algorithm>

namespace stashwick {

namespace {

const QString kLocalIdentityPrefix = QStringLiteral("local:");

} // namespace

std::optional<SavedItem> focusedItem(const std::optional<ItemCommands> &focus)
{
    // With two items selected this gives none, as with no focus, so the single-item commands are
    // off in both cases.
    if (!focus || focus->items.size() != 1)
        return std::nullopt;
    return focus->items.first();
}

CommandStates commandStates(const CommandContext &context)
{
    const bool ready = context.hasAgreedToTerms && !context.libraryUnavailable;
    const auto item = focusedItem(context.focus);
    CommandStates states;
    states.saveFromLink = ready;
    states.addFile = ready && !context.saveBusy;
    states.newCollection = ready;
    states.open = context.focus && context.focus->open != nullptr;
    states.showInFolder = item && !context.exporting.contains(item->id);
    // An item whose identity starts with "local:" cannot have its link copied, though it can still
    // be shown in its folder.
    states.copyLink = item && !item->source.identity().startsWith(kLocalIdentityPrefix);
    states.find = context.canFind;
    states.sections = ready;
    states.back = context.viewerOpen;
    return states;
}

QList<FilterMenuEntry> filterMenuEntries(const QList<LibraryFilter> &filters)
{
    QList<FilterMenuEntry> entries;
    for (qsizetype position = 0; position < filters.size(); ++position) {
        // Positions count from 0 but keys from 1: the first filter gets Ctrl+1, the third Ctrl+3.
        const QString digit = QString::number(position + 1);
        entries << FilterMenuEntry{filters[position], filterTitle(filters[position]),
                                   QKeySequence(QStringLiteral("Ctrl+") + digit)};
    }
    return entries;
}

} // namespace stashwick
