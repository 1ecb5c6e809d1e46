// The names of the files in a folder opened since the watch began, whoever opened them: a
// check that work on another thread, or never begun, did not read a file.
#pragma once

#include <QFile>
#include <QString>
#include <set>
#include <sys/inotify.h>
#include <unistd.h>

namespace stashwick::test {

class OpenedFiles {
public:
    explicit OpenedFiles(const QString &folder)
        : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
          m_watch(::inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_OPEN))
    {
    }
    ~OpenedFiles() { ::close(m_fd); }
    OpenedFiles(const OpenedFiles &) = delete;
    OpenedFiles &operator=(const OpenedFiles &) = delete;

    bool isWatching() const { return m_fd >= 0 && m_watch >= 0; }

    // Those opened since the last call.
    std::set<QString> names() const
    {
        std::set<QString> opened;
        alignas(inotify_event) char events[64 * 1024];
        for (ssize_t length; (length = ::read(m_fd, events, sizeof events)) > 0;) {
            for (const char *at = events; at < events + length;) {
                const auto *event = reinterpret_cast<const inotify_event *>(at);
                if (event->len > 0)
                    opened.insert(QString::fromUtf8(event->name));
                at += sizeof(inotify_event) + event->len;
            }
        }
        return opened;
    }

private:
    int m_fd;
    int m_watch;
};

} // namespace stashwick::test
