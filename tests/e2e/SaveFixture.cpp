#include "tests/e2e/SaveFixture.h"

#include "links/ServerLinkResolver.h"
#include "links/ShortFormSoundLink.h"
#include "pipeline/DownloadServices.h"
#include "pipeline/Inspection.h"
#include "pipeline/LinkPreviews.h"
#include "pipeline/LiveOperations.h"
#include "tests/support/FakePageFetcher.h"

#include <httplib.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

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
    const auto reply = link.reply(fixtureText(QStringLiteral("pages/tiktok-sound-capture.json")));
    if (!reply)
        throw LinkVideoError::soundPage(link.url());
    return link.audio(*reply);
}

// The web view's last try at a page, without running its scripts: a plain fetch.
std::unique_ptr<WebPageFetching> pageWithoutScripts(double timeoutSeconds)
{
    return InspectServices::httpPageFetcher(timeoutSeconds);
}

QString messageOf(const LinkVideoError &error)
{
    return QString::fromUtf8(error.what());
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
        throw std::runtime_error("cannot read a test file");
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

SaveTest::SaveTest() : m_store(root.path(), now), m_history(root.path(), now)
{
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

SaveTest::Outcome SaveTest::save(const QString &link, Format format)
{
    const SourceLink source = SourceLink::fromUrl(*WebUrl::parse(link));
    const WebUrl serviceBase = FakeResolverService::base();
    const Operations::Inspect inspect = liveInspect(serviceBase, pageWithoutScripts, capturedSound);
    DownloadServices services = liveDownloadServices(
        inspect,
        [serviceBase](const WebUrl &address, const CancellationToken &token) {
            return ServerLinkResolver(serviceBase).resolve(address, token);
        },
        downloadCover);
    services.freeSpace = [this](const QString &) { return freeBytes; };
    const Operations operations = liveOperations(inspect, services);

    CancellationToken token;
    try {
        const Prepared prepared = operations.inspect(source, token);
        const Downloaded downloaded = operations.download(prepared, format, m_store.stagingDirectory(), {}, {}, token);
        const SavedItem item = m_store.save(downloaded.item, downloaded.file, downloaded.poster, downloaded.transcript);
        // An item saved before is kept; the media staged again for it is not needed.
        if (item.id != downloaded.item.id)
            QDir(downloaded.file).exists() ? QDir(downloaded.file).removeRecursively() : QFile::remove(downloaded.file);
        m_history.record(prepared.source, source, HistoryEntry::Outcome::saved, item.id, item.displayTitle(),
                         std::nullopt);
        return item;
    } catch (const LinkVideoError &error) {
        m_history.record(source, source, HistoryEntry::Outcome::failed, std::nullopt, std::nullopt, messageOf(error));
        return error;
    }
}

SavedItem SaveTest::saved(const QString &link, Format format)
{
    Outcome outcome = save(link, format);
    if (const auto *error = std::get_if<LinkVideoError>(&outcome))
        throw std::runtime_error("the save failed: " + std::string(error->what()));
    return std::get<SavedItem>(outcome);
}

LinkVideoError SaveTest::failure(const QString &link, Format format)
{
    Outcome outcome = save(link, format);
    if (std::holds_alternative<SavedItem>(outcome))
        throw std::runtime_error("the save of " + link.toStdString() + " did not fail");
    return std::get<LinkVideoError>(outcome);
}

void SaveTest::expectInLibrary(const SavedItem &item) const
{
    const LibraryStore reopened(root.path(), now);
    const auto found = reopened.existingItem(item.source.identity(), item.kind);
    ASSERT_TRUE(found) << "not in the library file: " << item.source.identity().toStdString();
    EXPECT_EQ(found->id, item.id);
    const QString media = reopened.fileURL(item);
    EXPECT_TRUE(QFileInfo(media).isFile() || QFileInfo(media).isDir()) << media.toStdString();
    EXPECT_TRUE(media.startsWith(reopened.mediaDirectory()));
    EXPECT_TRUE(QFileInfo(reopened.posterURL(item)).isFile()) << reopened.posterURL(item).toStdString();

    const QList<HistoryEntry> history = HistoryStore(root.path(), now).snapshot();
    ASSERT_FALSE(history.isEmpty());
    EXPECT_EQ(history.first().outcome, HistoryEntry::Outcome::saved);
    EXPECT_EQ(history.first().itemID, item.id);
    EXPECT_TRUE(history.first().identities.contains(item.source.identity()));
    EXPECT_EQ(stagingEntries(), QStringList());
}

void SaveTest::expectFailureRecorded(const QString &link) const
{
    const QList<HistoryEntry> history = HistoryStore(root.path(), now).snapshot();
    ASSERT_FALSE(history.isEmpty());
    EXPECT_EQ(history.first().outcome, HistoryEntry::Outcome::failed);
    EXPECT_EQ(history.first().source.url(), SourceLink::fromUrl(*WebUrl::parse(link)).url());
    EXPECT_FALSE(history.first().itemID);
    EXPECT_TRUE(LibraryStore(root.path(), now).snapshot().items.isEmpty());
    EXPECT_EQ(stagingEntries(), QStringList());
}

QStringList SaveTest::stagingEntries() const
{
    return QDir(m_store.stagingDirectory()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace stashwick::test
