/*
 * Starts the proxy's thread, holds the constructor until the server has tried to listen, and
 * carries calls from other threads over to it.
 */
#include "pipeline/webview/ProxyThread.h"

#include "platform/EventLoopScheduler.h"

namespace stashwick {

ProxyThread::ProxyThread(const ProxyServer::Limits &limits, Scheduler *clock) : m_limits(limits), m_clock(clock)
{
    setObjectName(QStringLiteral("web view proxy"));
    start();
    // run() has set m_port and m_server by the time this returns, so both can be read without a
    // lock.
    m_listening.acquire();
}

ProxyThread::~ProxyThread()
{
    quit();
    wait();
}

void ProxyThread::run()
{
    EventLoopScheduler timers;
    ProxyServer server(m_limits, m_clock ? *m_clock : timers);
    m_port = server.listen();
    if (m_port)
        m_server = &server;
    m_listening.release();
    if (m_port)
        exec();
}

ProxyServer::Census ProxyThread::census() const
{
    ProxyServer::Census census;
    call([this, &census] { census = m_server->census(); });
    return census;
}

void ProxyThread::call(const std::function<void()> &work) const
{
    // The caller blocks until `work` is done, so calling this from the proxy thread itself would
    // deadlock. Without a listening server `work` is not run, and census() returns zeros.
    if (m_server)
        QMetaObject::invokeMethod(m_server, work, Qt::BlockingQueuedConnection);
}

} // namespace stashwick
