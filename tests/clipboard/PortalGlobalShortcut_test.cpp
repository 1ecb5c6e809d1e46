// The global shortcut through the desktop portal, against a stand-in portal on a bus of the
// test's own: what the desktop made of the binding, each use taken at its release and only
// from our session; and the choice of the desktop's shortcut by the session it runs in.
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

// With no shortcut in the binding, or no such property, `value` falls back to a default and this
// gives an empty string, so a missing trigger shows up as a failed comparison and not as a crash.
QString triggerOf(const StandInPortal::Binding &binding)
{
    return binding.shortcuts.value(0).properties.value(QStringLiteral("preferred_trigger")).toString();
}

// The tests call `startPortal` before they touch `portal`, which is null until then. Each test
// builds its shortcut as a local, so the shortcut goes before the portal and the bus do.
class PortalShortcut : public ::testing::Test {
protected:
    using State = GlobalShortcut::State;

    void SetUp() override
    {
        // A skip in `SetUp` keeps the test body from running, so the tests below can take a
        // working bus for granted.
        if (bus.address().isEmpty())
            GTEST_SKIP() << "dbus-daemon did not start: the portal's shortcut is not tested";
    }
    // A portal of its own, once the last one has left the bus.
    void startPortal(bool offersShortcuts)
    {
        // The reset can't be left to the assignment below: `make_unique` would build the new
        // portal while the old one still lived, and both would be on the bus at once.
        portal.reset();
        portal = std::make_unique<StandInPortal>(bus.address(), offersShortcuts);
    }
    QDBusConnection program() { return bus.connect(QStringLiteral("program")); }
    // The binding the portal answered `count`-th.
    StandInPortal::Binding boundAt(qsizetype count) const
    {
        // `count` starts at 1. An `ASSERT` can't be used in a function that returns a value, so
        // after a timeout the test goes on with the default binding that `value` gives, whose
        // empty session fails the checks that follow.
        EXPECT_TRUE(waitUntil([&] { return portal->bindings().size() >= count; }));
        return portal->bindings().value(count - 1);
    }
    // Returns once the shortcut has heard everything the portal sent before: the portal's
    // signals arrive in the order sent, and this last one changes the status.
    void settle(const PortalGlobalShortcut &shortcut, const QString &session)
    {
        // The counter makes each text new ("Settled 1", then "Settled 2"), so the keys left by an
        // earlier call can't end this wait early. `session` has to be the shortcut's current one,
        // since key changes for another session are ignored, and `boundAs` is overwritten here, so
        // check it before calling this.
        const QString keys = QStringLiteral("Settled %1").arg(++settled);
        portal->changeKeys(session, kId, keys);
        ASSERT_TRUE(waitUntil([&] { return shortcut.status().boundAs == keys; }));
    }

    // Members are destroyed in reverse order: the portal declared below leaves before the bus it
    // is connected to goes away.
    PrivateBus bus;
    std::unique_ptr<StandInPortal> portal;
    int settled = 0;
};

TEST(PortalTrigger, NamesTheCombinationAsTheShortcutNotationDoes)
{
    // Modifiers come out in a fixed order whatever order they were given in, so Meta with Shift
    // becomes "SHIFT+LOGO", and a letter is written in lower case. No trigger is returned for Tab,
    // nor for a sequence of two combinations, as a trigger holds just one.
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

TEST_F(PortalShortcut, BindsItsShortcutAndAnswersEachReleaseOfItsOwnPressOnce)
{
    startPortal(true);
    PortalGlobalShortcut shortcut(program());
    ASSERT_TRUE(shortcut.isAvailable());
    int uses = 0;
    shortcut.setHandler([&](const QString &) { ++uses; });
    ASSERT_TRUE(shortcut.setShortcut(kCtrlAltS));
    // `setShortcut` returning true means only that the request is under way; the desktop's answer
    // arrives later, through the status.
    EXPECT_EQ(shortcut.status().state, State::Waiting);

    const StandInPortal::Binding binding = boundAt(1);
    EXPECT_EQ(portal->createdSessions(), QStringList{binding.session});
    // An `ASSERT`, because the lines below index the first shortcut.
    ASSERT_EQ(binding.shortcuts.size(), 1);
    EXPECT_EQ(binding.shortcuts[0].id, kId);
    EXPECT_EQ(triggerOf(binding), QStringLiteral("CTRL+ALT+s"));
    EXPECT_FALSE(binding.shortcuts[0].properties.value(QStringLiteral("description")).toString().isEmpty());
    EXPECT_TRUE(binding.parentWindow.isEmpty()) << "off-screen, no window can be named";
    // The portal has the binding before the program has read the reply, so `boundAt` alone doesn't
    // show that the shortcut is bound.
    ASSERT_TRUE(waitUntil([&] { return shortcut.status().state == State::Bound; }));

    // Another session's use, another shortcut's, a release without a press: none is ours.
    const QString other = binding.session + QStringLiteral("_other");
    // These five signals must leave `uses` at 0. Each pair differs from a real use in one thing
    // only, first the session and then the shortcut's id, and the lone release has the right
    // session and id but no press before it.
    portal->press(other, kId);
    portal->release(other, kId);
    portal->press(binding.session, QStringLiteral("someoneElses"));
    portal->release(binding.session, QStringLiteral("someoneElses"));
    portal->release(binding.session, kId);
    // Held, the desktop may repeat the press; the release saves once.
    portal->press(binding.session, kId);
    portal->press(binding.session, kId);
    // A count of 0 proves something only once the signals sent so far have been handled; checked
    // straight away, it would hold even if a press counted as a use.
    settle(shortcut, binding.session);
    EXPECT_EQ(uses, 0) << "nothing before the release";
    portal->release(binding.session, kId);
    settle(shortcut, binding.session);
    EXPECT_EQ(uses, 1);
}

// Follows one shortcut through three changes: a new combination, an empty one, and one that can't
// be named. The sessions created and closed at the portal are compared with what the status says
// at each step.
TEST_F(PortalShortcut, ANewCombinationTakesANewSessionAndAnEmptyOneOnlyClosesIt)
{
    startPortal(true);
    PortalGlobalShortcut shortcut(program());
    int uses = 0;
    shortcut.setHandler([&](const QString &) { ++uses; });
    ASSERT_TRUE(shortcut.setShortcut(kCtrlAltS));
    const QString first = boundAt(1).session;
    // Pressed in the first session, let go after the change: no use of the new combination.
    portal->press(first, kId);
    // The press has to be handled while the first session is still the current one. Otherwise it
    // might be read after the change and dropped as another session's, and the forgotten press
    // would go untested.
    settle(shortcut, first);

    ASSERT_TRUE(shortcut.setShortcut(QKeySequence(Qt::META | Qt::SHIFT | Qt::Key_F5)));
    const StandInPortal::Binding second = boundAt(2);
    EXPECT_NE(second.session, first);
    EXPECT_EQ(triggerOf(second), QStringLiteral("SHIFT+LOGO+F5"));
    EXPECT_TRUE(waitUntil([&] { return portal->closedSessions() == QStringList{first}; }));
    ASSERT_TRUE(waitUntil([&] { return shortcut.status().state == State::Bound; }));
    // Of these six signals only the last two count. The first session's release comes too late,
    // the second session's release has no press of its own because the earlier press was forgotten
    // with its session, and the full press and release in the first session belong to a closed
    // one.
    portal->release(first, kId);
    portal->release(second.session, kId);
    portal->press(first, kId);
    portal->release(first, kId);
    portal->press(second.session, kId);
    portal->release(second.session, kId);
    settle(shortcut, second.session);
    EXPECT_EQ(uses, 1) << "the closed session's use is not the shortcut's";

    // An empty combination succeeds and turns the shortcut off at once, without waiting for the
    // portal; only the closing of the session is seen later.
    ASSERT_TRUE(shortcut.setShortcut(QKeySequence()));
    EXPECT_EQ(shortcut.status().state, State::Off);
    EXPECT_TRUE(waitUntil([&] { return portal->closedSessions() == QStringList{first, second.session}; }));
    // A combination without a trigger is turned away before the portal is involved: the call
    // returns false, the status is `Failed`, and the number of created sessions stays at 2.
    EXPECT_FALSE(shortcut.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab))) << "a key the portal cannot name";
    EXPECT_EQ(shortcut.status().state, State::Failed);
    EXPECT_EQ(portal->createdSessions().size(), 2);
}

TEST_F(PortalShortcut, TheStatusSaysWhatTheDesktopMadeOfTheBinding)
{
    using Answer = StandInPortal::Answer;
    using namespace std::chrono_literals;
    // In `keys`, `nullopt` means the portal names no keys, which still counts as bound, while an
    // empty string means it bound the shortcut to none, which is a failure. The session stays open
    // whenever the portal granted the request, even if the status is `Failed`, so that keys chosen
    // later can still arrive on it. It is closed after a refusal, a turn-down or a timeout.
    const struct {
        const char *desktop;
        Answer answer;
        std::optional<QString> keys;
        GlobalShortcut::Status status;
        bool sessionClosed;
    } cases[] = {
        {"binds it", Answer::Granted, std::nullopt, {.state = State::Bound}, false},
        {"binds it to keys it names",
         Answer::Granted,
         QStringLiteral("Ctrl+Alt+S"),
         {.state = State::Bound, .boundAs = QStringLiteral("Ctrl+Alt+S")},
         false},
        {"binds it to no keys",
         Answer::Granted,
         QString(),
         {.state = State::Failed,
          .problem = QStringLiteral(
              "Your desktop bound the shortcut to no keys. Choose them in your desktop's shortcut settings.")},
         false},
        {"lists only others",
         Answer::GrantedWithoutIt,
         std::nullopt,
         {.state = State::Failed, .problem = QStringLiteral("Your desktop didn't bind the shortcut.")},
         false},
        {"the user turns it down",
         Answer::TurnedDown,
         std::nullopt,
         {.state = State::Failed, .problem = QStringLiteral("The shortcut was turned down on your desktop.")},
         true},
        {"refuses the call",
         Answer::Refused,
         std::nullopt,
         {.state = State::Failed,
          .problem = QStringLiteral("Your desktop refused the request (Shortcuts are switched off).")},
         true},
        {"never answers",
         Answer::Never,
         std::nullopt,
         {.state = State::Failed, .problem = QStringLiteral("Your desktop didn't answer in time.")},
         true},
    };
    for (const auto &test : cases) {
        // A new portal for each case starts with empty records, so the first created session read
        // below is this case's own.
        startPortal(true);
        portal->answerBindings(test.answer, test.keys);
        PortalGlobalShortcut::TimeLimits limits;
        // Only the case that is meant to time out gets the short limit; the others keep the
        // default, so a slow machine can't turn their answers into timeouts.
        if (test.answer == Answer::Never)
            limits.binding = 50ms;
        PortalGlobalShortcut shortcut(program(), limits);
        int changes = 0;
        QObject::connect(&shortcut, &GlobalShortcut::statusChanged, [&] { ++changes; });
        ASSERT_TRUE(shortcut.setShortcut(kCtrlAltS)) << test.desktop;
        // The wait compares the whole status but reports only true or false; the check of
        // `problem` below prints both sentences when they differ.
        EXPECT_TRUE(waitUntil([&] { return shortcut.status() == test.status; })) << test.desktop;
        EXPECT_EQ(shortcut.status().problem, test.status.problem) << test.desktop;
        EXPECT_EQ(changes, 2) << test.desktop << ": waiting, then the answer";
        const QString session = portal->createdSessions().value(0);
        // Closing is a further message to the portal, which may arrive after the status has
        // changed, so it is waited for.
        if (test.sessionClosed)
            EXPECT_TRUE(waitUntil([&] { return portal->closedSessions() == QStringList{session}; })) << test.desktop;
        else
            EXPECT_TRUE(portal->closedSessions().isEmpty()) << test.desktop;
    }
}

TEST_F(PortalShortcut, KeysTheUserChoosesOnTheDesktopLaterAreWhatTheStatusSays)
{
    startPortal(true);
    // Granted with no keys: the status starts as `Failed`, but the session stays open and can hear
    // of the change made below.
    portal->answerBindings(StandInPortal::Answer::Granted, QString());
    PortalGlobalShortcut shortcut(program());
    ASSERT_TRUE(shortcut.setShortcut(kCtrlAltS));
    ASSERT_TRUE(waitUntil([&] { return shortcut.status().state == State::Failed; }));
    const QString session = boundAt(1).session;
    // Sent before the right one, and signals arrive in order: if the session weren't checked, this
    // change would be taken first and could end the wait with "Meta+X".
    portal->changeKeys(session + QStringLiteral("_other"), kId, QStringLiteral("Meta+X"));
    portal->changeKeys(session, kId, QStringLiteral("Meta+S"));
    ASSERT_TRUE(waitUntil([&] { return shortcut.status().state == State::Bound; }));
    EXPECT_EQ(shortcut.status().boundAs, QStringLiteral("Meta+S"));
}

TEST_F(PortalShortcut, APortalThatNamesRequestsOfItsOwnIsFollowedThere)
{
    startPortal(true);
    portal->useOwnRequestPaths();
    PortalGlobalShortcut shortcut(program());
    int uses = 0;
    shortcut.setHandler([&](const QString &) { ++uses; });
    ASSERT_TRUE(shortcut.setShortcut(kCtrlAltS));
    // An answer sent before the program listens on the path the portal chose would be missed, so
    // the answers are repeated on each turn of the wait. The shortcut therefore has to cope with
    // hearing the same answer more than once.
    ASSERT_TRUE(waitUntil([&] {
        portal->repeatResponses();
        return shortcut.status().state == State::Bound;
    }));
    const QString session = boundAt(1).session;
    portal->press(session, kId);
    portal->release(session, kId);
    ASSERT_TRUE(waitUntil([&] { return uses == 1; }));
}

TEST_F(PortalShortcut, ASessionGrantedAfterTheCombinationChangedIsClosedUnbound)
{
    startPortal(true);
    PortalGlobalShortcut shortcut(program());
    // Once bound, the portal has said it offers shortcuts: what follows goes to it at once.
    ASSERT_TRUE(shortcut.setShortcut(kCtrlAltS));
    ASSERT_TRUE(waitUntil([&] { return shortcut.status().state == State::Bound; }));
    // Both asked for before this thread can read the portal's answer to the first.
    ASSERT_TRUE(shortcut.setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_E)));
    ASSERT_TRUE(shortcut.setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_D)));

    // The second binding is already the one for D: E got a session, but its combination had been
    // replaced by the time the session was granted, so nothing was bound in it.
    EXPECT_EQ(triggerOf(boundAt(2)), QStringLiteral("CTRL+ALT+d"));
    ASSERT_TRUE(waitUntil([&] { return portal->closedSessions().size() == 2; }));
    const QStringList created = portal->createdSessions();
    // Three sessions, for S, E and D, but only two bindings, for S and D. The first two sessions
    // are closed in the order they were created, and D's stays open. The size is asserted because
    // the next line indexes the list.
    ASSERT_EQ(created.size(), 3);
    EXPECT_EQ(portal->closedSessions(), (QStringList{created[0], created[1]}));
    EXPECT_EQ(portal->bindings().size(), 2);
}

TEST_F(PortalShortcut, TheSessionChoosesTheShortcutAndOnlyAPortalThatOffersOneIsAvailable)
{
    enum class Portal { WithShortcuts, WithoutThem, None };
    enum class Kind { Portal, KeyGrab };
    // The two flags of `session` are `wayland` and then `x11Display`. Under Wayland the portal is
    // chosen even where an X11 display exists and the portal can't help: there is no falling back
    // to the key grab.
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
        {"Wayland with X11, a portal without them", {true, true}, Portal::WithoutThem, Kind::Portal, false},
        {"Wayland with X11, no portal", {true, true}, Portal::None, Kind::Portal, false},
        {"no Wayland: the portal is not asked", {false, false}, Portal::WithShortcuts, Kind::KeyGrab, false},
    };
    for (const auto &test : cases) {
        // Takes the last case's portal off the bus also when this case starts none; otherwise "no
        // portal" would find the one before it.
        portal.reset();
        if (test.portalOnBus != Portal::None)
            startPortal(test.portalOnBus == Portal::WithShortcuts);
        const std::unique_ptr<GlobalShortcut> shortcut = desktopGlobalShortcut(test.session, program());
        const bool isPortal = dynamic_cast<PortalGlobalShortcut *>(shortcut.get()) != nullptr;
        EXPECT_EQ(isPortal, test.kind == Kind::Portal) << test.desktop;
        EXPECT_EQ(dynamic_cast<XcbGlobalShortcut *>(shortcut.get()) != nullptr, test.kind == Kind::KeyGrab)
            << test.desktop;
        // This suite runs off-screen: the key grab has no X11 display to grab on. The portal's
        // answer comes later.
        EXPECT_TRUE(waitUntil([&] { return shortcut->isAvailable() == test.available; })) << test.desktop;
        // Asked only after the wait above, because a portal shortcut accepts a combination for as
        // long as the portal hasn't answered. Once it is known to be unavailable, `setShortcut`
        // returns false.
        EXPECT_EQ(shortcut->setShortcut(kCtrlAltS), test.available) << test.desktop;
    }
}

// Whether the portal offers shortcuts is asked without waiting: until it answers, the
// combination waits, and it is bound once the portal says yes.
TEST_F(PortalShortcut, TheCombinationWaitsForThePortalToSayItOffersShortcuts)
{
    startPortal(true);
    // Comes before the shortcut is built, so that its question can't be answered before the checks
    // below.
    portal->holdVersionQuestions();
    PortalGlobalShortcut shortcut(program());
    // An unanswered question counts as available, so the combination can be set already.
    EXPECT_TRUE(shortcut.isAvailable());
    ASSERT_TRUE(shortcut.setShortcut(kCtrlAltS));
    EXPECT_EQ(shortcut.status().state, State::Waiting);
    EXPECT_TRUE(portal->createdSessions().isEmpty());

    portal->releaseVersionQuestions();
    // `setShortcut` isn't called again: the combination kept from the first call is what gets
    // bound once the answer is in.
    EXPECT_EQ(triggerOf(boundAt(1)), QStringLiteral("CTRL+ALT+s"));
    EXPECT_TRUE(waitUntil([&] { return shortcut.status().state == State::Bound; }));
}

TEST_F(PortalShortcut, APortalThatNeverSaysWhetherItOffersShortcutsIsGivenUpWithASentence)
{
    startPortal(true);
    portal->holdVersionQuestions();
    // Only the limit for the question is shortened; the other limits keep their defaults.
    PortalGlobalShortcut shortcut(program(), {.question = std::chrono::milliseconds(100)});
    ASSERT_TRUE(shortcut.setShortcut(kCtrlAltS));
    ASSERT_TRUE(waitUntil([&] { return shortcut.status().state == State::Failed; }));
    // The same sentence as for a binding that is never answered, but here the shortcut also stops
    // being available, and no session was ever asked for.
    EXPECT_EQ(shortcut.status().problem, QStringLiteral("Your desktop didn't answer in time."));
    EXPECT_FALSE(shortcut.isAvailable());
    EXPECT_TRUE(portal->createdSessions().isEmpty());
}

TEST(DesktopSessionOf, AWaylandSessionIsOneWhateverDisplayQtDrawsOn)
{
    // Either sign is enough for Wayland: a display name, or a session type of "wayland"; the third
    // and fourth cases each have only one of them. `x11Display` depends on Qt's platform alone and
    // is true for "xcb", so under XWayland both flags are set.
    const struct {
        const char *session;
        const char *qtPlatform;
        const char *waylandDisplay;
        const char *sessionType;
        DesktopSession expected;
    } cases[] = {
        {"native Wayland", "wayland", "wayland-0", "wayland", {.wayland = true, .x11Display = false}},
        {"XWayland", "xcb", "wayland-0", "wayland", {.wayland = true, .x11Display = true}},
        {"XWayland, the display's name not passed on", "xcb", "", "wayland", {.wayland = true, .x11Display = true}},
        {"XWayland, no login session", "xcb", "wayland-1", "", {.wayland = true, .x11Display = true}},
        {"X11", "xcb", "", "x11", {.wayland = false, .x11Display = true}},
        {"X11 without a login session", "xcb", "", "", {.wayland = false, .x11Display = true}},
        {"off-screen", "offscreen", "", "tty", {.wayland = false, .x11Display = false}},
    };
    // The three values are passed in as arguments, so the cases don't depend on the session the
    // tests themselves run in.
    for (const auto &test : cases)
        EXPECT_EQ(DesktopSession::of(QLatin1String(test.qtPlatform), QLatin1String(test.waylandDisplay),
                                     QLatin1String(test.sessionType)),
                  test.expected)
            << test.session;
}

} // namespace
} // namespace stashwick::test
