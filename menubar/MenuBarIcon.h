// What the tray icon shows and where the mascot is driven from: the mascot's frame (a
// placeholder symbol until the first one exists), the mood that follows the save state, the
// animation stopped while the screens sleep and resumed when they wake. Tray hosts take
// each icon change over D-Bus or the X tray protocol, and every change costs the host and
// the bus as much as the program: while a save is under way the icon follows the mascot at
// a few changes a second; at rest the mascot shows it only its poses, so that an idle hour
// costs the desktop next to nothing; and a frame that looks like the one on show is not sent
// at all.
#pragma once

#include "menubar/MenuBarTibbit.h"
#include "platform/Scheduler.h"

#include <QIcon>
#include <QObject>
#include <deque>
#include <utility>

namespace stashwick {

class SaveAttemptModel;
class Workspace;

class MenuBarIcon : public QObject {
    Q_OBJECT

public:
    // Enough for the mascot to be seen walking; a StatusNotifierItem host redraws the icon
    // from two D-Bus messages per change, at 30 a second a bar spent a sixth of a core on it.
    static constexpr int kMaxIconChangesPerSecond = 10;
    // The icons of the last frames sent, kept: a resting mascot goes back and forth between a
    // few poses, and an icon made afresh scales its pictures afresh on its way to the host.
    static constexpr std::size_t kKeptIcons = 8;

    MenuBarIcon(SaveAttemptModel &model, MenuBarTibbit &tibbit, Workspace &workspace, Scheduler &scheduler,
                QObject *parent = nullptr);

    QIcon icon() const;
    // The frame as an icon of any square size a host draws it at (tray hosts draw icons in
    // slots of 16 to 64 pixels), scaled to fill it, centred: each size is drawn once, at the
    // first ask, and kept with the icon, outside Qt's shared picture cache.
    static QIcon iconOfFrame(const QImage &frame);
    // The icon is on show: the mascot's frames load once.
    void shown();

signals:
    void iconChanged();

private:
    void followSaveState();
    void screensChanged(bool asleep);
    void frameChanged();
    void publish();
    QIcon iconFor(const QImage &frame);

    SaveAttemptModel &m_model;
    MenuBarTibbit &m_tibbit;
    Scheduler &m_scheduler;
    MenuBarTibbit::Mood m_watchedMood;
    QImage m_shown;
    QIcon m_icon;
    std::deque<std::pair<qint64, QIcon>> m_keptIcons;
    double m_lastChange = -1;
    ScheduledCall m_pending;
};

} // namespace stashwick
