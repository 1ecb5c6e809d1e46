// A Wayland desktop hands the clipboard only to the program with the keyboard focus, and the
// global shortcut is pressed while another program has it: read then, the clipboard holds
// what was there when the program last had the focus. So a read that a shortcut asks for
// waits for a window of the program to have the focus: a small window comes up for it, which
// the desktop focuses as it does a new window, or with the activation token the desktop
// handed with the press; once it has the focus the clipboard is read and the window goes,
// leaving the focus to where it was.
#pragma once

#include "platform/Scheduler.h"

#include <QObject>
#include <functional>
#include <memory>

class QWidget;

namespace stashwick {

class ClipboardFocus : public QObject {
    Q_OBJECT

public:
    // A desktop that keeps the focus from the window reads it after this long all the same.
    static constexpr double kFocusWait = 1.0;

    using BringToFront = std::function<void(QWidget &window, const QString &activationToken)>;
    // `scheduler` must outlive this object.
    ClipboardFocus(Scheduler &scheduler, BringToFront bringToFront, QObject *parent = nullptr);
    ~ClipboardFocus() override;

    // Runs `read` at once where a window of the program on the screen has the focus, else once
    // the small window has it. A read asked for while one waits is that one.
    void readWithFocus(const QString &activationToken, std::function<void()> read);

private:
    void focused();

    Scheduler &m_scheduler;
    BringToFront m_bringToFront;
    // The small window, while a read waits for the focus.
    std::unique_ptr<QWidget> m_window;
    std::function<void()> m_read;
    ScheduledCall m_deadline;
};

} // namespace stashwick
