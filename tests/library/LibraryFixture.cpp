/*
 * Builds the world a window test runs in and takes it down again. Seed files go to a temporary
 * folder first, then a model and a save folder are built over them, and the window comes last
 * because it refers to both. Tests act on the window and call settle() when they need pending work
 * finished. The callbacks given to the pipeline, save folder and file sharing write into the
 * fixture's own members, so the fixture has to outlive every job that may call them.
 */
#include "tests/library/LibraryFixture.h"

#include "library/PosterCache.h"
#include "platform/WorkerPool.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/widgets/WaitUntil.h"
#include "views/ShellStyle.h"

#include <QAbstractItemView>
#include <QThreadPool>
#include <stdexcept>

namespace stashwick::test {

LibraryWindowTest::LibraryWindowTest()
{
    ShellStyle::applyDarkAppearance();
}

LibraryWindowTest::~LibraryWindowTest()
{
    // Checked while the window, and with it the grid's model, still exists.
    EXPECT_EQ(gridModelFaults.found(), QStringList());
    // The window refers to the model, the save folder and the preferences, so it goes before them.
    shown.reset();
    // A running job may still log to m_inspected, which is among the first members destroyed, so
    // the pool is drained here.
    workerPool()->waitForDone();
    QCoreApplication::processEvents();
}

void LibraryWindowTest::load(const LibrarySnapshot &library, const QList<HistoryEntry> &history, bool agreed)
{
    startLoading(library, history, agreed);
    // Either outcome ends the wait, so an unreadable library does not run into the timeout.
    ASSERT_TRUE(waitUntil([this] { return model->isLibraryLoaded() || model->libraryUnavailable(); }));
}

void LibraryWindowTest::startLoading(const LibrarySnapshot &library, const QList<HistoryEntry> &history, bool agreed)
{
    writeLibrary(root(), library, history);
    if (agreed)
        preferences.setNumber(AppModel::kTermsAcceptedKey, 1);
    SavePipeline::Operations pipeline;
    // Logs the link, then throws: every attempt ends in a failure that the history test waits for.
    pipeline.inspect = [this](const SourceLink &link, const CancellationToken &) -> SavePipeline::Prepared {
        {
            const std::lock_guard lock(m_mutex);
            m_inspected << link.url().toString();
        }
        throw std::runtime_error("no network in tests");
    };
    model = std::make_unique<AppModel>(pipeline, preferences, AppModel::Places{root(), dir.filePath("shared")});
    model->setClipboardWriter([this](const QString &text) { return clipboard.setString(text); });
    saveFolder = std::make_unique<SaveFolder>(
        preferences, [this](const QString &path) { revealed << path; }, dir.filePath("Downloads"));
    model->setExporter(saveFolder.get());
    model->loadLibrary();
}

LibraryWindow &LibraryWindowTest::window(LibraryWindow::Parts parts)
{
    FileSharing sharing{[this](const QStringList &paths) { return clipboard.setFiles(paths); },
                        [this](const QStringList &paths) { openedFiles << paths; }, &handOff};
    shown = std::make_unique<LibraryWindow>(
        LibraryWindow::Services{*model, *saveFolder, presentation, preferences, sharing}, std::move(parts));
    // The grid is found by its object name, and its model can be watched only once the window has
    // built it.
    gridModelFaults.watch(shown->findChild<QAbstractItemView *>(QStringLiteral("itemGrid"))->model());
    shown->show();
    // As the screenshots will have it, so that the posters decode at their final size.
    shown->adjustSize();
    return *shown;
}

void LibraryWindowTest::settle()
{
    // The first paint asks for the posters it shows; only then is there a decode to wait for.
    QCoreApplication::processEvents();
    workerPool()->waitForDone();
    if (shown)
        shown->posters().waitForDecodes();
    // Handling one event can post another, so a single round might leave work queued.
    for (int round = 0; round < 5; ++round)
        QCoreApplication::processEvents();
}

QStringList LibraryWindowTest::inspectedLinks() const
{
    const std::lock_guard lock(m_mutex);
    return m_inspected;
}

LibraryWindowTest::Sample LibraryWindowTest::sample()
{
    // Ages grow by an hour per item, so newest first gives ana, Bruno, carla, dj and the import.
    // Sizes are ordered differently, with Bruno's the largest.
    Sample s{
        seededItem(MediaKind::Video, QStringLiteral("ana"), QStringLiteral("Sunset over the bay"), 3600, 5'000'000),
        seededItem(MediaKind::Video, QStringLiteral("Bruno"), QStringLiteral("Café crème"), 7200, 9'000'000),
        seededItem(MediaKind::Photos, QStringLiteral("carla"), std::nullopt, 10800, 3'000'000, 12),
        seededItem(MediaKind::Audio, QStringLiteral("dj"), QStringLiteral("Late set"), 14400, 2'000'000),
        localItem(QStringLiteral("Imported clip"), 18000),
        {},
        {},
        {},
        {}};
    // Made after the items because it needs their random ids. Tests rely on Trips being collection
    // 0 and Empty collection 1.
    s.trips =
        ItemCollection{QUuid::createUuid(), QStringLiteral("Trips"), {s.sunset.id, s.carousel.id}, TimePoint::now()};
    s.empty = ItemCollection{QUuid::createUuid(), QStringLiteral("Empty"), {}, TimePoint::now()};
    s.library.items = {s.sunset, s.cafe, s.carousel, s.sound, s.imported};
    s.library.collections = {s.trips, s.empty};
    s.history = {historyEntry(HistoryEntry::Outcome::saved, s.sunset, std::nullopt, std::nullopt, 3600),
                 historyEntry(HistoryEntry::Outcome::failed, std::nullopt, QStringLiteral("A private post"),
                              QStringLiteral("This post is private."), 86400 * 2),
                 historyEntry(HistoryEntry::Outcome::notSaved, std::nullopt, std::nullopt, std::nullopt, 86400 * 9,
                              QStringLiteral("nobody"))};
    return s;
}

} // namespace stashwick::test
