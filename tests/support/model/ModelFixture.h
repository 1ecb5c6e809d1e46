// A model over a real library and history in a temporary folder, with pipeline stages
// whose results the test hands back one by one.
#pragma once

#include "model/AppModel.h"
#include "tests/core/CorePrinters.h"
#include "tests/support/TempDir.h"
#include "tests/support/model/PendingCalls.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace stashwick::test {

struct DownloadCall {
    SavePipeline::Prepared prepared;
    SavePipeline::Format format;
    QString folder;
    SavePipeline::ProgressCallback progress;
    SavePipeline::TransferCallback transfer;
};

struct ImportCall {
    QString stagedFile;
    QString root;
};

// Records what the model hands to the save folder.
class RecordingExporter : public ItemExporter {
public:
    void exportItem(const SavedItem &item, const QString &mediaFile, bool reveal) override
    {
        exported.push_back({item, mediaFile, reveal});
    }
    void prune(const QSet<QUuid> &itemIDs) override { pruned.push_back(itemIDs); }

    struct Export {
        SavedItem item;
        QString mediaFile;
        bool reveal = false;
    };
    std::vector<Export> exported;
    std::vector<QSet<QUuid>> pruned;
};

class ModelTest : public ::testing::Test {
protected:
    ModelTest();
    ~ModelTest() override;

    // The pipeline stages, each answered through its pending calls below.
    SavePipeline::Operations operations();
    AppModel::Places places() const { return {libraryRoot(), inboxRoot()}; }
    // Opens the library and waits until it is loaded.
    void load();
    // Gives the model a lease on its library as on a shared folder, renewed too seldom to
    // matter; before load().
    void leaseAsOnAShare();
    // Another copy takes the library over: this copy's lease goes, and the lease of a copy on
    // the computer "desk" takes its place.
    void letACopyOnDeskTakeOver() const;
    // Ends every stage call, waiting or still to come, as cancelled.
    void cancelPendingCalls();
    // Lets every worker finish and delivers what they posted, so that the model's
    // coroutines have taken their results.
    static void finishWorkers();
    // Runs the event loop until the condition holds; fails the test when it never does.
    static void waitUntil(const std::function<bool()> &condition, const char *what = "the condition");
    void waitForState(const std::function<bool(const SaveState &)> &accept, const char *what);
    template <typename State> void waitFor(const char *what)
    {
        waitForState([](const SaveState &state) { return state.is<State>(); }, what);
    }
    // Runs a model edit to its end; its exception, or none.
    static std::exception_ptr finish(QCoro::Task<> edit);
    // Waits until the history store holds `entries` entries and the published list shows them.
    void settleHistory(qsizetype entries);

    static SourceLink link(const char *address);
    static SavePipeline::Prepared video(const SourceLink &source, const QList<std::int64_t> &qualities = {},
                                        std::optional<QString> caption = QStringLiteral("A caption"));
    static SavePipeline::Prepared photos(const SourceLink &source);
    static SavePipeline::Prepared sound(const SourceLink &source);
    // A staged download of the prepared save, as the pipeline would hand it over.
    SavePipeline::Downloaded staged(const SavePipeline::Prepared &prepared, MediaKind kind = MediaKind::Video) const;

    // A stage operation that copies nothing but makes a file in a folder of its own, as
    // the real staging does.
    static AppModel::StageOperation stageInFolder();

    // Quick-saves a link and answers its inspection with a video; returns once the download has begun.
    SavePipeline::Prepared quickSaveToDownload(const SourceLink &source);
    // Saves a link through the whole machine and waits until it is in the library.
    SavedItem saveThrough(const SourceLink &source);

    QString libraryRoot() const { return dir.filePath("library"); }
    QString inboxRoot() const { return dir.filePath("shared"); }
    QString stagingFolder() const { return libraryRoot() + "/Staging"; }
    QStringList stagingEntries() const;
    QList<HistoryEntry> storedHistory() const;

    TempDir dir;
    PreferencesStore preferences{dir.filePath("preferences.json")};
    PendingCalls<SourceLink, SavePipeline::Prepared> inspects;
    PendingCalls<DownloadCall, SavePipeline::Downloaded> downloads;
    PendingCalls<ImportCall, SavePipeline::Downloaded> imports;
    RecordingExporter exporter;
    std::unique_ptr<AppModel> model;
};

} // namespace stashwick::test
