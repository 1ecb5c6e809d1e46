#include "views/LibraryErrorAlert.h"

#include "views/AlertFrame.h"
#include "views/DialogPresentation.h"

#include <QLabel>
#include <QPushButton>

namespace stashwick {

LibraryErrorAlert::LibraryErrorAlert(OptionalState<QString> &message, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("libraryErrorAlert"));
    AlertFrame frame(*this, title());
    m_body = frame.addMessage(body(message.value()));
    m_body->setObjectName(QStringLiteral("libraryErrorMessage"));
    QPushButton *ok = frame.addButton(tr("OK"), QStringLiteral("libraryErrorOK"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    // A new message while the alert is up replaces the text shown.
    connect(&message, &StateSignals::changed, this, [this, &message] { m_body->setText(body(message.value())); });
    bindDialog(*this, message);
}

QString LibraryErrorAlert::title()
{
    return tr("Couldn't update library");
}

QString LibraryErrorAlert::body(const std::optional<QString> &message)
{
    return message.value_or(QString());
}

} // namespace stashwick
