// One request to the desktop portal. The portal answers a method call with the path of a
// request object and later sends that object's Response signal. The path follows from the
// caller's bus name and a token it chooses, so the answer is listened for before the call
// goes out and cannot be missed; a portal older than that token names another path in its
// reply, and may send the Response there before the reply: until the reply is read, the
// request keeps the Responses of other paths, and takes the one at the path named. A portal
// that never answers ends the request at its time limit.
#pragma once

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QHash>
#include <QObject>
#include <QVariantMap>
#include <chrono>
#include <functional>

namespace stashwick {

class PortalRequest : public QObject {
    Q_OBJECT

public:
    static constexpr uint kSuccess = 0;
    static constexpr uint kCancelled = 1;
    static constexpr uint kOtherEnd = 2;

    // How the request ended: the portal's response (0 success, 1 cancelled by the user, 2 any
    // other end, the call's own failure and the time limit included), a success's results,
    // the call's error when the call itself failed, and for an end other than a success or a
    // cancel, a sentence for the user saying why.
    struct Answer {
        uint response = kOtherEnd;
        QVariantMap results;
        QDBusError error;
        QString problem;
    };
    using Handler = std::function<void(const Answer &answer)>;

    // Sends `call` with `options`, a fresh "handle_token" added, as its last argument, and
    // calls `handler` once: with the portal's answer, or with a failure when the call fails
    // or no answer came within `timeLimit`. The request is a child of `owner`: gone with it,
    // it never answers. Returns the request, which is deleted once it has answered.
    static PortalRequest *send(QDBusConnection bus, QDBusMessage call, QVariantMap options,
                               std::chrono::milliseconds timeLimit, Handler handler, QObject *owner);

    // Stops waiting: asks the portal to close the request (and any dialog it shows for it),
    // and goes without calling the handler.
    void abandon();

    // Whether a call failed because this bus has no portal, or the portal lacks the
    // interface: the desktop offers nothing there, and another way may serve.
    static bool meansNoPortal(const QDBusError &error);

    // A token that no other request or session of this process uses.
    static QString uniqueToken();
    // The object path the portal gives a request or session ("request", "session") that
    // this connection makes with `token`.
    static QString handlePath(const QDBusConnection &bus, const QString &kind, const QString &token);

private slots:
    void heard(uint response, const QVariantMap &results, const QDBusMessage &signal);

private:
    // Responses at other paths kept until the reply names the request's path: the few
    // requests of this program that a portal may have in hand at once.
    static constexpr qsizetype kMaxEarlyResponses = 8;
    struct Response {
        uint response;
        QVariantMap results;
    };

    PortalRequest(QDBusConnection bus, Handler handler, QObject *owner);

    void listen();
    void called(const QDBusPendingCall &call);
    void respond(const Response &response);
    void finish(const Answer &answer);
    // Stops listening and goes; false when the request had already ended.
    bool end();

    QDBusConnection m_bus;
    Handler m_handler;
    QString m_path;
    bool m_replied = false;
    QHash<QString, Response> m_early;
    bool m_answered = false;
};

} // namespace stashwick
