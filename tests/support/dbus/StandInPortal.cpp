/*
 * Plays the desktop portal on a bus connection served by its own thread. Calls from the program
 * arrive in handleMessage there, while the test's methods run on the test's thread and go straight
 * to the same Service object. A mutex therefore guards the answer settings, the kept messages and
 * the record. Only the start and the stop are passed to the service's thread, and both wait until
 * they are done.
 */
#include "tests/support/dbus/StandInPortal.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <atomic>
#include <functional>
#include <mutex>

namespace stashwick::test {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kShortcuts = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

// The portal's objects for a caller sit under its bus name, ":1.42" written "1_42".
QString pathFor(const QDBusMessage &call, const QString &kind, const QString &token)
{
    // Drops the leading colon of the unique bus name, so a request with token "t" from ":1.42"
    // ends in "/request/1_42/t".
    QString caller = call.service().mid(1);
    caller.replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("%1/%2/%3/%4").arg(kPath, kind, caller, token);
}

QString connectionName()
{
    static std::atomic<int> next{0};
    return QStringLiteral("standInPortal%1").arg(++next);
}

} // namespace

// Lives on the stand-in's thread: the bus calls it there.
class StandInPortal::Service : public QDBusVirtualObject {
public:
    explicit Service(bool offersShortcuts) : m_offersShortcuts(offersShortcuts) {}

    void serve(const QString &address)
    {
        m_bus = QDBusConnection::connectToBus(address, m_name);
        // SubPath also brings in calls to paths below the portal's, such as Close on a session.
        // The object is registered before the name, so whoever sees the name appear finds
        // something that answers.
        m_bus.registerVirtualObject(kPath, this, QDBusConnection::SubPath);
        m_bus.registerService(kService);
    }
    void stop()
    {
        m_bus.unregisterService(kService);
        m_bus.unregisterObject(kPath, QDBusConnection::UnregisterTree);
        QDBusConnection::disconnectFromBus(m_name);
    }

    void emitShortcutSignal(const QString &name, const QString &session, const QString &id,
                            const QString &activationToken) const
    {
        QDBusMessage signal = QDBusMessage::createSignal(kPath, kShortcuts, name);
        QVariantMap options;
        if (!activationToken.isEmpty())
            options.insert(QStringLiteral("activation_token"), activationToken);
        // The argument types must match the signal's D-Bus signature: an object path, a string, a
        // 64-bit timestamp and a map. The timestamp stays zero.
        signal << QVariant::fromValue(QDBusObjectPath(session)) << id << qulonglong(0) << options;
        m_bus.send(signal);
    }
    void emitKeysChanged(const QString &session, const QString &id, const QString &keys) const
    {
        QDBusMessage signal = QDBusMessage::createSignal(kPath, kShortcuts, QStringLiteral("ShortcutsChanged"));
        const QList<PortalShortcut> shortcuts{{id, {{QStringLiteral("trigger_description"), keys}}}};
        signal << QVariant::fromValue(QDBusObjectPath(session)) << QVariant::fromValue(shortcuts);
        m_bus.send(signal);
    }

    void answerBindings(Answer answer, const std::optional<QString> &keys)
    {
        const std::lock_guard lock(m_mutex);
        m_answer = answer;
        m_keys = keys;
    }
    void holdVersionQuestions()
    {
        const std::lock_guard lock(m_mutex);
        m_holdVersion = true;
    }
    void releaseVersionQuestions()
    {
        const std::lock_guard lock(m_mutex);
        m_holdVersion = false;
        // The exchange empties the list, so each held question is answered once. This runs with
        // the mutex held, so answerVersion must not lock it.
        for (const QDBusMessage &question : std::exchange(m_heldVersionQuestions, {}))
            answerVersion(question);
    }
    void useOwnRequestPaths()
    {
        const std::lock_guard lock(m_mutex);
        m_ownPaths = true;
    }
    void repeatResponses() const
    {
        const std::lock_guard lock(m_mutex);
        for (const QDBusMessage &response : m_ownPathResponses)
            m_bus.send(response);
    }

    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &) override
    {
        // Returning true tells Qt that the message is dealt with, even if its reply comes later;
        // returning false makes Qt send an error. Property questions are taken before the check
        // for shortcuts, so a portal without them still answers, or holds, a version question.
        const QString interface = message.interface();
        if (interface == QLatin1String("org.freedesktop.DBus.Properties") && message.member() == QLatin1String("Get"))
            return holdOrAnswerVersion(message);
        if (interface == QLatin1String("org.freedesktop.portal.Session") &&
            message.member() == QLatin1String("Close")) {
            // Replies first and records afterwards, as sessions and bindings do.
            m_bus.send(message.createReply());
            note([&](Record &entries) { entries.closed << message.path(); });
            return true;
        }
        if (!m_offersShortcuts || interface != kShortcuts)
            return false;
        if (message.member() == QLatin1String("CreateSession"))
            return createSession(message);
        if (message.member() == QLatin1String("BindShortcuts"))
            return bindShortcuts(message);
        return false;
    }

    struct Record {
        QStringList created;
        QList<Binding> bound;
        QStringList closed;
    };
    // Returns a copy, so the test can read it while the service's thread goes on recording.
    Record record() const
    {
        const std::lock_guard lock(m_mutex);
        return m_record;
    }

private:
    void note(const std::function<void(Record &)> &change)
    {
        // The mutex is not recursive: calling this with it already held would deadlock.
        const std::lock_guard lock(m_mutex);
        change(m_record);
    }

    bool holdOrAnswerVersion(const QDBusMessage &message)
    {
        {
            const std::lock_guard lock(m_mutex);
            if (m_holdVersion) {
                m_heldVersionQuestions << message;
                return true;
            }
        }
        return answerVersion(message);
    }

    bool answerVersion(const QDBusMessage &message)
    {
        const QVariantList arguments = message.arguments();
        // A Get call names the interface and then the property; a missing argument reads as an
        // invalid value and ends in the error reply.
        if (m_offersShortcuts && arguments.value(0) == kShortcuts && arguments.value(1) == QLatin1String("version"))
            m_bus.send(message.createReply(QVariant::fromValue(QDBusVariant(uint(1)))));
        else
            m_bus.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
                                                QStringLiteral("No such interface or property")));
        return true;
    }

    bool createSession(const QDBusMessage &message)
    {
        const auto options = qdbus_cast<QVariantMap>(message.arguments().value(0));
        const QString session = pathFor(message, QStringLiteral("session"),
                                        options.value(QStringLiteral("session_handle_token")).toString());
        // As the real portal does: the session handle is a string.
        answerRequest(message, options.value(QStringLiteral("handle_token")).toString(),
                      {{QStringLiteral("session_handle"), session}});
        note([&](Record &entries) { entries.created << session; });
        return true;
    }

    bool bindShortcuts(const QDBusMessage &message)
    {
        const QVariantList arguments = message.arguments();
        // Records what the program asked for, whatever the answer; the keys are later set on a
        // copy, not on this.
        const Binding binding{qdbus_cast<QDBusObjectPath>(arguments.value(0)).path(),
                              qdbus_cast<QList<PortalShortcut>>(arguments.value(1)), arguments.value(2).toString()};
        const auto options = qdbus_cast<QVariantMap>(arguments.value(3));
        // Answer and keys are read together under one lock, which is released before answerRequest
        // takes the same mutex.
        const auto [answer, keys] = bindingAnswer();
        if (answer == Answer::Refused) {
            // A refused call gets only this error: no request object and no Response.
            m_bus.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotAllowed"),
                                                QStringLiteral("Shortcuts are switched off")));
        } else {
            // Stays empty for a grant without the shortcut and for a binding turned down.
            QList<PortalShortcut> granted;
            if (answer == Answer::Granted)
                granted = binding.shortcuts;
            for (PortalShortcut &shortcut : granted)
                if (keys)
                    shortcut.properties.insert(QStringLiteral("trigger_description"), *keys);
            // The Response code is 1 when turned down and 0 for both kinds of grant. With no code
            // the program gets its request path and then waits in vain.
            answerRequest(message, options.value(QStringLiteral("handle_token")).toString(),
                          {{QStringLiteral("shortcuts"), QVariant::fromValue(granted)}},
                          answer == Answer::TurnedDown ? std::optional<uint>(1)
                          : answer == Answer::Never    ? std::nullopt
                                                       : std::optional<uint>(0));
        }
        note([&](Record &entries) { entries.bound << binding; });
        return true;
    }

    std::pair<Answer, std::optional<QString>> bindingAnswer() const
    {
        const std::lock_guard lock(m_mutex);
        return {m_answer, m_keys};
    }

    // The call's reply names its request object; the request's Response follows, unless the
    // portal never gives one (no `code`).
    void answerRequest(const QDBusMessage &call, const QString &token, const QVariantMap &results,
                       std::optional<uint> code = 0)
    {
        const std::lock_guard lock(m_mutex);
        // With own paths on, the number is the count of Responses kept so far: the first request
        // is "own0", and once its Response is kept the next is "own1".
        const QString request =
            pathFor(call, QStringLiteral("request"),
                    m_ownPaths || token.isEmpty() ? QStringLiteral("own%1").arg(m_ownPathResponses.size()) : token);
        // The reply goes out before the Response, on the same connection, so the caller receives
        // them in that order.
        m_bus.send(call.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        if (!code)
            return;
        QDBusMessage response = QDBusMessage::createSignal(request, QStringLiteral("org.freedesktop.portal.Request"),
                                                           QStringLiteral("Response"));
        response << *code << results;
        m_bus.send(response);
        if (m_ownPaths)
            m_ownPathResponses << response;
    }

    const bool m_offersShortcuts;
    const QString m_name = connectionName();
    // QDBusConnection has no default constructor; this unconnected one stands until serve replaces
    // it.
    QDBusConnection m_bus{QString()};
    mutable std::mutex m_mutex;
    Record m_record;
    Answer m_answer = Answer::Granted;
    std::optional<QString> m_keys;
    bool m_ownPaths = false;
    QList<QDBusMessage> m_ownPathResponses;
    bool m_holdVersion = false;
    QList<QDBusMessage> m_heldVersionQuestions;
};

StandInPortal::StandInPortal(const QString &address, bool offersShortcuts)
    : m_service(std::make_unique<Service>(offersShortcuts))
{
    // Qt must know how to marshal these types before a message carries them, so they are
    // registered before the service starts.
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
    // The service must live on the other thread before the blocking call below, which would
    // deadlock if both ends were on one thread.
    m_service->moveToThread(&m_thread);
    m_thread.start();
    QMetaObject::invokeMethod(
        m_service.get(), [this, address] { m_service->serve(address); }, Qt::BlockingQueuedConnection);
}

StandInPortal::~StandInPortal()
{
    // Stops on the service's own thread and waits, so no event loop has to outlive the connection.
    // The thread must have ended before the members are destroyed: the service goes first, then
    // the QThread, which may not be destroyed while running.
    QMetaObject::invokeMethod(
        m_service.get(), [this] { m_service->stop(); }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

QStringList StandInPortal::createdSessions() const
{
    return m_service->record().created;
}

QList<StandInPortal::Binding> StandInPortal::bindings() const
{
    return m_service->record().bound;
}

QStringList StandInPortal::closedSessions() const
{
    return m_service->record().closed;
}

void StandInPortal::press(const QString &session, const QString &id, const QString &activationToken) const
{
    // Sent from the calling thread, without passing through the service's event loop.
    m_service->emitShortcutSignal(QStringLiteral("Activated"), session, id, activationToken);
}

void StandInPortal::release(const QString &session, const QString &id, const QString &activationToken) const
{
    m_service->emitShortcutSignal(QStringLiteral("Deactivated"), session, id, activationToken);
}

void StandInPortal::answerBindings(Answer answer, const std::optional<QString> &keys)
{
    m_service->answerBindings(answer, keys);
}

void StandInPortal::holdVersionQuestions()
{
    m_service->holdVersionQuestions();
}

void StandInPortal::releaseVersionQuestions() const
{
    m_service->releaseVersionQuestions();
}

void StandInPortal::useOwnRequestPaths()
{
    m_service->useOwnRequestPaths();
}

void StandInPortal::repeatResponses() const
{
    m_service->repeatResponses();
}

void StandInPortal::changeKeys(const QString &session, const QString &id, const QString &keys) const
{
    m_service->emitKeysChanged(session, id, keys);
}

} // namespace stashwick::test
