/*
 * Answers the requests of whole saves from a table of paths, over a real HTTPS connection to a
 * local server. A test fills the table, then runs the live save operations built here, which
 * differ from the application's only where a web view or the free disk space comes in. The table
 * is shared between the test and the server's threads and is guarded by a mutex. A path missing
 * from it gets a 404, so replies must be in place before the save asks for them.
 */
#include "tests/support/site/LoopbackSite.h"

#include "links/ShortFormSoundPage.h"
#include "net/LinkVideoError.h"
#include "pipeline/DownloadServices.h"
#include "pipeline/Inspection.h"
#include "pipeline/LinkPreviews.h"
#include "pipeline/LiveOperations.h"
#include "tests/support/FakePageFetcher.h"

#include <httplib.h>

#include <QBuffer>
#include <QFile>
#include <QImage>

namespace stashwick::test {
namespace {

using namespace SavePipeline;

// The sound-page capture without a web view: the page's script is taken to have posted the
// sound-detail request of the capture fixture, which the real parsing then reads.
ResolvedLinkAudio capturedSound(const ShortFormSoundLink &link, const CancellationToken &)
{
    // The link goes into the page object, but the reply comes from the same fixture for every
    // link. A reply the parser does not recognise ends as the sound-page error.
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

} // namespace

QByteArray fixturePage(const QString &name)
{
    return fixtureText(QStringLiteral("pages/") + name).toUtf8();
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    // Throws instead of returning nothing, so a missing file stops the test's setup rather than
    // being served as an empty body.
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

QByteArray jpeg(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    // A new QImage has uninitialised pixels, so it must be filled before it is saved.
    image.fill(Qt::green);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

Operations liveSaveOperations(const WebUrl &serviceBase, std::function<std::optional<std::int64_t>()> freeBytes)
{
    // The same inspection goes to the download services and to the operations.
    const Operations::Inspect inspect = liveInspect(serviceBase, pageWithoutScripts, capturedSound);
    DownloadServices services = liveDownloadServices(inspect, liveServer(serviceBase), downloadCover);
    // An empty function keeps the live reading. Otherwise freeBytes is asked at every check,
    // whatever the folder, so a test can change the figure midway.
    if (freeBytes)
        services.freeSpace = [freeBytes](const QString &) { return freeBytes(); };
    return liveOperations(inspect, services);
}

// Members are built before this body runs, so the resolver service is already attached to the
// server when the catch-all is added; httplib tries handlers in the order they were registered.
LoopbackSite::LoopbackSite()
{
    // After the stand-in's own routes: every other GET is answered from the table.
    server.routes().Get(R"(/.*)", [this](const httplib::Request &request, httplib::Response &response) {
        Served reply{404, "not here"};
        {
            // The reply is copied out and the lock released before sending, so a later serve()
            // cannot alter a reply under way. The path carries no query: a request for /a?x=1
            // finds the entry for /a.
            std::lock_guard lock(m_mutex);
            reply = m_served.value(QString::fromStdString(request.path), reply);
        }
        response.status = reply.status;
        if (!reply.announcedLength) {
            response.set_content(reply.body.toStdString(), reply.contentType.toStdString());
            return;
        }
        // Copied into the provider, which httplib calls after this handler has returned.
        const std::string body = reply.body.toStdString();
        // With 1000 announced and a body of 64 bytes, the first call sends the 64 from offset 0;
        // the next comes at offset 64 and returns false, leaving the client 936 bytes short.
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
    // Hosts are routed here last, once the server is running. As the last member the routing is
    // also the first to go, before the server.
    m_routing.emplace(QList<HttpTestRouting::Route>{server.route()});
}

LoopbackSite::~LoopbackSite() = default;

void LoopbackSite::serve(const QString &path, Served reply)
{
    std::lock_guard lock(m_mutex);
    // Replaces an earlier reply for the same path.
    m_served.insert(path, std::move(reply));
}

void LoopbackSite::serveMedia(const QString &path, const QString &file, const QString &type)
{
    serve(path, {200, fileBytes(file), type});
}

int LoopbackSite::requestsFor(const QString &path) const
{
    int count = 0;
    // Compares paths only, so requests to different hosts add up.
    for (const LoopbackHttpsServer::SeenRequest &request : server.seenRequests())
        count += request.path == path ? 1 : 0;
    return count;
}

} // namespace stashwick::test
