/*
 * Drives an application model through whole saves and reads the results back from disk. The
 * constructor wires the model to the live operations and waits for the library; save() then takes
 * a link from entry to a settled state, and saved() and failure() turn its outcome into the one
 * the test expects. The checks open new stores on the library folder, so they judge what was
 * written and not what the model holds in memory. Saves end in the model's state before their last
 * files are written, which is why a second wait follows.
 */
#include "tests/e2e/SaveFixture.h"

#include "core/HistoryStore.h"
#include "core/LibraryStore.h"
#include "platform/WorkerPool.h"
#include "tests/support/widgets/WaitUntil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

namespace stashwick::test {
namespace {

using namespace SavePipeline;

TimePoint now()
{
    return TimePoint::now();
}

// The bytes of a file, or of every file of a folder in name order.
QByteArray contentOf(const QString &path)
{
    // A photo post is stored as a folder, so both shapes must compare through one function.
    if (!QFileInfo(path).isDir())
        return fileBytes(path);
    QByteArray all;
    // The names go into the bytes too, so a renamed file makes two folders differ. Sorting by name
    // makes the result independent of the order in which the file system lists them.
    for (const QString &name : QDir(path).entryList(QDir::Files, QDir::Name))
        all += name.toUtf8() + fileBytes(QDir(path).filePath(name));
    return all;
}

} // namespace

SaveTest::SaveTest()
    : m_preferences(root.filePath(QStringLiteral("preferences.json"))), m_saveFolder(m_preferences, {}, saveFolder())
{
    QDir().mkpath(saveFolder());
    // The free space is read when the lambda is called, so a test can change freeBytes after
    // construction and still affect its save.
    m_model = std::make_unique<AppModel>(
        liveSaveOperations(FakeResolverService::base(), [this] { return std::optional(freeBytes.load()); }),
        m_preferences, AppModel::Places{libraryRoot(), root.filePath(QStringLiteral("shared"))});
    m_model->setExporter(&m_saveFolder);
    m_model->loadLibrary();
    // Either result ends the wait, so a library that cannot be opened is reported at once by the
    // check below and not by a timeout.
    waitUntil([&] { return m_model->isLibraryLoaded() || m_model->libraryUnavailable(); }, "the library load");
    // An ASSERT returns from its function and so cannot be used in a constructor; EXPECT can.
    EXPECT_TRUE(m_model->isLibraryLoaded());
    m_saveFolder.loadRecord(libraryRoot());
}

// The order matters: cancel, let the workers finish, deliver the events they posted while the
// model is still alive, and only then destroy it. The save folder outlives the model, which was
// given a pointer to it.
SaveTest::~SaveTest()
{
    m_model->cancelSave();
    workerPool()->waitForDone();
    QCoreApplication::processEvents();
    m_model.reset();
}

void SaveTest::waitUntil(const std::function<bool()> &condition, const char *what)
{
    // A bound that only a hang reaches; the tests never wait for time to pass.
    ASSERT_TRUE(test::waitUntil(condition)) << "never reached: " << what;
}

SaveTest::Outcome SaveTest::save(const QString &link, SavePipeline::Format format)
{
    m_model->setFormat(format);
    m_model->submit(link);
    // Entering counts as settled because refused text leaves the model at link entry. The wait
    // after save() uses the same test, so it relies on save() leaving Ready before it returns.
    const auto settled = [this] {
        const SaveState &state = m_model->saveState();
        return state.is<SaveState::Ready>() || state.is<SaveState::Saved>() || state.is<SaveState::Failed>() ||
               state.is<SaveState::Entering>();
    };
    waitUntil(settled, "the link resolved");
    // A link that settles in another state, such as refused text, has nothing to confirm.
    if (m_model->saveState().is<SaveState::Ready>()) {
        m_model->save();
        waitUntil(settled, "the save ended");
    }
    const SaveState &state = m_model->saveState();
    if (const auto *failed = state.get<SaveState::Failed>())
        return failed->message;
    if (const auto *entering = state.get<SaveState::Entering>())
        return entering->message.value_or(QString());
    // Taken by value, because the wait below runs the event loop and the state may change
    // meanwhile.
    const SavedItem item = state.get<SaveState::Saved>()->item;
    // The history and the save folder's copy are written after the state shows the item.
    waitUntil(
        [&] {
            // Read from disk again on each try; the newest entry comes first.
            const QList<HistoryEntry> history = storedHistory();
            return !history.isEmpty() && history.first().itemID == item.id && m_saveFolder.exporting().isEmpty();
        },
        "the history entry and the copy");
    return item;
}

SavedItem SaveTest::saved(const QString &link, SavePipeline::Format format)
{
    Outcome outcome = save(link, format);
    // Throws because a function that returns a value cannot use ASSERT; GoogleTest reports the
    // exception as a failure of the test.
    if (const auto *sentence = std::get_if<QString>(&outcome))
        throw std::runtime_error("the save failed: " + sentence->toStdString());
    return std::get<SavedItem>(outcome);
}

QString SaveTest::failure(const QString &link, SavePipeline::Format format)
{
    // Only for links that get past entry: refused text leaves no history entry, so the wait below
    // would not be met. Call save() for those.
    Outcome outcome = save(link, format);
    if (std::holds_alternative<SavedItem>(outcome))
        throw std::runtime_error("the save of " + link.toStdString() + " did not fail");
    const QString sentence = std::get<QString>(outcome);
    waitUntil(
        [&] {
            const QList<HistoryEntry> history = storedHistory();
            return !history.isEmpty() && history.first().message == sentence;
        },
        "the history entry");
    return sentence;
}

void SaveTest::expectInLibrary(const SavedItem &item)
{
    const LibraryStore reopened(libraryRoot(), now);
    // Looked up by link identity and kind, the item must be the same one that the model reported.
    const auto found = reopened.existingItem(item.source.identity(), item.kind);
    ASSERT_TRUE(found) << "not in the library file: " << item.source.identity().toStdString();
    EXPECT_EQ(found->id, item.id);
    const QString media = reopened.fileURL(item);
    ASSERT_TRUE(QFileInfo::exists(media)) << media.toStdString();
    EXPECT_TRUE(media.startsWith(reopened.mediaDirectory()));
    EXPECT_TRUE(QFileInfo(reopened.posterURL(item)).isFile()) << reopened.posterURL(item).toStdString();

    const QList<HistoryEntry> history = storedHistory();
    ASSERT_FALSE(history.isEmpty());
    EXPECT_EQ(history.first().outcome, HistoryEntry::Outcome::saved);
    EXPECT_EQ(history.first().itemID, item.id);
    EXPECT_TRUE(history.first().identities.contains(item.source.identity()));
    EXPECT_EQ(stagingEntries(), QStringList());

    const std::optional<QString> copy = m_saveFolder.existingCopy(item.id);
    ASSERT_TRUE(copy) << "no copy in the save folder";
    EXPECT_EQ(QFileInfo(*copy).absolutePath(), QFileInfo(saveFolder()).absoluteFilePath());
    // For a photo post this compares the names and bytes of all files in both folders.
    EXPECT_EQ(contentOf(*copy), contentOf(media));
}

void SaveTest::expectFailureRecorded(const QString &link, const QString &sentence)
{
    const QList<HistoryEntry> history = storedHistory();
    ASSERT_FALSE(history.isEmpty());
    EXPECT_EQ(history.first().outcome, HistoryEntry::Outcome::failed);
    // The link goes through the same parsing as a save, so the comparison is between identities
    // and not between spellings of the address.
    EXPECT_EQ(history.first().source.identity(), SourceLink::fromUrl(*WebUrl::parse(link)).identity());
    EXPECT_EQ(history.first().message, sentence);
    EXPECT_FALSE(history.first().itemID);
    // Expects a wholly empty library, so this check fits only a test in which nothing was saved
    // before.
    EXPECT_TRUE(LibraryStore(libraryRoot(), now).snapshot().items.isEmpty());
    EXPECT_EQ(stagingEntries(), QStringList());
    EXPECT_EQ(QDir(saveFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

QStringList SaveTest::stagingEntries() const
{
    // Hidden entries are listed too, so a leftover dot file is noticed. A folder that does not
    // exist gives an empty list as well.
    return QDir(libraryRoot() + QStringLiteral("/Staging"))
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

QList<HistoryEntry> SaveTest::storedHistory() const
{
    // A new store for each call, so that the entries come from the file.
    return HistoryStore(libraryRoot(), now).snapshot();
}

} // namespace stashwick::test
