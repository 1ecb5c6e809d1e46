/*
 * Keeps one label in step with a player's clock. tick() looks up the cue, updates the label, has
 * place() lay out the strip and books the next tick. Resizes of the parent arrive through an event
 * filter and only lead to place().
 */
#include "viewer/SubtitleLine.h"

#include "viewer/Player.h"
#include "viewer/ViewerStyle.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace stashwick {

SubtitleLine::SubtitleLine(Player &player, Transcript transcript, Scheduler &scheduler, QWidget *parent)
    : QWidget(parent), m_player(player), m_transcript(std::move(transcript)), m_scheduler(scheduler),
      m_label(new QLabel(this))
{
    setObjectName(QStringLiteral("subtitleLine"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_label->setObjectName(QStringLiteral("subtitleText"));
    m_label->setFont(ViewerStyle::font(ViewerStyle::Role::Cue));
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setWordWrap(true);
    m_label->setStyleSheet(QStringLiteral("QLabel { color: white; background: rgba(0, 0, 0, 60%);"
                                          " border-radius: 8px; padding: 6px 12px; }"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_label, 0, Qt::AlignHCenter | Qt::AlignBottom);
    // The parent is used here and in place(), so it must not be null.
    parent->installEventFilter(this);
    tick();
}

QString SubtitleLine::shownText() const
{
    // isVisibleTo(this) asks whether the label itself was hidden, so the answer holds even when
    // the window is not on screen.
    return m_label->isVisibleTo(this) ? m_label->text() : QString();
}

void SubtitleLine::tick()
{
    const std::optional<TranscriptCue> cue = m_transcript.cue(m_player.currentTime());
    m_label->setText(cue ? cue->text : QString());
    m_label->setVisible(cue.has_value());
    // Comes after the text and the visibility, since place() measures both.
    place();
    m_next = m_scheduler.after(kTickSeconds, [this] { tick(); });
}

bool SubtitleLine::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parent() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void SubtitleLine::place()
{
    const QWidget *area = parentWidget();
    const int available = std::max(0, area->width() - 2 * ViewerStyle::kSubtitleSideMargin);
    // A wrapping label asks for a narrow width: give it the width of its text on one line,
    // and let it wrap only beyond the margins.
    const int padding = 2 * 12 + 2;
    // With 500 px available, a text 300 px wide gets 300 + 26 = 326 and stays on one line; one of
    // 700 px is held to 500 and wraps.
    const int natural = m_label->fontMetrics().horizontalAdvance(m_label->text()) + padding;
    const int width = std::min(available, natural);
    m_label->setFixedWidth(width);
    // Without a cue the strip shrinks to height 0. Otherwise it grows upwards, its lower edge
    // staying kSubtitleBottomGap above the parent's.
    const int height = m_label->isVisibleTo(this) ? m_label->heightForWidth(width) : 0;
    setGeometry(ViewerStyle::kSubtitleSideMargin, area->height() - ViewerStyle::kSubtitleBottomGap - height, available,
                height);
    raise();
}

} // namespace stashwick
