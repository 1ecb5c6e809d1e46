#include "platform/ConnectionAcceptor.h"

#include <QSocketNotifier>

#include <cerrno>
#include <sys/socket.h>

namespace stashwick {

namespace {

int acceptWaiting(int socket)
{
    return ::accept4(socket, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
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
    for (int taken = 0; taken < kAcceptsPerRound;) {
        const int descriptor = m_accept(m_socket);
        if (descriptor >= 0) {
            ++taken;
            m_owner.take(descriptor);
            continue;
        }
        const int error = errno;
        if (error == EINTR || error == ECONNABORTED)
            continue;
        if (error == EAGAIN || error == EWOULDBLOCK)
            return;
        m_owner.exhausted();
        // A client let go of leaves a descriptor for the one waiting; each is let go of once,
        // so this ends.
        if ((error == EMFILE || error == ENFILE) && m_owner.makeRoom())
            continue;
        rest();
        return;
    }
}

void ConnectionAcceptor::rest()
{
    m_incoming->setEnabled(false);
    m_resume = m_scheduler.after(kRestSeconds, [this] { m_incoming->setEnabled(true); });
}

} // namespace stashwick
