// Importing local files, and the history and library edits the windows ask for.
#include "core/LibraryError.h"
#include "model/FailureMessages.h"
#include "net/LinkVideoError.h"
#include "platform/FileSystem.h"
#include "platform/MachineFacts.h"
#include "tests/core/LibraryTestSupport.h"
#include "tests/support/TestItems.h"
#include "tests/support/model/ModelFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>
#include <atomic>
#include <future>

namespace stashwick::test {
namespace {

const char *kFirst = "https://www.tiktok.com/@maker/video/7300000000000000001";
const char *kSecond = "https://www.tiktok.com/@maker/video/7300000000000000002";

class ImportTest : public ModelTest {
protected:
    // The import stage's result for a staged file: the item's media directly in staging.
    SavePipeline::Downloaded imported(const ImportCall &call) const
    {
        const QUuid id = QUuid::createUuid();
        const QString file = call.root + "/" + uuidText(id) + ".mp4";
        QFile::copy(call.stagedFile, file);
        QDir(QFileInfo(call.stagedFile).absolutePath()).removeRecursively();
        const SavedItem item = savedItem({.id = id,
                                          .caption = QStringLiteral("clip"),
                                          .width = 2,
                                          .height = 2,
                                          .byteCount = 64,
                                          .createdAt = TimePoint::now()});
        return {item, file, std::nullopt, std::nullopt};
    }
};

TEST_F(ImportTest, AnImportEndsSavedWithoutHistoryOrCopy)
{
    load();
    ASSERT_TRUE(model->importFile(stageInFolder()));
    EXPECT_TRUE(model->saveState().is<SaveState::Importing>());
    EXPECT_TRUE(model->isSaveSheetPresented());
    waitUntil([&] { return imports.count() == 1; });
    const SavePipeline::Downloaded result = imported(imports.input(0));
    imports.succeed(0, result);
    waitFor<SaveState::Saved>("saved");
    EXPECT_EQ(model->saveState().get<SaveState::Saved>()->item.id, result.item.id);
    ASSERT_EQ(model->library().items.size(), 1);
    EXPECT_TRUE(stagingEntries().isEmpty());
    EXPECT_TRUE(exporter.exported.empty());
    EXPECT_TRUE(storedHistory().isEmpty());
    EXPECT_TRUE(model->history().isEmpty());
}

TEST_F(ImportTest, AnUnplayableFileFailsAndLeavesNothingStaged)
{
    load();
    ASSERT_TRUE(model->importFile(stageInFolder()));
    waitUntil([&] { return imports.count() == 1; });
    imports.fail(0, LinkVideoError::notAVideo());
    waitFor<SaveState::Failed>("failed");
    EXPECT_EQ(model->saveState().get<SaveState::Failed>()->message,
              "Stashwick can't play this file. Choose a video or audio file.");
    EXPECT_EQ(model->saveState().get<SaveState::Failed>()->retry, std::nullopt);
    EXPECT_TRUE(stagingEntries().isEmpty());
    EXPECT_TRUE(QDir(stagingFolder()).exists());
    model->retry();
    EXPECT_TRUE(model->saveState().is<SaveState::Failed>()) << "an import has no link to retry";
}

TEST_F(ImportTest, AStagedFileDirectlyInStagingLeavesTheStagingFolder)
{
    load();
    ASSERT_TRUE(model->importFile([](const QString &staging, const CancellationToken &) {
        QFile file(staging + "/loose.mov");
        file.open(QIODevice::WriteOnly);
        file.write("x");
        return file.fileName();
    }));
    waitUntil([&] { return imports.count() == 1; });
    imports.fail(0, LinkVideoError::unsupportedLink());
    waitFor<SaveState::Failed>("failed");
    EXPECT_EQ(model->saveState().get<SaveState::Failed>()->message, "Couldn't add this file.");
    EXPECT_TRUE(stagingEntries().isEmpty());
    EXPECT_TRUE(QDir(stagingFolder()).exists());
}

TEST_F(ImportTest, BeginningANewEntryAbandonsTheImportAndDeletesItsLateResult)
{
    load();
    ASSERT_TRUE(model->importFile(stageInFolder()));
    waitUntil([&] { return imports.count() == 1; });
    model->beginEntering();
    EXPECT_TRUE(model->saveState().is<SaveState::Entering>());
    imports.succeed(0, imported(imports.input(0)));
    waitUntil([&] { return stagingEntries().isEmpty(); }, "the late import's removal");
    EXPECT_TRUE(model->saveState().is<SaveState::Entering>());
    EXPECT_TRUE(model->library().items.isEmpty());
}

TEST_F(ImportTest, AnImportRecordsAReadyAttemptFirstAndIsRefusedWhileBusy)
{
    load();
    model->saveAgain(link(kFirst));
    waitUntil([&] { return inspects.count() == 1; });
    EXPECT_FALSE(model->importFile(stageInFolder())) << "resolving";
    inspects.succeed(0, video(link(kFirst)));
    waitFor<SaveState::Ready>("ready");
    ASSERT_TRUE(model->importFile(stageInFolder()));
    EXPECT_TRUE(model->saveState().is<SaveState::Importing>());
    settleHistory(1);
    EXPECT_EQ(model->history().first().outcome, HistoryEntry::Outcome::notSaved);
}

using EditTest = ModelTest;

void expectLibraryError(const std::exception_ptr &error)
{
    ASSERT_TRUE(error);
    EXPECT_THROW(std::rethrow_exception(error), LibraryError);
}

TEST_F(EditTest, DeletedHistoryEntriesLeaveTheListAtOnce)
{
    load();
    saveThrough(link(kFirst));
    model->dismissSaveSheet();
    saveThrough(link(kSecond));
    settleHistory(2);
    const QUuid gone = model->history().first().id;
    model->deleteHistory({gone});
    ASSERT_EQ(model->history().size(), 1);
    EXPECT_EQ(model->history().first().source, link(kFirst));
    settleHistory(1);
}

TEST_F(EditTest, DeletingItemsRemovesTheirHistoryAndForgetsTheirCopies)
{
    load();
    const SavedItem item = saveThrough(link(kFirst));
    settleHistory(1);
    EXPECT_FALSE(finish(model->deleteItems({item.id})));
    EXPECT_TRUE(model->library().items.isEmpty());
    ASSERT_EQ(exporter.pruned.size(), 1u);
    EXPECT_EQ(exporter.pruned[0], QSet<QUuid>{item.id});
    settleHistory(0);
}

TEST_F(EditTest, ACollectionWithAnInvalidNameFailsWithoutARefresh)
{
    load();
    int refreshes = 0;
    QObject::connect(model.get(), &AppModel::libraryChanged, [&] { ++refreshes; });
    expectLibraryError(finish(model->createCollection(QString(81, 'x'), {})));
    EXPECT_EQ(refreshes, 0);
    EXPECT_FALSE(finish(model->createCollection("Trips", {})));
    EXPECT_EQ(refreshes, 1);
    ASSERT_EQ(model->library().collections.size(), 1);
    EXPECT_EQ(model->library().collections.first().name, "Trips");
}

TEST_F(EditTest, ARefreshThatFinishesLateNeverBringsBackAnOlderLibrary)
{
    load();
    const SavedItem first = saveThrough(link(kFirst));
    model->dismissSaveSheet();
    const SavedItem second = saveThrough(link(kSecond));
    // The first edit's read of the library is held back until the second edit has ended.
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    std::atomic<int> reads{0};
    model->setLibraryReader([&reads, released](LibraryStore &store) {
        LibrarySnapshot library = store.snapshot();
        if (reads++ == 0)
            released.wait();
        return library;
    });

    QCoro::Task<> firstEdit = model->deleteItems({first.id});
    waitUntil([&] { return reads == 1; }, "the first edit's read");
    EXPECT_FALSE(finish(model->deleteItems({second.id})));
    EXPECT_TRUE(model->library().items.isEmpty());

    release.set_value();
    EXPECT_FALSE(finish(std::move(firstEdit)));
    EXPECT_TRUE(model->library().items.isEmpty()) << "the older read, which still held the second item, was shown";
}

// The library folder removed while the program runs (or its disk gone): the edit says so,
// not that space is short, and the windows stop showing the items as if they were there.
TEST_F(EditTest, AnEditAfterTheLibraryFolderIsGoneMarksTheLibraryUnavailable)
{
    load();
    const SavedItem item = saveThrough(link(kFirst));
    int unavailable = 0;
    QObject::connect(model.get(), &AppModel::libraryUnavailableChanged, [&] { ++unavailable; });
    removeQuietly(libraryRoot());
    const std::exception_ptr error = finish(model->deleteItems({item.id}));
    ASSERT_TRUE(error);
    EXPECT_TRUE(libraryErrorMessage(error).contains("folder is gone"));
    EXPECT_TRUE(model->libraryUnavailable());
    EXPECT_EQ(unavailable, 1);
}

// A save that finds the library folder gone, whether its download could not write into the
// staging folder (which reads as a full disk) or its commit found no folder to move into:
// the same sentence as an edit's, and the library marked unavailable.
TEST_F(EditTest, ASaveAfterTheLibraryFolderIsGoneSaysSoAndMarksTheLibraryUnavailable)
{
    for (const bool downloadFails : {true, false}) {
        model = std::make_unique<AppModel>(operations(), preferences, places());
        QDir().mkpath(libraryRoot());
        load();
        const SavePipeline::Prepared prepared = quickSaveToDownload(link(kSecond));
        const SavePipeline::Downloaded result = staged(prepared);
        removeQuietly(libraryRoot());
        if (downloadFails)
            downloads.fail(downloads.count() - 1, LinkVideoError::insufficientStorage());
        else
            downloads.succeed(downloads.count() - 1, result);
        waitFor<SaveState::Failed>("failed");
        const QString message = model->saveState().get<SaveState::Failed>()->message;
        EXPECT_TRUE(message.contains("folder is gone")) << message.toStdString();
        EXPECT_FALSE(message.contains("space")) << message.toStdString();
        EXPECT_TRUE(model->libraryUnavailable());
        EXPECT_EQ(model->libraryProblem(), LibraryError::Case::LibraryUnavailable);
    }
}

// With no library open an edit fails, and says why: the library is still opening, waits for
// another copy of the program to finish with it, or could not be opened at all. The window
// shows the same: nothing counted before the library is read, and the wait for the other copy.
TEST_F(EditTest, EditsWithoutAnOpenLibrarySayWhy)
{
    struct Case {
        const char *name;
        std::function<void()> before;
        NoLibraryOpen::Why why;
        const char *sentence;
    };
    std::optional<LibraryLock::Held> anotherCopysTurn;
    const Case cases[] = {
        {"not loaded yet", [] {}, NoLibraryOpen::Why::Loading, "Your library is still opening. Try again in a moment."},
        {"another copy has the library",
         [&] {
             QDir().mkpath(libraryRoot());
             anotherCopysTurn.emplace(LibraryLock(libraryRoot()).hold());
             model->loadLibrary();
             waitUntil([&] { return model->isWaitingForLibrary(); }, "the wait for the other copy");
         },
         NoLibraryOpen::Why::WaitingForAnotherCopy,
         "Another copy of Stashwick is using your library. Try again once your items are shown here."},
        {"the library could not be opened",
         [&] {
             QFile file(libraryRoot() + "/library.json");
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write("{");
             file.close();
             load();
         },
         NoLibraryOpen::Why::Unavailable, "Stashwick couldn't open your library, so it can't change it."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        model = std::make_unique<AppModel>(operations(), preferences, places());
        c.before();
        EXPECT_FALSE(model->isLibraryLoaded());
        const QUuid someID = QUuid::createUuid();
        for (const std::exception_ptr &error :
             {finish(model->deleteItems({someID})), finish(model->createCollection("Trips", {})),
              finish(model->renameCollection(someID, "Trips")), finish(model->deleteCollection(someID)),
              finish(model->addToCollection({someID}, someID)), finish(model->removeFromCollection({someID}, someID)),
              finish(model->saveTranscript(Transcript(), someID)), finish(model->writeLibraryBack())}) {
            ASSERT_TRUE(error);
            try {
                std::rethrow_exception(error);
            } catch (const NoLibraryOpen &noLibrary) {
                EXPECT_EQ(noLibrary.why(), c.why);
            } catch (...) {
                ADD_FAILURE() << "not NoLibraryOpen";
            }
            EXPECT_EQ(libraryErrorMessage(error), c.sentence);
        }
        if (anotherCopysTurn) {
            anotherCopysTurn.reset();
            waitUntil([&] { return model->isLibraryLoaded(); }, "the load once the other copy let go");
            EXPECT_FALSE(model->isWaitingForLibrary());
        }
    }
}

// This copy's lease on a shared folder was taken for ended (its computer slept) and another
// copy holds the library now: the next edit is refused before it writes, says which copy
// took over, and the library is marked as held by it, so that the windows say so too.
TEST_F(EditTest, AnEditAfterAnotherCopyTookTheLibraryOverIsRefusedAndSaysWhich)
{
    leaseAsOnAShare();
    load();
    finish(model->createCollection("Before", {}));
    const QByteArray before = test::readAll(libraryRoot() + "/library.json");
    letACopyOnDeskTakeOver();

    const std::exception_ptr error = finish(model->createCollection("After", {}));
    ASSERT_TRUE(error);
    EXPECT_EQ(libraryErrorMessage(error), "Stashwick on the computer \u201cdesk\u201d took over this library, so "
                                          "nothing more is changed here. Everything you saved before is kept.");
    EXPECT_EQ(test::readAll(libraryRoot() + "/library.json"), before);
    EXPECT_TRUE(model->libraryUnavailable());
    ASSERT_TRUE(model->copyElsewhere());
    EXPECT_EQ(model->copyElsewhere()->computer, "desk");
    EXPECT_TRUE(model->copyElsewhere()->tookOver);
}

// This copy's lease on a shared folder, whose wait for another copy's renewal is short.
void leaseOnAShareWaitingBriefly(AppModel &model, const QString &root)
{
    LibraryLease::Surroundings shared;
    shared.onLocalFileSystem = [](const QString &) { return false; };
    model.setLibraryLease(
        std::make_shared<LibraryLease>(root,
                                       LibraryLease::Timing{.renewEvery = std::chrono::milliseconds(20),
                                                            .renewedWithin = std::chrono::milliseconds(200)},
                                       shared));
}

// A copy on another computer stopped renewing its lease (its lid closed) and may be stalled
// inside a commit: the start that takes the library over removes that commit's new file, so
// that its rename, when it goes on, cannot put it over what this copy writes.
TEST_F(EditTest, AStartThatTakesTheLibraryOverEndsTheWritesOfTheCopyItTookItFrom)
{
    QDir().mkpath(libraryRoot());
    const QString pending = libraryRoot() + "/.library.json.stalled.tmp";
    for (const QString &path : {libraryRoot() + "/" + LibraryLease::filePrefix() + "other", pending}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(QJsonObject{{"computer", "desk"}, {"machine", "desk machine"}}).toJson());
    }
    leaseOnAShareWaitingBriefly(*model, libraryRoot());
    load();
    EXPECT_TRUE(model->isLibraryLoaded());
    EXPECT_FALSE(QFile::exists(pending)) << "the other copy's commit may still put its file in place";
}

// A copy in another container of this computer renews its lease on the shared folder, under
// this computer's own name: the wait for it says it runs elsewhere on this computer, never that
// it runs on a computer of this one's name.
TEST_F(EditTest, AWaitForACopyInAnotherContainerHereDoesNotNameThisComputerAsAnother)
{
    QDir().mkpath(libraryRoot());
    {
        QFile file(libraryRoot() + "/" + LibraryLease::filePrefix() + "other");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(QJsonObject{{"computer", QSysInfo::machineHostName()},
                                             {"machine", machineId()},
                                             {"boot", bootId()},
                                             {"processes", "pid:[another container]"},
                                             {"process", 1},
                                             {"started", 1}})
                       .toJson());
    }
    // Not renewed, its lease is given up after a short wait and the library opens.
    leaseOnAShareWaitingBriefly(*model, libraryRoot());
    std::optional<CopyElsewhere> waitedFor;
    QObject::connect(model.get(), &AppModel::isWaitingForLibraryChanged, [&] {
        if (model->isWaitingForLibrary())
            waitedFor = model->copyElsewhere();
    });
    load();
    ASSERT_TRUE(waitedFor);
    EXPECT_TRUE(waitedFor->onThisComputer);
    EXPECT_EQ(whereCopyRuns(waitedFor->computer, waitedFor->onThisComputer),
              "elsewhere on this computer (in another container, or through another folder)");
}

// Another program damages or removes the library file while the program runs: the edit is
// refused for what happened, the library shown stays, and the user can have it written back,
// after which edits land again.
TEST_F(EditTest, ALibraryFileDamagedOrRemovedElsewhereCanBeWrittenBack)
{
    const struct {
        const char *name;
        std::function<void(const QString &path)> spoil;
        const char *sentence;
    } cases[] = {
        {"damaged", [](const QString &path) { ASSERT_TRUE(QFile::resize(path, 10)); },
         "Another program damaged your library file, so Stashwick didn't change it."},
        {"removed", [](const QString &path) { ASSERT_TRUE(QFile::remove(path)); },
         "Another program removed your library file, so Stashwick didn't change it."},
    };
    load();
    const SavedItem item = saveThrough(link(kFirst));
    int offers = 0;
    QObject::connect(model.get(), &AppModel::offersLibraryWriteBackChanged, [&] { ++offers; });
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const LibrarySnapshot shown = model->library();
        c.spoil(libraryRoot() + "/library.json");
        const std::exception_ptr error = finish(model->createCollection("Trips", {item.id}));
        ASSERT_TRUE(error);
        EXPECT_EQ(libraryErrorMessage(error), c.sentence);
        EXPECT_TRUE(model->offersLibraryWriteBack());
        EXPECT_FALSE(model->libraryUnavailable());
        EXPECT_EQ(model->library(), shown);

        EXPECT_FALSE(finish(model->writeLibraryBack()));
        EXPECT_FALSE(model->offersLibraryWriteBack());
        EXPECT_EQ(LibrarySnapshot::fromFileContents(test::readAll(libraryRoot() + "/library.json")), shown);
        EXPECT_FALSE(finish(model->createCollection("Trips", {item.id})));
        EXPECT_EQ(model->library().collections.size(), shown.collections.size() + 1);
    }
    EXPECT_EQ(offers, 4);
}

TEST_F(EditTest, SavingAgainIsRefusedWhileTheSheetIsShown)
{
    load();
    model->beginEntering();
    model->saveAgain(link(kFirst));
    EXPECT_TRUE(model->saveState().is<SaveState::Entering>());
    model->dismissSaveSheet();
    model->saveAgain(link(kFirst));
    EXPECT_TRUE(model->saveState().is<SaveState::Resolving>());
    EXPECT_TRUE(model->isSaveSheetPresented());
}

TEST_F(EditTest, ACopiedLinkIsMarkedAsHandled)
{
    QString copied;
    model->setClipboardWriter([&](const QString &text) {
        copied = text;
        return std::int64_t(42);
    });
    model->copyLink(link(kFirst).url());
    EXPECT_EQ(copied, QString(kFirst));
    EXPECT_EQ(model->handledClipboardChange(), 42);
}

} // namespace
} // namespace stashwick::test
