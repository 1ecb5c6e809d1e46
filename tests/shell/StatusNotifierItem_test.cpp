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
#include <QIconEngine>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSignalSpy>
#include <QTimer>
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

const QString kDBusMenu = QStringLiteral("com.canonical.dbusmenu");

// An icon that fills what it is drawn in and counts how often it was drawn.
class CountedIcon : public QIconEngine {
public:
    explicit CountedIcon(int &paints) : m_paints(paints) {}
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode, QIcon::State) override
    {
        ++m_paints;
        painter->fillRect(rect, Qt::red);
    }
    QIconEngine *clone() const override { return new CountedIcon(m_paints); }

private:
    int &m_paints;
};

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
// host is there, and shown only then. Each answer of the watcher is waited for before what
// it must not have done is checked.
TEST_F(StatusNotifier, AWatcherAndAHostThatComeLaterTakeTheItem)
{
    const auto item = makeItem();
    QSignalSpy answers(item.get(), &StatusNotifierItem::hostAnswered);
    QSignalSpy hosted(item.get(), &StatusNotifierItem::hostedChanged);
    ASSERT_TRUE(waitUntil([&] { return answers.size() == 1; })) << "no watcher is an answer too";
    EXPECT_TRUE(item->hostIsKnown());
    EXPECT_FALSE(item->isHosted());

    startWatcher(false);
    ASSERT_TRUE(waitUntil([&] { return answers.size() == 2; })) << "the watcher that came was asked";
    EXPECT_EQ(watcher->items(), QStringList{item->service()});
    EXPECT_FALSE(item->isHosted()) << "no host shows it yet";
    watcher->registerHost();
    ASSERT_TRUE(waitUntil([&] { return item->isHosted(); }));
    EXPECT_EQ(hosted.size(), 1);

    // The host leaves while its watcher stays (a desktop shell restarting).
    watcher->unregisterHost();
    ASSERT_TRUE(waitUntil([&] { return !item->isHosted(); }));

    // The panel restarts: its new watcher takes the item again.
    watcher->registerHost();
    ASSERT_TRUE(waitUntil([&] { return item->isHosted(); }));
    watcher.reset();
    ASSERT_TRUE(waitUntil([&] { return !item->isHosted(); }));
    startWatcher(true);
    ASSERT_TRUE(waitUntil([&] { return item->isHosted(); }));
    EXPECT_EQ(watcher->items(), QStringList{item->service()});
}

// A watcher that takes the call and never answers holds nothing up: the program's events run
// meanwhile, and once the time limit passes the item counts as shown by no host.
TEST_F(StatusNotifier, AWatcherThatNeverAnswersIsNoHostOnceTheLimitPasses)
{
    watcher = std::make_unique<StandInWatcher>(bus.address(), true, StandInWatcher::Answers::Never);
    const auto item = makeItem();
    QSignalSpy answers(item.get(), &StatusNotifierItem::hostAnswered);
    bool eventsRan = false;
    QTimer::singleShot(0, item.get(), [&] { eventsRan = true; });
    ASSERT_TRUE(waitUntil([&] { return eventsRan; }));
    EXPECT_FALSE(item->hostIsKnown()) << "asked, not yet answered";
    ASSERT_TRUE(waitUntil([&] { return answers.size() == 1; }));
    EXPECT_FALSE(item->isHosted());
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
    // The bus keeps the item's messages in order: its answer to a later call comes after any
    // signal it sent before.
    property(*item, QStringLiteral("Title"));
    runWhatIsQueued();
    EXPECT_EQ(newIcons.n, 2) << "the same picture again is not sent";
}

// Drawing the pictures is part of a start: an item no host reads never draws them, and a host
// that reads them later gets the icon set last.
TEST_F(StatusNotifier, ThePicturesAreDrawnOnlyWhenAHostReadsThem)
{
    startWatcher(false);
    const auto item = makeItem();
    int paints = 0;
    item->setIcon(QIcon(new CountedIcon(paints)));
    ASSERT_TRUE(waitUntil([&] { return item->hostIsKnown(); }));
    EXPECT_EQ(paints, 0);

    const auto images = qdbus_cast<StatusNotifierImages>(property(*item, QStringLiteral("IconPixmap")));
    ASSERT_EQ(images.size(), qsizetype(StatusNotifierItem::kIconSizes.size()));
    EXPECT_EQ(images[0].toImage().pixel(0, 0), QColor(Qt::red).rgba());
    EXPECT_EQ(paints, qsizetype(StatusNotifierItem::kIconSizes.size()));
}

// The menu a host shows on a right click, asked for and clicked as each host does it: KDE's
// asks for the layout and reports single events, the GTK hosts (xfce4-panel, waybar) ask before
// showing and report their clicks in groups, and both read the menu's properties. Every call
// is answered with the types the interface names.
TEST_F(StatusNotifier, EveryMenuCallAHostMakesIsAnswered)
{
    const auto item = makeItem();
    const QVariant data = QVariant::fromValue(QDBusVariant(0));
    const QVariant hovered = QVariant::fromValue(MenuEvents{{1, QStringLiteral("hovered"), QDBusVariant(0), 0}});
    const struct {
        const char *method;
        QVariantList arguments;
        const char *replySignature;
    } calls[] = {
        {"GetLayout", {0, -1, QStringList()}, "u(ia{sv}av)"},
        {"GetGroupProperties", {QVariant::fromValue(QList<int>{1, 3}), QStringList()}, "a(ia{sv})"},
        {"GetProperty", {3, QStringLiteral("label")}, "v"},
        {"Event", {0, QStringLiteral("opened"), data, 0u}, ""},
        {"EventGroup", {hovered}, "ai"},
        {"AboutToShow", {0}, "b"},
        {"AboutToShowGroup", {QVariant::fromValue(QList<int>{0, 1, 3})}, "aiai"},
    };
    for (const auto &c : calls) {
        SCOPED_TRACE(c.method);
        const QDBusMessage reply = call(*item, StatusNotifierItem::kMenuPath, kDBusMenu, c.method, c.arguments);
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        EXPECT_EQ(reply.signature(), QLatin1String(c.replySignature));
    }
    const QDBusMessage properties =
        call(*item, StatusNotifierItem::kMenuPath, QStringLiteral("org.freedesktop.DBus.Properties"),
             QStringLiteral("GetAll"), {kDBusMenu});
    const QVariantMap read = qdbus_cast<QVariantMap>(properties.arguments().value(0));
    EXPECT_EQ(read.value(QStringLiteral("Version")).toUInt(), 3u);
    EXPECT_EQ(read.value(QStringLiteral("TextDirection")).toString(), QStringLiteral("ltr"));
    EXPECT_EQ(read.value(QStringLiteral("Status")).toString(), QStringLiteral("normal"));
    EXPECT_TRUE(read.contains(QStringLiteral("IconThemePath")));
    EXPECT_EQ(settingsOpened, 0) << "only a click runs an entry";

    // What the item says it serves, signals included: hosts subscribe to those.
    const QString introspection =
        call(*item, StatusNotifierItem::kMenuPath, QStringLiteral("org.freedesktop.DBus.Introspectable"),
             QStringLiteral("Introspect"), {})
            .arguments()
            .value(0)
            .toString();
    for (const char *member :
         {"<method name=\"GetLayout\">", "<method name=\"GetGroupProperties\">", "<method name=\"GetProperty\">",
          "<method name=\"Event\">", "<method name=\"EventGroup\">", "<method name=\"AboutToShow\">",
          "<method name=\"AboutToShowGroup\">", "<signal name=\"LayoutUpdated\">",
          "<signal name=\"ItemsPropertiesUpdated\">", "<property name=\"IconThemePath\" type=\"as\""})
        EXPECT_TRUE(introspection.contains(QLatin1String(member))) << member;
}

TEST_F(StatusNotifier, TheMenuHoldsTheProgramsEntries)
{
    const auto item = makeItem();
    const QDBusMessage reply =
        call(*item, StatusNotifierItem::kMenuPath, kDBusMenu, QStringLiteral("GetLayout"), {0, -1, QStringList()});
    const auto layout = qdbus_cast<MenuLayoutItem>(reply.arguments().value(1).value<QDBusArgument>());
    ASSERT_EQ(layout.children.size(), 3);
    EXPECT_EQ(layout.children[0].properties.value(QStringLiteral("label")).toString(), QStringLiteral("Settings…"));
    EXPECT_EQ(layout.children[1].properties.value(QStringLiteral("type")).toString(), QStringLiteral("separator"));
    EXPECT_EQ(layout.children[2].properties.value(QStringLiteral("label")).toString(),
              QStringLiteral("Quit Stashwick"));

    // One entry's layout is the entry alone; the root's to no depth holds no entries.
    const auto entry = qdbus_cast<MenuLayoutItem>(
        call(*item, StatusNotifierItem::kMenuPath, kDBusMenu, QStringLiteral("GetLayout"), {3, -1, QStringList()})
            .arguments()
            .value(1)
            .value<QDBusArgument>());
    EXPECT_EQ(entry.id, 3);
    EXPECT_EQ(entry.properties.value(QStringLiteral("label")).toString(), QStringLiteral("Quit Stashwick"));
    const auto shallow = qdbus_cast<MenuLayoutItem>(
        call(*item, StatusNotifierItem::kMenuPath, kDBusMenu, QStringLiteral("GetLayout"), {0, 0, QStringList()})
            .arguments()
            .value(1)
            .value<QDBusArgument>());
    EXPECT_TRUE(shallow.children.isEmpty());
}

// A click on an entry, reported alone or in a group, runs it once; entries the menu does not
// hold are named back or refused, and run nothing.
TEST_F(StatusNotifier, AClickTheHostReportsRunsTheEntry)
{
    const auto item = makeItem();
    const QVariant data = QVariant::fromValue(QDBusVariant(0));
    const auto group = [](int id) {
        return QVariant::fromValue(MenuEvents{{id, QStringLiteral("clicked"), QDBusVariant(0), 0}});
    };
    const struct {
        const char *how;
        const char *method;
        QVariantList arguments;
        bool runs;
    } clicks[] = {
        {"alone", "Event", {1, QStringLiteral("clicked"), data, 0u}, true},
        {"in a group", "EventGroup", {group(1)}, true},
        {"on no entry, in a group", "EventGroup", {group(9)}, false},
        {"on no entry, alone", "Event", {9, QStringLiteral("clicked"), data, 0u}, false},
    };
    for (const auto &click : clicks) {
        SCOPED_TRACE(click.how);
        settingsOpened = 0;
        const QDBusMessage reply = call(*item, StatusNotifierItem::kMenuPath, kDBusMenu, click.method, click.arguments);
        if (click.runs) {
            ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
            EXPECT_TRUE(waitUntil([&] { return settingsOpened == 1; }));
        } else if (reply.type() == QDBusMessage::ReplyMessage) {
            EXPECT_EQ(qdbus_cast<QList<int>>(reply.arguments().value(0)), QList<int>{9}) << "the unknown entry";
        } else {
            EXPECT_EQ(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
        }
    }
    // A run comes on a turn after the call's answer.
    runWhatIsQueued();
    EXPECT_EQ(settingsOpened, 0);
}

} // namespace
} // namespace stashwick::test

#include "StatusNotifierItem_test.moc"
