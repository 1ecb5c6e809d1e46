/*
 * Turns Qt's activation events into two callbacks for a view. One event filter sits on both the
 * view, to notice reparenting, and its current top-level window, to notice activation; attach()
 * moves the window's filter when the view lands in another window.
 */
#include "views/WindowKeyObserver.h"

#include <QEvent>
#include <QWidget>

namespace stashwick {

WindowKeyObserver::WindowKeyObserver(QWidget *view, std::function<void()> becameKey, std::function<void()> resignedKey)
    : QObject(view), m_view(view), m_becameKey(std::move(becameKey)), m_resignedKey(std::move(resignedKey))
{
    view->installEventFilter(this);
    attach();
}

void WindowKeyObserver::attach()
{
    QWidget *window = m_view->window();
    // A reparent within the same window stops here, so becameKey isn't called a second time.
    if (window == m_window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    m_window->installEventFilter(this);
    if (m_window->isActiveWindow() && m_becameKey)
        m_becameKey();
}

bool WindowKeyObserver::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view && event->type() == QEvent::ParentChange)
        attach();
    if (watched == m_window && event->type() == QEvent::ActivationChange) {
        const auto &handler = m_window->isActiveWindow() ? m_becameKey : m_resignedKey;
        if (handler)
            handler();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace stashwick
