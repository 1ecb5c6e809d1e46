// The one running copy of the application per user, and the short requests other programs
// send it over a local socket in the user's private runtime folder: come forward, or take
// the links just put into the share inbox. A request is one short word and a line feed;
// anything longer, slower or unknown is dropped.
#pragma once

#include <QObject>
#include <QString>
#include <optional>

class QLocalServer;
class QLocalSocket;

namespace stashwick {

class InstanceChannel : public QObject {
    Q_OBJECT

public:
    enum class Request { Activate, TakeSharedLinks };
    Q_ENUM(Request)

    // How long one request may take to arrive, and to be handed over.
    static constexpr int kRequestTimeLimitMs = 2000;
    static constexpr qsizetype kMaxRequestBytes = 32;

    // The socket's path: "stashwick.socket" in `runtimeFolder`, by default the user's
    // private runtime folder ($XDG_RUNTIME_DIR).
    static QString socketPath();
    static QString socketPath(const QString &runtimeFolder);

    explicit InstanceChannel(QString socketPath, QObject *parent = nullptr);
    ~InstanceChannel() override;

    // Becomes the running copy: true when this process now listens; false when another
    // copy answers on the socket. A socket left behind by a copy that was killed is removed.
    bool claim();

    // Hands a request to the running copy; false when none answers in time.
    static bool send(const QString &socketPath, Request request);

    static QByteArray encode(Request request);
    static std::optional<Request> decode(const QByteArray &line);

signals:
    void requested(stashwick::InstanceChannel::Request request);

private:
    void accept();
    void readRequest(QLocalSocket *socket);

    const QString m_socketPath;
    QLocalServer *m_server = nullptr;
};

} // namespace stashwick
