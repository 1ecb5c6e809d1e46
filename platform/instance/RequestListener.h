// The running copy's listening socket: takes each client as it connects, without ever waiting
// in the thread that runs the windows, and hands on the one line each sends. The socket goes
// with the listener, so that a copy that quits leaves none behind.
//
// At most kMaxClients are read at once, so that a flood of clients that say nothing holds a
// bounded number of descriptors: a new client, or one waiting while the process has no
// descriptor to spare, takes the place of the one that has been silent the longest (else of
// the oldest). A client that sends its line as it connects is read when it is taken.
#pragma once

#include "platform/ConnectionAcceptor.h"
#include "platform/FileSystem.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <memory>

namespace stashwick {

class RequestReader;

class RequestListener : public QObject {
    Q_OBJECT

public:
    static constexpr int kMaxClients = 32;

    // Listens at `name` in the opened `folder`, reading at most `maxLineBytes` of each client
    // for at most `timeLimitMs`, and answering each whole line with `answer`. A socket already
    // there is left as it is, and listening fails. Rests run on `scheduler`, which outlives
    // the listener; `accept` stands in for the system's in tests.
    RequestListener(FileDescriptor folder, QByteArray name, qsizetype maxLineBytes, int timeLimitMs, QByteArray answer,
                    Scheduler &scheduler, ConnectionAcceptor::AcceptCall accept = {});
    ~RequestListener() override;

    bool isListening() const { return m_socket.isOpen(); }

signals:
    // A client's line, with its line feed.
    void lineArrived(const QByteArray &line);

private:
    void take(int descriptor);
    // Hangs up on the client silent the longest, else the oldest; false when there is none.
    bool dropOne();

    const FileDescriptor m_folder;
    const QByteArray m_name;
    const qsizetype m_maxLineBytes;
    const int m_timeLimitMs;
    const QByteArray m_answer;
    FileDescriptor m_socket;
    // The acceptor goes before the socket it watches; the clients, children, after both.
    std::unique_ptr<ConnectionAcceptor> m_acceptor;
    // The clients being read, oldest first.
    QList<RequestReader *> m_clients;
};

} // namespace stashwick
