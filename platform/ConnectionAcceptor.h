// Takes the connections waiting at a listening socket and hands each on, in rounds: at most
// kAcceptsPerRound a turn of the thread's event loop, so that the thread serves its clients
// between rounds however many wait. Out of descriptors, it first asks its owner to make room
// (to let go of a client it can spare); where none can be made, and when out of memory, it
// rests kRestSeconds: the clients wait in the backlog rather than the thread spinning on a
// socket that stays readable. A listener shut down stays readable with no one ever to take:
// the acceptor stops watching it for good.
#pragma once

#include "platform/Scheduler.h"

#include <QObject>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace stashwick {

class ConnectionAcceptor : public QObject {
public:
    static constexpr int kAcceptsPerRound = 16;
    static constexpr double kRestSeconds = 0.1;

    // accept4() on the socket by default: a descriptor, or -1 with errno set.
    using AcceptCall = std::function<int(int socket)>;
    struct Owner {
        // A connection taken, not blocking and closed on exec; the owner closes it.
        std::function<void(int descriptor)> take;
        // Lets go of one client to free its descriptor; false when there is none to spare.
        std::function<bool()> makeRoom = [] { return false; };
        // Each time the process had no descriptor or memory for a waiting connection.
        std::function<void()> exhausted = [] {};
    };

    // The socket, the scheduler and the owner outlive the acceptor.
    ConnectionAcceptor(int socket, Scheduler &scheduler, Owner owner, AcceptCall accept = {});
    ~ConnectionAcceptor() override;

private:
    void round();
    void rest();
    void stop();

    const int m_socket;
    Scheduler &m_scheduler;
    const Owner m_owner;
    const AcceptCall m_accept;
    std::unique_ptr<QSocketNotifier> m_incoming;
    ScheduledCall m_resume;
};

} // namespace stashwick
