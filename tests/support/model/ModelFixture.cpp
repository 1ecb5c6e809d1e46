/*
 * Runs an AppModel over a library in a temporary folder, with its inspect, download and import
 * stages replaced by calls that block a worker until the test answers them. A save goes through
 * them in steps: the test starts it, waits for a stage's call count to rise, answers that call by
 * its index, and waits for the next stage or state. The waiting happens in the test thread's event
 * loop, where the model picks up its results. Teardown depends on order: blocked workers are
 * released first, then the pool is drained, then the model goes.
 */
#include "tests/support/model/ModelFixture.h"

#include "core/HistoryStore.h"
#include "platform/WorkerPool.h"
#include "tests/support/TestItems.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThreadPool>
#include <QTimer>

namespace stashwick::test {

ModelTest::ModelTest()
{
    // The stages capture this fixture and the exporter is passed by address, so both have to
    // outlive the model. Construction does not wait for a library; a test calls load() for that.
    model = std::make_unique<AppModel>(operations(), preferences, places());
    model->setExporter(&exporter);
}

ModelTest::~ModelTest()
{
    // A blocked worker waits without a time limit, so draining the pool before this call would
    // hang. The drain in turn has to finish before the pending calls are destroyed as members,
    // because workers are still inside them until then.
    cancelPendingCalls();
    finishWorkers();
    model.reset();
}

void ModelTest::cancelPendingCalls()
{
    // All three stages close before any draining starts. A save that moves from one stage to the
    // next during teardown then gets the cancellation at once instead of blocking. Calls already
    // answered keep their answer.
    inspects.cancelAll();
    downloads.cancelAll();
    imports.cancelAll();
}

SavePipeline::Operations ModelTest::operations()
{
    SavePipeline::Operations operations;
    operations.inspect = [this](const SourceLink &source, const CancellationToken &token) {
        return inspects.wait(source, token);
    };
    operations.download = [this](const SavePipeline::Prepared &prepared, SavePipeline::Format format,
                                 const QString &folder, const SavePipeline::ProgressCallback &progress,
                                 const SavePipeline::TransferCallback &transfer, const CancellationToken &token) {
        // The arguments are bundled into one DownloadCall, so a test can fetch them with
        // input(index) and drive the progress and transfer callbacks itself while the worker is
        // still blocked.
        return downloads.wait({prepared, format, folder, progress, transfer}, token);
    };
    operations.importFile = [this](const QString &stagedFile, const QString &root, const CancellationToken &token) {
        return imports.wait({stagedFile, root}, token);
    };
    return operations;
}

void ModelTest::finishWorkers()
{
    // A finished worker has posted its future's result before the pool counts it done.
    do {
        // Calls still pending must be answered or cancelled beforehand: this thread is the one
        // that answers them, and it blocks here. Delivering the events can resume a coroutine that
        // starts another worker, hence the further round while the pool is active.
        workerPool()->waitForDone();
        QCoreApplication::processEvents();
    } while (workerPool()->activeThreadCount() > 0);
}

void ModelTest::load()
{
    model->loadLibrary();
    // Either outcome ends the wait, so a test that needs one of them checks which it got.
    waitUntil([&] { return model->isLibraryLoaded() || model->libraryUnavailable(); }, "the library load");
}

void ModelTest::leaseAsOnAShare()
{
    QDir().mkpath(libraryRoot());
    LibraryLease::Surroundings shared;
    // Answering false for every path makes the temporary folder count as a shared one.
    shared.onLocalFileSystem = [](const QString &) { return false; };
    // One hour is far beyond the 20 seconds a single waitUntil may take.
    model->setLibraryLease(std::make_shared<LibraryLease>(
        libraryRoot(),
        LibraryLease::Timing{.renewEvery = std::chrono::hours(1), .renewedWithin = std::chrono::hours(1)}, shared));
}

void ModelTest::letACopyOnDeskTakeOver() const
{
    // The old lease files go before the new one is written, because its name starts with the same
    // prefix and would match too. The Hidden flag is needed for names the platform treats as
    // hidden, which entryList leaves out otherwise.
    for (const QString &name :
         QDir(libraryRoot()).entryList({LibraryLease::filePrefix() + "*"}, QDir::Hidden | QDir::Files))
        QFile::remove(libraryRoot() + "/" + name);
    QFile other(libraryRoot() + "/" + LibraryLease::filePrefix() + "other");
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    // The text reaches the disk when the QFile is destroyed on return, which flushes and closes
    // it.
    other.write(R"({"computer":"desk","machine":"m","boot":"b","process":1,"started":1})");
}

void ModelTest::waitUntil(const std::function<bool()> &condition, const char *what)
{
    // Sleeps until an event arrives: the model's work reaches this thread as events, and
    // the fake stages post one when a call comes in. The timer is a bound that only a
    // hang reaches; the tests never wait for time to pass.
    QTimer hang;
    // Single-shot, so isActive() turns false once the 20 seconds are over. The timeout is itself
    // an event and so wakes the loop below, which would otherwise sleep on if nothing else
    // arrived.
    hang.setSingleShot(true);
    hang.start(20000);
    // The condition is tested before any event is processed, so one that already holds returns at
    // once. It runs once per round and should have no side effects.
    while (!condition() && hang.isActive())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // Tested once more, so a condition that came true just as the timer ran out still passes. A
    // failed assertion leaves only this function; the caller carries on.
    ASSERT_TRUE(condition()) << "never reached: " << what;
}

std::exception_ptr ModelTest::finish(QCoro::Task<> edit)
{
    std::exception_ptr error;
    bool done = false;
    // Awaited from a coroutine of our own: QCoro::waitFor never returns when the task throws.
    const auto await = [&](QCoro::Task<> task) -> QCoro::Task<> {
        try {
            co_await task;
        } catch (...) {
            // Kept rather than rethrown, since nobody awaits the wrapper and the exception would
            // be lost with it.
            error = std::current_exception();
        }
        done = true;
    };
    await(std::move(edit));
    // The flag is set after a throw as well, so a failing edit also ends the wait. A null result
    // means that the edit ended without an exception.
    waitUntil([&] { return done; }, "the edit");
    return error;
}

void ModelTest::waitForState(const std::function<bool(const SaveState &)> &accept, const char *what)
{
    // The state is read between rounds of events, so one that comes and goes within a single round
    // is missed. Wait for states that last.
    waitUntil([&] { return accept(model->saveState()); }, what);
}

void ModelTest::settleHistory(qsizetype entries)
{
    waitUntil(
        [&] {
            // Both checks are needed. With 2 entries expected, a store and a model that each still
            // show 1 are equal, yet the change has not arrived.
            const QList<HistoryEntry> stored = storedHistory();
            return stored.size() == entries && model->history() == stored;
        },
        "the published history");
    if (HasFailure())
        ADD_FAILURE() << "expected " << entries << " entries; the store holds " << storedHistory().size()
                      << ", the model shows " << model->history().size();
}

QList<HistoryEntry> ModelTest::storedHistory() const
{
    // Opens a store of its own on each call, so the answer comes from the library folder and not
    // from the model's list.
    return HistoryStore(libraryRoot(), &TimePoint::now).snapshot();
}

SourceLink ModelTest::link(const char *address)
{
    // The address has to be one that WebUrl::parse accepts; the result is dereferenced unchecked.
    return SourceLink::fromUrl(*WebUrl::parse(QString::fromUtf8(address)));
}

SavePipeline::Prepared ModelTest::video(const SourceLink &source, const QList<std::int64_t> &qualities,
                                        std::optional<QString> caption)
{
    ResolvedLinkVideo media{.mediaURL = *WebUrl::parse("https://cdn.example.com/v.mp4"),
                            .httpHeaders = {},
                            .suggestedFilename = "v.mp4",
                            .contentType = "public.mpeg-4",
                            .duration = 3.0,
                            .pixelWidth = 720,
                            .pixelHeight = 1280,
                            .sourceID = QStringLiteral("1"),
                            .creator = QStringLiteral("@maker"),
                            .caption = std::move(caption)};
    // Qualities 720 and 1080, for example, give two entries whose files are 720.mp4 and 1080.mp4.
    // With an empty list the video offers none.
    for (const std::int64_t quality : qualities)
        media.qualities.append(
            {quality, std::nullopt, *WebUrl::parse(QStringLiteral("https://cdn.example.com/%1.mp4").arg(quality))});
    return {source, media, false, std::nullopt};
}

SavePipeline::Prepared ModelTest::photos(const SourceLink &source)
{
    ResolvedLinkPhotos media({*WebUrl::parse("https://cdn.example.com/1.jpg")}, {}, std::nullopt, std::nullopt,
                             QStringLiteral("@maker"), QStringLiteral("Photo caption"), std::nullopt, std::nullopt, {});
    return {source, media, false, std::nullopt};
}

SavePipeline::Prepared ModelTest::sound(const SourceLink &source)
{
    ResolvedLinkAudio media{*WebUrl::parse("https://cdn.example.com/s.m4a"),
                            {},
                            "9",
                            source.url(),
                            QStringLiteral("A sound"),
                            QStringLiteral("@maker"),
                            std::nullopt,
                            10.0};
    return {source, media, false, std::nullopt};
}

SavePipeline::Downloaded ModelTest::staged(const SavePipeline::Prepared &prepared, MediaKind kind) const
{
    // One id names both the file and the item.
    const QUuid id = QUuid::createUuid();
    // Every kind but audio gets .mp4, photos included.
    const QString extension = kind == MediaKind::Audio ? ".m4a" : ".mp4";
    const QString file = stagingFolder() + "/" + uuidText(id) + extension;
    QFile out(file);
    // Opening does not create folders, so the staging folder must exist by now.
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    // The 64 bytes agree with the item's byteCount below.
    out.write(QByteArray(64, 'm'));
    out.close();
    // Null when the prepared save holds no video; the item then has neither creator nor caption.
    const auto *media = prepared.video();
    const SavedItem item = savedItem({.id = id,
                                      .source = prepared.source,
                                      .kind = kind,
                                      .creator = media ? media->creator : std::nullopt,
                                      .caption = media ? media->caption : std::nullopt,
                                      .duration = 3,
                                      .width = 720,
                                      .height = 1280,
                                      .byteCount = 64,
                                      .createdAt = TimePoint::now()});
    return {item, file, QByteArray("poster"), std::nullopt};
}

AppModel::StageOperation ModelTest::stageInFolder()
{
    return [](const QString &staging, const CancellationToken &) {
        // A fresh folder per call keeps stagings apart although each file is called clip.mov.
        const QString folder = staging + "/" + uuidText(QUuid::createUuid());
        QDir().mkpath(folder);
        QFile file(folder + "/clip.mov");
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray(64, 'v'));
        return file.fileName();
    };
}

SavePipeline::Prepared ModelTest::quickSaveToDownload(const SourceLink &source)
{
    // Indexes start at 0, so the count before the save is the index of its call: after 2 earlier
    // inspections the new one is number 2, and it is there once the count is 3.
    const int inspect = inspects.count();
    EXPECT_TRUE(model->quickSave(source));
    waitUntil([&] { return inspects.count() > inspect; }, "the inspection");
    const SavePipeline::Prepared prepared = video(source);
    // Read before the inspection is answered, because that answer is what lets the download begin.
    const int download = downloads.count();
    inspects.succeed(inspect, prepared);
    waitUntil([&] { return downloads.count() > download; }, "the download");
    return prepared;
}

SavedItem ModelTest::saveThrough(const SourceLink &source)
{
    const SavePipeline::Prepared prepared = quickSaveToDownload(source);
    // Answers the newest download, which is the one quickSaveToDownload has just waited for.
    downloads.succeed(downloads.count() - 1, staged(prepared));
    waitFor<SaveState::Saved>("saved");
    return model->saveState().get<SaveState::Saved>()->item;
}

QStringList ModelTest::stagingEntries() const
{
    // Lists the top level only: a file made by stageInFolder shows up as its folder.
    return QDir(stagingFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
}

} // namespace stashwick::test
