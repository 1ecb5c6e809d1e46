#include "menubar/MenuBarIcon.h"

#include "model/SaveAttemptModel.h"
#include "platform/Workspace.h"
#include "views/Palette.h"
#include "views/SymbolIcons.h"

#include <QIconEngine>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <map>

namespace stashwick {

namespace {

// A frame as an icon: a square picture of each size asked for, the frame scaled to fill it,
// centred, drawn at the first ask and kept with the icon. Qt's own icons scale their pictures
// into the application's shared picture cache, whose clean-up then wakes the program half a
// minute later, and every half minute after while it holds pictures nobody uses: a tray that
// draws the mascot's poses one at a time paid those wakes in every idle minute.
class FrameIconEngine : public QIconEngine {
public:
    explicit FrameIconEngine(const QImage &frame) : m_frame(frame)
    {
        // The frame is drawn at two pixels per point; the host counts pixels.
        m_frame.setDevicePixelRatio(1);
    }

    QIconEngine *clone() const override { return new FrameIconEngine(*this); }
    QString key() const override { return QStringLiteral("stashwick-frame"); }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        const int side = std::min(size.width(), size.height());
        return {side, side};
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        return square(std::min(size.width(), size.height()));
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode, QIcon::State) override
    {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        const qreal side = std::min(rect.width(), rect.height());
        const QPixmap picture = square(qRound(side * ratio));
        const QRectF target(rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2, side, side);
        painter->drawPixmap(target, picture, QRectF(picture.rect()));
    }

private:
    const QPixmap &square(int side)
    {
        const auto kept = m_squares.find(side);
        if (kept != m_squares.end())
            return kept->second;
        QImage square(std::max(side, 1), std::max(side, 1), QImage::Format_ARGB32_Premultiplied);
        square.fill(Qt::transparent);
        const QImage scaled = m_frame.scaled(square.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QPainter painter(&square);
        painter.drawImage((square.width() - scaled.width()) / 2, (square.height() - scaled.height()) / 2, scaled);
        painter.end();
        return m_squares.emplace(side, QPixmap::fromImage(square)).first->second;
    }

    QImage m_frame;
    std::map<int, QPixmap> m_squares;
};

} // namespace

MenuBarIcon::MenuBarIcon(SaveAttemptModel &model, MenuBarTibbit &tibbit, Workspace &workspace, Scheduler &scheduler,
                         QObject *parent)
    : QObject(parent), m_model(model), m_tibbit(tibbit), m_scheduler(scheduler),
      m_watchedMood(MenuBarTibbit::moodFor(model.saveState())), m_shown(tibbit.image()), m_icon(iconOfFrame(m_shown))
{
    // The mood found at the start is not handed over: the mascot starts resting on its own.
    tibbit.showOnlyPosesAtRest();
    connect(&model, &SaveAttemptModel::saveStateChanged, this, &MenuBarIcon::followSaveState);
    connect(&tibbit, &MenuBarTibbit::imageChanged, this, &MenuBarIcon::frameChanged);
    workspace.watchScreens([this](bool asleep) { screensChanged(asleep); });
}

QIcon MenuBarIcon::icon() const
{
    if (m_shown.isNull())
        return symbolIcon(Symbol::ArrowDownCircle, Palette::text());
    return m_icon;
}

QIcon MenuBarIcon::iconOfFrame(const QImage &frame)
{
    if (frame.isNull())
        return {};
    return QIcon(new FrameIconEngine(frame));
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
    const QImage &frame = m_tibbit.image();
    // A clip read again holds new pictures of the same frames: compared by their pixels,
    // a frame already on show costs the host nothing.
    if (m_shown.cacheKey() == frame.cacheKey() || m_shown == frame)
        return;
    m_lastChange = m_scheduler.monotonicSeconds();
    m_shown = frame;
    m_icon = iconFor(frame);
    emit iconChanged();
}

QIcon MenuBarIcon::iconFor(const QImage &frame)
{
    const qint64 key = frame.cacheKey();
    const auto kept = std::ranges::find(m_keptIcons, key, &std::pair<qint64, QIcon>::first);
    if (kept != m_keptIcons.end())
        return kept->second;
    if (m_keptIcons.size() == kKeptIcons)
        m_keptIcons.pop_front();
    return m_keptIcons.emplace_back(key, iconOfFrame(frame)).second;
}

} // namespace stashwick
