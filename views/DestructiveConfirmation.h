// The question asked before something is removed for good: the warning symbol, the question,
// what stays, "Cancel" and the button that removes. Cancel is the default button, so Return
// never removes anything; the dialog deletes itself once closed.
#pragma once

#include <QString>

class QMessageBox;
class QPushButton;
class QWidget;

namespace stashwick {

struct DestructiveConfirmation {
    QMessageBox *dialog = nullptr;
    QPushButton *confirm = nullptr;
};

DestructiveConfirmation destructiveConfirmation(const QString &question, const QString &stays, const QString &action,
                                                QWidget *parent);

} // namespace stashwick
