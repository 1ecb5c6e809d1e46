// The icon on a StatusNotifierItem tray host, against a stand-in watcher and host on a bus of
// the test's own: what the host reads, the clicks it passes on, and a host that comes later.
#include "platform/desktop/StatusNotifierItem.h"
#include "platform/desktop/TrayMenu.h"
#include "tests/shell/StandInTrayHost.h"
#include "tests/support/dbus/PrivateBus.h"
#include "tests/support/widgets/WaitUntil.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QMenu>
#include <QPixmap>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>

namespace stashwick::test {

class SignalCount : public QObject {
    Q_OBJECT

public:
    int n = 0;

public slots:
    void count() { ++n; }
};

namespace {

class StatusNotifier : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (bus.address().isEmpty())
            GTEST_SKIP() << "dbus-daemon did not start: the StatusNotifierItem is not tested";
        menu.addAction(QStringLiteral("Settings…"), [this] { ++settingsOpened; });
        menu.addSeparator();
        menu.addAction(QStringLiteral("Quit Stashwick"));
    }

    void startWatcher(bool withHost) { watcher = std::make_unique<StandInWatcher>(bus.address(), withHost); }
    std::unique_ptr<StatusNotifierItem> makeItem()
    {
        return std::make_unique<StatusNotifierItem>(bus.connect(QStringLiteral("program")), QStringLiteral("Stashwick"),
                                                    &menu);
    }
    // A call from the host to the item.
    QDBusMessage call(const StatusNotifierItem &item, const QString &path, const QString &interface,
                      const QString &method, const QVariantList &arguments)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(item.service(), path, interface, method);
        message.setArguments(arguments);
        // The item answers on this thread: its events run while the call waits.
        return host.call(message, QDBus::BlockWithGui);
    }
    QVariant property(const StatusNotifierItem &item, const QString &name)
    {
        const QDBusMessage reply =
            call(item, StatusNotifierItem::kItemPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                 QStringLiteral("Get"), {QStringLiteral("org.kde.StatusNotifierItem"), name});
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    }

    PrivateBus bus;
    QDBusConnection host = bus.connect(QStringLiteral("host"));
    std::unique_ptr<StandInWatcher> watcher;
    QMenu menu;
    int settingsOpened = 0;
};

TEST_F(StatusNotifier, RegistersWithTheWatcherAndPassesOnWhereTheClickWas)
{
    startWatcher(true);
    EXPECT_TRUE(StatusNotifierItem::hostIsPresent(host));
    const auto item = makeItem();
    ASSERT_TRUE(waitUntil([&] { return item->isHosted(); }));
    EXPECT_EQ(watcher->items(), QStringList{item->service()});
    EXPECT_EQ(property(*item, QStringLiteral("Title")).toString(), QStringLiteral("Stashwick"));
    EXPECT_EQ(property(*item, QStringLiteral("Menu")).value<QDBusObjectPath>().path(), StatusNotifierItem::kMenuPath);

    QSignalSpy clicks(item.get(), &StatusNotifierItem::activated);
    call(*item, StatusNotifierItem::kItemPath, QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Activate"),
         {1268, 15});
    ASSERT_TRUE(waitUntil([&] { return clicks.size() == 1; }));
    EXPECT_EQ(clicks.at(0).at(0).toPoint(), QPoint(1268, 15));
}

// The token comes from whoever calls on the bus: only a printable, space-free token of
// bounded length is passed on.
TEST_F(StatusNotifier, PassesOnOnlyAnActivationTokenThatCouldBeOne)
{
    const auto item = makeItem();
    QSignalSpy tokens(item.get(), &StatusNotifierItem::activationTokenGiven);
    const QString wellFormed = QStringLiteral("sway-4f2a_9:1");
    for (const QString &token : {QString(), QStringLiteral("two words"), QStringLiteral("line\nbreak"),
                                 QStringLiteral("caf\u00e9"), QString(257, u'a'), wellFormed}) {
        call(*item, StatusNotifierItem::kItemPath, QStringLiteral("org.kde.StatusNotifierItem"),
             QStringLiteral("ProvideXdgActivationToken"), {token});
    }
    ASSERT_TRUE(waitUntil([&] { return !tokens.isEmpty(); }));
    EXPECT_EQ(tokens.size(), 1);
    EXPECT_EQ(tokens.at(0).at(0).toString(), wellFormed);
}

// A desktop whose panel starts after the program: the item is taken once a watcher with a
// host is there, and shown only then.
TEST_F(StatusNotifier, AWatcherAndAHostThatComeLaterTakeTheItem)
{
    const auto item = makeItem();
    QSignalSpy hosted(item.get(), &StatusNotifierItem::hostedChanged);
    EXPECT_FALSE(StatusNotifierItem::hostIsPresent(host));
    runEventsOrTick();
    EXPECT_FALSE(item->isHosted());

    startWatcher(false);
    ASSERT_TRUE(waitUntil([&] { return watcher->items().size() == 1; })) << "registered as the watcher came";
    runEventsOrTick();
    EXPECT_FALSE(item->isHosted()) << "no host shows it yet";
    watcher->registerHost();
    ASSERT_TRUE(waitUntil([&] { return item->isHosted(); }));
    EXPECT_EQ(hosted.size(), 1);

    // The panel restarts: its new watcher takes the item again.
    watcher.reset();
    ASSERT_TRUE(waitUntil([&] { return !item->isHosted(); }));
    startWatcher(true);
    ASSERT_TRUE(waitUntil([&] { return item->isHosted(); }));
    EXPECT_EQ(watcher->items(), QStringList{item->service()});
}

// The host draws from square pictures filled by the icon, at a few sizes, and hears of a new
// icon only when it looks different.
TEST_F(StatusNotifier, TheHostGetsFilledSquaresOnlyWhenTheIconChanged)
{
    startWatcher(true);
    const auto item = makeItem();
    SignalCount newIcons;
    host.connect(item->service(), StatusNotifierItem::kItemPath, QStringLiteral("org.kde.StatusNotifierItem"),
                 QStringLiteral("NewIcon"), &newIcons, SLOT(count()));
    const auto iconOf = [](const QColor &colour) {
        QPixmap picture(64, 64);
        picture.fill(colour);
        return QIcon(picture);
    };

    item->setIcon(iconOf(Qt::red));
    const auto images = qdbus_cast<StatusNotifierImages>(property(*item, QStringLiteral("IconPixmap")));
    ASSERT_EQ(images.size(), qsizetype(StatusNotifierItem::kIconSizes.size()));
    for (qsizetype i = 0; i < images.size(); ++i) {
        const int side = StatusNotifierItem::kIconSizes[std::size_t(i)];
        const QImage picture = images[i].toImage();
        EXPECT_EQ(picture.size(), QSize(side, side));
        EXPECT_EQ(picture.pixel(0, 0), QColor(Qt::red).rgba()) << side;
        EXPECT_EQ(picture.pixel(side - 1, side - 1), QColor(Qt::red).rgba()) << side;
    }
    ASSERT_TRUE(waitUntil([&] { return newIcons.n == 1; }));

    item->setIcon(iconOf(Qt::red));
    item->setIcon(iconOf(Qt::blue));
    ASSERT_TRUE(waitUntil([&] { return newIcons.n >= 2; }));
    runEventsOrTick();
    EXPECT_EQ(newIcons.n, 2) << "the same picture again is not sent";
}

// The menu the host shows on a right click: the program's entries, and a click on one runs it.
TEST_F(StatusNotifier, TheHostShowsTheMenuAndReportsItsClicks)
{
    startWatcher(true);
    const auto item = makeItem();
    const QString dbusMenu = QStringLiteral("com.canonical.dbusmenu");
    const QDBusMessage reply =
        call(*item, StatusNotifierItem::kMenuPath, dbusMenu, QStringLiteral("GetLayout"), {0, -1, QStringList()});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    const auto layout = qdbus_cast<MenuLayoutItem>(reply.arguments().value(1).value<QDBusArgument>());
    ASSERT_EQ(layout.children.size(), 3);
    EXPECT_EQ(layout.children[0].properties.value(QStringLiteral("label")).toString(), QStringLiteral("Settings…"));
    EXPECT_EQ(layout.children[1].properties.value(QStringLiteral("type")).toString(), QStringLiteral("separator"));
    EXPECT_EQ(layout.children[2].properties.value(QStringLiteral("label")).toString(),
              QStringLiteral("Quit Stashwick"));

    call(*item, StatusNotifierItem::kMenuPath, dbusMenu, QStringLiteral("Event"),
         {layout.children[0].id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(QString())), 0u});
    EXPECT_TRUE(waitUntil([&] { return settingsOpened == 1; }));
}

} // namespace
} // namespace stashwick::test

#include "StatusNotifierItem_test.moc"
