// An HTTPS server on 127.0.0.1 for tests, with a certificate for real-looking host
// names, and the routing that sends those names to it inside the HTTP layer.
#pragma once

#include "net/HttpTestRouting.h"

#include <QList>
#include <QMap>
#include <QString>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

namespace httplib {
class Server;
}

namespace stashwick::test {

class LoopbackHttpsServer {
public:
    struct SeenRequest {
        QString host; // the Host field, without a port
        QString method;
        QString path;                   // without the query
        QMap<QString, QString> headers; // names lowercased
    };

    LoopbackHttpsServer();
    ~LoopbackHttpsServer();
    LoopbackHttpsServer(const LoopbackHttpsServer &) = delete;
    LoopbackHttpsServer &operator=(const LoopbackHttpsServer &) = delete;

    // Register handlers here before start().
    httplib::Server &routes();
    // Binds a free loopback port and serves on a thread of its own.
    void start();
    int port() const { return m_port; }

    // A route that sends `host` (every host when empty) to this server.
    HttpTestRouting::Route route(const QString &host = {}) const;

    // Every request that reached the server, in order of arrival.
    QList<SeenRequest> seenRequests() const;
    bool sawPath(const QString &path) const;

    // For slow handlers: waits, returning early (false) when the server is stopping.
    bool pause(std::chrono::milliseconds duration) const;

private:
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    mutable std::mutex m_mutex;
    QList<SeenRequest> m_seen;
};

// Installs routing for the lifetime of the object: the given routes plus the test
// certificate authority.
class ScopedHttpRouting {
public:
    explicit ScopedHttpRouting(QList<HttpTestRouting::Route> routes, QList<HttpTestRouting::FakeName> names = {});
    ~ScopedHttpRouting();
    ScopedHttpRouting(const ScopedHttpRouting &) = delete;
    ScopedHttpRouting &operator=(const ScopedHttpRouting &) = delete;
};

} // namespace stashwick::test
