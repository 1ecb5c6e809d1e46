// One request to the desktop portal. The portal answers a method call with the path of a
// request object and later sends that object's Response signal. The path follows from the
// caller's bus name and a token it chooses, so the answer is listened for before the call
// goes out and cannot be missed.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QVariantMap>
#include <functional>

namespace stashwick {

class PortalRequest : public QObject {
    Q_OBJECT

public:
    // The portal's answer: 0 for success, 1 when the user cancelled, 2 for any other end
    // (the call's own failure included), with the results of a success.
    using Answer = std::function<void(uint response, const QVariantMap &results)>;
    static constexpr uint kSuccess = 0;
    static constexpr uint kOtherEnd = 2;

    // Sends `call` with `options`, a fresh "handle_token" added, as its last argument, and
    // calls `answer` once. The request is a child of `owner`: gone with it, it never answers.
    static void send(QDBusConnection bus, QDBusMessage call, QVariantMap options, Answer answer, QObject *owner);

    // A token that no other request or session of this process uses.
    static QString uniqueToken();
    // The object path the portal gives a request or session ("request", "session") that
    // this connection makes with `token`.
    static QString handlePath(const QDBusConnection &bus, const QString &kind, const QString &token);

private slots:
    void respond(uint response, const QVariantMap &results);

private:
    PortalRequest(Answer answer, QObject *owner);

    Answer m_answer;
    bool m_answered = false;
};

} // namespace stashwick
