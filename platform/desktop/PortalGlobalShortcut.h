// The global shortcut through the desktop portal's GlobalShortcuts interface, for a Wayland
// session, which gives no program a key grab. The program names its one shortcut with the
// combination it would like; the desktop binds it, perhaps after asking the user or with a
// combination of the user's choosing, and reports each press and release. A session binds
// only once, so a new combination takes a new session. Binding is asynchronous: setShortcut()
// returns once it is asked for, and the status follows the desktop's answer.
#pragma once

#include "platform/desktop/GlobalShortcut.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QKeySequence>
#include <QVariantMap>
#include <chrono>
#include <optional>

namespace stashwick {

// One entry of the portal's shortcut lists: an id and its properties.
struct PortalShortcut {
    QString id;
    QVariantMap properties;
};
QDBusArgument &operator<<(QDBusArgument &argument, const PortalShortcut &shortcut);
const QDBusArgument &operator>>(const QDBusArgument &argument, PortalShortcut &shortcut);

class PortalGlobalShortcut : public GlobalShortcut {
    Q_OBJECT

public:
    static inline const QString kShortcutId = QStringLiteral("saveCopiedLink");

    // How long the desktop may take to say whether it offers shortcuts (a portal that is not
    // running yet is started for the question), to make a session, and to bind, which may first
    // ask the user.
    struct TimeLimits {
        std::chrono::milliseconds question = std::chrono::seconds(3);
        std::chrono::milliseconds session = std::chrono::seconds(30);
        std::chrono::milliseconds binding = std::chrono::minutes(5);
    };

    // Asks the portal on `bus` whether it offers global shortcuts, without waiting for the
    // answer: until it comes the shortcut counts as available, and a combination asked for
    // meanwhile waits for it.
    explicit PortalGlobalShortcut(QDBusConnection bus, QObject *parent = nullptr);
    PortalGlobalShortcut(QDBusConnection bus, TimeLimits limits, QObject *parent = nullptr);
    ~PortalGlobalShortcut() override;

    bool isAvailable() const override { return m_offer != Offer::No; }
    bool setShortcut(const QKeySequence &combination) override;
    void setHandler(Handler handler) override { m_handler = std::move(handler); }

    // The combination as the portal's trigger notation writes it ("CTRL+ALT+s"); none for one
    // it cannot name.
    static std::optional<QString> triggerFor(const QKeySequence &combination);

private slots:
    // The desktop reports the combination going down and coming up again.
    void activated(const QDBusMessage &signal);
    void deactivated(const QDBusMessage &signal);
    // The user gave the shortcut other keys in the desktop's settings.
    void shortcutsChanged(const QDBusMessage &change);

private:
    enum class Offer { Asking, Yes, No };

    void askWhetherOffered();
    void heardWhetherOffered(const QDBusPendingCall &answer);
    bool listen(const QString &signal, const char *slot);
    // Whether the signal is a use of our shortcut in our session.
    bool isOurs(const QDBusMessage &signal) const;
    // The activation token a use's signal carries (recent portals send one); empty for none.
    static QString activationTokenOf(const QDBusMessage &signal);
    void bind(const QString &session, const QString &trigger);
    void fail(const QString &problem);
    void closeSession(const QString &session);

    QDBusConnection m_bus;
    TimeLimits m_limits;
    Offer m_offer = Offer::Asking;
    // The combination asked for while the portal's answer is awaited.
    std::optional<QKeySequence> m_wanted;
    // Counts the combinations asked for: a session granted for an older one is closed unused.
    int m_generation = 0;
    QString m_session;
    // Whether the combination went down in our session and has not come up yet.
    bool m_held = false;
    // The token that came with the press, for a release that brings none.
    QString m_pressToken;
    Handler m_handler;
};

} // namespace stashwick

Q_DECLARE_METATYPE(stashwick::PortalShortcut)
