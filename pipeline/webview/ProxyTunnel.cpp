/*
 * Carries one SOCKS5 client from its greeting to the end of its relay, driven by socket notifiers
 * and one deadline. The stage moves from Greeting through Request and Connecting to Relaying; a
 * refusal goes to Closing, and abort() ends any stage in Closed. Whatever form the target takes,
 * its addresses pass through judge() before connectNext() tries them in turn. Once connected, two
 * Flows copy bytes in opposite directions through bounded buffers. Steps that send an answer may
 * abort the tunnel, so their callers look at m_stage again before going on.
 */
#include "pipeline/webview/ProxyTunnel.h"

#include "net/HttpTestRouting.h"
#include "web/PublicIpAddress.h"

#include <QHostInfo>
#include <QSocketNotifier>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QtEndian>

#include <cstring>

namespace stashwick {
namespace {

constexpr char kVersion = 5;
constexpr char kNoAuthentication = 0;
constexpr char kNoAcceptableMethod = char(0xFF);
constexpr char kConnect = 1;
constexpr char kIpv4 = 1;
constexpr char kDomainName = 3;
constexpr char kIpv6 = 4;

constexpr quint8 kSucceeded = 0;
constexpr quint8 kNotAllowed = 2;
constexpr quint8 kHostUnreachable = 4;
constexpr quint8 kCommandNotSupported = 7;
constexpr quint8 kAddressTypeNotSupported = 8;

// The longest handshake message: a connect request with a 255-byte name.
constexpr qsizetype kLongestMessage = 4 + 1 + 255 + 2;

quint16 portAt(const QByteArray &bytes, qsizetype at)
{
    // The bytes go through quint8 because a signed char of 0x80 or more would turn negative: 0x01
    // 0xBB gives 256 + 187 = 443.
    return quint16(quint8(bytes[at]) << 8 | quint8(bytes[at + 1]));
}

// The socket address of `address`:`port`; its length is 0 for an address of no known family.
struct SocketAddress {
    sockaddr_storage storage{};
    socklen_t length = 0;
    const sockaddr *get() const { return reinterpret_cast<const sockaddr *>(&storage); }
};

SocketAddress socketAddress(const QHostAddress &address, quint16 port)
{
    SocketAddress made;
    sockaddr_storage &storage = made.storage;
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        auto *v4 = reinterpret_cast<sockaddr_in *>(&storage);
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        v4->sin_addr.s_addr = htonl(address.toIPv4Address());
        made.length = sizeof(sockaddr_in);
    } else if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        auto *v6 = reinterpret_cast<sockaddr_in6 *>(&storage);
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(v6->sin6_addr.s6_addr, bytes.c, sizeof bytes.c);
        made.length = sizeof(sockaddr_in6);
    }
    return made;
}

// The same connect-time rule as the HTTP layer's: a public address, or one of the loopback
// targets that the tests' routing names.
bool mayConnectTo(const QHostAddress &address, quint16 port, const HttpTestRouting *routing)
{
    // A null address, such as a text that did not parse, gets length 0 and is refused before
    // either rule is asked.
    const SocketAddress socket = socketAddress(address, port);
    return socket.length > 0 &&
           ((routing && routing->permitsConnection(socket.get())) || PublicIpAddress::allows(socket.get()));
}

double seconds(std::chrono::milliseconds duration)
{
    return std::chrono::duration<double>(duration).count();
}

bool wouldBlock()
{
    return errno == EAGAIN || errno == EWOULDBLOCK;
}

// Sends a handshake answer whole; a fresh socket's buffer always takes these few bytes.
bool sendAll(int descriptor, const char *data, qsizetype size)
{
    ssize_t sent;
    do
        sent = ::send(descriptor, data, size_t(size), MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    // The descriptor does not block, so a full buffer or a partial send counts as failure here;
    // nothing keeps the rest for later.
    return sent == size;
}

QHostAddress addressOf(QString text)
{
    // An IPv6 literal may come in brackets, as "[::1]". Text that is no address yields a null
    // QHostAddress, which resolve() takes as a name to look up.
    if (text.startsWith(u'[') && text.endsWith(u']'))
        text = text.mid(1, text.size() - 2);
    return QHostAddress(text);
}

// The length of a greeting as far as its first bytes tell (version, method count, methods), or
// 0 once they show another protocol.
qsizetype greetingLength(const QByteArray &read)
{
    if (!read.isEmpty() && read[0] != kVersion)
        return 0;
    // Two bytes are needed to learn the method count; after 05 02 the whole greeting is 2 + 2 = 4
    // bytes long.
    return read.size() < 2 ? 2 : 2 + quint8(read[1]);
}

// The length of a request as far as its first bytes tell (version, command, reserved, address
// type, address, port), or 0 for another version or an address type we do not know.
qsizetype requestLength(const QByteArray &read)
{
    // The fifth byte holds a domain name's length, and no valid request is shorter than five
    // bytes, so asking for them cannot read past its end.
    if (read.size() < 5)
        return 5;
    const char type = read[3];
    // A name carries its own length byte: 11 characters make 1 + 11 = 12, and the request 4 + 12 +
    // 2 = 18 bytes. An IPv4 request has 10 bytes, an IPv6 one 22.
    const qsizetype address = type == kIpv4 ? 4 : type == kIpv6 ? 16 : type == kDomainName ? 1 + quint8(read[4]) : 0;
    return read[0] != kVersion || address == 0 ? 0 : 4 + address + 2;
}

} // namespace

ProxyTunnel::ProxyTunnel(int descriptor, const Limits &limits, Scheduler &clock, QObject *parent)
    : QObject(parent), m_limits(limits), m_client(descriptor),
      m_clientReadable(new QSocketNotifier(descriptor, QSocketNotifier::Read, this)),
      m_clientWritable(new QSocketNotifier(descriptor, QSocketNotifier::Write, this)), m_clock(clock),
      m_lastActive(clock.monotonicSeconds())
{
    ::fcntl(m_client, F_SETFL, ::fcntl(m_client, F_GETFL) | O_NONBLOCK);
    ::fcntl(m_client, F_SETFD, FD_CLOEXEC);
    // A socket with room in its buffer is writable all the time, so this notifier would fire
    // without pause; arm() enables it only while bytes are held for the client.
    m_clientWritable->setEnabled(false);
    connect(m_clientReadable, &QSocketNotifier::activated, this, &ProxyTunnel::clientReadable);
    connect(m_clientWritable, &QSocketNotifier::activated, this, &ProxyTunnel::relay);
    // This one limit covers the greeting, the request, the lookup and all connection attempts, as
    // well as the draining after a refusal. Only startRelay() puts the idle limit in its place.
    m_deadline = m_clock.after(seconds(m_limits.handshake), [this] { abort(); });
}

ProxyTunnel::~ProxyTunnel()
{
    if (m_lookup != -1)
        QHostInfo::abortHostLookup(m_lookup);
    closeUpstream();
    // The notifiers go before the descriptor they watch is closed. After abort() m_client is
    // already -1 and is not closed again.
    delete m_clientReadable;
    delete m_clientWritable;
    if (m_client != -1)
        ::close(m_client);
}

void ProxyTunnel::clientReadable()
{
    switch (m_stage) {
    case Stage::Greeting:
    case Stage::Request: readHandshake(); return;
    case Stage::Relaying: relay(); return;
    case Stage::Closing: drainRefused(); return;
    case Stage::Connecting:
    case Stage::Closed: m_clientReadable->setEnabled(false); return;
    }
}

// Reads no more than the message in hand still lacks, so that the handshake holds one message
// at most and whatever the client sends after its request waits in its socket for the relay.
void ProxyTunnel::readHandshake()
{
    // takeGreeting() and takeRequest() change the stage, so it is checked anew after each message;
    // a client may have sent both in one go.
    while (m_stage == Stage::Greeting || m_stage == Stage::Request) {
        const bool greeting = m_stage == Stage::Greeting;
        const qsizetype length = greeting ? greetingLength(m_handshake) : requestLength(m_handshake);
        // A wrong first byte in the greeting means another protocol, so no answer is sent. A
        // client past its greeting gets a SOCKS reply.
        if (length == 0) {
            if (greeting)
                abort();
            else
                refuse(kAddressTypeNotSupported);
            return;
        }
        if (m_handshake.size() == length) {
            if (greeting)
                takeGreeting();
            else
                takeRequest();
            continue;
        }
        // Room for either message: a request has at most 262 bytes and a greeting 2 + 255 = 257,
        // so the length asked of recv() fits.
        char chunk[kLongestMessage];
        ssize_t got;
        do
            got = ::recv(m_client, chunk, size_t(length - m_handshake.size()), 0);
        while (got < 0 && errno == EINTR);
        if (got < 0 && wouldBlock())
            return;
        // Zero means that the client closed its side in the middle of a message.
        if (got <= 0) {
            abort();
            return;
        }
        m_handshake.append(chunk, got);
    }
}

// A refused client's last bytes are read and dropped, so that closing does not reset the
// answer before the client has read it.
void ProxyTunnel::drainRefused()
{
    char chunk[4096];
    ssize_t got;
    do
        got = ::recv(m_client, chunk, sizeof chunk, 0);
    while (got < 0 && errno == EINTR);
    // The client has closed or the connection failed, so the answer needs no more protection.
    // Otherwise the notifier calls again for further bytes.
    if (got == 0 || (got < 0 && !wouldBlock()))
        abort();
}

void ProxyTunnel::takeGreeting()
{
    // The methods follow the version and the count: 05 01 00 offers method 0 and is answered with
    // 05 00.
    const bool anonymous = m_handshake.mid(2).contains(kNoAuthentication);
    const char choice[] = {kVersion, anonymous ? kNoAuthentication : kNoAcceptableMethod};
    if (!sendAll(m_client, choice, sizeof choice)) {
        abort();
        return;
    }
    if (!anonymous) {
        // The choice just sent already tells the client no, so no reply code follows it.
        refuse(std::nullopt);
        return;
    }
    m_handshake.clear();
    m_stage = Stage::Request;
}

void ProxyTunnel::takeRequest()
{
    // requestLength() has already vetted the version and the address type, which is why the last
    // branch below can take the type as IPv6.
    if (m_handshake[1] != kConnect) {
        refuse(kCommandNotSupported);
        return;
    }
    const char type = m_handshake[3];
    const QByteArray address = m_handshake.mid(4, m_handshake.size() - 4 - 2);
    const quint16 port = portAt(m_handshake, m_handshake.size() - 2);
    m_handshake.clear();
    m_stage = Stage::Connecting;
    // Bytes sent ahead of the reply stay in the client's socket until the relay starts. Left
    // enabled, the notifier would keep firing for them.
    m_clientReadable->setEnabled(false);
    // The server makes room for this tunnel during this call, before any socket to a host is
    // opened.
    emit requested();
    if (type == kDomainName)
        resolve(QString::fromLatin1(address.mid(1)), port);
    else if (type == kIpv4)
        judge({{QHostAddress(qFromBigEndian<quint32>(address.constData())), port}});
    else
        judge({{QHostAddress(reinterpret_cast<const quint8 *>(address.constData())), port}});
}

void ProxyTunnel::resolve(const QString &host, quint16 port)
{
    // A client may send a literal address in the name field. It needs no lookup but is judged like
    // any other.
    if (const QHostAddress literal = addressOf(host); !literal.isNull()) {
        judge({{literal, port}});
        return;
    }
    // Routes are tried before names: a route replaces both address and port with a loopback
    // target, while a name replaces only the address. Both still go through judge().
    if (const std::shared_ptr<const HttpTestRouting> routing = HttpTestRouting::installed()) {
        for (const HttpTestRouting::Route &route : routing->routes)
            if (route.port == port && (route.host.isEmpty() || route.host.compare(host, Qt::CaseInsensitive) == 0)) {
                judge({{QHostAddress(QHostAddress::LocalHost), quint16(route.loopbackPort)}});
                return;
            }
        for (const HttpTestRouting::FakeName &name : routing->names)
            if (name.port == port && name.host.compare(host, Qt::CaseInsensitive) == 0) {
                judge({{addressOf(name.address), port}});
                return;
            }
    }
    m_lookup = QHostInfo::lookupHost(host, this, [this, port](const QHostInfo &info) { lookedUp(info, port); });
}

void ProxyTunnel::lookedUp(const QHostInfo &info, quint16 port)
{
    // The lookup is over, so the destructor must not abort it.
    m_lookup = -1;
    QList<Endpoint> candidates;
    for (const QHostAddress &address : info.addresses())
        candidates.append({address, port});
    if (info.error() != QHostInfo::NoError || candidates.isEmpty()) {
        refuse(kHostUnreachable);
        return;
    }
    judge(candidates);
}

void ProxyTunnel::judge(const QList<Endpoint> &candidates)
{
    const std::shared_ptr<const HttpTestRouting> routing = HttpTestRouting::installed();
    // Each address is judged by itself, so a name with one refused and one allowed address is
    // still tried at the allowed one. connectNext() uses these same addresses, without a second
    // lookup that could answer differently.
    for (const Endpoint &candidate : candidates)
        if (mayConnectTo(candidate.address, candidate.port, routing.get()))
            m_allowed.append(candidate);
    if (m_allowed.isEmpty()) {
        refuse(kNotAllowed);
        return;
    }
    connectNext();
}

void ProxyTunnel::connectNext()
{
    // Drops the socket of the attempt before, if there was one. Each call takes one address off
    // m_allowed, so the calls to itself end, at the latest with the unreachable reply.
    closeUpstream();
    if (m_allowed.isEmpty()) {
        refuse(kHostUnreachable);
        return;
    }
    const Endpoint next = m_allowed.takeFirst();
    const SocketAddress address = socketAddress(next.address, next.port);
    m_upstream = ::socket(address.storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_upstream == -1) {
        connectNext();
        return;
    }
    m_upstreamReadable = new QSocketNotifier(m_upstream, QSocketNotifier::Read, this);
    m_upstreamWritable = new QSocketNotifier(m_upstream, QSocketNotifier::Write, this);
    // Until the connection stands, only writability matters, as it reports the outcome of
    // connect(); arm() turns reading on later.
    m_upstreamReadable->setEnabled(false);
    connect(m_upstreamReadable, &QSocketNotifier::activated, this, &ProxyTunnel::relay);
    connect(m_upstreamWritable, &QSocketNotifier::activated, this, [this] {
        if (m_stage == Stage::Connecting)
            upstreamConnected();
        else
            relay();
    });
    if (::connect(m_upstream, address.get(), address.length) == 0 || errno == EINPROGRESS)
        return; // the socket turns writable once connected, or once the attempt fails
    connectNext();
}

void ProxyTunnel::upstreamConnected()
{
    // Writable only says that the attempt has ended; SO_ERROR tells whether it succeeded. After a
    // failure the next address gets its turn.
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(m_upstream, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
        connectNext();
        return;
    }
    startRelay();
}

void ProxyTunnel::startRelay()
{
    m_stage = Stage::Relaying;
    reply(kSucceeded);
    // reply() aborts when it cannot send, and both descriptors are closed by then, so no flow may
    // be built from them.
    if (m_stage != Stage::Relaying)
        return;
    // Each flow pairs the source's read notifier with the destination's write notifier, so the two
    // flows together use all four.
    m_toUpstream = {m_client, m_upstream, m_clientReadable, m_upstreamWritable};
    m_toClient = {m_upstream, m_client, m_upstreamReadable, m_clientWritable};
    touch();
    watchIdle(seconds(m_limits.idle));
    // Moves what the client sent early and sets all four notifiers to match what is held.
    relay();
}

void ProxyTunnel::relay()
{
    if (m_stage != Stage::Relaying)
        return;
    // One side ending does not end the tunnel: the other may still send its answer. It closes once
    // both ends have been passed on, or at the first socket error.
    if (!move(m_toUpstream) || !move(m_toClient) || (m_toUpstream.passedOn && m_toClient.passedOn)) {
        abort();
        return;
    }
    arm(m_toUpstream);
    arm(m_toClient);
}

bool ProxyTunnel::move(Flow &flow)
{
    bool moved = false;
    char chunk[64 * 1024];
    // Reading stops at the window, so a slow receiver holds back the sender instead of growing the
    // buffer. With a window of 100 bytes and 70 held, at most 30 are read.
    while (!flow.ended && flow.held.size() < m_limits.relayWindow) {
        const ssize_t got = ::recv(flow.from, chunk,
                                   size_t(std::min<qint64>(sizeof chunk, m_limits.relayWindow - flow.held.size())), 0);
        if (got > 0) {
            flow.held.append(chunk, got);
            moved = true;
        } else if (got == 0) {
            flow.ended = true;
        } else if (errno != EINTR) {
            if (!wouldBlock())
                return false;
            break;
        }
    }
    // Whatever the receiver does not take now stays in `held`, in order, for its next writable
    // signal.
    while (!flow.held.isEmpty()) {
        const ssize_t sent = ::send(flow.to, flow.held.constData(), size_t(flow.held.size()), MSG_NOSIGNAL);
        if (sent > 0) {
            flow.held.remove(0, sent);
            moved = true;
        } else if (errno != EINTR) {
            if (!wouldBlock())
                return false;
            break;
        }
    }
    // The end is passed on only after the last held byte, since nothing can be sent after the
    // shutdown. passedOn keeps this to one time.
    if (flow.ended && flow.held.isEmpty() && !flow.passedOn) {
        ::shutdown(flow.to, SHUT_WR);
        flow.passedOn = true;
    }
    if (moved)
        touch();
    return true;
}

void ProxyTunnel::arm(Flow &flow)
{
    // An ended source stays readable and a drained destination stays writable, so leaving either
    // enabled would spin the event loop.
    flow.readable->setEnabled(!flow.ended && flow.held.size() < m_limits.relayWindow);
    flow.writable->setEnabled(!flow.held.isEmpty());
}

void ProxyTunnel::touch()
{
    m_lastActive = m_clock.monotonicSeconds();
}

// One call per idle limit however busy the relay is: when it falls due, the time since the
// last byte decides whether the tunnel goes or is looked at again when it would have idled.
void ProxyTunnel::watchIdle(double after)
{
    m_deadline = m_clock.after(after, [this] {
        // With a limit of 60 s and the last byte at 45 s, the call at 60 s finds 15 s of quiet and
        // looks again 45 s later, at 105 s.
        const double quiet = m_clock.monotonicSeconds() - m_lastActive;
        if (quiet >= seconds(m_limits.idle))
            abort();
        else
            watchIdle(seconds(m_limits.idle) - quiet);
    });
}

void ProxyTunnel::reply(quint8 code)
{
    // The bound address is of no use to the engine: zeros.
    const char answer[] = {kVersion, char(code), 0, kIpv4, 0, 0, 0, 0, 0, 0};
    if (!sendAll(m_client, answer, sizeof answer))
        abort();
}

void ProxyTunnel::refuse(std::optional<quint8> code)
{
    if (code)
        reply(*code);
    // reply() may have aborted the tunnel, and its client descriptor is then gone.
    if (m_stage == Stage::Closed)
        return;
    // Only the sending side is shut, so the client sees the end after the answer. Reading, which
    // takeRequest() had turned off, comes back on for drainRefused() to wait for the client's
    // close.
    closeUpstream();
    m_stage = Stage::Closing;
    ::shutdown(m_client, SHUT_WR);
    m_clientReadable->setEnabled(true);
}

void ProxyTunnel::closeUpstream()
{
    // Each member is reset as it is released, so this can run again with nothing open, as on the
    // first attempt and in the destructor after abort().
    delete std::exchange(m_upstreamReadable, nullptr);
    delete std::exchange(m_upstreamWritable, nullptr);
    if (m_upstream != -1)
        ::close(std::exchange(m_upstream, -1));
}

void ProxyTunnel::abort()
{
    // Several paths can end the same tunnel, so a second call does nothing.
    if (m_stage == Stage::Closed)
        return;
    m_stage = Stage::Closed;
    m_deadline.cancel();
    closeUpstream();
    m_clientReadable->setEnabled(false);
    m_clientWritable->setEnabled(false);
    ::close(std::exchange(m_client, -1));
    // The object has to outlive this call: it may be running inside a notifier's signal, or in the
    // server's loop over its tunnels, with callers that still read m_stage.
    deleteLater();
}

} // namespace stashwick
