// The hand-off through the desktop portal, which passes the files as open descriptors so that
// sandboxed programs can read them too. Where the bus has no portal that offers it, a mail
// goes through xdg-email and a file opens in its default program. Whatever stops a hand-off
// is told to the user: the menu's choice never does nothing without a word.
#pragma once

#include "platform/FileHandOff.h"
#include "platform/desktop/MailAttachments.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QVariantMap>
#include <functional>

namespace stashwick {

class PortalFileHandOff : public FileHandOff {
public:
    // A hand-off that came to nothing, as the user is told it.
    struct Failure {
        QString title;
        QString message;
    };
    using Complaint = std::function<void(const Failure &failure)>;

    // `complain` tells the user; `stagingFolder` holds plain-named links of files whose names
    // a mail program would misread.
    PortalFileHandOff(QDBusConnection bus, Complaint complain, QString stagingFolder = defaultStagingFolder());

    void email(const QStringList &paths) override;
    void openWith(const QString &path) override;

    static QString defaultStagingFolder();

private:
    // Asks the portal; where the bus has none that offers the call, `withoutPortal` serves.
    void askPortal(const QDBusMessage &call, const QVariantMap &options, const QString &failureTitle,
                   std::function<void()> withoutPortal);
    void emailThroughProgram(const QStringList &paths);
    void startMailProgram(const QStringList &attachments);
    void openInDefaultProgram(const QString &path);

    QDBusConnection m_bus;
    Complaint m_complain;
    MailAttachments m_attachments;
    // Owns the portal requests and queries in flight: they end with the hand-off.
    QObject m_inFlight;
};

} // namespace stashwick
