// One connection of the web engine through our proxy: a SOCKS5 handshake names the host and
// port the engine wants, the tunnel resolves the name itself and connects only to an address
// that the connect-time check allows, then relays bytes both ways. The end of one direction
// is passed on as the end of that direction only, so a client that half-closes still gets its
// reply; the tunnel ends when both directions have ended, on an error, or when it idles. The
// handshake is read a message at a time: whatever follows the request waits in the client's
// socket until the relay takes it.
#pragma once

#include "platform/Scheduler.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <chrono>
#include <optional>

class QHostInfo;
class QSocketNotifier;

namespace stashwick {

class ProxyTunnel : public QObject {
    Q_OBJECT
public:
    struct Limits {
        // The longest a client may take from connecting to a relayed connection, the name
        // look-up and the connection to the host included; bytes sent meanwhile do not extend it.
        std::chrono::milliseconds handshake{30'000};
        // The longest a relayed connection may pass no byte either way.
        std::chrono::milliseconds idle{60'000};
        // Bytes held for each direction; reading that direction stops at this.
        qint64 relayWindow = 256 * 1024;
    };

    // Takes ownership of the connected client socket `descriptor`; its time limits run on
    // `clock`, which outlives it.
    ProxyTunnel(int descriptor, const Limits &limits, Scheduler &clock, QObject *parent);
    ~ProxyTunnel() override;
    ProxyTunnel(const ProxyTunnel &) = delete;
    ProxyTunnel &operator=(const ProxyTunnel &) = delete;

    // When the relay last moved a byte, or the client came, in the clock's seconds.
    double lastActive() const { return m_lastActive; }
    // Still in its handshake, or refused and waiting for the client to go.
    bool pending() const
    {
        return m_stage == Stage::Greeting || m_stage == Stage::Request || m_stage == Stage::Closing;
    }
    // Connecting to its host or relaying.
    bool live() const { return m_stage == Stage::Connecting || m_stage == Stage::Relaying; }
    // Bytes read from one side and not yet written to the other, the handshake's included.
    qint64 heldBytes() const { return m_handshake.size() + m_toUpstream.held.size() + m_toClient.held.size(); }
    int openDescriptors() const { return (m_client != -1) + (m_upstream != -1); }
    // Closes both sides at once, so that their descriptors are free before the tunnel goes.
    void abort();

signals:
    // The client has asked for a host: the tunnel is live from now on.
    void requested();

private:
    enum class Stage { Greeting, Request, Connecting, Relaying, Closing, Closed };
    struct Endpoint {
        QHostAddress address;
        quint16 port;
    };
    // One direction of the relay.
    struct Flow {
        int from = -1;
        int to = -1;
        QSocketNotifier *readable = nullptr;
        QSocketNotifier *writable = nullptr;
        QByteArray held;
        bool ended = false;    // its source sent its last byte
        bool passedOn = false; // its destination has been told
    };

    void clientReadable();
    void readHandshake();
    void drainRefused();
    void takeGreeting();
    void takeRequest();
    void resolve(const QString &host, quint16 port);
    void lookedUp(const QHostInfo &info, quint16 port);
    void judge(const QList<Endpoint> &candidates);
    void connectNext();
    void upstreamConnected();
    void startRelay();
    void relay();
    // Moves what it can of one direction; false on a socket error.
    bool move(Flow &flow);
    void arm(Flow &flow);
    void touch();
    void watchIdle(double seconds);
    void reply(quint8 code);
    // Answers the client with `code`, when given, and closes once the client has read it.
    void refuse(std::optional<quint8> code);
    void closeUpstream();

    const Limits m_limits;
    int m_client;
    int m_upstream = -1;
    QSocketNotifier *m_clientReadable;
    QSocketNotifier *m_clientWritable;
    QSocketNotifier *m_upstreamReadable = nullptr;
    QSocketNotifier *m_upstreamWritable = nullptr;
    Stage m_stage = Stage::Greeting;
    // The handshake message in hand, never more than one.
    QByteArray m_handshake;
    QList<Endpoint> m_allowed;
    int m_lookup = -1;
    Flow m_toUpstream;
    Flow m_toClient;
    Scheduler &m_clock;
    double m_lastActive;
    // Bounds the handshake, then the time without traffic.
    ScheduledCall m_deadline;
};

} // namespace stashwick
