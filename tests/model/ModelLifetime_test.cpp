// Every edit of the model is a coroutine that resumes when its worker is done; destroying
// the model while one waits must leave the coroutine nothing of the model to touch.
#include "platform/FileSystem.h"
#include "tests/support/model/ModelFixture.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <new>
#include <sanitizer/asan_interface.h>

namespace stashwick::test {
namespace {

const char *kFirst = "https://www.tiktok.com/@maker/video/7300000000000000001";

class ModelLifetimeTest;

struct EditCase {
    const char *name;
    // Starts the edit and returns while it waits for a worker.
    std::function<void(ModelLifetimeTest &)> start;
    // Lets that worker end, once the model is gone.
    std::function<void(ModelLifetimeTest &)> finish;
};
void PrintTo(const EditCase &c, std::ostream *out)
{
    *out << c.name;
}

// The model lives in storage of the test's own. Once it is destroyed the storage holds a
// pattern and is poisoned for AddressSanitizer: a write after that changes the pattern, a
// read gets a pointer that crashes, and under the sanitizer either is reported at once.
class ModelLifetimeTest : public ModelTest, public testing::WithParamInterface<EditCase> {
public:
    static std::vector<EditCase> edits();

protected:
    ModelLifetimeTest()
    {
        model.reset();
        model.reset(new (m_storage) AppModel(operations(), preferences, places()));
        model->setExporter(&exporter);
    }
    ~ModelLifetimeTest() override
    {
        if (model)
            destroyModel();
        ASAN_UNPOISON_MEMORY_REGION(m_storage, sizeof m_storage);
    }

    void destroyModel()
    {
        model.release()->~AppModel();
        std::memset(m_storage, kPattern, sizeof m_storage);
        ASAN_POISON_MEMORY_REGION(m_storage, sizeof m_storage);
    }

    bool storageUntouched()
    {
        ASAN_UNPOISON_MEMORY_REGION(m_storage, sizeof m_storage);
        return std::all_of(std::begin(m_storage), std::end(m_storage), [](unsigned char b) { return b == kPattern; });
    }

    // Sends a ready attempt into its save and returns before its first step is back.
    void startSave()
    {
        load();
        model->submit(kFirst);
        waitUntil([&] { return inspects.count() == 1; });
        inspects.succeed(0, video(link(kFirst)));
        waitFor<SaveState::Ready>("ready");
        model->save();
    }

    // Runs the event loop until the model shows the state, and not a moment longer: the
    // step after it is still on its worker.
    template <typename State> void stopAt()
    {
        QEventLoop loop;
        QObject::connect(model.get(), &AppModel::saveStateChanged, &loop, [&] {
            if (model->saveState().is<State>())
                loop.quit();
        });
        QTimer::singleShot(20000, &loop, &QEventLoop::quit); // reached only by a hang
        loop.exec();
        ASSERT_TRUE(model->saveState().is<State>());
    }

    SavedItem savedItem()
    {
        load();
        const SavedItem item = saveThrough(link(kFirst));
        model->dismissSaveSheet();
        return item;
    }

private:
    static constexpr unsigned char kPattern = 0xA5;
    alignas(AppModel) unsigned char m_storage[sizeof(AppModel)];
};

TEST_P(ModelLifetimeTest, NothingTouchesTheModelAfterItIsGoneNorLeavesAStagedFile)
{
    GetParam().start(*this);
    destroyModel();
    if (GetParam().finish)
        GetParam().finish(*this);
    cancelPendingCalls();
    finishWorkers();
    EXPECT_TRUE(storageUntouched());
    EXPECT_TRUE(stagingEntries().isEmpty()) << stagingEntries().join(", ").toStdString();
}

std::vector<EditCase> ModelLifetimeTest::edits()
{
    const auto nothing = [](ModelLifetimeTest &) {};
    return {
        {"LoadingTheLibrary", [](ModelLifetimeTest &t) { t.model->loadLibrary(); }, nothing},
        {"Inspecting",
         [](ModelLifetimeTest &t) {
             t.load();
             t.model->submit(kFirst);
             t.waitUntil([&] { return t.inspects.count() == 1; });
         },
         [](ModelLifetimeTest &t) { t.inspects.succeed(0, video(link(kFirst))); }},
        {"LookingForTheSavedItem", [](ModelLifetimeTest &t) { t.startSave(); }, nothing},
        {"Downloading",
         [](ModelLifetimeTest &t) {
             t.startSave();
             t.waitUntil([&] { return t.downloads.count() == 1; });
         },
         [](ModelLifetimeTest &t) { t.downloads.succeed(0, t.staged(video(link(kFirst)))); }},
        {"Committing",
         [](ModelLifetimeTest &t) {
             t.startSave();
             t.waitUntil([&] { return t.downloads.count() == 1; });
             t.downloads.succeed(0, t.staged(video(link(kFirst))));
             t.stopAt<SaveState::Committing>();
         },
         nothing},
        {"Staging",
         [](ModelLifetimeTest &t) {
             t.load();
             t.model->importFile(stageInFolder());
         },
         nothing},
        {"Importing",
         [](ModelLifetimeTest &t) {
             t.load();
             t.model->importFile(stageInFolder());
             t.waitUntil([&] { return t.imports.count() == 1; });
         },
         [](ModelLifetimeTest &t) {
             // As the real import does: the staged input becomes the item's media.
             const QString input = t.imports.input(0).stagedFile;
             const SavePipeline::Downloaded imported = t.staged(video(link(kFirst)));
             removeQuietly(QFileInfo(input).absolutePath());
             t.imports.succeed(0, imported);
         }},
        {"DeletingItems", [](ModelLifetimeTest &t) { t.model->deleteItems({t.savedItem().id}); }, nothing},
        {"CreatingACollection",
         [](ModelLifetimeTest &t) { t.model->createCollection(QStringLiteral("Trips"), {t.savedItem().id}); }, nothing},
        {"RefreshingTheLibrary",
         [](ModelLifetimeTest &t) {
             t.load();
             t.model->refreshLibrary();
         },
         nothing},
        {"PublishingTheHistory",
         [](ModelLifetimeTest &t) {
             t.savedItem();
             t.model->clearHistory();
         },
         nothing},
    };
}

INSTANTIATE_TEST_SUITE_P(Edits, ModelLifetimeTest, testing::ValuesIn(ModelLifetimeTest::edits()),
                         [](const testing::TestParamInfo<EditCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace stashwick::test
