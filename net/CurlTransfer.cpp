/*
 * Performs an HTTP exchange over libcurl, following redirects itself so that each new address is
 * checked before it is requested. Exchange::run sends one hop at a time through transferHop; while
 * that drives the multi handle, libcurl calls back with sockets to open, header lines and body
 * chunks. The callbacks record the outcome in m_stop, m_failure and m_response, and run reads
 * these, ahead of libcurl's own result code, to continue, throw or return. One deadline, set at
 * construction, covers all hops together.
 */
#include "net/CurlTransfer.h"

#include "net/HttpTestRouting.h"
#include "net/LinkVideoError.h"
#include "web/PublicIpAddress.h"
#include "web/PublicWebUrl.h"

#include <QStringList>
#include <curl/curl.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>

namespace stashwick {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Sixteen redirects are followed, so at most 17 requests are sent; a seventeenth redirect fails
// the exchange.
constexpr int kMaxRedirects = 16;
// The longest one wait for socket activity; cancellation wakes it earlier.
constexpr milliseconds kPollSlice{1000};

// Transfers may start on several threads at once, and libcurl's global set-up has to be complete
// before any handle is made.
void initialiseCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Other 3xx codes, such as 304, reach the sink as ordinary responses.
bool isRedirectStatus(int code)
{
    return code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
}

struct SlistDeleter {
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

// A request field line. Field values are bytes, and the fields read from responses keep each
// byte as one character (Latin-1), so a cookie or other value taken from them goes back
// exactly as it came; text beyond Latin-1, which only our own callers' text can hold, goes as
// UTF-8.
QByteArray fieldLine(const QString &name, const QString &value)
{
    // In libcurl's header syntax "Name;" sends a field with an empty value, while "Name:" with
    // nothing after it would remove the field.
    const QString line = value.isEmpty() ? name + u';' : name + QStringLiteral(": ") + value;
    const bool latin1 = std::all_of(line.cbegin(), line.cend(), [](QChar c) { return c.unicode() <= 0xff; });
    return latin1 ? line.toLatin1() : line.toUtf8();
}

// libcurl copies the text and returns the list's head, normally the same pointer as before.
// Ownership is released first because reset would otherwise free the very list it is taking back.
void append(Slist &list, const QByteArray &line)
{
    list.reset(curl_slist_append(list.release(), line.constData()));
}

// One exchange: one easy handle, reused for every hop so that a connection serves the next
// hop to the same host, driven through a private multi handle so that a cancellation can wake
// a blocked wait at once.
class Exchange {
public:
    // The time limit starts running here, not at the first hop. The sink, options and token are
    // held by reference and must outlive the exchange.
    Exchange(HttpBodySink &sink, const CurlTransferOptions &options, const CancellationToken &cancel)
        : m_sink(sink), m_options(options), m_cancel(cancel), m_deadline(Clock::now() + options.limit),
          m_routing(HttpTestRouting::installed())
    {
        initialiseCurl();
        m_easy = curl_easy_init();
        m_multi = curl_multi_init();
        if (!m_easy || !m_multi)
            throw LinkVideoError::network();
        configureOnce();
    }

    // transferHop has already detached the easy handle from the multi handle. The lists the easy
    // handle points to are members, so they are freed only after this body has run.
    ~Exchange()
    {
        curl_multi_cleanup(m_multi);
        curl_easy_cleanup(m_easy);
    }

    // libcurl holds `this` as callback data, so a copy's callbacks would still reach the first
    // object.
    Exchange(const Exchange &) = delete;
    Exchange &operator=(const Exchange &) = delete;

    HttpResponse run(const HttpRequest &request)
    {
        m_cancel.throwIfCancelled();
        // The callback may run on another thread while this one waits in curl_multi_poll. The flag
        // is set before the wakeup so that the woken loop finds it; curl_multi_wakeup is the multi
        // call libcurl allows from other threads.
        const auto registration = m_cancel.onCancel([this] {
            m_cancelled = true;
            curl_multi_wakeup(m_multi);
        });
        HttpRequest hop = request;
        for (int redirects = 0;; ++redirects) {
            const CURLcode code = transferHop(hop);
            // The order of these checks matters: a callback that refuses data also makes libcurl
            // report an error, so the stored cause must be looked at before the result code.
            if (m_failure)
                std::rethrow_exception(m_failure);
            if (m_cancelled)
                throw CancelledError();
            if (m_stop == Stop::Redirect) {
                if (redirects == kMaxRedirects)
                    throw LinkVideoError::network();
                hop = nextHop(hop);
                continue;
            }
            // After Stop::Enough the code is a write error, because the sink cut the transfer
            // short on purpose, and the response still counts. A failed connection is reported as
            // an unsupported link when openSocket refused an address during this hop.
            if (m_stop != Stop::Enough && code != CURLE_OK)
                throw m_refusedConnection && code == CURLE_COULDNT_CONNECT ? LinkVideoError::unsupportedLink()
                                                                           : LinkVideoError::network();
            if (!m_response)
                throw LinkVideoError::network();
            return *m_response;
        }
    }

private:
    enum class Stop { None, Redirect, Enough };

    void configureOnce()
    {
        // Keeps libcurl from using signals for its timeouts, which is unsafe in a program with
        // several threads.
        curl_easy_setopt(m_easy, CURLOPT_NOSIGNAL, 1L);
        // An empty proxy turns off the proxy variables of the environment: every
        // connection goes where the address checks say.
        curl_easy_setopt(m_easy, CURLOPT_PROXY, "");
        curl_easy_setopt(m_easy, CURLOPT_PROTOCOLS_STR, "http,https");
        // Redirects come back to run, because libcurl following them itself would bypass the
        // checks in nextHop.
        curl_easy_setopt(m_easy, CURLOPT_FOLLOWLOCATION, 0L);
        // An empty string offers every encoding this libcurl can decode. The body arrives decoded,
        // so the sink counts decoded bytes.
        curl_easy_setopt(m_easy, CURLOPT_ACCEPT_ENCODING, "");
        curl_easy_setopt(m_easy, CURLOPT_OPENSOCKETFUNCTION, &Exchange::openSocket);
        curl_easy_setopt(m_easy, CURLOPT_OPENSOCKETDATA, this);
        curl_easy_setopt(m_easy, CURLOPT_HEADERFUNCTION, &Exchange::receiveHeader);
        curl_easy_setopt(m_easy, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(m_easy, CURLOPT_WRITEFUNCTION, &Exchange::receiveBody);
        curl_easy_setopt(m_easy, CURLOPT_WRITEDATA, this);
        if (m_options.receiveBufferBytes > 0)
            curl_easy_setopt(m_easy, CURLOPT_BUFFERSIZE, m_options.receiveBufferBytes);
        if (m_options.stallLimit) {
            // Together these two end a transfer that stays below one byte per second for the whole
            // stall limit.
            curl_easy_setopt(m_easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
            curl_easy_setopt(m_easy, CURLOPT_LOW_SPEED_TIME, long(m_options.stallLimit->count()));
        }
        if (m_routing)
            configureRouting();
    }

    void configureRouting()
    {
        // Each entry reads "host:port:target host:target port". A route without a host leaves the
        // first two blank, which libcurl matches against every connection.
        for (const HttpTestRouting::Route &route : m_routing->routes)
            append(m_connectTo, QStringLiteral("%1:%2:127.0.0.1:%3")
                                    .arg(route.host)
                                    .arg(route.host.isEmpty() ? QString() : QString::number(route.port))
                                    .arg(route.loopbackPort)
                                    .toUtf8());
        for (const HttpTestRouting::FakeName &name : m_routing->names)
            append(m_resolve, QStringLiteral("%1:%2:%3").arg(name.host).arg(name.port).arg(name.address).toUtf8());
        // libcurl keeps pointers to these lists rather than copies, so they are members that live
        // as long as the handle. String options are copied, which is why temporaries will do for
        // them.
        curl_easy_setopt(m_easy, CURLOPT_CONNECT_TO, m_connectTo.get());
        curl_easy_setopt(m_easy, CURLOPT_RESOLVE, m_resolve.get());
        if (!m_routing->certificateAuthorityFile.isEmpty())
            curl_easy_setopt(m_easy, CURLOPT_CAINFO, m_routing->certificateAuthorityFile.toLocal8Bit().constData());
    }

    // The easy handle keeps its options from hop to hop, so whatever depends on the request is set
    // again here, and the previous hop's results are cleared. m_failure and m_cancelled stay,
    // since either one ends the whole exchange.
    void configureHop(const HttpRequest &request)
    {
        m_url = request.url;
        m_status = 0;
        m_fields.clear();
        m_location.reset();
        m_stop = Stop::None;
        m_response.reset();
        m_refusedConnection = false;

        curl_easy_setopt(m_easy, CURLOPT_URL, request.url.toString().toUtf8().constData());
        m_headers.reset();
        for (const auto &[name, value] : request.headers) {
            // Left to cookieField, which drops the field on a hop that is not https.
            if (name.compare(u"Cookie", Qt::CaseInsensitive) == 0)
                continue;
            append(m_headers, fieldLine(name, value));
        }
        if (const std::optional<QString> cookies = cookieField(request))
            append(m_headers, fieldLine(QStringLiteral("Cookie"), *cookies));
        // A name with no value removes libcurl's own "Expect: 100-continue", so a larger upload
        // does not pause for an interim reply.
        append(m_headers, "Expect:");
        curl_easy_setopt(m_easy, CURLOPT_HTTPHEADER, m_headers.get());

        const QString method = request.method.toUpper();
        // Undoes the previous hop's method. Without this, a PUT answered by 303 would be followed
        // by another PUT instead of a GET.
        curl_easy_setopt(m_easy, CURLOPT_CUSTOMREQUEST, nullptr);
        curl_easy_setopt(m_easy, CURLOPT_NOBODY, 0L);
        if (method == u"GET" && request.body.isEmpty()) {
            curl_easy_setopt(m_easy, CURLOPT_HTTPGET, 1L);
        } else if (method == u"HEAD") {
            curl_easy_setopt(m_easy, CURLOPT_NOBODY, 1L);
        } else {
            // The size has to be set before the copy: libcurl copies that many bytes in the next
            // call, and without a size it would stop at the first zero byte. A GET with a body
            // also comes this way, with its method put back below.
            curl_easy_setopt(m_easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
            curl_easy_setopt(m_easy, CURLOPT_COPYPOSTFIELDS, request.body.constData());
            if (method != u"POST")
                curl_easy_setopt(m_easy, CURLOPT_CUSTOMREQUEST, method.toUtf8().constData());
        }

        // Each hop gets what is left of the whole limit: with 30 seconds allowed and 12 used,
        // 18000 ms. The floor is 1 because libcurl takes 0 as no limit of the caller's.
        const long left = long(std::max<milliseconds::rep>(
            1, std::chrono::duration_cast<milliseconds>(m_deadline - Clock::now()).count()));
        curl_easy_setopt(m_easy, CURLOPT_TIMEOUT_MS, left);
        curl_easy_setopt(m_easy, CURLOPT_CONNECTTIMEOUT_MS, left);
    }

    // The caller's own "Cookie" field and the jar's cookies for the hop, in one field. libcurl's
    // cookie engine stays off: it would send a cookie over plain http that the jar never does.
    std::optional<QString> cookieField(const HttpRequest &request) const
    {
        // A page's cookies may leave the program only encrypted.
        if (request.url.scheme().compare(u"https", Qt::CaseInsensitive) != 0)
            return std::nullopt;
        QStringList values;
        if (const std::optional<QString> given = request.header(QStringLiteral("Cookie")); given && !given->isEmpty())
            values << *given;
        if (m_options.cookies)
            if (const std::optional<QString> collected = m_options.cookies->cookieHeader(request.url))
                values << *collected;
        if (values.isEmpty())
            return std::nullopt;
        // A given "a=1" and a collected "b=2" are sent as "a=1; b=2".
        return values.join(QStringLiteral("; "));
    }

    // Runs one request until libcurl finishes it, the deadline passes or the exchange is
    // cancelled, and always detaches the handle so that the next hop can add it again.
    CURLcode transferHop(const HttpRequest &request)
    {
        configureHop(request);
        curl_multi_add_handle(m_multi, m_easy);
        // Stands when the loop ends before libcurl reports a result, as at the deadline. After a
        // cancellation it is never looked at, since run throws CancelledError first.
        CURLcode code = CURLE_OPERATION_TIMEDOUT;
        int running = 1;
        while (true) {
            if (curl_multi_perform(m_multi, &running) != CURLM_OK) {
                code = CURLE_FAILED_INIT;
                break;
            }
            if (!running || m_cancelled)
                break;
            const auto left = std::chrono::duration_cast<milliseconds>(m_deadline - Clock::now());
            if (left.count() <= 0)
                break;
            // With 2500 ms left this waits at most 1000, with 300 left at most 300; socket
            // activity or a wakeup ends the wait sooner.
            curl_multi_poll(m_multi, nullptr, 0, int(std::clamp(left, milliseconds(1), kPollSlice).count()), nullptr);
        }
        int queued = 0;
        // Read before the handle is removed, because removal invalidates the message.
        while (CURLMsg *message = curl_multi_info_read(m_multi, &queued))
            if (message->msg == CURLMSG_DONE)
                code = message->data.result;
        curl_multi_remove_handle(m_multi, m_easy);
        return code;
    }

    // Builds the request for the redirect's target, or throws when the target is not a public web
    // address or not https where the options demand it.
    HttpRequest nextHop(const HttpRequest &current) const
    {
        if (!m_location || !PublicWebUrl::allows(*m_location) ||
            (m_options.httpsOnly && m_location->scheme().compare(u"https", Qt::CaseInsensitive) != 0))
            throw LinkVideoError::unsupportedLink();
        HttpRequest next = current;
        next.url = *m_location;
        const QString method = current.method.toUpper();
        // A 303 turns every method but HEAD into GET, while 301 and 302 do so only for POST. After
        // 307 and 308 the method and body go out again unchanged.
        if ((m_status == 303 && method != u"HEAD") || ((m_status == 301 || m_status == 302) && method == u"POST")) {
            next.method = QStringLiteral("GET");
            next.body.clear();
            next.removeHeader(QStringLiteral("Content-Type"));
            next.removeHeader(QStringLiteral("Content-Length"));
        }
        return scrubbedRedirect(next, current.url);
    }

    // An exception must not pass through libcurl's C frames, so callbacks store it here and run
    // rethrows it. The first one is kept, as it is the cause.
    void fail(std::exception_ptr error)
    {
        if (!m_failure)
            m_failure = std::move(error);
    }

    // Judges the resolved address about to be connected to, so a public host name that resolves to
    // a private address is refused as well.
    bool mayConnectTo(const sockaddr *address) const
    {
        if (m_routing && m_routing->permitsConnection(address))
            return true;
        return PublicIpAddress::allows(address);
    }

    // libcurl may try several addresses of one host and moves on when one is refused.
    // m_refusedConnection can therefore be set on a hop that still succeeds, and run consults it
    // only when connecting failed.
    static curl_socket_t openSocket(void *self, curlsocktype purpose, curl_sockaddr *address)
    {
        auto *exchange = static_cast<Exchange *>(self);
        if (purpose != CURLSOCKTYPE_IPCXN || !exchange->mayConnectTo(&address->addr)) {
            exchange->m_refusedConnection = true;
            return CURL_SOCKET_BAD;
        }
        // Close-on-exec keeps the socket from being inherited by programs started during the
        // transfer.
        return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    }

    static size_t receiveHeader(char *buffer, size_t size, size_t count, void *self)
    {
        const size_t length = size * count;
        // fromRawData borrows libcurl's buffer, so headerLine must copy whatever it keeps.
        // Returning a count other than `length` makes libcurl abort the transfer.
        return static_cast<Exchange *>(self)->headerLine(QByteArray::fromRawData(buffer, qsizetype(length))) ? length
                                                                                                             : 0;
    }

    static size_t receiveBody(char *buffer, size_t size, size_t count, void *self)
    {
        const size_t length = size * count;
        return static_cast<Exchange *>(self)->bodyChunk(buffer, length) ? length : 0;
    }

    bool headerLine(const QByteArray &line)
    {
        if (m_stop != Stop::None || m_failure)
            return false;
        if (m_response) // trailers after the body
            return true;
        // A status line starts a new head, so fields from an interim response are dropped.
        // "HTTP/1.1 404 Not Found" gives 404; an unreadable code gives 0, which headComplete
        // treats as interim.
        if (line.startsWith("HTTP/")) {
            const QList<QByteArray> parts = line.simplified().split(' ');
            m_status = parts.size() > 1 ? parts[1].toInt() : 0;
            m_fields.clear();
            return true;
        }
        const QByteArray trimmed = line.trimmed();
        if (trimmed.isEmpty())
            return headComplete();
        // A line that starts with white space continues the previous field's value, joined to it
        // by one space.
        if ((line.startsWith(' ') || line.startsWith('\t')) && !m_fields.isEmpty()) {
            m_fields.last().second += u' ' + QString::fromLatin1(trimmed);
            return true;
        }
        const qsizetype colon = trimmed.indexOf(':');
        if (colon > 0)
            m_fields.append({QString::fromLatin1(trimmed.left(colon).trimmed()),
                             QString::fromLatin1(trimmed.mid(colon + 1).trimmed())});
        return true;
    }

    // Collects every match because "Set-Cookie" may be repeated; field returns only the first.
    QList<QString> fields(const char *name) const
    {
        QList<QString> values;
        for (const auto &[key, value] : m_fields)
            if (key.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                values << value;
        return values;
    }

    std::optional<QString> field(const char *name) const
    {
        for (const auto &[key, value] : m_fields)
            if (key.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                return value;
        return std::nullopt;
    }

    // Runs at the blank line that ends a head and decides whether the hop is a redirect or the
    // response to deliver.
    bool headComplete()
    {
        if (m_status < 200) // an interim response; the real head follows
            return true;
        // Taken before the redirect check, so that cookies set by a redirecting response are in
        // the jar when the next hop asks for them.
        if (m_options.cookies)
            m_options.cookies->takeFromResponse(m_url, fields("Set-Cookie"));
        // A redirect status without a "Location" is delivered as an ordinary response. Otherwise
        // returning false ends the hop, and the sink sees neither its head nor its body.
        if (isRedirectStatus(m_status) && field("Location")) {
            m_location = m_url.resolved(*field("Location"));
            m_stop = Stop::Redirect;
            return false;
        }
        HttpResponse response;
        response.statusCode = m_status;
        response.url = m_url;
        response.headers = m_fields;
        if (const auto length = field("Content-Length")) {
            bool ok = false;
            const qint64 value = length->toLongLong(&ok);
            // A length that is negative or not a number counts as not announced.
            if (ok && value >= 0)
                response.expectedLength = value;
        }
        try {
            m_sink.accept(response);
        } catch (...) {
            fail(std::current_exception());
            return false;
        }
        // Set only once the sink has accepted the head; from then on header lines are taken as
        // trailers and body chunks go to the sink.
        m_response = std::move(response);
        return true;
    }

    // False makes receiveBody report 0 bytes, which aborts the transfer; m_stop or m_failure then
    // tells run why.
    bool bodyChunk(const char *data, size_t length)
    {
        if (m_stop != Stop::None || m_failure)
            return false;
        if (m_cancelled) {
            fail(std::make_exception_ptr(CancelledError()));
            return false;
        }
        if (!m_response)
            return true;
        try {
            if (!m_sink.consume(data, length)) {
                m_stop = Stop::Enough;
                return false;
            }
        } catch (...) {
            fail(std::current_exception());
            return false;
        }
        return true;
    }

    HttpBodySink &m_sink;
    const CurlTransferOptions &m_options;
    const CancellationToken &m_cancel;
    const Clock::time_point m_deadline;
    const std::shared_ptr<const HttpTestRouting> m_routing;
    CURL *m_easy = nullptr;
    CURLM *m_multi = nullptr;
    Slist m_headers;
    Slist m_connectTo;
    Slist m_resolve;

    // Atomic because the cancel callback may set it from another thread; the remaining state is
    // touched only by the thread in run.
    std::atomic<bool> m_cancelled{false};
    std::exception_ptr m_failure;
    bool m_refusedConnection = false;

    // The hop under way.
    WebUrl m_url;
    int m_status = 0;
    QList<QPair<QString, QString>> m_fields;
    std::optional<WebUrl> m_location;
    Stop m_stop = Stop::None;
    std::optional<HttpResponse> m_response;
};

} // namespace

HttpResponse performCurlTransfer(const HttpRequest &request, HttpBodySink &sink, const CurlTransferOptions &options,
                                 const CancellationToken &cancel)
{
    // Checks the first address only; nextHop checks each later one, and mayConnectTo the address
    // of every connection.
    if (!PublicWebUrl::allows(request.url))
        throw LinkVideoError::unsupportedLink();
    Exchange exchange(sink, options, cancel);
    return exchange.run(request);
}

} // namespace stashwick
