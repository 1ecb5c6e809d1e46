// The panel's card for the attempt on show, one state at a time: a spinner while the link is
// resolved or a file added, the prepared post with "Save", progress with the transfer line
// and "Cancel", the saved item with its three buttons, or the failure with "Try Again".
// Rows that stay from one display to the next are kept and updated, so a download's progress
// leaves "Cancel" and its keyboard focus in place and the cover is fetched once.
#pragma once

#include "menubar/AttemptDisplay.h"
#include "menubar/PanelServices.h"

#include <QPointer>
#include <QWidget>

#include <map>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace stashwick {

class PreparedRow;
class ProgressBar;
class TransferLine;

class AttemptCard : public QWidget {
    Q_OBJECT

public:
    AttemptCard(const PanelServices &services, const PanelActions &actions, QWidget *parent = nullptr);

    // Shows the model's attempt as it is now.
    void refresh();

private:
    void placeRows(const std::vector<AttemptRow> &rows);
    QWidget *makeRow(AttemptRow row);
    void fillRows();
    QWidget *spinnerRow();
    QWidget *savingRow();
    QWidget *savedButtons();
    QWidget *failure();
    QWidget *failedButtons();

    PanelServices m_services;
    PanelActions m_actions;
    AttemptDisplay m_display;
    QVBoxLayout *m_column = nullptr;
    std::map<AttemptRow, QWidget *> m_rows;
    // The parts that follow the display within a step; null while their row is not shown.
    QPointer<QLabel> m_spinnerText;
    QPointer<PreparedRow> m_prepared;
    QPointer<ProgressBar> m_bar;
    QPointer<TransferLine> m_transfer;
    QPointer<QLabel> m_percent;
    QPointer<QPushButton> m_reveal;
    QPointer<QLabel> m_failure;
    QPointer<QPushButton> m_tryAgain;
};

} // namespace stashwick
