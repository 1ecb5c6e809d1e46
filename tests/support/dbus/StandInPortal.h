// The desktop portal as the tests need it: org.freedesktop.portal.Desktop on a private bus,
// offering the GlobalShortcuts interface or not. It grants every session at once, answers
// bindings as the test chooses, and records what it was asked; the test makes it report the
// user pressing and letting go of a shortcut, or choosing other keys for it. It serves on a
// thread of its own, so that it answers while the program's thread waits on a call.
#pragma once

#include "platform/desktop/PortalGlobalShortcut.h"

#include <QList>
#include <QStringList>
#include <QThread>
#include <memory>
#include <optional>

namespace stashwick::test {

class StandInPortal {
public:
    struct Binding {
        QString session;
        QList<PortalShortcut> shortcuts;
        QString parentWindow;
    };
    // How the portal answers a binding: granted (listing the shortcuts with the keys the
    // desktop describes, none for no description), granted without the program's shortcut,
    // turned down by the user, refused as a call, or never.
    enum class Answer { Granted, GrantedWithoutIt, TurnedDown, Refused, Never };

    // Connects to the bus at `address` and owns the portal's name there once this returns.
    StandInPortal(const QString &address, bool offersShortcuts);
    ~StandInPortal();
    StandInPortal(const StandInPortal &) = delete;
    StandInPortal &operator=(const StandInPortal &) = delete;

    // What the program asked for. A session or binding is recorded once its answer is sent:
    // whatever the test then has the portal report comes after it.
    QStringList createdSessions() const;
    QList<Binding> bindings() const;
    QStringList closedSessions() const;

    // The shortcut `id` of `session` was pressed (Activated) or let go (Deactivated), with an
    // activation token for the program's window where one is given.
    void press(const QString &session, const QString &id, const QString &activationToken = {}) const;
    void release(const QString &session, const QString &id, const QString &activationToken = {}) const;

    // Keeps the questions for the portal's version unanswered until the test releases them;
    // one never released is never answered.
    void holdVersionQuestions();
    void releaseVersionQuestions() const;
    // How later bindings are answered, and the keys a grant describes.
    void answerBindings(Answer answer, const std::optional<QString> &keys = std::nullopt);
    // From now on, as a portal that predates the caller's tokens: each request at a path of
    // the portal's own, which the program learns only from the reply.
    void useOwnRequestPaths();
    // Sends again the Response of every request made at a path of the portal's own: the
    // program listens there only once it has read the reply.
    void repeatResponses() const;
    // The user gave the session's shortcut `id` other keys in the desktop's settings.
    void changeKeys(const QString &session, const QString &id, const QString &keys) const;

private:
    class Service;

    QThread m_thread;
    std::unique_ptr<Service> m_service;
};

} // namespace stashwick::test
