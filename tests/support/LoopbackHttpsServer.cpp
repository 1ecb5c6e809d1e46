/*
 * Serves HTTPS on a loopback port from a thread of its own and records each request before it is
 * routed to a handler, so that a test can look at what was asked for. Handlers are registered
 * through routes() first, then start() binds and serves, and route() hands the bound port to the
 * routing that sends host names here. The server's threads and the test share the list of requests
 * under a mutex.
 */
#include "tests/support/LoopbackHttpsServer.h"

#include "tests/support/TestCertificateAuthority.h"

#include <httplib.h>
#include <stdexcept>

namespace stashwick::test {

LoopbackHttpsServer::LoopbackHttpsServer()
{
    const TestCertificates &certificates = testCertificates();
    m_server = std::make_unique<httplib::SSLServer>(certificates.serverCertificateFile.toLocal8Bit().constData(),
                                                    certificates.serverKeyFile.toLocal8Bit().constData());
    if (!m_server->is_valid())
        throw std::runtime_error("the loopback HTTPS server could not load its certificate");
    m_server->set_tcp_nodelay(true);
    // Runs ahead of the routing, so a request that no handler answers is recorded too; Unhandled
    // lets the routing go on as usual.
    m_server->set_pre_routing_handler([this](const httplib::Request &request, httplib::Response &) {
        SeenRequest seen;
        const QString host = QString::fromStdString(request.get_header_value("Host"));
        seen.host = host.section(u':', 0, 0);
        seen.method = QString::fromStdString(request.method);
        seen.path = QString::fromStdString(request.path);
        // insert() replaces, so of a header sent more than once only the value walked last is
        // kept.
        for (const auto &[name, value] : request.headers)
            seen.headers.insert(QString::fromStdString(name).toLower(), QString::fromStdString(value));
        std::lock_guard lock(m_mutex);
        m_seen.append(seen);
        return httplib::Server::HandlerResponse::Unhandled;
    });
}

LoopbackHttpsServer::~LoopbackHttpsServer()
{
    // Set before stop(): the join waits for handlers still running, and those in pause() leave
    // early only once they see this flag.
    m_stopping = true;
    if (m_thread.joinable()) {
        m_server->stop();
        m_thread.join();
    }
}

httplib::Server &LoopbackHttpsServer::routes()
{
    return *m_server;
}

void LoopbackHttpsServer::start()
{
    m_port = m_server->bind_to_any_port("127.0.0.1");
    if (m_port <= 0)
        throw std::runtime_error("the loopback HTTPS server could not bind a port");
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // A stop before the loop runs would be lost, and the loop would then never end.
    while (!m_server->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Copies the port as it is now, so call it after start(); before that the port is 0.
HttpTestRouting::Route LoopbackHttpsServer::route(const QString &host) const
{
    HttpTestRouting::Route route;
    route.host = host;
    route.loopbackPort = m_port;
    return route;
}

QList<LoopbackHttpsServer::SeenRequest> LoopbackHttpsServer::seenRequests() const
{
    std::lock_guard lock(m_mutex);
    return m_seen;
}

bool LoopbackHttpsServer::sawPath(const QString &path) const
{
    std::lock_guard lock(m_mutex);
    for (const SeenRequest &seen : m_seen)
        if (seen.path == path)
            return true;
    return false;
}

// Sleeps in steps of 10 ms, so a stop is noticed within about one step rather than after the whole
// duration.
bool LoopbackHttpsServer::pause(std::chrono::milliseconds duration) const
{
    const auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end) {
        if (m_stopping)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return !m_stopping;
}

ScopedHttpRouting::ScopedHttpRouting(QList<HttpTestRouting::Route> routes, QList<HttpTestRouting::FakeName> names)
{
    auto routing = std::make_shared<HttpTestRouting>();
    routing->routes = std::move(routes);
    routing->names = std::move(names);
    routing->certificateAuthorityFile = testCertificates().authorityFile;
    HttpTestRouting::install(std::move(routing));
}

ScopedHttpRouting::~ScopedHttpRouting()
{
    // Puts in null, not the routing that was there before, so the lifetimes of two such objects
    // must not overlap.
    HttpTestRouting::install(nullptr);
}

} // namespace stashwick::test
