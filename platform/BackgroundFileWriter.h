// Writes a file's contents on a thread of its own, so that a caller on the GUI thread never
// waits for the disk. Only the latest contents matter: new contents replace any not yet
// written, and writes follow each other in the order given.
#pragma once

#include <QByteArray>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace stashwick {

class BackgroundFileWriter {
public:
    using Write = std::function<void(const QByteArray &contents)>;

    explicit BackgroundFileWriter(Write write);
    // Writes whatever is still waiting before it goes, so that no change is lost at exit.
    ~BackgroundFileWriter();

    BackgroundFileWriter(const BackgroundFileWriter &) = delete;
    BackgroundFileWriter &operator=(const BackgroundFileWriter &) = delete;

    void post(QByteArray contents);
    // Waits until the latest contents posted are written.
    void flush();

private:
    void run();

    const Write m_write;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<QByteArray> m_pending;
    bool m_writing = false;
    bool m_stopping = false;
    std::thread m_thread; // started by the first post
};

} // namespace stashwick
