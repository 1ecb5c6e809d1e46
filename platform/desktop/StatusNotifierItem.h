// The program's icon in a StatusNotifierItem tray host (the trays of KDE, XFCE and LXQt, the
// bars of Wayland compositors): an object on the session bus that the host draws, registered
// with the bus's StatusNotifierWatcher, now and again whenever a watcher appears. The host
// reports a click with the place it happened, which Qt's own tray icon drops on this road, and
// gets the icon only at the sizes it is given, and only when it changed.
#pragma once

#include "platform/desktop/StatusNotifierTypes.h"

#include <QDBusConnection>
#include <QIcon>
#include <QObject>
#include <QPoint>
#include <array>
#include <optional>

class QDBusServiceWatcher;
class QMenu;

namespace stashwick {

class TrayMenu;

class StatusNotifierItem : public QObject {
    Q_OBJECT

public:
    static inline const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
    static inline const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
    static inline const QString kItemPath = QStringLiteral("/StatusNotifierItem");
    static inline const QString kMenuPath = QStringLiteral("/StatusNotifierItem/Menu");
    // The sizes of the pictures a host is given.
    static constexpr std::array kIconSizes{16, 22, 32, 48};

    // The longest the item waits for each answer of the watcher; a watcher that takes longer
    // is taken for no host.
    static constexpr int kAnswerWaitMs = 1000;

    // `menu` is what the host shows on a right click; it must outlive this object.
    StatusNotifierItem(QDBusConnection bus, const QString &title, QMenu *menu, QObject *parent = nullptr);
    ~StatusNotifierItem() override;

    // The service name the item has on the bus.
    QString service() const { return m_service; }
    // A watcher with a tray host has taken the item: it is on show.
    bool isHosted() const { return m_hosted; }
    // The watcher has said whether a host shows the item, or there is none to say it.
    bool hostIsKnown() const { return m_hostKnown; }
    void setIcon(const QIcon &icon);

    // What the bus reads.
    const QString &title() const { return m_title; }
    const StatusNotifierImages &images() const;
    TrayMenu &menu() const { return *m_menu; }

signals:
    // A left click at `position` on the screen (the host's idea of it: none on some hosts).
    void activated(QPoint position);
    // A right click that the host leaves to the program.
    void menuRequested(QPoint position);
    // The host hands over an activation token for the window the click brings up.
    void activationTokenGiven(const QString &token);
    void hostedChanged(bool hosted);
    // An answer came whether a host shows the item (isHosted() holds it): from the watcher,
    // from its absence, or from its silence past kAnswerWaitMs. Asked at once, again whenever
    // a watcher comes or a host comes or goes.
    void hostAnswered();

private:
    void watcherChanged(const QString &owner);
    void registerWithWatcher();
    void askForHost();
    void answer(bool hosted);
    void setHosted(bool hosted);
    void announceNewIcon();
    Q_SLOT void hostsChanged();

    QDBusConnection m_bus;
    QString m_title;
    QString m_service;
    TrayMenu *m_menu;
    QDBusServiceWatcher *m_watcher;
    QIcon m_icon;
    // Drawn from m_icon when first read.
    mutable std::optional<StatusNotifierImages> m_images;
    bool m_hosted = false;
    bool m_hostKnown = false;
    // Answers that come back for a watcher that has gone since are not taken.
    quint64 m_watcherGeneration = 0;

    friend class StatusNotifierItemAdaptor;
};

} // namespace stashwick
