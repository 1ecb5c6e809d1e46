// One connection of the web engine through our proxy: a SOCKS5 handshake names the host and
// port the engine wants, the tunnel resolves the name itself and connects only to an address
// that the connect-time check allows, then relays bytes both ways until either side closes.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTimer>
#include <chrono>

class QHostInfo;
class QTcpSocket;

namespace stashwick {

class ProxyTunnel : public QObject {
public:
    // The longest a client may take from connecting to a relayed connection, the name
    // look-up and the connection to the host included.
    static constexpr std::chrono::seconds kHandshakeLimit{30};
    // Bytes held for a side that does not take them yet; reading stops above this.
    static constexpr qint64 kRelayWindow = 256 * 1024;

    // Takes ownership of `client`.
    ProxyTunnel(QTcpSocket *client, QObject *parent);
    ~ProxyTunnel() override;

private:
    enum class Stage { Greeting, Request, Connecting, Relaying, Closing, Closed };
    struct Endpoint {
        QHostAddress address;
        quint16 port;
    };

    void clientReadable();
    void takeGreeting();
    void takeRequest();
    void resolve(const QString &host, quint16 port);
    void lookedUp(const QHostInfo &info, quint16 port);
    void judge(const QList<Endpoint> &candidates);
    void connectNext();
    void startRelay();
    void written();
    void pump(QTcpSocket &from, QTcpSocket &to);
    void sideClosed(QTcpSocket &side);
    void drainClosedSide();
    void reply(quint8 code);
    // Answers the client with `code` and closes once the answer is sent.
    void refuse(quint8 code);
    void finish();
    void abort();

    QTcpSocket *m_client;
    QTcpSocket *m_upstream = nullptr;
    Stage m_stage = Stage::Greeting;
    QByteArray m_handshake;
    QList<Endpoint> m_allowed;
    int m_lookup = -1;
    QTcpSocket *m_closedSide = nullptr;
    // Bounds the handshake, and the close after one side has gone.
    QTimer m_deadline;
};

} // namespace stashwick
