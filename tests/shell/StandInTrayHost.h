// The StatusNotifierWatcher a tray host runs on the session bus, standing in for a panel's:
// it takes items and says whether a host shows them. It serves on a thread of its own, as a
// panel is a program of its own, so that it answers while the program's thread waits on a
// call; it leaves the bus when it goes.
#pragma once

#include <QStringList>
#include <QThread>
#include <memory>

namespace stashwick::test {

class StandInWatcher {
public:
    enum class Answers { Always, Never };

    // Connects to the bus at `address` and owns the watcher's name there once this returns.
    // A watcher that never answers takes the items' calls and leaves them waiting.
    StandInWatcher(const QString &address, bool withHost, Answers answers = Answers::Always);
    ~StandInWatcher();
    StandInWatcher(const StandInWatcher &) = delete;
    StandInWatcher &operator=(const StandInWatcher &) = delete;

    // A host comes up, or goes while the watcher stays, and tells the items so.
    void registerHost();
    void unregisterHost();
    // The services of the items registered so far.
    QStringList items() const;

private:
    class Service;

    QThread m_thread;
    std::unique_ptr<Service> m_service;
};

} // namespace stashwick::test
