// The global shortcut through the desktop portal, against a stand-in portal on a bus of the
// test's own, and the choice of the desktop's shortcut by the session it runs in.
#include "platform/desktop/DesktopGlobalShortcut.h"
#include "platform/desktop/PortalGlobalShortcut.h"
#include "platform/desktop/XcbGlobalShortcut.h"
#include "tests/support/dbus/PrivateBus.h"
#include "tests/support/dbus/StandInPortal.h"
#include "tests/support/widgets/WaitUntil.h"

#include <QKeySequence>
#include <gtest/gtest.h>
#include <memory>

namespace stashwick::test {
namespace {

const QString kId = PortalGlobalShortcut::kShortcutId;
const QKeySequence kCtrlAltS(Qt::CTRL | Qt::ALT | Qt::Key_S);

QString triggerOf(const StandInPortal::Binding &binding)
{
    return binding.shortcuts.value(0).properties.value(QStringLiteral("preferred_trigger")).toString();
}

class PortalShortcut : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (bus.address().isEmpty())
            GTEST_SKIP() << "dbus-daemon did not start: the portal's shortcut is not tested";
    }
    void startPortal(bool offersShortcuts) { portal = std::make_unique<StandInPortal>(bus.address(), offersShortcuts); }
    QDBusConnection program() { return bus.connect(QStringLiteral("program")); }
    // The binding the portal answered `count`-th.
    StandInPortal::Binding boundAt(qsizetype count) const
    {
        EXPECT_TRUE(waitUntil([&] { return portal->bindings().size() >= count; }));
        return portal->bindings().value(count - 1);
    }

    PrivateBus bus;
    std::unique_ptr<StandInPortal> portal;
};

TEST(PortalTrigger, NamesTheCombinationAsTheShortcutNotationDoes)
{
    const struct {
        QKeySequence combination;
        std::optional<QString> trigger;
    } cases[] = {
        {kCtrlAltS, QStringLiteral("CTRL+ALT+s")},
        {QKeySequence(Qt::META | Qt::SHIFT | Qt::Key_F5), QStringLiteral("SHIFT+LOGO+F5")},
        {QKeySequence(Qt::CTRL | Qt::Key_Space), QStringLiteral("CTRL+space")},
        {QKeySequence(Qt::ALT | Qt::Key_7), QStringLiteral("ALT+7")},
        {QKeySequence(Qt::CTRL | Qt::Key_Tab), std::nullopt},
        {QKeySequence(QStringLiteral("Ctrl+K, Ctrl+S")), std::nullopt},
    };
    for (const auto &test : cases)
        EXPECT_EQ(PortalGlobalShortcut::triggerFor(test.combination), test.trigger)
            << test.combination.toString().toStdString();
}

TEST_F(PortalShortcut, BindsItsShortcutAndAnswersEachPressOfItOnce)
{
    startPortal(true);
    PortalGlobalShortcut shortcut(program());
    ASSERT_TRUE(shortcut.isAvailable());
    int presses = 0;
    shortcut.setHandler([&] { ++presses; });
    ASSERT_TRUE(shortcut.setShortcut(kCtrlAltS));

    const StandInPortal::Binding binding = boundAt(1);
    EXPECT_EQ(portal->createdSessions(), QStringList{binding.session});
    ASSERT_EQ(binding.shortcuts.size(), 1);
    EXPECT_EQ(binding.shortcuts[0].id, kId);
    EXPECT_EQ(triggerOf(binding), QStringLiteral("CTRL+ALT+s"));
    EXPECT_FALSE(binding.shortcuts[0].properties.value(QStringLiteral("description")).toString().isEmpty());

    // The portal's signals arrive in the order sent: by the time the last press is answered,
    // any answer to those before it (another session's, another shortcut's, a release) is in.
    portal->press(binding.session + QStringLiteral("_other"), kId);
    portal->press(binding.session, QStringLiteral("someoneElses"));
    portal->press(binding.session, kId);
    portal->release(binding.session, kId);
    portal->press(binding.session, kId);
    ASSERT_TRUE(waitUntil([&] { return presses >= 2; }));
    EXPECT_EQ(presses, 2);
}

TEST_F(PortalShortcut, ANewCombinationTakesANewSessionAndAnEmptyOneOnlyClosesIt)
{
    startPortal(true);
    PortalGlobalShortcut shortcut(program());
    int presses = 0;
    shortcut.setHandler([&] { ++presses; });
    ASSERT_TRUE(shortcut.setShortcut(kCtrlAltS));
    const QString first = boundAt(1).session;

    ASSERT_TRUE(shortcut.setShortcut(QKeySequence(Qt::META | Qt::SHIFT | Qt::Key_F5)));
    const StandInPortal::Binding second = boundAt(2);
    EXPECT_NE(second.session, first);
    EXPECT_EQ(triggerOf(second), QStringLiteral("SHIFT+LOGO+F5"));
    EXPECT_TRUE(waitUntil([&] { return portal->closedSessions() == QStringList{first}; }));
    portal->press(first, kId);
    portal->press(second.session, kId);
    ASSERT_TRUE(waitUntil([&] { return presses >= 1; }));
    EXPECT_EQ(presses, 1) << "the closed session's press is not the shortcut's";

    ASSERT_TRUE(shortcut.setShortcut(QKeySequence()));
    EXPECT_TRUE(waitUntil([&] { return portal->closedSessions() == QStringList{first, second.session}; }));
    EXPECT_FALSE(shortcut.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab))) << "a key the portal cannot name";
    EXPECT_EQ(portal->createdSessions().size(), 2);
}

TEST_F(PortalShortcut, ASessionGrantedAfterTheCombinationChangedIsClosedUnbound)
{
    startPortal(true);
    PortalGlobalShortcut shortcut(program());
    // Both asked for before this thread can read the portal's first answer.
    ASSERT_TRUE(shortcut.setShortcut(kCtrlAltS));
    ASSERT_TRUE(shortcut.setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_D)));

    EXPECT_EQ(triggerOf(boundAt(1)), QStringLiteral("CTRL+ALT+d"));
    ASSERT_TRUE(waitUntil([&] { return !portal->closedSessions().isEmpty(); }));
    EXPECT_EQ(portal->closedSessions(), QStringList{portal->createdSessions().value(0)});
    EXPECT_EQ(portal->bindings().size(), 1);
}

TEST_F(PortalShortcut, TheSessionChoosesTheShortcutAndOnlyAPortalThatOffersOneIsAvailable)
{
    enum class Portal { WithShortcuts, WithoutThem, None };
    enum class Kind { Portal, KeyGrab };
    const struct {
        const char *desktop;
        DesktopSession session;
        Portal portalOnBus;
        Kind kind;
        bool available;
    } cases[] = {
        {"Wayland, a portal with global shortcuts", {true, false}, Portal::WithShortcuts, Kind::Portal, true},
        {"Wayland, a portal without them", {true, false}, Portal::WithoutThem, Kind::Portal, false},
        {"Wayland, no portal", {true, false}, Portal::None, Kind::Portal, false},
        {"Wayland with X11, a portal with them", {true, true}, Portal::WithShortcuts, Kind::Portal, true},
        {"Wayland with X11, a portal without them", {true, true}, Portal::WithoutThem, Kind::KeyGrab, false},
        {"no Wayland: the portal is not asked", {false, false}, Portal::WithShortcuts, Kind::KeyGrab, false},
    };
    for (const auto &test : cases) {
        portal.reset();
        if (test.portalOnBus != Portal::None)
            startPortal(test.portalOnBus == Portal::WithShortcuts);
        const std::unique_ptr<GlobalShortcut> shortcut = desktopGlobalShortcut(test.session, program());
        const bool isPortal = dynamic_cast<PortalGlobalShortcut *>(shortcut.get()) != nullptr;
        EXPECT_EQ(isPortal, test.kind == Kind::Portal) << test.desktop;
        EXPECT_EQ(dynamic_cast<XcbGlobalShortcut *>(shortcut.get()) != nullptr, test.kind == Kind::KeyGrab)
            << test.desktop;
        // This suite runs off-screen: the key grab has no X11 display to grab on.
        EXPECT_EQ(shortcut->isAvailable(), test.available) << test.desktop;
        EXPECT_EQ(shortcut->setShortcut(kCtrlAltS), test.available) << test.desktop;
    }
}

} // namespace
} // namespace stashwick::test
