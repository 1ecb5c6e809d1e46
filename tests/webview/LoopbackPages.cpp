#include "tests/webview/LoopbackPages.h"

#include "tests/support/RoutedDomains.h"

#include <httplib.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <openssl/x509v3.h>
#include <stdexcept>

namespace stashwick::test {
namespace {

// Plain OpenSSL pointers without a destructor: whoever receives them has to free both.
struct Credentials {
    EVP_PKEY *key = nullptr;
    X509 *certificate = nullptr;
};

Credentials makeSelfSigned()
{
    Credentials made;
    made.key = EVP_EC_gen("P-256");
    made.certificate = X509_new();
    if (!made.key || !made.certificate)
        throw std::runtime_error("cannot make the test certificate");
    // The version field counts from zero, so 2 means X.509 v3, the version that allows extensions.
    X509_set_version(made.certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(made.certificate), 1);
    X509_gmtime_adj(X509_getm_notBefore(made.certificate), -3600);
    X509_gmtime_adj(X509_getm_notAfter(made.certificate), 24 * 3600);
    X509_set_pubkey(made.certificate, made.key);
    X509_NAME *name = X509_get_subject_name(made.certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("www.tiktok.com"), -1,
                               -1, 0);
    // Issuer and subject are the same name, as a self-signed certificate needs.
    X509_set_issuer_name(made.certificate, name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, made.certificate, made.certificate, nullptr, nullptr, 0);
    // Every host the suite's pages may live on; the proxy's test routing sends them to the server.
    const QByteArray hosts = routedCertificateNames().join(u',').toLatin1();
    X509_EXTENSION *names = X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, hosts.constData());
    X509_add_ext(made.certificate, names, -1);
    // X509_add_ext() stores a copy, so this one is still ours to free.
    X509_EXTENSION_free(names);
    // Signing comes last because the signature covers all the fields set above.
    if (!X509_sign(made.certificate, made.key, EVP_sha256()))
        throw std::runtime_error("cannot sign the test certificate");
    return made;
}

QByteArray keyHashOf(X509 *certificate)
{
    unsigned char *der = nullptr;
    // Given a null pointer, i2d_PUBKEY() allocates the buffer itself, which is why it is freed
    // below.
    const int length = i2d_PUBKEY(X509_get0_pubkey(certificate), &der);
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(der, length, digest);
    OPENSSL_free(der);
    return QByteArray(reinterpret_cast<const char *>(digest), sizeof digest).toBase64();
}

} // namespace

LoopbackPages::LoopbackPages()
{
    const Credentials credentials = makeSelfSigned();
    m_keyHash = keyHashOf(credentials.certificate);
    m_server = std::make_unique<httplib::SSLServer>(credentials.certificate, credentials.key);
    X509_free(credentials.certificate);
    EVP_PKEY_free(credentials.key);
    // The handlers hold this object's address, so it must stay in place until serving has ended.
    // Matching every path here leaves the choice to m_routes, which can change while the server
    // runs.
    const auto serve = [this](const httplib::Request &request, httplib::Response &response) {
        this->serve(request, response);
    };
    m_server->Get(".*", serve);
    m_server->Post(".*", serve);
    // Binding before the thread starts makes the port known once the constructor returns.
    m_port = m_server->bind_to_any_port("127.0.0.1");
    if (m_port <= 0)
        throw std::runtime_error("cannot bind the loopback server");
    m_serving = std::async(std::launch::async, [this] { m_server->listen_after_bind(); });
}

LoopbackPages::~LoopbackPages()
{
    // A stop() that comes before the server runs is lost, so it is repeated until serving ends.
    do
        m_server->stop();
    while (m_serving.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready);
}

void LoopbackPages::route(const std::string &path, Handler handler)
{
    std::lock_guard lock(m_mutex);
    m_routes[path] = std::move(handler);
}

void LoopbackPages::page(const std::string &path, const std::string &html)
{
    // The HTML is captured by value because the handler runs later, on a server thread.
    route(path, [html](const httplib::Request &, httplib::Response &response) {
        response.set_content(html, "text/html; charset=utf-8");
    });
}

int LoopbackPages::hits(const std::string &path) const
{
    std::lock_guard lock(m_mutex);
    return hitsLocked(path);
}

// The caller must hold m_mutex. It is not recursive, so the wait below uses this and not hits(),
// which would lock it again.
int LoopbackPages::hitsLocked(const std::string &path) const
{
    const auto found = m_hits.find(path);
    return found == m_hits.end() ? 0 : found->second;
}

bool LoopbackPages::waitForHits(const std::string &path, int count) const
{
    std::unique_lock lock(m_mutex);
    return m_hit.wait_for(lock, kHitGuard, [&] { return hitsLocked(path) >= count; });
}

void LoopbackPages::serve(const httplib::Request &request, httplib::Response &response)
{
    Handler handler;
    {
        std::lock_guard lock(m_mutex);
        // Requests are counted before they are answered, and unknown paths count too.
        ++m_hits[request.path];
        const auto found = m_routes.find(request.path);
        // The handler is copied out and run after the lock is released, so a slow one does not
        // hold up other requests and may itself call route() or hits().
        if (found != m_routes.end())
            handler = found->second;
    }
    m_hit.notify_all();
    if (handler)
        handler(request, response);
    else
        response.status = 404;
}

LoopbackPages &pages()
{
    static LoopbackPages server;
    return server;
}

} // namespace stashwick::test
