// Links the share command hands over while another attempt is on hand: none waits in the inbox,
// unseen, behind an attempt that has finished.
#include "core/ShareInbox.h"
#include "net/LinkVideoError.h"
#include "platform/instance/InstanceChannel.h"
#include "tests/shell/ShellFixture.h"

#include <QScopeGuard>
#include <chrono>
#include <future>

namespace stashwick::test {
namespace {

const QString kFirst = QStringLiteral("https://www.tiktok.com/@maker/video/7301234567890123456");
const QString kSecond = QStringLiteral("https://www.tiktok.com/@maker/video/7301234567890123457");

class SharedLinks : public ShellTest {
protected:
    Application &start()
    {
        acceptTermsBeforeLaunch();
        Application &app = compose();
        app.finishLaunching({"stashwick"});
        EXPECT_TRUE(waitUntil([&] { return app.services().model().isLibraryLoaded(); }));
        return app;
    }
    void share(const QString &link)
    {
        ShareInbox::enqueue(SourceLink::fromText(link), appFolder());
        askToTakeSharedLinks();
    }
    void askToTakeSharedLinks()
    {
        ASSERT_TRUE(whileEventsRun(
            [this] { return InstanceChannel::send(socketPath(), InstanceChannel::Request::TakeSharedLinks); }));
    }
    bool inspectedLinks(const QStringList &links) const
    {
        return waitUntil([&] { return inspected->links() == links; });
    }
};

TEST_F(SharedLinks, ALinkSharedWhileAFailedAttemptIsHeldIsTakenAtOnce)
{
    AppModel &model = start().services().model();
    share(kFirst);
    ASSERT_TRUE(inspectedLinks({kFirst}));
    ASSERT_TRUE(waitUntil([&] { return model.saveState().is<SaveState::Failed>(); }));
    ASSERT_TRUE(model.isSaveSheetPresented()) << "the failure is held for the panel";

    share(kSecond);
    EXPECT_TRUE(inspectedLinks({kFirst, kSecond})) << "the shared link waits behind the failure";
}

// The inbox may be read between the share command's writing a link and its request to take
// it: the request then comes for the attempt's own link, whose failure stays held.
TEST_F(SharedLinks, TheRequestForALinkAlreadyTakenLeavesItsFailureHeld)
{
    ShareInbox::enqueue(SourceLink::fromText(kFirst), appFolder());
    AppModel &model = start().services().model();
    ASSERT_TRUE(inspectedLinks({kFirst}));
    ASSERT_TRUE(waitUntil([&] { return model.saveState().is<SaveState::Failed>(); }));

    askToTakeSharedLinks();
    EXPECT_TRUE(model.saveState().is<SaveState::Failed>());
    EXPECT_TRUE(model.isSaveSheetPresented()) << "no other link waits in the inbox";

    share(kSecond);
    EXPECT_TRUE(inspectedLinks({kFirst, kSecond})) << "a link shared later still goes first";
}

TEST_F(SharedLinks, ALinkSharedWhileAnAttemptRunsIsTakenOnceItHasFinished)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Whatever the test finds, the pipeline's thread is not left waiting.
    const auto releaseAtLast = qScopeGuard([&] {
        if (released.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            release.set_value();
    });
    prepare = [released](const SourceLink &link) -> SavePipeline::Prepared {
        if (link.url().toString() == kFirst)
            released.wait();
        throw LinkVideoError::unsupportedLink();
    };
    AppModel &model = start().services().model();
    share(kFirst);
    ASSERT_TRUE(inspectedLinks({kFirst}));
    share(kSecond);
    ASSERT_TRUE(model.saveState().isBusy());
    release.set_value();
    EXPECT_TRUE(inspectedLinks({kFirst, kSecond}));
}

} // namespace
} // namespace stashwick::test
