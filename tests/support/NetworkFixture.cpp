/*
 * Answers the network tests' requests with made-up bodies, delays, statuses, redirects and
 * cookies, chosen by the query of the address asked for. SetUp() registers the handlers, starts
 * the server and only then sets up the routing to it. Longer bodies come from providers that the
 * HTTP library calls after the handler has returned, with an offset that grows by what was
 * written, so their data lives in shared pointers. The plain-http echo server stands apart and
 * serves on its own thread from construction to destruction.
 */
#include "tests/support/NetworkFixture.h"

#include <httplib.h>

#include <string>

namespace stashwick::test {
namespace {

// The fallback stands in for an absent parameter only: one given empty, as in `chunks=`, yields an
// empty string.
std::string param(const httplib::Request &request, const char *name, const std::string &fallback = {})
{
    return request.has_param(name) ? request.get_param_value(name) : fallback;
}

// A parameter that is present must begin with a number, since std::stoll throws on `n=` or `n=abc`
// instead of taking the fallback.
long long number(const httplib::Request &request, const char *name, long long fallback)
{
    return request.has_param(name) ? std::stoll(request.get_param_value(name)) : fallback;
}

// `n` bytes that open with the head of the asked kind.
std::string body(const std::string &kind, long long n)
{
    // Stays empty for an unknown kind, which makes the body all 'x'. The ftyp literals are split
    // after their length byte because the f is a hexadecimal digit and would be read as part of
    // the escape.
    std::string head;
    if (kind == "mp4")
        head = std::string("\0\0\0\x18"
                           "ftypisom",
                           12);
    else if (kind == "qt")
        head = std::string("\0\0\0\x14"
                           "ftypqt  ",
                           12);
    else if (kind == "id3")
        head = "ID3\x04\0\0\0\0\0\x21\0\0";
    else if (kind == "adts")
        head = std::string("\xFF\xF1\x50\x80\x02\x1F\xFC\0\0\0\0\0", 12);
    else if (kind == "webm")
        head = std::string("\x1A\x45\xDF\xA3\x9F\x42\x86\x81\x01\x42\xF7\x81", 12);
    else if (kind == "ogg")
        head = std::string("OggS\0\x02\0\0\0\0\0\0", 12);
    else if (kind == "html")
        head = "<!doctype html><html>";
    std::string bytes(std::size_t(n), 'x');
    // The head overwrites the filler, so the length stays n. A smaller n cuts the head: mp4 with
    // n=8 ends right after `ftyp`.
    bytes.replace(0, std::min(head.size(), bytes.size()), head.substr(0, bytes.size()));
    return bytes;
}

std::vector<long long> chunkSizes(const std::string &list, long long total)
{
    std::vector<long long> sizes;
    std::size_t start = 0;
    while (start < list.size()) {
        // With "10,20" the second search finds no comma; substr() then cuts its oversized count at
        // the end of the text and yields "20".
        const std::size_t comma = list.find(',', start);
        sizes.push_back(std::stoll(list.substr(start, comma - start)));
        start = comma == std::string::npos ? list.size() : comma + 1;
    }
    // Without a list the whole body is one piece.
    if (sizes.empty())
        sizes.push_back(total);
    return sizes;
}

void echoHeaders(const httplib::Request &request, httplib::Response &response)
{
    std::string text;
    // The header container keeps repeated fields, so a field sent twice gives two lines.
    for (const auto &[name, value] : request.headers)
        text += QString::fromStdString(name).toLower().toStdString() + ": " + value + "\n";
    response.set_content(text, "application/octet-stream");
}

} // namespace

PlainHeadersEcho::PlainHeadersEcho() : m_server(std::make_unique<httplib::Server>())
{
    m_server->Get(".*", echoHeaders);
    // Binding here, before the serving thread starts, makes port() valid as soon as the
    // constructor returns.
    m_port = m_server->bind_to_any_port("127.0.0.1");
    EXPECT_GT(m_port, 0);
    // The async policy matters: a deferred task would never start, and the destructor's wait_for()
    // would never report it ready.
    m_serving = std::async(std::launch::async, [this] { m_server->listen_after_bind(); });
}

// Returns only after the serving thread has ended, because that thread uses m_server until then.
PlainHeadersEcho::~PlainHeadersEcho()
{
    // A stop() that comes before the server runs is lost, so it is repeated until serving ends.
    do
        m_server->stop();
    while (m_serving.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready);
}

WebUrl NetworkTest::url(const QString &text)
{
    // A failed parse marks the test as failed but does not stop it; the caller goes on with a
    // default WebUrl.
    const auto parsed = WebUrl::parse(text);
    EXPECT_TRUE(parsed) << text.toStdString();
    return parsed.value_or(WebUrl());
}

QByteArray NetworkTest::mp4Head()
{
    // The explicit length is needed because the head starts with NUL bytes, at which a plain C
    // string would end.
    return QByteArray("\0\0\0\x18"
                      "ftypisom",
                      12);
}

void NetworkTest::SetUp()
{
    httplib::Server &routes = server.routes();

    // /body?n=&kind=&announce=0|1&chunks=a,b,c&gapMs=: a body sent in the given chunks.
    routes.Get("/body", [this](const httplib::Request &request, httplib::Response &response) {
        const long long n = number(request, "n", 100);
        // Answered directly, so the providers below have at least one byte to send.
        if (n == 0)
            return response.set_content("", "application/octet-stream");
        const auto bytes = std::make_shared<std::string>(body(param(request, "kind", "mp4"), n));
        const auto sizes = std::make_shared<std::vector<long long>>(chunkSizes(param(request, "chunks"), n));
        const auto gap = std::chrono::milliseconds(number(request, "gapMs", 0));
        // Sends the piece that `offset` falls in. With n=100 and chunks=10,20, offset 0 sends 10
        // bytes, offset 10 sends 20, and offset 30, past the list, sends the remaining 70. If only
        // part of a piece was written, the next call sends its rest: offset 15 gives 20 - 5 = 15
        // bytes.
        auto send = [this, bytes, sizes, gap](std::size_t offset, httplib::DataSink &sink) {
            std::size_t start = 0;
            std::size_t index = 0;
            while (index < sizes->size() && start + std::size_t((*sizes)[index]) <= offset)
                start += std::size_t((*sizes)[index++]);
            std::size_t size =
                index < sizes->size() ? std::size_t((*sizes)[index]) - (offset - start) : bytes->size() - offset;
            // Sizes in the list may add up to more than n; the body still ends at n bytes.
            size = std::min(size, bytes->size() - offset);
            // The gap comes between pieces, never before the first. When pause() returns false,
            // the response is broken off.
            if (offset > 0 && gap.count() > 0 && !server.pause(gap))
                return false;
            return sink.write(bytes->data() + offset, size);
        };
        // Announced bodies carry their length and end when it is reached; the others use chunked
        // transfer and must end themselves through done().
        if (param(request, "announce", "1") == "1")
            response.set_content_provider(
                bytes->size(), "application/octet-stream",
                [send](std::size_t offset, std::size_t, httplib::DataSink &sink) { return send(offset, sink); });
        else
            response.set_chunked_content_provider("application/octet-stream",
                                                  [send, bytes](std::size_t offset, httplib::DataSink &sink) {
                                                      if (offset >= bytes->size()) {
                                                          sink.done();
                                                          return true;
                                                      }
                                                      return send(offset, sink);
                                                  });
    });

    // /announce?length=: announces a length and sends nothing until the server stops.
    routes.Get("/announce", [this](const httplib::Request &request, httplib::Response &response) {
        response.set_content_provider(std::size_t(number(request, "length", 1000)), "application/octet-stream",
                                      [this](std::size_t, std::size_t, httplib::DataSink &) {
                                          server.pause(std::chrono::hours(1));
                                          return false;
                                      });
    });

    // /stall?n=&kind=: sends n bytes of a longer body, then nothing until the server stops.
    routes.Get("/stall", [this](const httplib::Request &request, httplib::Response &response) {
        const auto bytes = std::make_shared<std::string>(body(param(request, "kind", "mp4"), number(request, "n", 64)));
        // Announcing four times what is sent, 256 bytes for the default 64, makes the library ask
        // for more after the first write, and that second call is the stall.
        response.set_content_provider(bytes->size() * 4, "application/octet-stream",
                                      [this, bytes](std::size_t offset, std::size_t, httplib::DataSink &sink) {
                                          if (offset == 0) {
                                              sink.write(bytes->data(), bytes->size());
                                              // Set after the write, so a test that sees it knows
                                              // the bytes were handed to the sink.
                                              stalled = true;
                                              return true;
                                          }
                                          server.pause(std::chrono::hours(1));
                                          return false;
                                      });
    });

    // /slow?ms=: answers after a delay.
    routes.Get("/slow", [this](const httplib::Request &request, httplib::Response &response) {
        // The result of pause() is ignored, so the answer is set even when the wait is cut short.
        server.pause(std::chrono::milliseconds(number(request, "ms", 5000)));
        response.set_content("late", "text/plain");
    });

    routes.Get("/status", [](const httplib::Request &request, httplib::Response &response) {
        response.status = int(number(request, "code", 200));
        response.set_content("status body", "application/octet-stream");
    });

    // /redirect?to=&code=: a redirect with the Location written as given; to itself
    // when no target is given.
    routes.Get("/redirect", [](const httplib::Request &request, httplib::Response &response) {
        response.status = int(number(request, "code", 302));
        // The default target carries no query, so following it leads to the same redirect again, a
        // loop without end.
        response.set_header("Location", param(request, "to", "/redirect"));
    });

    // /headers: the request's header fields, one "name: value" a line, names lowercased.
    routes.Get("/headers", echoHeaders);

    // /cookie?name=&value=&path=&secure=&to=: sets a cookie, Secure unless `secure` is "no",
    // then redirects when `to` is given.
    routes.Get("/cookie", [](const httplib::Request &request, httplib::Response &response) {
        // For name=a&value=1 this gives "a=1; Path=/; Secure".
        response.set_header("Set-Cookie", param(request, "name") + "=" + param(request, "value") +
                                              "; Path=" + param(request, "path", "/") +
                                              (param(request, "secure") == "no" ? "" : "; Secure"));
        if (request.has_param("to")) {
            response.status = 302;
            response.set_header("Location", param(request, "to"));
        } else {
            response.set_content("<html>cookie set</html>", "text/html");
        }
    });

    // /invalid-utf8: a page with bytes that are not UTF-8.
    routes.Get("/invalid-utf8", [](const httplib::Request &, httplib::Response &response) {
        // C3 A9 is a valid é, while FF and FE can occur nowhere in UTF-8, so the page mixes good
        // and bad bytes.
        response.set_content(std::string("<p>caf\xC3\xA9 \xFF\xFE end</p>"), "text/html");
    });

    server.start();
    // As a member declared after the server, the routing is destroyed before it.
    routing.emplace(QList<HttpTestRouting::Route>{server.route()});
}

} // namespace stashwick::test
