/*
 * Runs a dialog with one text field whose confirm button follows the validity of the text. The
 * constructor builds the widgets, resetName() refills the field for a showing, and confirm()
 * starts the save, closes the dialog and leaves the running edit to reportFailure().
 */
#include "views/CollectionNameAlert.h"

#include "core/CollectionName.h"
#include "views/AlertFrame.h"
#include "views/EditFailures.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace stashwick {

CollectionNameAlert::CollectionNameAlert(Setup setup, QWidget *parent) : QDialog(parent), m_setup(std::move(setup))
{
    setObjectName(QStringLiteral("collectionNameAlert"));
    AlertFrame frame(*this, m_setup.title);
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("collectionName"));
    m_name->setPlaceholderText(tr("Name"));
    m_name->setAccessibleName(tr("Name"));
    frame.addWidget(m_name);
    frame.addMessage(ruleMessage())->setObjectName(QStringLiteral("collectionNameRule"));

    QPushButton *cancel = frame.addButton(tr("Cancel"), QStringLiteral("collectionNameCancel"));
    m_confirm = frame.addButton(m_setup.confirm, QStringLiteral("collectionNameConfirm"));
    m_confirm->setDefault(true);
    // The new field is empty and has sent no textChanged yet, so the button's first state is set
    // by hand.
    m_confirm->setEnabled(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, &CollectionNameAlert::confirm);
    connect(m_name, &QLineEdit::textChanged, this,
            [this](const QString &name) { m_confirm->setEnabled(canConfirm(name)); });
}

QString CollectionNameAlert::ruleMessage()
{
    return tr("Use a name with 1\u201380 characters.");
}

bool CollectionNameAlert::canConfirm(const QString &name)
{
    return isValidCollectionName(name);
}

void CollectionNameAlert::resetName()
{
    // `initial` may be left empty and then gives an empty field; `save` must be set, as confirm()
    // calls it unchecked.
    m_name->setText(m_setup.initial ? m_setup.initial() : QString());
    // setText() sends no textChanged when the text stays the same, so the button is brought up to
    // date here as well.
    m_confirm->setEnabled(canConfirm(m_name->text()));
    m_name->setFocus();
}

void CollectionNameAlert::confirm()
{
    if (!canConfirm(m_name->text()))
        return;
    // The store trims the name; the owner takes its target now, while its state still holds it.
    QCoro::Task<> edit = m_setup.save(m_name->text());
    accept();
    // The alert is the edit's owner: closing it keeps the report alive, destroying it drops the
    // report.
    reportFailure(std::move(edit), this, m_setup.failed);
}

} // namespace stashwick
