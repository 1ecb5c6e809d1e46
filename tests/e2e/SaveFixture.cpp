#include "tests/e2e/SaveFixture.h"

#include "core/HistoryStore.h"
#include "core/LibraryStore.h"
#include "links/ShortFormSoundPage.h"
#include "net/LinkVideoError.h"
#include "pipeline/DownloadServices.h"
#include "pipeline/Inspection.h"
#include "pipeline/LinkPreviews.h"
#include "pipeline/LiveOperations.h"
#include "tests/support/FakePageFetcher.h"

#include <httplib.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QThreadPool>

namespace stashwick::test {
namespace {

using namespace SavePipeline;

TimePoint now()
{
    return TimePoint::now();
}

// The sound-page capture without a web view: the page's script is taken to have posted the
// sound-detail request of the capture fixture, which the real parsing then reads.
ResolvedLinkAudio capturedSound(const ShortFormSoundLink &link, const CancellationToken &)
{
    const ShortFormSoundPage page(link);
    const auto reply = page.reply(fixtureText(QStringLiteral("pages/tiktok-sound-capture.json")));
    if (!reply)
        throw LinkVideoError::soundPage(link.url());
    return page.audio(*reply);
}

// The web view's last try at a page, without running its scripts: a plain fetch.
std::unique_ptr<WebPageFetching> pageWithoutScripts(double timeoutSeconds)
{
    return InspectServices::httpPageFetcher(timeoutSeconds);
}

// The bytes of a file, or of every file of a folder in name order.
QByteArray contentOf(const QString &path)
{
    if (!QFileInfo(path).isDir())
        return fileBytes(path);
    QByteArray all;
    for (const QString &name : QDir(path).entryList(QDir::Files, QDir::Name))
        all += name.toUtf8() + fileBytes(QDir(path).filePath(name));
    return all;
}

} // namespace

QByteArray fixturePage(const QString &name)
{
    return fixtureText(QStringLiteral("pages/") + name).toUtf8();
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

QByteArray jpeg(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::green);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

Operations liveSaveOperations(const WebUrl &serviceBase, std::function<std::optional<std::int64_t>()> freeBytes)
{
    const Operations::Inspect inspect = liveInspect(serviceBase, pageWithoutScripts, capturedSound);
    DownloadServices services = liveDownloadServices(inspect, liveServer(serviceBase), downloadCover);
    if (freeBytes)
        services.freeSpace = [freeBytes](const QString &) { return freeBytes(); };
    return liveOperations(inspect, services);
}

SaveTest::SaveTest()
    : m_preferences(root.filePath(QStringLiteral("preferences.json"))), m_saveFolder(m_preferences, {}, saveFolder())
{
    QDir().mkpath(saveFolder());
    // After the stand-in's own routes: every other GET is answered from the table.
    server.routes().Get(R"(/.*)", [this](const httplib::Request &request, httplib::Response &response) {
        Served reply{404, "not here"};
        {
            std::lock_guard lock(m_mutex);
            reply = m_served.value(QString::fromStdString(request.path), reply);
        }
        response.status = reply.status;
        if (!reply.announcedLength) {
            response.set_content(reply.body.toStdString(), reply.contentType.toStdString());
            return;
        }
        const std::string body = reply.body.toStdString();
        response.set_content_provider(std::size_t(*reply.announcedLength), reply.contentType.toStdString(),
                                      [body](std::size_t offset, std::size_t, httplib::DataSink &sink) {
                                          // Sends what it has, then ends the connection short.
                                          if (offset >= body.size())
                                              return false;
                                          sink.write(body.data() + offset, body.size() - offset);
                                          return true;
                                      });
    });
    server.start();
    m_routing.emplace(QList<HttpTestRouting::Route>{server.route()});

    m_model = std::make_unique<AppModel>(
        liveSaveOperations(FakeResolverService::base(), [this] { return std::optional(freeBytes.load()); }),
        m_preferences, AppModel::Places{libraryRoot(), root.filePath(QStringLiteral("shared"))});
    m_model->setExporter(&m_saveFolder);
    m_model->loadLibrary();
    waitUntil([&] { return m_model->isLibraryLoaded() || m_model->libraryUnavailable(); }, "the library load");
    EXPECT_TRUE(m_model->isLibraryLoaded());
    m_saveFolder.loadRecord(libraryRoot());
}

SaveTest::~SaveTest()
{
    m_model->cancelSave();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    m_model.reset();
}

void SaveTest::waitUntil(const std::function<bool()> &condition, const char *what)
{
    // A bound that only a hang reaches; the tests never wait for time to pass.
    QDeadlineTimer deadline(30000);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(condition()) << "never reached: " << what;
}

void SaveTest::serve(const QString &path, Served reply)
{
    std::lock_guard lock(m_mutex);
    m_served.insert(path, std::move(reply));
}

void SaveTest::serveMedia(const QString &path, const QString &file, const QString &type)
{
    serve(path, {200, fileBytes(file), type});
}

int SaveTest::requestsFor(const QString &path) const
{
    int count = 0;
    for (const LoopbackHttpsServer::SeenRequest &request : server.seenRequests())
        count += request.path == path ? 1 : 0;
    return count;
}

SaveTest::Outcome SaveTest::save(const QString &link, SavePipeline::Format format)
{
    m_model->setFormat(format);
    m_model->submit(link);
    const auto settled = [this] {
        const SaveState &state = m_model->saveState();
        return state.is<SaveState::Ready>() || state.is<SaveState::Saved>() || state.is<SaveState::Failed>() ||
               state.is<SaveState::Entering>();
    };
    waitUntil(settled, "the link resolved");
    if (m_model->saveState().is<SaveState::Ready>()) {
        m_model->save();
        waitUntil(settled, "the save ended");
    }
    const SaveState &state = m_model->saveState();
    if (const auto *failed = state.get<SaveState::Failed>())
        return failed->message;
    if (const auto *entering = state.get<SaveState::Entering>())
        return entering->message.value_or(QString());
    const SavedItem item = state.get<SaveState::Saved>()->item;
    // The history and the save folder's copy are written after the state shows the item.
    waitUntil(
        [&] {
            const QList<HistoryEntry> history = storedHistory();
            return !history.isEmpty() && history.first().itemID == item.id && m_saveFolder.exporting().isEmpty();
        },
        "the history entry and the copy");
    return item;
}

SavedItem SaveTest::saved(const QString &link, SavePipeline::Format format)
{
    Outcome outcome = save(link, format);
    if (const auto *sentence = std::get_if<QString>(&outcome))
        throw std::runtime_error("the save failed: " + sentence->toStdString());
    return std::get<SavedItem>(outcome);
}

QString SaveTest::failure(const QString &link, SavePipeline::Format format)
{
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
    EXPECT_EQ(contentOf(*copy), contentOf(media));
}

void SaveTest::expectFailureRecorded(const QString &link, const QString &sentence)
{
    const QList<HistoryEntry> history = storedHistory();
    ASSERT_FALSE(history.isEmpty());
    EXPECT_EQ(history.first().outcome, HistoryEntry::Outcome::failed);
    EXPECT_EQ(history.first().source.identity(), SourceLink::fromUrl(*WebUrl::parse(link)).identity());
    EXPECT_EQ(history.first().message, sentence);
    EXPECT_FALSE(history.first().itemID);
    EXPECT_TRUE(LibraryStore(libraryRoot(), now).snapshot().items.isEmpty());
    EXPECT_EQ(stagingEntries(), QStringList());
    EXPECT_EQ(QDir(saveFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

QStringList SaveTest::stagingEntries() const
{
    return QDir(libraryRoot() + QStringLiteral("/Staging"))
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

QList<HistoryEntry> SaveTest::storedHistory() const
{
    return HistoryStore(libraryRoot(), now).snapshot();
}

} // namespace stashwick::test
