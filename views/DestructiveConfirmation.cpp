/*
 * Builds a warning message box and returns it unshown with its removing button, leaving the caller
 * to connect the button and open the dialog.
 */
#include "views/DestructiveConfirmation.h"

#include "views/Palette.h"
#include "views/SymbolIcons.h"

#include <QMessageBox>
#include <QPushButton>

namespace stashwick {

DestructiveConfirmation destructiveConfirmation(const QString &question, const QString &stays, const QString &action,
                                                QWidget *parent)
{
    auto *dialog = new QMessageBox(QMessageBox::NoIcon, question, question, QMessageBox::Cancel, parent);
    dialog->setIconPixmap(symbolIcon(Symbol::ExclamationmarkTriangle, Palette::warning()).pixmap(48, 48));
    dialog->setInformativeText(stays);
    QPushButton *confirm = dialog->addButton(action, QMessageBox::DestructiveRole);
    dialog->setDefaultButton(QMessageBox::Cancel);
    dialog->setEscapeButton(QMessageBox::Cancel);
    // Closing deletes the dialog and its button, so neither returned pointer may be used after
    // that.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    return {dialog, confirm};
}

} // namespace stashwick
