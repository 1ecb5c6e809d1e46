// What the history list reads and asks: the entries with the library they point into, their
// removal, and saving an entry's link again on the save sheet once the attempt on show is
// ended. The application model is the one implementation.
#pragma once

#include "core/HistoryEntry.h"
#include "core/SourceLink.h"
#include "model/SaveAttemptModel.h"

#include <QList>
#include <QSet>
#include <QUuid>

namespace stashwick {

class HistoryModel : public SaveAttemptModel {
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
