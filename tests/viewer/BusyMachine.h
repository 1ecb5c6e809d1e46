// Every core of the machine kept busy twice over while it lives, by busy loops in programs of
// their own: what a player shares the machine with on a loaded desktop.
#pragma once

#include <QProcess>
#include <QThread>
#include <memory>
#include <vector>

namespace stashwick::test {

class BusyMachine {
public:
    BusyMachine()
    {
        for (int i = 0; i < 2 * QThread::idealThreadCount(); ++i) {
            auto loop = std::make_unique<QProcess>();
            loop->start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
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

} // namespace stashwick::test
