/*
 * Drives the updater with a fake controller and counters standing in for the real parts. A factory
 * hands the fake to the updater and leaves a pointer to it in a shared run record, through which
 * the tests raise signals and read counts. The location check is deferred, so its count grows only
 * once events are processed. The location warning is tested apart, with a lambda answering for the
 * mount lookup.
 */
#include "shell/LocationCheck.h"
#include "shell/Updater.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace stashwick {
namespace {

class FakeController : public UpdateController {
public:
    bool canCheckForUpdates() const override { return canCheck; }
    void checkForUpdates() override { ++checks; }
    // The flag is stored before the signal goes out, so a slot that reads canCheckForUpdates()
    // sees the new value. An unchanged value is emitted too, which lets a test send the same state
    // twice.
    void announce(bool value)
    {
        canCheck = value;
        emit canCheckForUpdatesChanged(value);
    }
    bool canCheck = true;
    int checks = 0;
};

TEST(UpdateConfiguration, BothEntriesMustBeNonEmptyTexts)
{
    // A value that is not a text fails even where QVariant could convert it: 42 would become the
    // non-empty text "42", yet the pair must count as incomplete.
    const struct {
        const char *name;
        QVariant key;
        QVariant feed;
        bool complete;
    } cases[] = {
        {"both set", QStringLiteral("key"), QStringLiteral("https://example.com/feed"), true},
        {"no key", QVariant(), QStringLiteral("https://example.com/feed"), false},
        {"empty key", QString(), QStringLiteral("https://example.com/feed"), false},
        {"key not a text", 42, QStringLiteral("https://example.com/feed"), false},
        {"no feed", QStringLiteral("key"), QVariant(), false},
        {"empty feed", QStringLiteral("key"), QString(), false},
        {"feed not a text", QStringLiteral("key"), true, false},
    };
    for (const auto &test : cases)
        EXPECT_EQ((UpdateConfiguration{test.key, test.feed}.isComplete()), test.complete) << test.name;
}

struct UpdaterRun {
    int controllersMade = 0;
    int locationChecks = 0;
    // Not owned: the factory gives the fake away in a unique_ptr. Null until the factory runs, so
    // a test where it never runs must not follow it.
    FakeController *controller = nullptr;
};

Updater::ControllerFactory countingFactory(UpdaterRun &run)
{
    return [&run](const UpdateConfiguration &) {
        ++run.controllersMade;
        auto controller = std::make_unique<FakeController>();
        run.controller = controller.get();
        return controller;
    };
}

TEST(Updater, StartsOneControllerWhenConfiguredAndFollowsItsFlag)
{
    UpdaterRun run;
    Updater updater(UpdateConfiguration{QStringLiteral("key"), QStringLiteral("feed")}, countingFactory(run),
                    [&run] { ++run.locationChecks; });
    updater.start();
    EXPECT_TRUE(updater.canCheck());
    EXPECT_EQ(run.locationChecks, 0) << "the location check waits for the launch step to return";
    QCoreApplication::processEvents();
    EXPECT_EQ(run.locationChecks, 1);

    // The fake emits false twice below, but only the step from true to false may be passed on,
    // hence a count of one.
    QSignalSpy spy(&updater, &Updater::canCheckChanged);
    run.controller->announce(false);
    run.controller->announce(false);
    EXPECT_FALSE(updater.canCheck());
    EXPECT_EQ(spy.count(), 1);

    updater.start();
    QCoreApplication::processEvents();
    EXPECT_EQ(run.controllersMade, 1);
    EXPECT_EQ(run.locationChecks, 2);
    // The fake's flag is still false here, so one recorded check means the request is forwarded
    // without regard to it.
    updater.checkForUpdates();
    EXPECT_EQ(run.controller->checks, 1);
}

TEST(Updater, WithoutConfigurationNeverStartsButStillChecksTheLocation)
{
    UpdaterRun run;
    Updater updater(UpdateConfiguration{QStringLiteral("key"), QString()}, countingFactory(run),
                    [&run] { ++run.locationChecks; });
    updater.start();
    updater.checkForUpdates();
    QCoreApplication::processEvents();
    EXPECT_EQ(run.controllersMade, 0);
    EXPECT_FALSE(updater.hasController());
    EXPECT_FALSE(updater.canCheck());
    EXPECT_EQ(run.locationChecks, 1);
}

TEST(LocationCheck, WarnsOnlyForAReadOnlyPlace)
{
    const struct {
        const char *name;
        std::optional<bool> readOnly;
        bool warns;
    } cases[] = {{"read-only mount", true, true}, {"writable", false, false}, {"unreadable", std::nullopt, false}};
    for (const auto &test : cases) {
        QString asked;
        const auto warning = locationWarning(QStringLiteral("/media/image/stashwick"), [&](const QString &path) {
            asked = path;
            return test.readOnly;
        });
        EXPECT_EQ(warning.has_value(), test.warns) << test.name;
        EXPECT_EQ(asked, "/media/image/stashwick") << test.name;
        if (warning) {
            EXPECT_EQ(warning->title, "Move Stashwick to a Writable Folder");
            EXPECT_TRUE(warning->message.startsWith("Stashwick can't update itself from here."));
        }
    }
    // Needs the test program to lie on a writable mount. An empty answer fails too, since an empty
    // optional does not equal false.
    EXPECT_EQ(mountIsReadOnly(QCoreApplication::applicationFilePath()), false);
}

} // namespace
} // namespace stashwick
