#include "platform/desktop/PortalGlobalShortcut.h"

#include "platform/desktop/PortalRequest.h"
#include "platform/desktop/XcbGlobalShortcut.h"

#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QKeySequence>
#include <utility>
#include <xcb/xcb.h>

namespace stashwick {

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kShortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
// A portal that is not running yet is started for the question; one that hangs costs this.
constexpr int kQueryTimeLimitMs = 3000;
constexpr std::chrono::seconds kSessionTimeLimit{30};

// The key's name in the trigger notation, which uses the keyboard's symbol names as X11 does.
QString keyName(std::uint32_t keysym)
{
    if (keysym >= 0xffbe && keysym <= 0xffc9)
        return QStringLiteral("F%1").arg(keysym - 0xffbe + 1);
    if (keysym == ' ')
        return QStringLiteral("space");
    return QString(QChar(keysym)); // the Latin letters and digits name themselves
}

// The portal gives the session as a string, as its first version did, or as an object path.
QString sessionPathOf(const QVariant &value)
{
    if (value.userType() == qMetaTypeId<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    return value.toString();
}

QDBusMessage shortcutsCall(const QString &method)
{
    return QDBusMessage::createMethodCall(kPortalService, kPortalPath, kShortcutsInterface, method);
}

} // namespace

QDBusArgument &operator<<(QDBusArgument &argument, const PortalShortcut &shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, PortalShortcut &shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

PortalGlobalShortcut::PortalGlobalShortcut(QDBusConnection bus, QObject *parent)
    : QObject(parent), m_bus(std::move(bus))
{
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
    // The slot's parameter types are looked up by name, and Qt names a type only once it is
    // registered: without this the first connection of a process fails.
    qRegisterMetaType<QDBusObjectPath>();
    // Listening before any session exists: the portal can report no press that is missed.
    m_available = portalOffersShortcuts(m_bus) &&
                  m_bus.connect(kPortalService, kPortalPath, kShortcutsInterface, QStringLiteral("Activated"), this,
                                SLOT(activated(QDBusObjectPath, QString)));
}

PortalGlobalShortcut::~PortalGlobalShortcut()
{
    closeSession(m_session);
}

bool PortalGlobalShortcut::portalOffersShortcuts(const QDBusConnection &bus)
{
    if (!bus.isConnected())
        return false;
    QDBusMessage ask = QDBusMessage::createMethodCall(
        kPortalService, kPortalPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    ask << kShortcutsInterface << QStringLiteral("version");
    const QDBusMessage reply = bus.call(ask, QDBus::Block, kQueryTimeLimitMs);
    return reply.type() == QDBusMessage::ReplyMessage &&
           reply.arguments().value(0).value<QDBusVariant>().variant().toUInt() >= 1;
}

std::optional<QString> PortalGlobalShortcut::triggerFor(const QKeySequence &combination)
{
    const auto grab = XcbGlobalShortcut::grabFor(combination);
    if (!grab)
        return std::nullopt;
    const std::pair<std::uint16_t, const char *> modifiers[] = {{XCB_MOD_MASK_CONTROL, "CTRL"},
                                                                {XCB_MOD_MASK_1, "ALT"},
                                                                {XCB_MOD_MASK_SHIFT, "SHIFT"},
                                                                {XCB_MOD_MASK_4, "LOGO"}};
    QStringList parts;
    for (const auto &[mask, name] : modifiers)
        if (grab->modifiers & mask)
            parts << QLatin1String(name);
    parts << keyName(grab->keysym);
    return parts.join(QLatin1Char('+'));
}

bool PortalGlobalShortcut::setShortcut(const QKeySequence &combination)
{
    if (!m_available)
        return false;
    ++m_generation;
    closeSession(std::exchange(m_session, {}));
    if (combination.isEmpty())
        return true;
    const auto trigger = triggerFor(combination);
    if (!trigger)
        return false;
    const QVariantMap options{{QStringLiteral("session_handle_token"), PortalRequest::uniqueToken()}};
    PortalRequest::send(
        m_bus, shortcutsCall(QStringLiteral("CreateSession")), options, kSessionTimeLimit,
        [this, generation = m_generation, trigger = *trigger](const PortalRequest::Answer &answer) {
            if (answer.response != PortalRequest::kSuccess)
                return;
            const QString session = sessionPathOf(answer.results.value(QStringLiteral("session_handle")));
            if (generation != m_generation) {
                closeSession(session);
                return;
            }
            m_session = session;
            bind(session, trigger);
        },
        this);
    return true;
}

void PortalGlobalShortcut::bind(const QString &session, const QString &trigger)
{
    QDBusMessage call = shortcutsCall(QStringLiteral("BindShortcuts"));
    const QList<PortalShortcut> shortcuts{{kShortcutId,
                                           {{QStringLiteral("description"), QStringLiteral("Save Copied Link")},
                                            {QStringLiteral("preferred_trigger"), trigger}}}};
    call << QVariant::fromValue(QDBusObjectPath(session)) << QVariant::fromValue(shortcuts) << QString()
         << QVariantMap();
    // The desktop keeps whatever the user chose there, a refusal included: its answer changes
    // nothing here.
    m_bus.asyncCall(call);
}

void PortalGlobalShortcut::closeSession(const QString &session)
{
    if (session.isEmpty())
        return;
    m_bus.asyncCall(QDBusMessage::createMethodCall(
        kPortalService, session, QStringLiteral("org.freedesktop.portal.Session"), QStringLiteral("Close")));
}

void PortalGlobalShortcut::activated(const QDBusObjectPath &session, const QString &id)
{
    if (session.path() == m_session && id == kShortcutId && m_handler)
        m_handler();
}

} // namespace stashwick
