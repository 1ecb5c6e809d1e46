// Runs a ProxyServer on a thread of its own. The server, its tunnels and their sockets live and
// die on that thread: its run() makes them and ends them when the thread is told to quit,
// which needs no event delivered, so it holds even while the application object is being
// destroyed, when Qt delivers none.
#pragma once

#include "pipeline/webview/ProxyServer.h"

#include <QSemaphore>
#include <QThread>
#include <functional>
#include <optional>

namespace stashwick {

class ProxyThread : private QThread {
public:
    // The tunnels' time limits run on `clock` when one is given, which then outlives the
    // thread and is used on the thread only; else on the thread's own timers.
    explicit ProxyThread(const ProxyServer::Limits &limits = {}, Scheduler *clock = nullptr);
    // Ends the thread, which closes the server and every tunnel before it returns.
    ~ProxyThread() override;
    ProxyThread(const ProxyThread &) = delete;
    ProxyThread &operator=(const ProxyThread &) = delete;

    // The port on 127.0.0.1, or nothing when the server could not listen.
    std::optional<quint16> port() const { return m_port; }
    // Asks the server on its thread; not while the application object is being destroyed.
    ProxyServer::Census census() const;
    // Runs `work` on the thread and waits for it, as a test moves the clock it gave.
    void call(const std::function<void()> &work) const;

private:
    void run() override;

    const ProxyServer::Limits m_limits;
    Scheduler *const m_clock;
    QSemaphore m_listening;
    // Set by run() before it releases m_listening and valid until the thread ends.
    ProxyServer *m_server = nullptr;
    std::optional<quint16> m_port;
};

} // namespace stashwick
