// SIGTERM, SIGINT and SIGHUP (the session ending, a service manager stopping the program,
// Ctrl+C in a terminal or the terminal closing) end the program the way its Quit command
// does: the handler only wakes the event loop, which then runs `quit`, so that pending
// writes finish and nothing is left half-written. The loop that wakes may be an alert's,
// shown before the application's own loop runs: `quit` must end that one too. A second
// signal while that runs ends the program at once.
#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace stashwick {

class QuitSignals : public QObject {
    Q_OBJECT

public:
    // One per process; the signals get their default handling back when it goes.
    explicit QuitSignals(std::function<void()> quit, QObject *parent = nullptr);
    ~QuitSignals() override;

    QuitSignals(const QuitSignals &) = delete;
    QuitSignals &operator=(const QuitSignals &) = delete;

private:
    void received();

    std::function<void()> m_quit;
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace stashwick
