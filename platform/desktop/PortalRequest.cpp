#include "platform/desktop/PortalRequest.h"

#include <QDBusPendingCallWatcher>
#include <atomic>

namespace stashwick {

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");

} // namespace

PortalRequest::PortalRequest(Answer answer, QObject *owner) : QObject(owner), m_answer(std::move(answer)) {}

QString PortalRequest::uniqueToken()
{
    static std::atomic<int> next{0};
    return QStringLiteral("stashwick%1").arg(++next);
}

QString PortalRequest::handlePath(const QDBusConnection &bus, const QString &kind, const QString &token)
{
    // The caller ":1.42" is written "1_42" in the path.
    QString caller = bus.baseService().mid(1);
    caller.replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("/org/freedesktop/portal/desktop/%1/%2/%3").arg(kind, caller, token);
}

void PortalRequest::send(QDBusConnection bus, QDBusMessage call, QVariantMap options, Answer answer, QObject *owner)
{
    auto *request = new PortalRequest(std::move(answer), owner);
    const QString token = uniqueToken();
    options.insert(QStringLiteral("handle_token"), token);
    bus.connect(kPortalService, handlePath(bus, QStringLiteral("request"), token), kRequestInterface,
                QStringLiteral("Response"), request, SLOT(respond(uint, QVariantMap)));
    call << options;
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), request);
    connect(watcher, &QDBusPendingCallWatcher::finished, request, [request](QDBusPendingCallWatcher *finished) {
        finished->deleteLater();
        if (finished->isError())
            request->respond(kOtherEnd, {});
    });
}

void PortalRequest::respond(uint response, const QVariantMap &results)
{
    if (m_answered)
        return;
    m_answered = true;
    deleteLater();
    m_answer(response, results);
}

} // namespace stashwick
