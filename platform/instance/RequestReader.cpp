/*
 * Gathers one client's bytes in a fixed buffer until a line feed turns up, then answers, hangs up
 * and emits the line. readSome() is called directly or by the notifier, and m_received carries the
 * fill level from one run to the next. A line, a failure, a full buffer and the timer all end in
 * hangUp(), which acts only the first time.
 */
#include "platform/instance/RequestReader.h"

#include <QByteArrayView>
#include <QSocketNotifier>

#include <cerrno>
#include <sys/socket.h>

namespace stashwick {

RequestReader::RequestReader(FileDescriptor socket, qsizetype maxBytes, int timeLimitMs, QByteArray answer,
                             QObject *parent)
    : QObject(parent), m_socket(std::move(socket)),
      m_readable(std::make_unique<QSocketNotifier>(m_socket.get(), QSocketNotifier::Read)), m_answer(std::move(answer)),
      m_buffer(maxBytes, Qt::Uninitialized)
{
    connect(m_readable.get(), &QSocketNotifier::activated, this, &RequestReader::readSome);
    m_timeLimit.setSingleShot(true);
    connect(&m_timeLimit, &QTimer::timeout, this, &RequestReader::hangUp);
    m_timeLimit.start(timeLimitMs);
}

RequestReader::~RequestReader() = default;

void RequestReader::readSome()
{
    if (!m_socket.isOpen())
        return;
    const ssize_t received = ::recv(m_socket.get(), m_buffer.data() + m_received, m_buffer.size() - m_received, 0);
    if (received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return;
    if (received <= 0) {
        hangUp(); // gone, or failed, before a whole line
        return;
    }
    m_received += received;
    const qsizetype end = QByteArrayView(m_buffer).first(m_received).indexOf('\n');
    if (end >= 0) {
        // Fits in the empty buffer of a new connection; a client that went meanwhile misses it.
        ::send(m_socket.get(), m_answer.constData(), m_answer.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        // Frees the descriptor before any handler of the line runs. The buffer can still be read
        // afterwards, since deleteLater() leaves the object alive until the event loop runs again.
        hangUp();
        emit lineRead(m_buffer.first(end + 1));
    } else if (m_received == m_buffer.size()) {
        // With maxBytes 8, a line feed as the eighth byte still counts, but eight bytes without
        // one end here. Otherwise the next recv would ask for zero bytes.
        hangUp(); // longer than any request
    }
}

void RequestReader::hangUp()
{
    if (!m_socket.isOpen())
        return;
    m_timeLimit.stop();
    m_readable.reset();
    m_socket = FileDescriptor();
    deleteLater();
    emit hungUp();
}

} // namespace stashwick
