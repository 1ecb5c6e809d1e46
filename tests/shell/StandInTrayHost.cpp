/*
 * Runs a D-Bus watcher object on the event loop of a private thread, while tests drive it from
 * theirs. Construction, host changes and teardown are posted to that thread and block until done,
 * so their effect is complete on return. Reading the registered items skips the thread and takes a
 * mutex instead.
 */
#include "tests/shell/StandInTrayHost.h"

#include "platform/desktop/StatusNotifierItem.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <atomic>
#include <mutex>

namespace stashwick::test {

namespace {

QString connectionName()
{
    // Qt hands back an existing connection when a name is reused, so each watcher takes a fresh
    // one: standInWatcher1, then standInWatcher2.
    static std::atomic<int> next{0};
    return QStringLiteral("standInWatcher%1").arg(++next);
}

} // namespace

// Lives on the stand-in's thread: the bus calls it there.
class StandInWatcher::Service : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)

public:
    Service(bool withHost, Answers answers) : m_hostRegistered(withHost), m_answers(answers) {}

    void serve(const QString &address)
    {
        m_bus = QDBusConnection::connectToBus(address, m_name);
        m_bus.registerObject(StatusNotifierItem::kWatcherPath, this,
                             QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                                 QDBusConnection::ExportAllProperties);
        // The name comes last: whoever sees it appear can already call the object.
        m_bus.registerService(StatusNotifierItem::kWatcherService);
    }
    void stop()
    {
        m_bus.unregisterService(StatusNotifierItem::kWatcherService);
        m_bus.unregisterObject(StatusNotifierItem::kWatcherPath);
        QDBusConnection::disconnectFromBus(m_name);
    }

    bool isHostRegistered() const { return m_hostRegistered; }
    void setHost(bool registered)
    {
        // Stored before the signal goes out, so an item that reads the property on hearing it gets
        // the new value.
        m_hostRegistered = registered;
        if (registered)
            emit StatusNotifierHostRegistered();
        else
            emit StatusNotifierHostUnregistered();
    }
    QStringList items() const
    {
        const std::lock_guard lock(m_mutex);
        return m_items;
    }

public slots:
    void RegisterStatusNotifierItem(const QString &service)
    {
        // Qt then sends no reply of its own and none follows, so the caller waits until its own
        // timeout. The item is still listed.
        if (m_answers == Answers::Never)
            setDelayedReply(true);
        const std::lock_guard lock(m_mutex);
        m_items << service;
    }

signals:
    void StatusNotifierHostRegistered();
    void StatusNotifierHostUnregistered();

private:
    const QString m_name = connectionName();
    QDBusConnection m_bus{QString()};
    std::atomic<bool> m_hostRegistered;
    const Answers m_answers;
    mutable std::mutex m_mutex;
    QStringList m_items;
};

StandInWatcher::StandInWatcher(const QString &address, bool withHost, Answers answers)
    : m_service(std::make_unique<Service>(withHost, answers))
{
    // Must precede the blocking call, which would otherwise deadlock by targeting the calling
    // thread.
    m_service->moveToThread(&m_thread);
    m_thread.start();
    QMetaObject::invokeMethod(
        m_service.get(), [this, address] { m_service->serve(address); }, Qt::BlockingQueuedConnection);
}

StandInWatcher::~StandInWatcher()
{
    // Needs the event loop still running; after quit() this call would never return.
    QMetaObject::invokeMethod(
        m_service.get(), [this] { m_service->stop(); }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    // The thread must have ended before the members are destroyed.
    m_thread.wait();
}

void StandInWatcher::registerHost()
{
    QMetaObject::invokeMethod(
        m_service.get(), [this] { m_service->setHost(true); }, Qt::BlockingQueuedConnection);
}

void StandInWatcher::unregisterHost()
{
    QMetaObject::invokeMethod(
        m_service.get(), [this] { m_service->setHost(false); }, Qt::BlockingQueuedConnection);
}

QStringList StandInWatcher::items() const
{
    return m_service->items();
}

} // namespace stashwick::test

#include "StandInTrayHost.moc"
