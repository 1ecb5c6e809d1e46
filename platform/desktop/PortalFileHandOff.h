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
#include <chrono>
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
    // Tells the user that the desktop has not answered yet, with a way to stop waiting; what it
    // returns takes the note away once the request has ended.
    using WaitingNote = std::function<std::function<void()>(const QString &message, std::function<void()> stop)>;

    // A portal that has not answered a request this long after it was sent has its note shown.
    static constexpr std::chrono::milliseconds kNoteAfter{1500};

    // `complain` tells the user; `stagingFolder` holds plain-named links of files whose names
    // a mail program would misread; `showWaiting`, when given, shows a request that waits.
    PortalFileHandOff(QDBusConnection bus, Complaint complain, QString stagingFolder = defaultStagingFolder(),
                      WaitingNote showWaiting = {});

    void email(const QStringList &paths) override;
    void openWith(const QString &path) override;

    static QString defaultStagingFolder();

private:
    // What a request in flight is called in the user's words.
    struct Wording {
        QString failureTitle;
        QString waiting;
    };
    // Asks the portal; where the bus has none that offers the call, `withoutPortal` serves.
    void askPortal(const QDBusMessage &call, const QVariantMap &options, const Wording &wording,
                   std::function<void()> withoutPortal);
    void emailThroughProgram(const QStringList &paths);
    void startMailProgram(const QStringList &attachments);
    void openInDefaultProgram(const QString &path);

    QDBusConnection m_bus;
    Complaint m_complain;
    WaitingNote m_showWaiting;
    MailAttachments m_attachments;
    // Owns the portal requests and queries in flight: they end with the hand-off.
    QObject m_inFlight;
};

} // namespace stashwick
