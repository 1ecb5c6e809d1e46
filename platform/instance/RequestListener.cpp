#include "platform/instance/RequestListener.h"

#include "platform/instance/PrivateSocket.h"
#include "platform/instance/RequestReader.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace stashwick {

namespace {

// Clients taken per turn of the thread's event loop, so that the windows are served between
// rounds however many wait.
constexpr int kAcceptsPerRound = 16;
// How long the listener rests when the process has no descriptor or memory to spare.
constexpr int kRestMs = 100;

} // namespace

RequestListener::RequestListener(FileDescriptor folder, QByteArray name, qsizetype maxLineBytes, int timeLimitMs)
    : m_folder(std::move(folder)), m_name(std::move(name)), m_maxLineBytes(maxLineBytes), m_timeLimitMs(timeLimitMs),
      m_socket(listenIn(m_folder, m_name))
{
    if (!m_socket.isOpen())
        return;
    m_incoming = std::make_unique<QSocketNotifier>(m_socket.get(), QSocketNotifier::Read);
    connect(m_incoming.get(), &QSocketNotifier::activated, this, &RequestListener::acceptRound);
}

RequestListener::~RequestListener()
{
    if (m_socket.isOpen())
        ::unlinkat(m_folder.get(), m_name.constData(), 0);
}

void RequestListener::acceptRound()
{
    for (int round = 0; round < kAcceptsPerRound; ++round) {
        const int client = ::accept4(m_socket.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (client == -1) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                rest();
            return;
        }
        auto *reader = new RequestReader(FileDescriptor(client), m_maxLineBytes, m_timeLimitMs, this);
        connect(reader, &RequestReader::lineRead, this, &RequestListener::lineArrived);
    }
}

// Out of descriptors or memory: the clients wait in the backlog, rather than the thread
// spinning on a socket that stays readable.
void RequestListener::rest()
{
    m_incoming->setEnabled(false);
    QTimer::singleShot(kRestMs, this, [this] { m_incoming->setEnabled(true); });
}

} // namespace stashwick
