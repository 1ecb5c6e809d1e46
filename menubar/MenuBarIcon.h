// What the tray icon shows and where the mascot is driven from: the mascot's frame (a
// placeholder symbol until the first one exists), the mood that follows the save state, the
// animation stopped while the screens sleep and resumed when they wake. Tray hosts take
// each icon change over D-Bus or the X tray protocol, so changes are held to a rate the
// host keeps up with.
#pragma once

#include "menubar/MenuBarTibbit.h"
#include "platform/Scheduler.h"

#include <QIcon>
#include <QObject>

namespace stashwick {

class AppModel;
class Workspace;

class MenuBarIcon : public QObject {
    Q_OBJECT

public:
    // The mascot's fastest tick rate. Measured with an X tray host (trayer on Xvfb,
    // bench/application_tray_bench.cpp): every one of these changes reaches the screen.
    static constexpr int kMaxIconChangesPerSecond = 30;

    MenuBarIcon(AppModel &model, MenuBarTibbit &tibbit, Workspace &workspace, Scheduler &scheduler,
                QObject *parent = nullptr);

    QIcon icon() const;
    // The icon is on show: the mascot's frames load once.
    void shown();

signals:
    void iconChanged();

private:
    void followSaveState();
    void screensChanged(bool asleep);
    void frameChanged();
    void publish();

    AppModel &m_model;
    MenuBarTibbit &m_tibbit;
    Scheduler &m_scheduler;
    MenuBarTibbit::Mood m_watchedMood;
    QImage m_shown;
    double m_lastChange = -1;
    ScheduledCall m_pending;
};

} // namespace stashwick
