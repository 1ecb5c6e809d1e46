// The panel's card for the attempt on show, one state at a time: a spinner while the link is
// resolved or a file added, the prepared post with "Save", progress with the transfer line
// and "Cancel", the saved item with its three buttons, or the failure with "Try Again".
#pragma once

#include "menubar/PanelServices.h"
#include "model/SaveState.h"

#include <QWidget>

#include <vector>

namespace stashwick {

enum class AttemptRow {
    Finding,  // spinner with "Finding media…"
    Adding,   // spinner with "Adding…"
    Prepared, // the prepared post
    SaveButton,
    Progress,      // the progress bar
    Transfer,      // the transfer line
    SavingRow,     // "Saving…", the percentage, "Cancel"
    Saved,         // the saved item in full
    SavedButtons,  // "Show in Folder", "Open", "Done"
    Failure,       // the message with its warning symbol
    FailedButtons, // "Try Again" when there is a link to retry, "Done"
};

// The rows of a state, top to bottom; `hasMeter` says whether the model has a transfer meter.
std::vector<AttemptRow> attemptRows(const SaveState &state, bool hasMeter);

class AttemptCard : public QWidget {
    Q_OBJECT

public:
    AttemptCard(const PanelServices &services, const PanelActions &actions, QWidget *parent = nullptr);

private:
    QWidget *makeRow(AttemptRow row, const SaveState &state);
    QWidget *spinnerRow(const QString &text);
    QWidget *savingRow(std::optional<double> fraction);
    QWidget *savedButtons(const SavedItem &item);
    QWidget *failure(const QString &message);
    QWidget *failedButtons(const std::optional<SourceLink> &retry);

    PanelServices m_services;
    PanelActions m_actions;
};

} // namespace stashwick
