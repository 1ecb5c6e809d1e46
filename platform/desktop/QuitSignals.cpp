/*
 * Carries a quit signal from the signal handler to the event loop through a pipe. onQuitSignal()
 * writes a byte, the notifier sees the read end become ready, and received() empties the pipe and
 * calls m_quit outside signal context. The pipe is shared by the whole process, so it must exist
 * whenever the handler is installed.
 */
#include "platform/desktop/QuitSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace stashwick {
namespace {

constexpr int kQuitSignals[] = {SIGTERM, SIGINT, SIGHUP};

// A handler may only do what is safe inside a signal: it writes one byte that the event
// loop then reads.
int s_wakeUp[2] = {-1, -1};

extern "C" void onQuitSignal(int)
{
    // The interrupted code may be about to read errno, which write() can change.
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(s_wakeUp[1], &byte, 1);
    errno = savedErrno;
}

void handleWith(void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kQuitSignals)
        ::sigaction(signal, &action, nullptr);
}

} // namespace

QuitSignals::QuitSignals(std::function<void()> quit, QObject *parent) : QObject(parent), m_quit(std::move(quit))
{
    // Non-blocking, so a full pipe can't stall the handler and the read loop in received() ends
    // once the pipe is empty.
    if (::pipe2(s_wakeUp, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error("cannot make the pipe for quit signals");
    m_notifier = new QSocketNotifier(s_wakeUp[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignals::received);
    handleWith(onQuitSignal);
}

QuitSignals::~QuitSignals()
{
    // Default handling returns before the pipe closes, so no handler writes to a closed
    // descriptor.
    handleWith(SIG_DFL);
    delete m_notifier;
    ::close(s_wakeUp[0]);
    ::close(s_wakeUp[1]);
    s_wakeUp[0] = s_wakeUp[1] = -1;
}

void QuitSignals::received()
{
    char bytes[16];
    while (::read(s_wakeUp[0], bytes, sizeof bytes) > 0) {
    }
    handleWith(SIG_DFL);
    m_quit();
}

} // namespace stashwick
