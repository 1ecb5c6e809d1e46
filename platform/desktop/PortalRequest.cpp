/*
 * Turns one portal method call into a single handler call, whichever ending comes first: a
 * Response signal, a failed call or the timer. send() subscribes, sends the call and starts the
 * timer. heard() takes signals and called() takes the reply; a reply may change m_path and then
 * match a Response kept in m_early. Answers pass through respond() to finish(), failures go to
 * finish() directly, and end() lets only the first ending through.
 */
#include "platform/desktop/PortalRequest.h"

#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QTimer>
#include <atomic>
#include <utility>

namespace stashwick {

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString kResponse = QStringLiteral("Response");

// The missing-portal check comes first because meansNoPortal() also judges by error name, which
// the switch on types below would miss.
QString problemOf(const QDBusError &error)
{
    if (PortalRequest::meansNoPortal(error))
        return QStringLiteral("Your desktop has no portal that offers this.");
    switch (error.type()) {
    case QDBusError::NoReply:
    case QDBusError::Timeout:
    case QDBusError::TimedOut: return QStringLiteral("Your desktop didn't answer in time.");
    default:
        // An error without message text is shown by its D-Bus name, so the brackets don't stay
        // empty.
        return QStringLiteral("Your desktop refused the request (%1).")
            .arg(error.message().isEmpty() ? error.name() : error.message());
    }
}

} // namespace

PortalRequest::PortalRequest(QDBusConnection bus, Handler handler, QObject *owner)
    : QObject(owner), m_bus(std::move(bus)), m_handler(std::move(handler))
{
}

QString PortalRequest::uniqueToken()
{
    // Atomic, so that requests made on different threads still get different numbers; the first
    // token is "stashwick1".
    static std::atomic<int> next{0};
    return QStringLiteral("stashwick%1").arg(++next);
}

QString PortalRequest::handlePath(const QDBusConnection &bus, const QString &kind, const QString &token)
{
    // The caller ":1.42" is written "1_42" in the path.
    QString caller = bus.baseService().mid(1);
    caller.replace(QLatin1Char('.'), QLatin1Char('_'));
    // Kind "request" and token "stashwick3" from ":1.42" give
    // /org/freedesktop/portal/desktop/request/1_42/stashwick3.
    return QStringLiteral("/org/freedesktop/portal/desktop/%1/%2/%3").arg(kind, caller, token);
}

bool PortalRequest::meansNoPortal(const QDBusError &error)
{
    switch (error.type()) {
    case QDBusError::ServiceUnknown:
    case QDBusError::UnknownInterface:
    case QDBusError::UnknownMethod:
    case QDBusError::UnknownObject:
    case QDBusError::Disconnected: return true;
    default:
        // A portal that is installed but cannot be started is no portal either.
        return error.name().startsWith(QLatin1String("org.freedesktop.DBus.Error.Spawn."));
    }
}

PortalRequest *PortalRequest::send(QDBusConnection bus, QDBusMessage call, QVariantMap options,
                                   std::chrono::milliseconds timeLimit, Handler handler, QObject *owner)
{
    auto *request = new PortalRequest(bus, std::move(handler), owner);
    const QString token = uniqueToken();
    options.insert(QStringLiteral("handle_token"), token);
    request->m_path = handlePath(bus, QStringLiteral("request"), token);
    request->listen();
    call << options;
    // As a child of the request, the watcher goes with it, and a reply that comes later reaches
    // nobody.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), request);
    connect(watcher, &QDBusPendingCallWatcher::finished, request, [request](QDBusPendingCallWatcher *finished) {
        finished->deleteLater();
        request->called(*finished);
    });
    // The timer isn't stopped by an answer: with the request as its context it can't fire after
    // deletion, and before that end() turns it away.
    QTimer::singleShot(timeLimit, request, [request] {
        request->finish({.problem = QStringLiteral("Your desktop didn't answer in time.")});
    });
    return request;
}

void PortalRequest::abandon()
{
    // After an answer end() returns false, so no Close is sent for a request that is already over.
    if (end())
        m_bus.asyncCall(
            QDBusMessage::createMethodCall(kPortalService, m_path, kRequestInterface, QStringLiteral("Close")));
}

bool PortalRequest::end()
{
    if (m_answered)
        return false;
    m_answered = true;
    m_bus.disconnect(kPortalService, QString(), kRequestInterface, kResponse, this,
                     SLOT(heard(uint, QVariantMap, QDBusMessage)));
    // Deferred, because end() runs inside this object's own slots and callbacks, whose callers
    // still use its members.
    deleteLater();
    return true;
}

// Every path: where the portal's request is, its reply may tell only after its Response.
void PortalRequest::listen()
{
    m_bus.connect(kPortalService, QString(), kRequestInterface, kResponse, this,
                  SLOT(heard(uint, QVariantMap, QDBusMessage)));
}

void PortalRequest::heard(uint response, const QVariantMap &results, const QDBusMessage &signal)
{
    // A Response at another path is kept only until the reply is read; once eight paths are held,
    // further signals are dropped.
    if (signal.path() == m_path)
        respond({response, results});
    else if (!m_replied && m_early.size() < kMaxEarlyResponses)
        m_early.insert(signal.path(), {response, results});
}

void PortalRequest::called(const QDBusPendingCall &call)
{
    if (call.isError()) {
        finish({.error = call.error(), .problem = problemOf(call.error())});
        return;
    }
    // A portal that does not know the token names the request it made instead, and may
    // have answered it already.
    m_replied = true;
    // A reply without a usable path yields an empty one, and the predicted path stays in force.
    const QString path = call.reply().arguments().value(0).value<QDBusObjectPath>().path();
    if (!path.isEmpty())
        m_path = path;
    // Answering may end the request's owner, and the request with it.
    const QHash<QString, Response> early = std::exchange(m_early, {});
    if (const auto found = early.constFind(m_path); found != early.cend())
        respond(*found);
}

void PortalRequest::respond(const Response &heard)
{
    switch (heard.response) {
    case kSuccess: finish({.response = kSuccess, .results = heard.results}); break;
    case kCancelled: finish({.response = kCancelled}); break;
    // Any code besides 0 and 1, say 2 or 7, reaches the handler as kOtherEnd, the default in
    // Answer.
    default: finish({.problem = QStringLiteral("Your desktop couldn't carry out the request.")});
    }
}

void PortalRequest::finish(const Answer &answer)
{
    if (!end())
        return;
    // The handler may end the owner, and this request with it.
    const Handler handler = std::move(m_handler);
    // Runs from a local copy and comes last: no member may be touched after it.
    handler(answer);
}

} // namespace stashwick
