// The running copy's listening socket: takes each client as it connects, without ever waiting
// in the thread that runs the windows, and hands on the one line each sends. The socket goes
// with the listener, so that a copy that quits leaves none behind.
#pragma once

#include "platform/FileSystem.h"

#include <QByteArray>
#include <QObject>
#include <memory>

class QSocketNotifier;

namespace stashwick {

class RequestListener : public QObject {
    Q_OBJECT

public:
    // Listens at `name` in the opened `folder`, reading at most `maxLineBytes` of each client
    // for at most `timeLimitMs`. A socket already there is left as it is, and listening fails.
    RequestListener(FileDescriptor folder, QByteArray name, qsizetype maxLineBytes, int timeLimitMs);
    ~RequestListener() override;

    bool isListening() const { return m_socket.isOpen(); }

signals:
    // A client's line, with its line feed.
    void lineArrived(const QByteArray &line);

private:
    void acceptRound();
    void rest();

    const FileDescriptor m_folder;
    const QByteArray m_name;
    const qsizetype m_maxLineBytes;
    const int m_timeLimitMs;
    FileDescriptor m_socket;
    // The notifier goes before the socket it watches; the clients, children, after both.
    std::unique_ptr<QSocketNotifier> m_incoming;
};

} // namespace stashwick
