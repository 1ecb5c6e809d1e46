/*
 * A settings page with one button, whose click withdraws the agreement in the model; the page
 * holds that model by reference, so the model must outlive it.
 */
#include "shell/DebugSettings.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace stashwick {

DebugSettings::DebugSettings(SaveAttemptModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
    auto *button = new QPushButton(QStringLiteral("Show Agreement Again"), this);
    button->setObjectName(QStringLiteral("showAgreementAgain"));
    connect(button, &QPushButton::clicked, this, &DebugSettings::showAgreementAgain);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(button);
    // Takes up the spare height below the button.
    layout->addStretch();
}

void DebugSettings::showAgreementAgain()
{
    m_model.withdrawAgreement();
}

} // namespace stashwick
