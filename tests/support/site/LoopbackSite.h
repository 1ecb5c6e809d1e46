// The web as whole saves see it: every host name routed to one loopback HTTPS server that
// answers each path from a table the test fills, with the resolver service's stand-in on
// the same server; and the live save operations the application builds, aimed at it.
#pragma once

#include "pipeline/SavePipeline.h"
#include "tests/support/FakeResolverService.h"
#include "tests/support/LoopbackHttpsServer.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

namespace stashwick::test {

// One answer of the loopback server for a path, whatever the host.
struct Served {
    int status = 200;
    QByteArray body;
    QString contentType = QStringLiteral("text/html; charset=utf-8");
    // Announce this length instead of the body's (and send only the body).
    std::optional<std::int64_t> announcedLength;
};

QByteArray fixturePage(const QString &name);
QByteArray fileBytes(const QString &path);
// A one-colour JPEG picture.
QByteArray jpeg(int width, int height);

// The live save operations as the application builds them, with the resolver service at
// `serviceBase`, no web view (a page's last try is a plain fetch and the sound-page capture
// replays the capture fixture) and, when given, the staging volume's free bytes read from
// `freeBytes`.
SavePipeline::Operations liveSaveOperations(const WebUrl &serviceBase,
                                            std::function<std::optional<std::int64_t>()> freeBytes = {});

class LoopbackSite {
    // First, so that the server's thread never outlives the table it reads.
    mutable std::mutex m_mutex;
    QHash<QString, Served> m_served;

public:
    // Starts the server and routes every host name to it until the site goes.
    LoopbackSite();
    ~LoopbackSite();
    LoopbackSite(const LoopbackSite &) = delete;
    LoopbackSite &operator=(const LoopbackSite &) = delete;

    void serve(const QString &path, Served reply);
    void serveMedia(const QString &path, const QString &file, const QString &type = QStringLiteral("video/mp4"));
    // How many requests for the path reached the server.
    int requestsFor(const QString &path) const;

    LoopbackHttpsServer server;
    FakeResolverService service{server};

private:
    std::optional<ScopedHttpRouting> m_routing;
};

} // namespace stashwick::test
