#include "platform/ConnectionAcceptor.h"

#include <QSocketNotifier>

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>

namespace stashwick {

namespace {

int acceptWaiting(int socket)
{
    return ::accept4(socket, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
}

// What poll() finds at the listener now: POLLIN while a connection waits; POLLHUP or POLLRDHUP
// once it was shut down, where a local one still lets accept() say only that no one waits.
short listenerState(int socket)
{
    pollfd state{socket, POLLIN | POLLRDHUP, 0};
    return ::poll(&state, 1, 0) == 1 ? state.revents : 0;
}

bool isShutDown(int socket)
{
    return (listenerState(socket) & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL)) != 0;
}

} // namespace

ConnectionAcceptor::ConnectionAcceptor(int socket, Scheduler &scheduler, Owner owner, AcceptCall accept)
    : m_socket(socket), m_scheduler(scheduler), m_owner(std::move(owner)),
      m_accept(accept ? std::move(accept) : AcceptCall(acceptWaiting)),
      m_incoming(std::make_unique<QSocketNotifier>(socket, QSocketNotifier::Read))
{
    connect(m_incoming.get(), &QSocketNotifier::activated, this, &ConnectionAcceptor::round);
}

ConnectionAcceptor::~ConnectionAcceptor() = default;

void ConnectionAcceptor::round()
{
    for (int attempt = 0; attempt < kAcceptsPerRound; ++attempt) {
        const int descriptor = m_accept(m_socket);
        if (descriptor >= 0) {
            m_owner.take(descriptor);
            continue;
        }
        const int error = errno;
        if (error == EAGAIN || error == EWOULDBLOCK) {
            // Readable with no one to take from the start: it may never be otherwise.
            if (attempt == 0 && isShutDown(m_socket))
                stop();
            return;
        }
        // The socket listens no more.
        if (error == EINVAL || error == EBADF || error == ENOTSOCK) {
            stop();
            return;
        }
        if (error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM) {
            // accept() wants its descriptor before it looks for a connection: with none
            // waiting, there is nothing to make room for.
            if ((listenerState(m_socket) & POLLIN) == 0)
                return;
            m_owner.exhausted();
            // A client let go of leaves a descriptor for the one waiting.
            if ((error == EMFILE || error == ENFILE) && m_owner.makeRoom())
                continue;
            rest();
            return;
        }
        // Any other failure is the one connection's, lost on its way in: the next one waits.
    }
}

void ConnectionAcceptor::stop()
{
    m_incoming->setEnabled(false);
    m_resume.cancel();
}

void ConnectionAcceptor::rest()
{
    m_incoming->setEnabled(false);
    m_resume = m_scheduler.after(kRestSeconds, [this] { m_incoming->setEnabled(true); });
}

} // namespace stashwick
