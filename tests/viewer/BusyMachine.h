// Every core of the machine kept busy twice over while it lives, by busy loops in programs of
// their own: what a player shares the machine with on a loaded desktop. Or a desktop of two
// processors, one of them busy.
#pragma once

#include <QProcess>
#include <QThread>
#include <csignal>
#include <memory>
#include <sched.h>
#include <sys/prctl.h>
#include <vector>

namespace stashwick::test {

// Starts the busy loop `command` in a shell that goes with the test program: the loops of a test
// program that crashed kept their processors busy for every run after it.
inline void startBusyLoop(QProcess &loop, const QString &command)
{
    loop.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
    loop.start(QStringLiteral("sh"), {QStringLiteral("-c"), command});
}

class BusyMachine {
public:
    BusyMachine()
    {
        for (int i = 0; i < 2 * QThread::idealThreadCount(); ++i) {
            auto loop = std::make_unique<QProcess>();
            startBusyLoop(*loop, QStringLiteral("while :; do :; done"));
            m_loops.push_back(std::move(loop));
        }
    }
    ~BusyMachine()
    {
        for (const auto &loop : m_loops) {
            loop->kill();
            loop->waitForFinished();
        }
    }
    BusyMachine(const BusyMachine &) = delete;
    BusyMachine &operator=(const BusyMachine &) = delete;

private:
    std::vector<std::unique_ptr<QProcess>> m_loops;
};

// While it lives, the calling thread, and every thread it starts from then on, runs on two of
// the processors it may use, the first of which a busy loop in a program of its own keeps busy.
// Where it may use fewer, it stays where it was, with the loop beside it.
class TwoProcessorsOneBusy {
public:
    TwoProcessorsOneBusy()
    {
        sched_getaffinity(0, sizeof(m_before), &m_before);
        std::vector<int> allowed;
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &m_before))
                allowed.push_back(cpu);
        }
        QString busy = QStringLiteral("while :; do :; done");
        if (allowed.size() >= 2) {
            cpu_set_t two;
            CPU_ZERO(&two);
            CPU_SET(allowed[allowed.size() - 2], &two);
            CPU_SET(allowed.back(), &two);
            sched_setaffinity(0, sizeof(two), &two);
            busy = QStringLiteral("exec taskset -c %1 sh -c '%2'").arg(allowed[allowed.size() - 2]).arg(busy);
        }
        startBusyLoop(m_loop, busy);
    }
    ~TwoProcessorsOneBusy()
    {
        m_loop.kill();
        m_loop.waitForFinished();
        sched_setaffinity(0, sizeof(m_before), &m_before);
    }
    TwoProcessorsOneBusy(const TwoProcessorsOneBusy &) = delete;
    TwoProcessorsOneBusy &operator=(const TwoProcessorsOneBusy &) = delete;

private:
    cpu_set_t m_before;
    QProcess m_loop;
};

} // namespace stashwick::test
