#include "shell/ClipboardFocus.h"

#include "views/AppMark.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace stashwick {

namespace {

std::unique_ptr<QWidget> makeWindow()
{
    auto window = std::make_unique<QWidget>(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint);
    window->setObjectName(QStringLiteral("clipboardFocus"));
    window->setWindowTitle(QStringLiteral("Stashwick"));
    auto *row = new QHBoxLayout(window.get());
    row->addWidget(new AppMark(24, window.get()));
    row->addWidget(new QLabel(QStringLiteral("Reading the copied link…"), window.get()));
    // A tiling desktop floats a window of a fixed size, small and in front, as a dialog.
    window->setFixedSize(window->sizeHint());
    return window;
}

} // namespace

ClipboardFocus::ClipboardFocus(Scheduler &scheduler, BringToFront bringToFront, QObject *parent)
    : QObject(parent), m_scheduler(scheduler), m_bringToFront(std::move(bringToFront))
{
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow *focus) {
        if (focus && m_window && focus == m_window->windowHandle() && m_read)
            // The clipboard the desktop handed over with the focus is taken in first.
            QTimer::singleShot(0, this, &ClipboardFocus::focused);
    });
}

ClipboardFocus::~ClipboardFocus() = default;

void ClipboardFocus::readWithFocus(const QString &activationToken, std::function<void()> read)
{
    if (m_read)
        return;
    const QWindow *focus = QGuiApplication::focusWindow();
    if (focus && focus->isExposed()) {
        read();
        return;
    }
    m_read = std::move(read);
    m_deadline = m_scheduler.after(kFocusWait, [this] { focused(); });
    m_window = makeWindow();
    m_bringToFront(*m_window, activationToken);
}

void ClipboardFocus::focused()
{
    m_deadline.cancel();
    if (auto read = std::exchange(m_read, nullptr))
        read();
    // Made for each read and gone after it: a hidden window of the program's is not left
    // for the desktop to hand the focus to.
    if (QWidget *window = m_window.release()) {
        window->hide();
        window->deleteLater();
    }
}

} // namespace stashwick
