#include "pipeline/webview/ProxyTunnel.h"

#include "net/HttpTestRouting.h"
#include "web/PublicIpAddress.h"

#include <QHostInfo>
#include <QNetworkProxy>
#include <QTcpSocket>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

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
    return quint16(quint8(bytes[at]) << 8 | quint8(bytes[at + 1]));
}

// The same connect-time rule as the HTTP layer's: a public address, or one of the loopback
// targets that the tests' routing names.
bool mayConnectTo(const QHostAddress &address, quint16 port, const HttpTestRouting *routing)
{
    sockaddr_storage storage{};
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        auto *v4 = reinterpret_cast<sockaddr_in *>(&storage);
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        v4->sin_addr.s_addr = htonl(address.toIPv4Address());
    } else if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        auto *v6 = reinterpret_cast<sockaddr_in6 *>(&storage);
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(v6->sin6_addr.s6_addr, bytes.c, sizeof bytes.c);
    } else {
        return false;
    }
    const auto *socket = reinterpret_cast<const sockaddr *>(&storage);
    return (routing && routing->permitsConnection(socket)) || PublicIpAddress::allows(socket);
}

QHostAddress addressOf(QString text)
{
    if (text.startsWith(u'[') && text.endsWith(u']'))
        text = text.mid(1, text.size() - 2);
    return QHostAddress(text);
}

} // namespace

ProxyTunnel::ProxyTunnel(QTcpSocket *client, QObject *parent) : QObject(parent), m_client(client)
{
    m_client->setParent(this);
    m_client->setReadBufferSize(kLongestMessage);
    connect(m_client, &QTcpSocket::readyRead, this, &ProxyTunnel::clientReadable);
    connect(m_client, &QTcpSocket::bytesWritten, this, &ProxyTunnel::written);
    connect(m_client, &QTcpSocket::disconnected, this, [this] { sideClosed(*m_client); });
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, &ProxyTunnel::abort);
    m_deadline.start(kHandshakeLimit);
}

ProxyTunnel::~ProxyTunnel()
{
    if (m_lookup != -1)
        QHostInfo::abortHostLookup(m_lookup);
}

void ProxyTunnel::clientReadable()
{
    if (m_stage == Stage::Relaying) {
        pump(*m_client, *m_upstream);
        return;
    }
    if (m_stage != Stage::Greeting && m_stage != Stage::Request)
        return;
    m_handshake += m_client->readAll();
    if (m_handshake.size() > 2 * kLongestMessage) {
        abort();
        return;
    }
    if (m_stage == Stage::Greeting)
        takeGreeting();
    if (m_stage == Stage::Request)
        takeRequest();
}

void ProxyTunnel::takeGreeting()
{
    if (m_handshake.size() < 2)
        return;
    if (m_handshake[0] != kVersion) {
        abort();
        return;
    }
    const qsizetype length = 2 + quint8(m_handshake[1]);
    if (m_handshake.size() < length)
        return;
    const bool anonymous = m_handshake.mid(2, length - 2).contains(kNoAuthentication);
    const char choice[] = {kVersion, anonymous ? kNoAuthentication : kNoAcceptableMethod};
    m_client->write(choice, sizeof choice);
    if (!anonymous) {
        finish();
        return;
    }
    m_handshake.remove(0, length);
    m_stage = Stage::Request;
}

void ProxyTunnel::takeRequest()
{
    if (m_handshake.size() < 5)
        return;
    const char type = m_handshake[3];
    const qsizetype addressLength = type == kIpv4         ? 4
                                    : type == kIpv6       ? 16
                                    : type == kDomainName ? 1 + quint8(m_handshake[4])
                                                          : 0;
    if (m_handshake[0] != kVersion || addressLength == 0) {
        refuse(kAddressTypeNotSupported);
        return;
    }
    const qsizetype length = 4 + addressLength + 2;
    if (m_handshake.size() < length)
        return;
    if (m_handshake[1] != kConnect) {
        refuse(kCommandNotSupported);
        return;
    }
    const QByteArray address = m_handshake.mid(4, addressLength);
    const quint16 port = portAt(m_handshake, length - 2);
    // Whatever the client sent after its request goes to the host once connected.
    m_handshake.remove(0, length);
    m_stage = Stage::Connecting;
    if (type == kDomainName)
        resolve(QString::fromLatin1(address.mid(1)), port);
    else if (type == kIpv4)
        judge({{QHostAddress(qFromBigEndian<quint32>(address.constData())), port}});
    else
        judge({{QHostAddress(reinterpret_cast<const quint8 *>(address.constData())), port}});
}

void ProxyTunnel::resolve(const QString &host, quint16 port)
{
    if (const QHostAddress literal = addressOf(host); !literal.isNull()) {
        judge({{literal, port}});
        return;
    }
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
    if (m_upstream) {
        m_upstream->disconnect(this);
        m_upstream->deleteLater();
        m_upstream = nullptr;
    }
    if (m_allowed.isEmpty()) {
        refuse(kHostUnreachable);
        return;
    }
    const Endpoint next = m_allowed.takeFirst();
    m_upstream = new QTcpSocket(this);
    // The application proxy is this proxy: its own connections go straight out.
    m_upstream->setProxy(QNetworkProxy::NoProxy);
    connect(m_upstream, &QTcpSocket::connected, this, &ProxyTunnel::startRelay);
    connect(m_upstream, &QTcpSocket::errorOccurred, this, [this] {
        if (m_stage == Stage::Connecting)
            connectNext();
    });
    m_upstream->connectToHost(next.address, next.port);
}

void ProxyTunnel::startRelay()
{
    m_deadline.stop();
    m_stage = Stage::Relaying;
    reply(kSucceeded);
    m_upstream->write(std::exchange(m_handshake, {}));
    m_client->setReadBufferSize(kRelayWindow);
    m_upstream->setReadBufferSize(kRelayWindow);
    connect(m_upstream, &QTcpSocket::readyRead, this, [this] {
        if (m_stage == Stage::Relaying)
            pump(*m_upstream, *m_client);
    });
    connect(m_upstream, &QTcpSocket::bytesWritten, this, &ProxyTunnel::written);
    connect(m_upstream, &QTcpSocket::disconnected, this, [this] { sideClosed(*m_upstream); });
    pump(*m_client, *m_upstream);
}

void ProxyTunnel::written()
{
    if (m_stage == Stage::Relaying) {
        pump(*m_client, *m_upstream);
        pump(*m_upstream, *m_client);
    } else if (m_stage == Stage::Closing && m_closedSide) {
        drainClosedSide();
    }
}

void ProxyTunnel::pump(QTcpSocket &from, QTcpSocket &to)
{
    while (from.bytesAvailable() > 0 && to.bytesToWrite() < kRelayWindow &&
           to.state() == QAbstractSocket::ConnectedState)
        to.write(from.read(std::min(from.bytesAvailable(), kRelayWindow - to.bytesToWrite())));
}

void ProxyTunnel::sideClosed(QTcpSocket &side)
{
    // Before the relay, and for the second side of a close, there is nothing left to pass on.
    if (m_stage != Stage::Relaying) {
        abort();
        return;
    }
    m_stage = Stage::Closing;
    m_closedSide = &side;
    // What the other side never takes must not keep the tunnel.
    m_deadline.start(kHandshakeLimit);
    drainClosedSide();
}

void ProxyTunnel::drainClosedSide()
{
    QTcpSocket &other = m_closedSide == m_client ? *m_upstream : *m_client;
    pump(*m_closedSide, other);
    if (m_closedSide->bytesAvailable() > 0)
        return;
    other.disconnectFromHost();
    if (other.state() == QAbstractSocket::UnconnectedState)
        abort();
}

void ProxyTunnel::reply(quint8 code)
{
    // The bound address is of no use to the engine: zeros.
    const char answer[] = {kVersion, char(code), 0, kIpv4, 0, 0, 0, 0, 0, 0};
    m_client->write(answer, sizeof answer);
}

void ProxyTunnel::refuse(quint8 code)
{
    reply(code);
    finish();
}

void ProxyTunnel::finish()
{
    m_stage = Stage::Closing;
    m_client->disconnectFromHost();
    if (m_client->state() == QAbstractSocket::UnconnectedState)
        abort();
}

void ProxyTunnel::abort()
{
    if (m_stage == Stage::Closed)
        return;
    m_stage = Stage::Closed;
    m_deadline.stop();
    m_client->abort();
    if (m_upstream)
        m_upstream->abort();
    deleteLater();
}

} // namespace stashwick
