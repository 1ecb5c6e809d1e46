// The terms card: nothing works until the user accepts the terms and confirms having read
// the privacy policy. The tray panel shows the card itself and the library window its
// full-window form, AgreementView.
#pragma once

#include "model/SaveAttemptModel.h"
#include "platform/Workspace.h"

#include <QWidget>
#include <functional>

namespace stashwick {

class AgreementCard : public QWidget {
    Q_OBJECT

public:
    static inline const QString kTermsText = QStringLiteral(
        "To use Stashwick, you must agree to our [Terms](stashwick://legal/terms) and confirm you have read our "
        "[Privacy Policy](stashwick://legal/privacy).");
    static inline const QString kCaption = QStringLiteral("Click Continue to start using Stashwick.");

    // `startServices` runs after every acceptance; the services start only the first time.
    AgreementCard(SaveAttemptModel &model, Workspace &workspace, std::function<void()> startServices,
                  QWidget *parent = nullptr);

    void accept();
    // Opens the legal page a link inside the card stands for, never the link itself.
    void openLegalLink(const QUrl &link);

private:
    SaveAttemptModel &m_model;
    Workspace &m_workspace;
    const std::function<void()> m_startServices;
};

class AgreementView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kCardWidth = 340;

    AgreementView(SaveAttemptModel &model, Workspace &workspace, std::function<void()> startServices,
                  QWidget *parent = nullptr);
};

} // namespace stashwick
