#include "platform/instance/InstanceChannel.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>

namespace stashwick {

namespace {

const QByteArray kActivate = QByteArrayLiteral("activate\n");
const QByteArray kTakeSharedLinks = QByteArrayLiteral("share\n");

// Whether a copy listens on the socket and accepts a connection.
bool answers(const QString &socketPath)
{
    QLocalSocket probe;
    probe.connectToServer(socketPath);
    const bool connected = probe.waitForConnected(InstanceChannel::kRequestTimeLimitMs);
    probe.abort();
    return connected;
}

} // namespace

QString InstanceChannel::socketPath()
{
    return socketPath(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation));
}

QString InstanceChannel::socketPath(const QString &runtimeFolder)
{
    return QDir(runtimeFolder).filePath(QStringLiteral("stashwick.socket"));
}

InstanceChannel::InstanceChannel(QString socketPath, QObject *parent)
    : QObject(parent), m_socketPath(std::move(socketPath))
{
}

InstanceChannel::~InstanceChannel() = default;

bool InstanceChannel::claim()
{
    if (m_server)
        return true;
    // No socket options: with them Qt replaces a socket that is in use instead of failing,
    // and the private runtime folder already keeps other users out.
    auto server = std::make_unique<QLocalServer>(this);
    if (!server->listen(m_socketPath)) {
        if (answers(m_socketPath))
            return false;
        QLocalServer::removeServer(m_socketPath);
        // A copy that cannot listen at all still runs; it only cannot be asked to come forward.
        if (!server->listen(m_socketPath))
            return !answers(m_socketPath);
    }
    m_server = server.release();
    connect(m_server, &QLocalServer::newConnection, this, &InstanceChannel::accept);
    return true;
}

void InstanceChannel::accept()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
        QTimer::singleShot(kRequestTimeLimitMs, socket, [socket] { socket->abort(); });
        readRequest(socket);
    }
}

void InstanceChannel::readRequest(QLocalSocket *socket)
{
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() >= kMaxRequestBytes)
            socket->abort();
        return;
    }
    const QByteArray line = socket->readLine(kMaxRequestBytes + 1);
    socket->abort();
    if (const auto request = decode(line))
        emit requested(*request);
}

bool InstanceChannel::send(const QString &socketPath, Request request)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(kRequestTimeLimitMs))
        return false;
    socket.write(encode(request));
    const bool written = socket.waitForBytesWritten(kRequestTimeLimitMs);
    socket.disconnectFromServer();
    return written;
}

QByteArray InstanceChannel::encode(Request request)
{
    return request == Request::Activate ? kActivate : kTakeSharedLinks;
}

std::optional<InstanceChannel::Request> InstanceChannel::decode(const QByteArray &line)
{
    if (line == kActivate)
        return Request::Activate;
    if (line == kTakeSharedLinks)
        return Request::TakeSharedLinks;
    return std::nullopt;
}

} // namespace stashwick
