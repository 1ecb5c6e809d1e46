/*
 * Gives download tests their scripted answers at two levels: function objects that take the place
 * of the pipeline's services, and a loopback server that replies to real requests by path. Both
 * record a call under a mutex and draw the next answer from a list through takeNext, and tests
 * read the records afterwards. SetUp makes the staging folder and starts the server; TearDown
 * checks that folder only if a test went through failureOf or expectCancelled.
 */
#include "tests/pipeline/DownloadFixture.h"

#include "tests/support/QtPrinters.h"
#include "tests/support/TestUrls.h"

#include <httplib.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>

namespace stashwick::test {
namespace {

// Takes answers from the front but keeps the last one: with {404, 200} the first call gets 404 and
// all later ones 200. An empty list throws, so a call the test did not foresee is not answered
// quietly. Callers hold their mutex, since the list is changed.
template <typename T> T takeNext(QList<T> &answers)
{
    if (answers.isEmpty())
        throw std::logic_error("no scripted answer left");
    return answers.size() > 1 ? answers.takeFirst() : answers.first();
}

QString serve(const ScriptedServices::Answer &answer, const QString &destination)
{
    if (const auto *error = std::get_if<LinkVideoError>(&answer))
        throw *error;
    const auto &served = std::get<ScriptedServices::Served>(answer);
    // QFile::copy refuses to overwrite, so a file already at the destination has to go first.
    QFile::remove(destination);
    if (!QFile::copy(served.file, destination))
        throw std::runtime_error("cannot copy a test file");
    // QFile::copy carries permissions over too, so a read-only test file would otherwise become a
    // read-only download.
    QFile::setPermissions(destination, QFile::ReadOwner | QFile::WriteOwner);
    return served.type;
}

} // namespace

// The functions capture this object, which must therefore outlive them. They read the scripts at
// each call, so answers set after services() still count.
SavePipeline::DownloadServices ScriptedServices::services()
{
    SavePipeline::DownloadServices services;
    services.fetch = [this](const ResolvedLinkVideo &video, const QString &destination, std::int64_t maxBytes,
                            const SavePipeline::TransferCallback &received, const CancellationToken &) {
        Answer answer = Served{};
        {
            // The lock covers only the record and the script. duringFetch and the progress
            // callback run without it, because a callback that read fetchedAddresses() would
            // otherwise deadlock on this mutex.
            std::lock_guard guard(m_mutex);
            m_fetched.append(video.mediaURL);
            m_caps.append(maxBytes);
            answer = takeNext(fetches);
        }
        // Runs after the call is recorded and before any file is written; the fetch does not look
        // at the token itself, so noticing a cancellation is left to its caller.
        if (duringFetch)
            duringFetch();
        serve(answer, destination);
        const std::int64_t size = QFileInfo(destination).size();
        // Two reports, one midway and one complete: a file of 1001 bytes gives 500 and then 1001,
        // both of 1001.
        received(size / 2, size);
        received(size, size);
    };
    services.server = [this](const WebUrl &address, const CancellationToken &) {
        std::lock_guard guard(m_mutex);
        m_serverAddresses.append(address);
        // A logic_error is not a LinkVideoError, so failureOf does not mistake a forgotten script
        // for the failure under test.
        if (!server)
            throw std::logic_error("no scripted service answer");
        if (const auto *error = std::get_if<LinkVideoError>(&*server))
            throw *error;
        return std::get<ResolvedLinkVideo>(*server);
    };
    services.refresh = [this](const SourceLink &, const CancellationToken &) {
        std::lock_guard guard(m_mutex);
        // Counted before the answer is drawn, so a refresh that fails counts as well.
        ++m_refreshCalls;
        const auto answer = takeNext(refreshes);
        if (const auto *error = std::get_if<LinkVideoError>(&answer))
            throw *error;
        return std::get<SavePipeline::Prepared>(answer);
    };
    services.cover = [this](const WebUrl &, const CancellationToken &) { return cover; };
    services.audio = [this](const WebUrl &, const QString &destination, std::int64_t,
                            const SavePipeline::TransferCallback &received, const CancellationToken &token) {
        Answer answer = Served{};
        {
            std::lock_guard guard(m_mutex);
            ++m_audioCalls;
            answer = takeNext(audio);
        }
        // A cancelled call has already been counted and has used up its answer, but writes no
        // file.
        token.throwIfCancelled();
        const QString type = serve(answer, destination);
        received(QFileInfo(destination).size(), QFileInfo(destination).size());
        return type;
    };
    services.freeSpace = [this](const QString &) { return freeBytes; };
    return services;
}

// This and the other getters return copies made under the lock, so a test can go through them
// while services are still being called.
QList<WebUrl> ScriptedServices::fetchedAddresses() const
{
    std::lock_guard guard(m_mutex);
    return m_fetched;
}

QList<std::int64_t> ScriptedServices::fetchCaps() const
{
    std::lock_guard guard(m_mutex);
    return m_caps;
}

int ScriptedServices::refreshCalls() const
{
    std::lock_guard guard(m_mutex);
    return m_refreshCalls;
}

QList<WebUrl> ScriptedServices::serverAddresses() const
{
    std::lock_guard guard(m_mutex);
    return m_serverAddresses;
}

int ScriptedServices::audioCalls() const
{
    std::lock_guard guard(m_mutex);
    return m_audioCalls;
}

// Needs root to be built first, which the order of the members in the class ensures. Only the path
// is set here; SetUp creates the folder.
DownloadTest::DownloadTest() : staging(root.filePath(QStringLiteral("Staging"))) {}

void DownloadTest::SetUp()
{
    QDir().mkpath(staging);
    // One handler takes every GET. It looks replies up by request.path, which httplib gives
    // without the query, so scripts and counts use the bare path.
    server.routes().Get(".*", [this](const httplib::Request &request, httplib::Response &response) {
        const QString path = QString::fromStdString(request.path);
        // The reply for a path without a script: 404 with an empty body, still counted as a
        // request.
        Reply reply{404, {}, true, false};
        {
            std::lock_guard guard(m_mutex);
            ++m_requests[path];
            if (m_replies.contains(path))
                reply = takeNext(m_replies[path]);
        }
        response.status = reply.status;
        // The content providers below run after this handler has returned, so they share ownership
        // of the body.
        const auto body = std::make_shared<std::string>(reply.body.toStdString());
        if (reply.stall) {
            // The full length is announced but only the first half is sent; the next call comes
            // with a nonzero offset and pauses, so the client waits for bytes that do not come.
            response.set_content_provider(body->size(), "application/octet-stream",
                                          [this, body](std::size_t offset, std::size_t, httplib::DataSink &sink) {
                                              if (offset == 0)
                                                  return sink.write(body->data(), body->size() / 2);
                                              server.pause(std::chrono::hours(1));
                                              return false;
                                          });
        } else if (reply.announce) {
            response.set_content(*body, "application/octet-stream");
        } else {
            response.set_chunked_content_provider(
                "application/octet-stream", [body](std::size_t offset, httplib::DataSink &sink) {
                    // httplib calls this again with the offset reached so far. A body of 150000
                    // bytes goes out as 65536, 65536 and 18928, and the call after that ends it
                    // with done().
                    if (offset < body->size())
                        sink.write(body->data() + offset, std::min<std::size_t>(body->size() - offset, 64 * 1024));
                    else
                        sink.done();
                    return true;
                });
        }
    });
    server.start();
    // m_routing is declared after server and so is destroyed before it, which ends the routing
    // while its server still exists.
    m_routing.emplace(QList<HttpTestRouting::Route>{server.route()});
}

void DownloadTest::TearDown()
{
    // A download that succeeds may rightly leave files in staging, so the check waits for a test
    // that expected a failure.
    if (m_checkStaging) {
        EXPECT_EQ(stagingEntries(), QStringList()) << "a failed or cancelled download left files behind";
    }
}

LinkVideoError DownloadTest::failureOf(const std::function<void()> &call)
{
    // Set before the call, so TearDown checks the folder even if the call throws something
    // unexpected.
    m_checkStaging = true;
    try {
        call();
    } catch (const LinkVideoError &error) {
        return error;
    }
    ADD_FAILURE() << "the call did not fail with a LinkVideoError";
    // Only there because a value must be returned; the test has already been marked as failed.
    return LinkVideoError::unsupportedLink();
}

void DownloadTest::expectCancelled(const std::function<void()> &call)
{
    m_checkStaging = true;
    EXPECT_THROW(call(), CancelledError);
}

QStringList DownloadTest::stagingEntries() const
{
    return QDir(staging).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

void DownloadTest::script(const QString &path, QList<Reply> replies)
{
    // Server threads read the scripts, hence the lock. A new script replaces what was left of the
    // old one, while the path's request count carries on.
    std::lock_guard guard(m_mutex);
    m_replies[path] = std::move(replies);
}

WebUrl DownloadTest::mediaUrl(const QString &path)
{
    return testUrl(("https://media.example.net" + path).toUtf8().constData());
}

int DownloadTest::requestsFor(const QString &path) const
{
    std::lock_guard guard(m_mutex);
    // value() gives 0 for a path that was never requested and adds no entry to the map.
    return m_requests.value(path);
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    // Throwing keeps an unreadable file from passing for an empty one in a comparison.
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read a test file");
    return file.readAll();
}

QByteArray jpeg(int width, int height, Qt::GlobalColor color)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // JPEG is lossy, so decoded pixels may differ slightly from the colour asked for.
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

SourceLink DownloadTest::postLink()
{
    return SourceLink::fromUrl(testUrl("https://www.tiktok.com/@creator/video/7234567890123456789"));
}

SourceLink DownloadTest::storyLink()
{
    return SourceLink::fromUrl(testUrl("https://www.instagram.com/stories/some.user/345/"));
}

ResolvedLinkVideo DownloadTest::video(const WebUrl &mediaURL)
{
    return ResolvedLinkVideo{.mediaURL = mediaURL,
                             .suggestedFilename = QStringLiteral("video.mp4"),
                             .contentType = QStringLiteral("public.mpeg-4")};
}

SavePipeline::Prepared DownloadTest::prepared(SavePipeline::Media media, SourceLink source)
{
    return SavePipeline::Prepared{std::move(source), std::move(media), false, std::nullopt};
}

} // namespace stashwick::test
