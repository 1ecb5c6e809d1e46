/*
 * Turns each accepted descriptor into a RequestReader and passes on the line it reads. The
 * constructor listens first and builds the acceptor only when that worked; the acceptor then calls
 * back into take() and dropOne(). Both share m_clients, which a reader leaves through its hungUp
 * signal, so dropOne() doesn't edit the list itself.
 */
#include "platform/instance/RequestListener.h"

#include "platform/instance/PrivateSocket.h"
#include "platform/instance/RequestReader.h"

#include <algorithm>
#include <unistd.h>

namespace stashwick {

RequestListener::RequestListener(FileDescriptor folder, QByteArray name, qsizetype maxLineBytes, int timeLimitMs,
                                 QByteArray answer, Scheduler &scheduler, ConnectionAcceptor::AcceptCall accept)
    : m_folder(std::move(folder)), m_name(std::move(name)), m_maxLineBytes(maxLineBytes), m_timeLimitMs(timeLimitMs),
      m_answer(std::move(answer)), m_socket(listenIn(m_folder, m_name))
{
    if (!m_socket.isOpen())
        return;
    m_acceptor = std::make_unique<ConnectionAcceptor>(
        m_socket.get(), scheduler,
        ConnectionAcceptor::Owner{.take = [this](int descriptor) { take(descriptor); },
                                  .makeRoom = [this] { return dropOne(); }},
        std::move(accept));
}

RequestListener::~RequestListener()
{
    m_acceptor.reset();
    // Unlinks only a name this listener bound itself; after a failed listen the socket there may
    // be another's.
    if (m_socket.isOpen())
        ::unlinkat(m_folder.get(), m_name.constData(), 0);
}

void RequestListener::take(int descriptor)
{
    // hungUp is handled within the call, so at 32 clients the list is down to 31 before the
    // append.
    if (m_clients.size() >= kMaxClients)
        dropOne();
    auto *reader = new RequestReader(FileDescriptor(descriptor), m_maxLineBytes, m_timeLimitMs, m_answer, this);
    m_clients.append(reader);
    connect(reader, &RequestReader::lineRead, this, &RequestListener::lineArrived);
    connect(reader, &RequestReader::hungUp, this, [this, reader] { m_clients.removeOne(reader); });
    // Comes after the connections, because this first read may already emit lineRead and hungUp.
    reader->readSome();
}

bool RequestListener::dropOne()
{
    if (m_clients.isEmpty())
        return false;
    const auto silent = std::find_if(m_clients.cbegin(), m_clients.cend(),
                                     [](const RequestReader *client) { return client->isSilent(); });
    (silent != m_clients.cend() ? *silent : m_clients.first())->hangUp();
    return true;
}

} // namespace stashwick
