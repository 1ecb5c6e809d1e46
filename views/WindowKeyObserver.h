// Tells its owner when the window it sits in becomes or stops being the active window, and
// follows the owner into another window.
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

class QWidget;

namespace stashwick {

class WindowKeyObserver : public QObject {
    Q_OBJECT

public:
    // Watches `view`'s window for as long as the view lives; calls `becameKey` at once when
    // that window is already active.
    WindowKeyObserver(QWidget *view, std::function<void()> becameKey, std::function<void()> resignedKey);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void attach();

    QWidget *m_view;
    QPointer<QWidget> m_window;
    const std::function<void()> m_becameKey;
    const std::function<void()> m_resignedKey;
};

} // namespace stashwick
