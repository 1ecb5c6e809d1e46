#include "platform/desktop/StatusNotifierItem.h"

#include "platform/desktop/TrayMenu.h"
#include "platform/instance/InstanceChannel.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QPainter>

namespace stashwick {

namespace {

const QString kWatcherInterface = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

QDBusMessage hostQuestion()
{
    QDBusMessage question =
        QDBusMessage::createMethodCall(StatusNotifierItem::kWatcherService, StatusNotifierItem::kWatcherPath,
                                       kPropertiesInterface, QStringLiteral("Get"));
    question << kWatcherInterface << QStringLiteral("IsStatusNotifierHostRegistered");
    return question;
}

bool saysHostIsThere(const QDBusMessage &reply)
{
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}

// Each picture square and filled by the icon, which holds the sizes it was made for.
StatusNotifierImages imagesOf(const QIcon &icon)
{
    StatusNotifierImages images;
    if (icon.isNull())
        return images;
    for (const int side : StatusNotifierItem::kIconSizes) {
        QImage square(side, side, QImage::Format_ARGB32_Premultiplied);
        square.fill(Qt::transparent);
        QPainter painter(&square);
        icon.paint(&painter, square.rect());
        painter.end();
        images << StatusNotifierImage::of(square);
    }
    return images;
}

} // namespace

// org.kde.StatusNotifierItem as the hosts read it.
class StatusNotifierItemAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconThemePath READ empty)
    Q_PROPERTY(QString IconName READ empty)
    Q_PROPERTY(stashwick::StatusNotifierImages IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ empty)
    Q_PROPERTY(stashwick::StatusNotifierImages OverlayIconPixmap READ noImages)
    Q_PROPERTY(QString AttentionIconName READ empty)
    Q_PROPERTY(stashwick::StatusNotifierImages AttentionIconPixmap READ noImages)
    Q_PROPERTY(QString AttentionMovieName READ empty)
    Q_PROPERTY(stashwick::StatusNotifierToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)

public:
    explicit StatusNotifierItemAdaptor(StatusNotifierItem *item) : QDBusAbstractAdaptor(item), m_item(item) {}

    QString category() const { return QStringLiteral("ApplicationStatus"); }
    QString id() const { return QCoreApplication::applicationName().toLower(); }
    QString title() const { return m_item->title(); }
    QString status() const { return QStringLiteral("Active"); }
    int windowId() const { return 0; }
    QString empty() const { return {}; }
    StatusNotifierImages iconPixmap() const { return m_item->images(); }
    StatusNotifierImages noImages() const { return {}; }
    StatusNotifierToolTip toolTip() const { return {{}, {}, m_item->title(), {}}; }
    bool itemIsMenu() const { return false; }
    QDBusObjectPath menu() const { return QDBusObjectPath(StatusNotifierItem::kMenuPath); }

public slots:
    void Activate(int x, int y) { emit m_item->activated({x, y}); }
    void SecondaryActivate(int, int) {}
    void ContextMenu(int x, int y) { emit m_item->menuRequested({x, y}); }
    void Scroll(int, const QString &) {}
    // Any program on the session bus may call this, and the token ends up in our environment
    // and in requests to the compositor: take only what a second start's token may be.
    void ProvideXdgActivationToken(const QString &token)
    {
        if (InstanceChannel::isAcceptableActivationToken(token))
            emit m_item->activationTokenGiven(token);
    }

signals:
    void NewTitle();
    void NewIcon();
    void NewAttentionIcon();
    void NewOverlayIcon();
    void NewToolTip();
    void NewStatus(const QString &status);

private:
    StatusNotifierItem *m_item;
};

// com.canonical.dbusmenu over the item's menu, as the hosts call it: KDE's asks for the layout
// and the properties and reports single events; the GTK hosts (xfce4-panel, waybar) ask before
// showing and report their clicks in groups.
//
// Qt finds the slot for a call by the type names written in its parameters: an alias of a
// registered type is not found, and the call is refused as an unknown method. Parameters are
// therefore written with the registered names (QList<...>, not the aliases).
class TrayMenuAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ version)
    Q_PROPERTY(QString TextDirection READ textDirection)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath)

public:
    explicit TrayMenuAdaptor(TrayMenu *menu) : QDBusAbstractAdaptor(menu), m_menu(menu) {}

    uint version() const { return 3; }
    QString textDirection() const { return QStringLiteral("ltr"); }
    QString status() const { return QStringLiteral("normal"); }
    QStringList iconThemePath() const { return {}; }

public slots:
    uint GetLayout(int parentId, int recursionDepth, const QStringList &propertyNames,
                   stashwick::MenuLayoutItem &layout)
    {
        if (const std::optional<MenuLayoutItem> found = m_menu->layout(parentId, recursionDepth, propertyNames))
            layout = *found;
        else
            refuseUnknown(parentId);
        return kRevision;
    }
    QList<stashwick::MenuItemProperties> GetGroupProperties(const QList<int> &ids, const QStringList &propertyNames)
    {
        return m_menu->properties(ids, propertyNames);
    }
    QDBusVariant GetProperty(int id, const QString &name)
    {
        const MenuItemPropertiesList found = m_menu->properties({id}, {name});
        if (found.isEmpty())
            refuseUnknown(id);
        return QDBusVariant(found.value(0).properties.value(name));
    }
    void Event(int id, const QString &eventId, const QDBusVariant &, uint)
    {
        if (!m_menu->handleEvent(id, eventId))
            refuseUnknown(id);
    }
    QList<int> EventGroup(const QList<stashwick::MenuEvent> &events)
    {
        QList<int> unknown;
        for (const MenuEvent &event : events)
            if (!m_menu->handleEvent(event.id, event.eventId))
                unknown << event.id;
        return unknown;
    }
    // The entries are known before the menu shows: no host needs to ask for them again.
    bool AboutToShow(int id)
    {
        if (!m_menu->hasEntry(id))
            refuseUnknown(id);
        return false;
    }
    QList<int> AboutToShowGroup(const QList<int> &ids, QList<int> &unknown)
    {
        for (const int id : ids)
            if (!m_menu->hasEntry(id))
                unknown << id;
        return {};
    }

signals:
    void ItemsPropertiesUpdated(const QList<stashwick::MenuItemProperties> &updated,
                                const QList<stashwick::MenuItemPropertyNames> &removed);
    void LayoutUpdated(uint revision, int parent);
    void ItemActivationRequested(int id, uint timestamp);

private:
    // The call being answered is the menu's (Qt hands the adapted object the call).
    void refuseUnknown(int id)
    {
        m_menu->sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("No menu entry %1").arg(id));
    }

    // The menu's entries never change while it is exported.
    static constexpr uint kRevision = 1;
    TrayMenu *m_menu;
};

StatusNotifierItem::StatusNotifierItem(QDBusConnection bus, const QString &title, QMenu *menu, QObject *parent)
    : QObject(parent), m_bus(std::move(bus)), m_title(title), m_menu(new TrayMenu(menu, this)),
      m_watcher(new QDBusServiceWatcher(kWatcherService, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this))
{
    registerStatusNotifierTypes();
    static int itemsMade = 0;
    m_service =
        QStringLiteral("org.kde.StatusNotifierItem-%1-%2").arg(QCoreApplication::applicationPid()).arg(++itemsMade);
    new StatusNotifierItemAdaptor(this);
    new TrayMenuAdaptor(m_menu);
    m_bus.registerObject(kItemPath, this, QDBusConnection::ExportAdaptors);
    m_bus.registerObject(kMenuPath, m_menu, QDBusConnection::ExportAdaptors);
    // Asked for without waiting for the answer: the bus takes a connection's messages in
    // order, so the name is the item's before the watcher, asked next, can look for it, and
    // the tray icon waits for one answer instead of two.
    QDBusMessage nameRequest =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("RequestName"));
    nameRequest << m_service << 0u;
    m_bus.asyncCall(nameRequest);
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &owner) { watcherChanged(owner); });
    // A host that comes or goes while its watcher stays (a desktop shell restarting). Heard
    // from any sender: naming the watcher's service would have Qt look up its owner, a call
    // the window's thread waits on at the start; and whoever sends it, the news is only
    // a reason to ask the watcher again.
    for (const QString &change :
         {QStringLiteral("StatusNotifierHostRegistered"), QStringLiteral("StatusNotifierHostUnregistered")})
        m_bus.connect(QString(), kWatcherPath, kWatcherInterface, change, this, SLOT(hostsChanged()));
    registerWithWatcher();
}

StatusNotifierItem::~StatusNotifierItem()
{
    m_bus.unregisterService(m_service);
    m_bus.unregisterObject(kMenuPath);
    m_bus.unregisterObject(kItemPath);
}

void StatusNotifierItem::setIcon(const QIcon &icon)
{
    m_icon = icon;
    // Pictures no host has read yet are drawn when one does: without a host, never.
    if (!m_images) {
        announceNewIcon();
        return;
    }
    StatusNotifierImages images = imagesOf(icon);
    const bool same = std::equal(images.begin(), images.end(), m_images->begin(), m_images->end(),
                                 [](const StatusNotifierImage &a, const StatusNotifierImage &b) {
                                     return a.width == b.width && a.height == b.height && a.pixels == b.pixels;
                                 });
    if (same)
        return;
    m_images = std::move(images);
    announceNewIcon();
}

const StatusNotifierImages &StatusNotifierItem::images() const
{
    if (!m_images)
        m_images = imagesOf(m_icon);
    return *m_images;
}

void StatusNotifierItem::announceNewIcon()
{
    if (auto *adaptor = findChild<StatusNotifierItemAdaptor *>())
        emit adaptor->NewIcon();
}

void StatusNotifierItem::watcherChanged(const QString &owner)
{
    ++m_watcherGeneration;
    if (owner.isEmpty())
        answer(false);
    else
        registerWithWatcher();
}

void StatusNotifierItem::registerWithWatcher()
{
    QDBusMessage registration = QDBusMessage::createMethodCall(kWatcherService, kWatcherPath, kWatcherInterface,
                                                               QStringLiteral("RegisterStatusNotifierItem"));
    registration << m_service;
    auto *pending = new QDBusPendingCallWatcher(m_bus.asyncCall(registration, kAnswerWaitMs), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this, pending, generation = m_watcherGeneration] {
        pending->deleteLater();
        if (generation != m_watcherGeneration)
            return;
        if (pending->isError())
            answer(false);
        else
            askForHost();
    });
}

void StatusNotifierItem::askForHost()
{
    auto *pending = new QDBusPendingCallWatcher(m_bus.asyncCall(hostQuestion(), kAnswerWaitMs), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this, pending, generation = m_watcherGeneration] {
        pending->deleteLater();
        if (generation == m_watcherGeneration)
            answer(saysHostIsThere(pending->reply()));
    });
}

void StatusNotifierItem::hostsChanged()
{
    askForHost();
}

void StatusNotifierItem::answer(bool hosted)
{
    m_hostKnown = true;
    setHosted(hosted);
    emit hostAnswered();
}

void StatusNotifierItem::setHosted(bool hosted)
{
    if (m_hosted == hosted)
        return;
    m_hosted = hosted;
    emit hostedChanged(hosted);
}

} // namespace stashwick

#include "StatusNotifierItem.moc"
