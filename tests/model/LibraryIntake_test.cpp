// Opening the library at start-up and taking shared links from the inbox.
#include "core/AtomicFile.h"
#include "core/ShareInbox.h"
#include "tests/support/model/ModelFixture.h"
#include "tests/support/model/ModelStore.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

namespace stashwick::test {
namespace {

const char *kFirst = "https://www.tiktok.com/@maker/video/7300000000000000001";
const char *kSecond = "https://www.tiktok.com/@maker/video/7300000000000000002";
const char *kTyped = "https://www.tiktok.com/@maker/video/7300000000000000003";

class LibraryIntakeTest : public ModelTest {
protected:
    // Writes an inbox entry created at the given time (seconds after the reference date).
    QUuid share(const char *address, double createdAt)
    {
        const QUuid id = QUuid::createUuid();
        ShareInbox::Entry entry{id, link(address), TimePoint{createdAt}};
        // Whole or not at all, as the share command writes: the model may be reading the folder.
        QDir().mkpath(ShareInbox::inboxFolder(inboxRoot()));
        writeFileAtomically(ShareInbox::inboxFolder(inboxRoot()) + "/" + uuidText(id) + ".json",
                            QJsonDocument(entry.toJson()).toJson());
        return id;
    }
    bool isPending(const QUuid &id) const
    {
        return QFile::exists(ShareInbox::inboxFolder(inboxRoot()) + "/" + uuidText(id) + ".json");
    }
};

TEST_F(LibraryIntakeTest, AMissingLibraryFileLoadsAnEmptyLibraryOnce)
{
    load();
    EXPECT_TRUE(model->isLibraryLoaded());
    EXPECT_FALSE(model->libraryUnavailable());
    EXPECT_TRUE(model->library().items.isEmpty());
    const auto store = ModelStore::of(*model);
    model->loadLibrary();
    QCoreApplication::processEvents();
    EXPECT_EQ(ModelStore::of(*model), store) << "a second load does nothing";
}

TEST_F(LibraryIntakeTest, ALibraryOfAnotherVersionIsUnavailableAndTheInboxIsLeftAlone)
{
    dir.write("library/library.json", R"({"version": 2, "items": [], "collections": []})");
    const QUuid entry = share(kFirst, 10);
    load();
    EXPECT_TRUE(model->libraryUnavailable());
    EXPECT_FALSE(model->isLibraryLoaded());
    EXPECT_FALSE(ModelStore::of(*model));
    EXPECT_TRUE(model->saveState().is<SaveState::Idle>());
    EXPECT_TRUE(isPending(entry));
    EXPECT_FALSE(model->quickSave(link(kFirst)));
}

TEST_F(LibraryIntakeTest, SharedLinksAreSavedOldestFirstOneAfterTheOther)
{
    const QUuid newer = share(kSecond, 20);
    const QUuid older = share(kFirst, 10);
    load();
    waitUntil([&] { return inspects.count() == 1; });
    EXPECT_TRUE(model->saveState().is<SaveState::Resolving>());
    EXPECT_TRUE(model->isSaveSheetPresented());
    EXPECT_EQ(inspects.input(0), link(kFirst));

    const SavePipeline::Prepared prepared = video(link(kFirst));
    inspects.succeed(0, prepared);
    waitUntil([&] { return downloads.count() == 1; });
    downloads.succeed(0, staged(prepared));
    waitFor<SaveState::Saved>("the older link saved");
    EXPECT_FALSE(isPending(older));
    EXPECT_TRUE(isPending(newer));
    EXPECT_EQ(inspects.count(), 1) << "the newer entry waits for the dismissal";

    model->dismissSaveSheet();
    waitUntil([&] { return inspects.count() == 2; });
    EXPECT_TRUE(model->saveState().is<SaveState::Resolving>());
    EXPECT_EQ(inspects.input(1), link(kSecond));
}

// Any program of the user can fill the inbox: the window's thread never reads it. The call
// returns before anything of the inbox has been read, and the attempt starts once it has.
TEST_F(LibraryIntakeTest, TheInboxIsReadAwayFromTheWindowsThread)
{
    load();
    finishWorkers(); // the look into the empty inbox that the load started
    share(kFirst, 10);
    model->checkShareInbox();
    EXPECT_FALSE(model->isSaveSheetPresented());
    EXPECT_TRUE(model->saveState().is<SaveState::Idle>());
    waitUntil([&] { return inspects.count() == 1; });
    EXPECT_EQ(inspects.input(0), link(kFirst));
    EXPECT_TRUE(model->isSaveSheetPresented());
}

// A link shared while the inbox is being read, which that reading may have missed.
TEST_F(LibraryIntakeTest, ALinkSharedWhileTheInboxIsReadIsTaken)
{
    load();
    share(kFirst, 10);
    model->checkShareInbox();
    waitUntil([&] { return inspects.count() == 1; });
    EXPECT_EQ(inspects.input(0), link(kFirst));
}

// What was put on show while the inbox was read keeps its place: the entry waits.
TEST_F(LibraryIntakeTest, ALinkFieldOpenedWhileTheInboxIsReadKeepsItsPlace)
{
    load();
    finishWorkers();
    const QUuid entry = share(kFirst, 10);
    model->checkShareInbox();
    model->beginEntering();
    finishWorkers();
    EXPECT_TRUE(model->saveState().is<SaveState::Entering>());
    EXPECT_EQ(inspects.count(), 0);
    EXPECT_TRUE(isPending(entry));
}

TEST_F(LibraryIntakeTest, AFailedSharedLinkHoldsTheInboxUntilDismissed)
{
    const QUuid first = share(kFirst, 10);
    const QUuid second = share(kSecond, 20);
    load();
    waitUntil([&] { return inspects.count() == 1; });
    inspects.fail(0, LinkVideoError::videoUnavailable());
    waitFor<SaveState::Failed>("failed");
    model->checkShareInbox();
    EXPECT_EQ(inspects.count(), 1);
    EXPECT_TRUE(isPending(first));

    model->dismissSaveSheet();
    EXPECT_FALSE(isPending(first)) << "dismissing removes the entry";
    EXPECT_TRUE(isPending(second));
    waitUntil([&] { return inspects.count() == 2; });
}

TEST_F(LibraryIntakeTest, ASharedLinkAlreadySavedEndsSavedAndLeavesTheInbox)
{
    load();
    saveThrough(link(kFirst));
    model->dismissSaveSheet();
    const QUuid entry = share(kFirst, 10);
    model->checkShareInbox();
    waitUntil([&] { return inspects.count() == 2; });
    inspects.succeed(1, video(link(kFirst)));
    waitFor<SaveState::Saved>("saved");
    EXPECT_FALSE(isPending(entry));
    EXPECT_EQ(downloads.count(), 1);
}

TEST_F(LibraryIntakeTest, TheInboxWaitsWhileAnAttemptIsOnShowOrBusy)
{
    load();
    model->beginEntering();
    const QUuid entry = share(kFirst, 10);
    model->checkShareInbox();
    EXPECT_TRUE(model->saveState().is<SaveState::Entering>());
    model->submit(kTyped);
    model->checkShareInbox();
    waitUntil([&] { return inspects.count() == 1; });
    QCoreApplication::processEvents();
    EXPECT_EQ(inspects.count(), 1);
    EXPECT_EQ(inspects.input(0), link(kTyped));
    EXPECT_TRUE(isPending(entry));
}

// A typed or quick-saved link that replaces a shared link's attempt never saved that
// shared link, so its entry must stay in the inbox for a later attempt.
TEST_F(LibraryIntakeTest, ALinkThatReplacesASharedAttemptKeepsTheSharedEntry)
{
    const QUuid entry = share(kFirst, 10);
    load();
    waitUntil([&] { return inspects.count() == 1; });
    model->submit(kTyped);
    waitUntil([&] { return inspects.count() == 2; });
    const SavePipeline::Prepared typed = video(link(kTyped));
    inspects.succeed(1, typed);
    waitFor<SaveState::Ready>("ready");
    model->save();
    waitUntil([&] { return downloads.count() == 1; });
    downloads.succeed(0, staged(typed));
    waitFor<SaveState::Saved>("the typed link saved");
    EXPECT_TRUE(isPending(entry));

    model->dismissSaveSheet();
    EXPECT_TRUE(isPending(entry)) << "dismissing the typed link's attempt is not the entry's";
    waitUntil([&] { return inspects.count() == 3; });
    EXPECT_EQ(inspects.input(2), link(kFirst)) << "the entry comes back";
}

TEST_F(LibraryIntakeTest, AQuickSaveThatReplacesASharedAttemptKeepsTheSharedEntry)
{
    load();
    model->beginEntering();
    const QUuid entry = share(kFirst, 10);
    // Dismissing the sheet inside the quick save looks into the inbox; the entry it finds
    // comes back to a quick save on show, and waits.
    EXPECT_TRUE(model->quickSave(link(kTyped)));
    waitUntil([&] { return inspects.count() == 1; });
    EXPECT_EQ(inspects.input(0), link(kTyped));
    const SavePipeline::Prepared typed = video(link(kTyped));
    inspects.succeed(0, typed);
    waitUntil([&] { return downloads.count() == 1; });
    downloads.succeed(0, staged(typed));
    waitFor<SaveState::Saved>("the quick-saved link saved");
    EXPECT_TRUE(isPending(entry));

    model->dismissSaveSheet();
    waitUntil([&] { return inspects.count() == 2; });
    EXPECT_EQ(inspects.input(1), link(kFirst)) << "the entry comes back";
}

} // namespace
} // namespace stashwick::test
