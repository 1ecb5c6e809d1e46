/*
 * Listens on the system and session buses and turns what it hears into calls to one screen handler
 * and a stored motion flag. The constructor subscribes to the signals, then asks for the current
 * animation setting without waiting. That answer and later changes both end in
 * takeAnimationSetting(), the one place that sets the flag after construction.
 */
#include "platform/desktop/DesktopSignals.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace stashwick {

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kPortalSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString kInterfaceGroup = QStringLiteral("org.gnome.desktop.interface");
const QString kAnimationsKey = QStringLiteral("enable-animations");

// The portal wraps the value in one or two variants, depending on its version.
QVariant unwrapped(QVariant value)
{
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

} // namespace

DesktopSignals::DesktopSignals()
{
    // These connections find their slots by signature at run time: a slot renamed or given other
    // argument types still compiles, but is no longer called.
    QDBusConnection::systemBus().connect(QStringLiteral("org.freedesktop.login1"),
                                         QStringLiteral("/org/freedesktop/login1"),
                                         QStringLiteral("org.freedesktop.login1.Manager"),
                                         QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool)));
    QDBusConnection session = QDBusConnection::sessionBus();
    // An empty service name takes the signal from any sender at this path.
    session.connect(QString(), QStringLiteral("/org/freedesktop/ScreenSaver"),
                    QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("ActiveChanged"), this,
                    SLOT(screenSaverActive(bool)));
    session.connect(QString(), QStringLiteral("/org/gnome/ScreenSaver"), QStringLiteral("org.gnome.ScreenSaver"),
                    QStringLiteral("ActiveChanged"), this, SLOT(screenSaverActive(bool)));
    session.connect(kPortalService, kPortalPath, kPortalSettings, QStringLiteral("SettingChanged"), this,
                    SLOT(settingChanged(QString, QString, QDBusVariant)));
    // Asked after subscribing, so a change made while the answer is on its way is still heard.
    readAnimationSetting();
}

void DesktopSignals::prepareForSleep(bool sleeping)
{
    // No handler is set until setScreenHandler() is called. Suspend and screen saver report
    // independently, so the handler can get the same value twice in a row.
    if (m_screenHandler)
        m_screenHandler(sleeping);
}

void DesktopSignals::screenSaverActive(bool active)
{
    if (m_screenHandler)
        m_screenHandler(active);
}

void DesktopSignals::settingChanged(const QString &group, const QString &key, const QDBusVariant &value)
{
    if (group == kInterfaceGroup && key == kAnimationsKey)
        takeAnimationSetting(value.variant());
}

void DesktopSignals::readAnimationSetting()
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(kPortalService, kPortalPath, kPortalSettings, QStringLiteral("Read"));
    call << kInterfaceGroup << kAnimationsKey;
    // As a child of this object, the watcher goes with it if the reply is still outstanding.
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *finished) {
        const QDBusPendingReply<QDBusVariant> reply = *finished;
        // An error leaves the flag as it was.
        if (!reply.isError())
            takeAnimationSetting(reply.value().variant());
        finished->deleteLater();
    });
}

void DesktopSignals::takeAnimationSetting(const QVariant &value)
{
    const QVariant setting = unwrapped(value);
    // Anything but a boolean is ignored and the last setting stays. The sense is reversed:
    // animations enabled as false makes m_reducesMotion true.
    if (setting.typeId() == QMetaType::Bool)
        m_reducesMotion = !setting.toBool();
}

} // namespace stashwick
