// The web-view suite's loopback HTTPS server: real-looking https addresses reach it through
// the proxy's test routing, and its self-signed certificate is trusted by its key hash, both
// set by this suite's main() only.
#pragma once

#include <QByteArray>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace httplib {
class SSLServer;
struct Request;
struct Response;
} // namespace httplib

namespace stashwick::test {

class LoopbackPages {
public:
    using Handler = std::function<void(const httplib::Request &, httplib::Response &)>;

    LoopbackPages();
    ~LoopbackPages();

    int port() const { return m_port; }
    // Base64 of the SHA-256 of the certificate's public key, as Chromium's SPKI list takes it.
    const QByteArray &keyHash() const { return m_keyHash; }

    // Serves GET and POST for an exact path; unknown paths get 404.
    void route(const std::string &path, Handler handler);
    // Serves an HTML page.
    void page(const std::string &path, const std::string &html);
    int hits(const std::string &path) const;
    // Waits until `count` requests for the path have arrived in all; false when they did not
    // within a guard limit far above any machine's delay.
    bool waitForHits(const std::string &path, int count) const;

private:
    static constexpr std::chrono::seconds kHitGuard{300};

    void serve(const httplib::Request &request, httplib::Response &response);
    int hitsLocked(const std::string &path) const;

    std::unique_ptr<httplib::SSLServer> m_server;
    std::future<void> m_serving;
    int m_port = 0;
    QByteArray m_keyHash;
    mutable std::mutex m_mutex;
    std::map<std::string, Handler> m_routes;
    std::map<std::string, int> m_hits;
    mutable std::condition_variable m_hit;
};

// The one server of the suite, started by main() before the web engine is.
LoopbackPages &pages();

} // namespace stashwick::test
