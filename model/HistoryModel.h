// What the history list and the library window read and ask: the entries with the library
// they point into, their removal, and saving an entry's link again on the save sheet once
// the attempt on show is ended; with it every library edit (LibraryEditing: the writes that
// add and the edits that take away), which the library window hands to its panes. The
// application model is the one implementation.
#pragma once

#include "core/HistoryEntry.h"
#include "core/SourceLink.h"
#include "model/LibraryEditing.h"
#include "model/SaveAttemptModel.h"

#include <QList>
#include <QSet>
#include <QUuid>

namespace stashwick {

class HistoryModel : public SaveAttemptModel, public LibraryEditing {
    Q_OBJECT

public:
    using SaveAttemptModel::SaveAttemptModel;

    // Newest first.
    virtual const QList<HistoryEntry> &history() const = 0;
    virtual void deleteHistory(const QSet<QUuid> &ids) = 0;
    virtual void clearHistory() = 0;
    // Starts an attempt at the link on the save sheet, unless the sheet is up or a save busy.
    virtual void saveAgain(const SourceLink &link) = 0;

signals:
    void historyChanged();
};

} // namespace stashwick
