// One client of the running copy, read as its bytes arrive and never waited for in the thread
// that runs the windows: the one short line it sends, answered with a short line of ours so
// that the client knows it was taken, and then it is hung up. At most `maxBytes` of it are
// held; a client that sends more without a line feed, or no whole line within the time
// limit, or hangs up first, is dropped with nothing handed on.
#pragma once

#include "platform/FileSystem.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <memory>

class QSocketNotifier;

namespace stashwick {

class RequestReader : public QObject {
    Q_OBJECT

public:
    // Takes a connected socket that does not block; deletes itself once the client is hung up.
    RequestReader(FileDescriptor socket, qsizetype maxBytes, int timeLimitMs, QByteArray answer, QObject *parent);
    ~RequestReader() override;

    // Reads what the client has sent so far; later bytes are read as they arrive.
    void readSome();
    // Whether the client has sent nothing yet.
    bool isSilent() const { return m_received == 0; }
    // Hangs up on the client, which is then dropped.
    void hangUp();

signals:
    // The client's line, with its line feed.
    void lineRead(const QByteArray &line);
    // The client was hung up on: its descriptor is free.
    void hungUp();

private:
    FileDescriptor m_socket;
    // The notifier goes before the socket it watches.
    std::unique_ptr<QSocketNotifier> m_readable;
    QTimer m_timeLimit;
    const QByteArray m_answer;
    QByteArray m_buffer;
    qsizetype m_received = 0;
};

} // namespace stashwick
