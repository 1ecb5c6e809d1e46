#include "menubar/MenuBarIcon.h"

#include "model/AppModel.h"
#include "platform/Workspace.h"
#include "views/Palette.h"
#include "views/SymbolIcons.h"

#include <QPixmap>

namespace stashwick {

MenuBarIcon::MenuBarIcon(AppModel &model, MenuBarTibbit &tibbit, Workspace &workspace, Scheduler &scheduler,
                         QObject *parent)
    : QObject(parent), m_model(model), m_tibbit(tibbit), m_scheduler(scheduler),
      m_watchedMood(MenuBarTibbit::moodFor(model.saveState())), m_shown(tibbit.image())
{
    // The mood found at the start is not handed over: the mascot starts resting on its own.
    connect(&model, &AppModel::saveStateChanged, this, &MenuBarIcon::followSaveState);
    connect(&tibbit, &MenuBarTibbit::imageChanged, this, &MenuBarIcon::frameChanged);
    workspace.watchScreens([this](bool asleep) { screensChanged(asleep); });
}

QIcon MenuBarIcon::icon() const
{
    if (m_shown.isNull())
        return symbolIcon(Symbol::ArrowDownCircle, Palette::text());
    return QIcon(QPixmap::fromImage(m_shown));
}

void MenuBarIcon::shown()
{
    m_tibbit.load();
}

void MenuBarIcon::followSaveState()
{
    const MenuBarTibbit::Mood mood = MenuBarTibbit::moodFor(m_model.saveState());
    if (mood == m_watchedMood)
        return;
    m_watchedMood = mood;
    m_tibbit.setMood(mood);
}

void MenuBarIcon::screensChanged(bool asleep)
{
    if (asleep) {
        m_tibbit.stopRun();
        return;
    }
    if (m_tibbit.isLoaded() && !m_tibbit.hasRun())
        m_tibbit.perform(m_tibbit.mood());
}

void MenuBarIcon::frameChanged()
{
    if (m_pending.isPending())
        return; // the waiting change will take the newest frame
    const double spacing = 1.0 / kMaxIconChangesPerSecond;
    const double since = m_scheduler.monotonicSeconds() - m_lastChange;
    if (m_lastChange < 0 || since >= spacing) {
        publish();
        return;
    }
    m_pending = m_scheduler.after(spacing - since, [this] { publish(); });
}

void MenuBarIcon::publish()
{
    m_lastChange = m_scheduler.monotonicSeconds();
    if (m_shown.cacheKey() == m_tibbit.image().cacheKey())
        return;
    m_shown = m_tibbit.image();
    emit iconChanged();
}

} // namespace stashwick
