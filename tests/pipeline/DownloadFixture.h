// What the download tests share: a library root whose staging folder must be empty after
// every test that saw a download fail or be cancelled, a loopback HTTPS media server whose
// replies each test scripts, and download services whose answers each test scripts.
#pragma once

#include "net/LinkVideoError.h"
#include "pipeline/DownloadServices.h"
#include "pipeline/SavePipeline.h"
#include "tests/support/LoopbackHttpsServer.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <variant>

namespace stashwick::test {

// One answer of the media server.
struct Reply {
    int status = 200;
    QByteArray body;
    bool announce = true; // send a Content-Length; otherwise a chunked body of unknown length
    bool stall = false;   // send the first half, then nothing until the server stops
};

QByteArray fileBytes(const QString &path);
// A one-colour JPEG picture.
QByteArray jpeg(int width, int height, Qt::GlobalColor color = Qt::green);

// Download services whose every answer a test sets beforehand and whose calls it reads afterwards.
class ScriptedServices {
public:
    // A fetch or audio download answers with a copy of a file (and, for audio, a sniffed
    // type) or fails.
    struct Served {
        QString file;
        QString type = QStringLiteral("public.mpeg-4-audio");
    };
    using Answer = std::variant<Served, LinkVideoError>;

    QList<Answer> fetches; // one per call, in order; the last repeats
    QList<std::variant<SavePipeline::Prepared, LinkVideoError>> refreshes;
    std::optional<std::variant<ResolvedLinkVideo, LinkVideoError>> server;
    QList<Answer> audio;
    std::optional<QByteArray> cover;
    std::optional<std::int64_t> freeBytes;
    // Runs inside every fetch before it answers, e.g. to cancel the save.
    std::function<void()> duringFetch;

    SavePipeline::DownloadServices services();

    // What the services were asked.
    QList<WebUrl> fetchedAddresses() const;
    QList<std::int64_t> fetchCaps() const;
    int refreshCalls() const;
    QList<WebUrl> serverAddresses() const;
    int audioCalls() const;

private:
    mutable std::mutex m_mutex;
    QList<WebUrl> m_fetched;
    QList<std::int64_t> m_caps;
    int m_refreshCalls = 0;
    QList<WebUrl> m_serverAddresses;
    int m_audioCalls = 0;
};

class DownloadTest : public ::testing::Test {
protected:
    DownloadTest();
    void SetUp() override;
    void TearDown() override;

    // The error the call fails with; the staging folder must be empty afterwards.
    LinkVideoError failureOf(const std::function<void()> &call);
    // The call must fail with CancelledError; the staging folder must be empty afterwards.
    void expectCancelled(const std::function<void()> &call);
    // Every entry of the staging folder, hidden ones included.
    QStringList stagingEntries() const;

    // The next replies of the media server for `path`, one per request; the last repeats.
    void script(const QString &path, QList<Reply> replies);
    // "https://media.example.net" + path.
    static WebUrl mediaUrl(const QString &path);
    int requestsFor(const QString &path) const;

    static SourceLink postLink();
    static SourceLink storyLink();
    static ResolvedLinkVideo video(const WebUrl &mediaURL);
    static SavePipeline::Prepared prepared(SavePipeline::Media media, SourceLink source = postLink());

    TempDir root;
    const QString staging;
    CancellationToken token;
    LoopbackHttpsServer server;

private:
    std::optional<ScopedHttpRouting> m_routing;
    bool m_checkStaging = false;
    mutable std::mutex m_mutex;
    QMap<QString, QList<Reply>> m_replies;
    QMap<QString, int> m_requests;
};

} // namespace stashwick::test
