/*
 * Shows the error text held in an outside state and, when built with a model, a button that writes
 * the library back. Both public constructors end in the private one, where null pointers mean that
 * nothing is offered. bindDialog() opens and hides the dialog with the state and clears the state
 * on closing, while signals of the state and the model keep the text and the offer current.
 */
#include "views/LibraryErrorAlert.h"

#include "model/FailureMessages.h"
#include "views/AlertFrame.h"
#include "views/DialogPresentation.h"
#include "views/EditFailures.h"

#include <QLabel>
#include <QPushButton>

namespace stashwick {

LibraryErrorAlert::LibraryErrorAlert(OptionalState<QString> &message, QWidget *parent)
    : LibraryErrorAlert(message, parent, nullptr, nullptr)
{
}

LibraryErrorAlert::LibraryErrorAlert(OptionalState<QString> &message, QWidget *parent, LibraryModel &model,
                                     LibraryWrites &writes)
    : LibraryErrorAlert(message, parent, &model, &writes)
{
}

LibraryErrorAlert::LibraryErrorAlert(OptionalState<QString> &message, QWidget *parent, LibraryModel *model,
                                     LibraryWrites *writes)
    : QDialog(parent), m_model(model), m_writes(writes)
{
    setObjectName(QStringLiteral("libraryErrorAlert"));
    AlertFrame frame(*this, title());
    m_body = frame.addMessage(body(message.value()));
    m_body->setObjectName(QStringLiteral("libraryErrorMessage"));
    m_offer = frame.addMessage(libraryWriteBackOffer());
    m_offer->setObjectName(QStringLiteral("libraryWriteBackOffer"));
    m_writeBack = frame.addButton(tr("Write Back Library"), QStringLiteral("libraryWriteBack"));
    QPushButton *ok = frame.addButton(tr("OK"), QStringLiteral("libraryErrorOK"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_writeBack, &QPushButton::clicked, this, [this, &message] {
        // Closing clears the message first, so a failed write-back counts as a change and opens
        // the alert again even with the same text.
        accept();
        // No null check is needed: the button is visible only with a model, and model and writes
        // are passed together or not at all.
        reportFailure(m_writes->writeLibraryBack(), this, [&message](const QString &failure) { message.set(failure); });
    });
    // The signal tells only of later changes, so the first state is set here; without a model this
    // hides the offer for good.
    showWriteBackOffer();
    if (model)
        connect(model, &LibraryModel::offersLibraryWriteBackChanged, this, &LibraryErrorAlert::showWriteBackOffer);

    // A new message while the alert is up replaces the text shown.
    connect(&message, &StateSignals::changed, this, [this, &message] { m_body->setText(body(message.value())); });
    // Bound last, because a message already set opens the dialog at once. The text's slot is
    // connected earlier and so runs earlier, which puts the new text in place before the dialog
    // appears.
    bindDialog(*this, message);
}

void LibraryErrorAlert::showWriteBackOffer()
{
    const bool offered = m_model && m_model->offersLibraryWriteBack();
    m_offer->setVisible(offered);
    m_writeBack->setVisible(offered);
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
