// The StatusNotifierWatcher a tray host runs on the session bus, standing in for a panel's:
// it takes items and says whether a host shows them. It leaves the bus when it goes.
#pragma once

#include "platform/desktop/StatusNotifierItem.h"

#include <QDBusConnection>
#include <QObject>
#include <QStringList>

namespace stashwick::test {

class StandInWatcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)

public:
    StandInWatcher(QDBusConnection bus, bool withHost) : m_bus(std::move(bus)), hostRegistered(withHost)
    {
        m_bus.registerObject(StatusNotifierItem::kWatcherPath, this,
                             QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                                 QDBusConnection::ExportAllProperties);
        m_bus.registerService(StatusNotifierItem::kWatcherService);
    }
    ~StandInWatcher() override
    {
        m_bus.unregisterService(StatusNotifierItem::kWatcherService);
        m_bus.unregisterObject(StatusNotifierItem::kWatcherPath);
    }

    bool isHostRegistered() const { return hostRegistered; }
    void registerHost()
    {
        hostRegistered = true;
        emit StatusNotifierHostRegistered();
    }

private:
    QDBusConnection m_bus;

public:
    bool hostRegistered;
    QStringList items;

public slots:
    void RegisterStatusNotifierItem(const QString &service) { items << service; }

signals:
    void StatusNotifierHostRegistered();
};

} // namespace stashwick::test
