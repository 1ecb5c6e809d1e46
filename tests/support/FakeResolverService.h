// A loopback stand-in of the resolver service for tests: its three routes answer from
// tables of canned replies (status, body, delay) keyed by the link asked about, and its
// stream path serves media bytes. It runs on a LoopbackHttpsServer under base().
#pragma once

#include "tests/support/LoopbackHttpsServer.h"
#include "web/WebUrl.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <chrono>
#include <mutex>

namespace stashwick::test {

class FakeResolverService {
public:
    struct Reply {
        int status = 200;
        QByteArray body;
        std::chrono::milliseconds delay{0};
    };
    struct Call {
        QString route;
        QString link; // the "url" member of the request body, as sent
        QString contentType;
        QString accept;
    };

    // Registers the routes and the stream path on `server`, which must not have started.
    explicit FakeResolverService(LoopbackHttpsServer &server);

    // The stand-in's base address; route its host to the server.
    static WebUrl base();
    static QString host() { return QStringLiteral("resolver.example.com"); }

    // The reply of `route` for every link without an answer of its own.
    void answer(const QString &route, Reply reply);
    // The reply of `route` for one link. Links without any answer get 404.
    void answer(const QString &route, const QString &link, Reply reply);
    // Bytes served at /v1/stream?id=`id`.
    void serveStream(const QString &id, QByteArray bytes);

    QList<Call> calls() const;

private:
    LoopbackHttpsServer &m_server;
    mutable std::mutex m_mutex;
    QHash<QString, Reply> m_answers; // "route link", or "route" alone for every link
    QHash<QString, QByteArray> m_streams;
    QList<Call> m_calls;
};

} // namespace stashwick::test
