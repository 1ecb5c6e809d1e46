/*
 * Binds one key combination for the whole desktop through the portal's GlobalShortcuts interface.
 * The constructor asks whether the portal offers it; a combination set before the answer is only
 * stored, and heardWhetherOffered() then sets it. Binding is a chain of requests that don't block:
 * setShortcut() creates a session, bind() binds the shortcut in it, and the answer becomes the
 * status. m_generation lets a late answer see that a newer combination has replaced its own, and
 * m_session tells which signals are ours. A press only leaves a mark in activated(); the handler
 * runs on the release, in deactivated().
 */
#include "platform/desktop/PortalGlobalShortcut.h"

#include "platform/desktop/PortalParentWindow.h"
#include "platform/desktop/PortalRequest.h"
#include "platform/desktop/XcbGlobalShortcut.h"
#include "platform/instance/InstanceChannel.h"

#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QKeySequence>
#include <algorithm>
#include <utility>
#include <xcb/xcb.h>

namespace stashwick {

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kShortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

// The key's name in the trigger notation, which uses the keyboard's symbol names as X11 does.
QString keyName(std::uint32_t keysym)
{
    // The function keys run on from F1 at 0xffbe: 0xffc2 is 4 further on and gives F5, and 0xffc9
    // gives F12.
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

// Why a combination asked for before the desktop said whether it offers shortcuts stays off.
QString unofferedProblem(const QDBusError &error)
{
    if (error.type() == QDBusError::NoReply || error.type() == QDBusError::Timeout)
        return QStringLiteral("Your desktop didn't answer in time.");
    // Also reached without any error, when the portal's version is 0 or one of its signals could
    // not be connected.
    return QStringLiteral("This desktop doesn't let programs use a shortcut of their own in other apps.");
}

QString problemOf(const PortalRequest::Answer &answer)
{
    if (answer.response == PortalRequest::kCancelled)
        return QStringLiteral("The shortcut was turned down on your desktop.");
    return answer.problem;
}

// What the desktop's list of the session's shortcuts says of ours.
GlobalShortcut::Status statusFrom(const QList<PortalShortcut> &shortcuts)
{
    using State = GlobalShortcut::State;
    const auto ours = std::find_if(shortcuts.cbegin(), shortcuts.cend(), [](const PortalShortcut &shortcut) {
        return shortcut.id == PortalGlobalShortcut::kShortcutId;
    });
    if (ours == shortcuts.cend())
        return {.state = State::Failed, .problem = QStringLiteral("Your desktop didn't bind the shortcut.")};
    const QVariant description = ours->properties.value(QStringLiteral("trigger_description"));
    // A description that is present but empty means no keys; one that is missing says nothing
    // either way and counts as bound, with boundAs left empty.
    if (description.isValid() && description.toString().isEmpty())
        return {.state = State::Failed,
                .problem = QStringLiteral("Your desktop bound the shortcut to no keys. Choose them in your desktop's "
                                          "shortcut settings.")};
    return {.state = State::Bound, .boundAs = description.toString()};
}

} // namespace

QDBusArgument &operator<<(QDBusArgument &argument, const PortalShortcut &shortcut)
{
    // The order here, the id and then its properties, is the portal's wire format, and the reading
    // operator below must keep to the same one.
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
    : PortalGlobalShortcut(std::move(bus), TimeLimits{}, parent)
{
}

PortalGlobalShortcut::PortalGlobalShortcut(QDBusConnection bus, TimeLimits limits, QObject *parent)
    : GlobalShortcut(parent), m_bus(std::move(bus)), m_limits(limits)
{
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
    // The slot's parameter types are looked up by name, and Qt names a type only once it is
    // registered: without this the first connection of a process fails.
    qRegisterMetaType<QDBusObjectPath>();
    askWhetherOffered();
}

PortalGlobalShortcut::~PortalGlobalShortcut()
{
    // The bus connection can outlive this object, so the session is ended here and not left to go
    // with the connection.
    closeSession(m_session);
}

bool PortalGlobalShortcut::listen(const QString &signal, const char *slot)
{
    // The match names no session, so each slot has to check for itself that a signal belongs to
    // ours.
    return m_bus.connect(kPortalService, kPortalPath, kShortcutsInterface, signal, this, slot);
}

void PortalGlobalShortcut::askWhetherOffered()
{
    // Without a bus no answer can come, so the offer is settled at once and setShortcut() refuses
    // instead of waiting.
    if (!m_bus.isConnected()) {
        m_offer = Offer::No;
        return;
    }
    QDBusMessage ask = QDBusMessage::createMethodCall(
        kPortalService, kPortalPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    ask << kShortcutsInterface << QStringLiteral("version");
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(ask, int(m_limits.question.count())), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *answered) {
        // Deferred, because the watcher is still emitting this signal and its reply is read on the
        // next line.
        answered->deleteLater();
        heardWhetherOffered(*answered);
    });
}

void PortalGlobalShortcut::heardWhetherOffered(const QDBusPendingCall &answer)
{
    // Properties.Get wraps the value in a variant, hence the two steps to unpack it. A reply
    // without a number comes out as 0 and counts as not offered.
    const bool offered =
        !answer.isError() && answer.reply().arguments().value(0).value<QDBusVariant>().variant().toUInt() >= 1;
    // Listening before any session exists: the portal can report no use that is missed.
    m_offer = offered && listen(QStringLiteral("Activated"), SLOT(activated(QDBusMessage))) &&
                      listen(QStringLiteral("Deactivated"), SLOT(deactivated(QDBusMessage))) &&
                      listen(QStringLiteral("ShortcutsChanged"), SLOT(shortcutsChanged(QDBusMessage)))
                  ? Offer::Yes
                  : Offer::No;
    // m_offer has to be settled before this point: while it is still Asking, setShortcut() would
    // only store the combination again.
    const std::optional<QKeySequence> wanted = std::exchange(m_wanted, std::nullopt);
    if (!wanted)
        return;
    if (m_offer == Offer::Yes)
        setShortcut(*wanted);
    else
        setStatus({.state = State::Failed, .problem = unofferedProblem(answer.error())});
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
    // The table fixes the order of the parts: control and shift with the key symbol 0xffc2 give
    // "CTRL+SHIFT+F5", whichever way the combination was typed.
    for (const auto &[mask, name] : modifiers)
        if (grab->modifiers & mask)
            parts << QLatin1String(name);
    parts << keyName(grab->keysym);
    return parts.join(QLatin1Char('+'));
}

bool PortalGlobalShortcut::setShortcut(const QKeySequence &combination)
{
    if (m_offer == Offer::No)
        return false;
    if (m_offer == Offer::Asking) {
        // A later call before the desktop's answer overwrites this one, so only the last
        // combination is bound. True here means not refused so far.
        m_wanted = combination;
        setStatus(combination.isEmpty() ? Status{} : Status{.state = State::Waiting});
        return true;
    }
    // Raising the number outdates every answer still on its way. The old session is closed before
    // the new combination is looked at, so one that can't be bound still releases the earlier one.
    ++m_generation;
    m_held = false;
    closeSession(std::exchange(m_session, {}));
    if (combination.isEmpty()) {
        setStatus({});
        return true;
    }
    const auto trigger = triggerFor(combination);
    if (!trigger) {
        setStatus({.state = State::Failed, .problem = QStringLiteral("Your desktop can't bind this key.")});
        return false;
    }
    setStatus({.state = State::Waiting});
    // The portal builds the session's object path from this token, so each session needs one of
    // its own.
    const QVariantMap options{{QStringLiteral("session_handle_token"), PortalRequest::uniqueToken()}};
    PortalRequest::send(
        m_bus, shortcutsCall(QStringLiteral("CreateSession")), options, m_limits.session,
        [this, generation = m_generation, trigger = *trigger](const PortalRequest::Answer &answer) {
            const QString session = sessionPathOf(answer.results.value(QStringLiteral("session_handle")));
            // Set one combination as generation 1 and another before the portal answers: the first
            // answer finds 1 against 2. Its session is known to nobody else, so it is closed here
            // or stays open.
            if (generation != m_generation) {
                closeSession(session);
                return;
            }
            if (answer.response != PortalRequest::kSuccess || session.isEmpty()) {
                fail(problemOf(answer));
                return;
            }
            // Stored before binding, so that signals arriving ahead of the bind answer are
            // recognised and a change of combination in the meantime closes the session.
            m_session = session;
            bind(session, trigger);
        },
        this);
    return true;
}

void PortalGlobalShortcut::bind(const QString &session, const QString &trigger)
{
    QDBusMessage call = shortcutsCall(QStringLiteral("BindShortcuts"));
    // The trigger is a wish that the desktop may answer with other keys, which is why the status
    // is read from its reply. The id is what later signals are matched by.
    const QList<PortalShortcut> shortcuts{{kShortcutId,
                                           {{QStringLiteral("description"), QStringLiteral("Save Copied Link")},
                                            {QStringLiteral("preferred_trigger"), trigger}}}};
    call << QVariant::fromValue(QDBusObjectPath(session)) << QVariant::fromValue(shortcuts) << portalParentWindow();
    PortalRequest::send(
        m_bus, call, {}, m_limits.binding,
        [this, generation = m_generation](const PortalRequest::Answer &answer) {
            if (generation != m_generation)
                return; // the session went with the combination it was for
            if (answer.response != PortalRequest::kSuccess) {
                fail(problemOf(answer));
                return;
            }
            // A desktop that lists what it bound says whether ours is among them.
            const auto bound = answer.results.value(QStringLiteral("shortcuts"));
            // When the list shows no keys for ours, the status is Failed but the session stays
            // open, unlike in fail(): a later ShortcutsChanged can still turn it to Bound.
            setStatus(bound.isValid() ? statusFrom(qdbus_cast<QList<PortalShortcut>>(bound))
                                      : Status{.state = State::Bound});
        },
        this);
}

void PortalGlobalShortcut::fail(const QString &problem)
{
    // Nothing may answer a shortcut the settings call unbound.
    closeSession(std::exchange(m_session, {}));
    m_held = false;
    setStatus({.state = State::Failed, .problem = problem});
}

void PortalGlobalShortcut::closeSession(const QString &session)
{
    if (session.isEmpty())
        return;
    // The call goes to the session's own object path, and its reply is not waited for.
    m_bus.asyncCall(QDBusMessage::createMethodCall(
        kPortalService, session, QStringLiteral("org.freedesktop.portal.Session"), QStringLiteral("Close")));
}

bool PortalGlobalShortcut::isOurs(const QDBusMessage &signal) const
{
    const QVariantList arguments = signal.arguments();
    // The count is checked before the arguments are read. The test for an empty m_session matters
    // because an argument that holds no object path yields an empty path, which would otherwise
    // match.
    return arguments.size() >= 2 && !m_session.isEmpty() &&
           qdbus_cast<QDBusObjectPath>(arguments[0]).path() == m_session && arguments[1].toString() == kShortcutId;
}

QString PortalGlobalShortcut::activationTokenOf(const QDBusMessage &signal)
{
    // Session, shortcut, time stamp, options.
    const QVariantList arguments = signal.arguments();
    if (arguments.size() < 4)
        return {};
    const QString token = qdbus_cast<QVariantMap>(arguments[3]).value(QStringLiteral("activation_token")).toString();
    // It ends up in our environment and in requests to the compositor: only what a token may be.
    return InstanceChannel::isAcceptableActivationToken(token) ? token : QString();
}

void PortalGlobalShortcut::activated(const QDBusMessage &signal)
{
    if (!isOurs(signal))
        return;
    m_held = true;
    // Overwritten even when this press brings no token, so that one from an earlier press is not
    // used for it.
    m_pressToken = activationTokenOf(signal);
}

void PortalGlobalShortcut::deactivated(const QDBusMessage &signal)
{
    // The save follows the release, as the key grab's does, and only the release of a press
    // heard here: one that went down before the combination changed is not this one's.
    if (!isOurs(signal) || !std::exchange(m_held, false))
        return;
    const QString releaseToken = activationTokenOf(signal);
    // The release's token is the fresher one and wins; the press's token only fills in, and is
    // cleared as it is taken.
    const QString token = releaseToken.isEmpty() ? std::exchange(m_pressToken, {}) : releaseToken;
    if (m_handler)
        m_handler(token);
}

void PortalGlobalShortcut::shortcutsChanged(const QDBusMessage &change)
{
    const QVariantList arguments = change.arguments();
    if (arguments.size() < 2 || qdbus_cast<QDBusObjectPath>(arguments[0]).path() != m_session || m_session.isEmpty())
        return;
    // The whole status is replaced, so keys removed in the desktop's settings turn Bound into
    // Failed, and keys chosen there turn it back.
    setStatus(statusFrom(qdbus_cast<QList<PortalShortcut>>(arguments[1])));
}

} // namespace stashwick
