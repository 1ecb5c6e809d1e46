/*
 * Builds the rows that show a link prepared for saving or a saved item: a rounded thumbnail with a
 * column of text beside it. What the text says is worked out first, as plain values, by
 * preparedLines() and savedLines(); the widgets only lay it out. A PreparedRow starts without text
 * and is refilled as the link's details change, while a SavedRow is filled once, from its item.
 * MenuRow wraps any such content in a button that paints its own hover, press and focus.
 */
#include "menubar/PanelRows.h"

#include "menubar/MenuBarStyle.h"
#include "model/LibraryModel.h"
#include "views/FocusRing.h"
#include "views/LineClampedLabel.h"
#include "views/Palette.h"
#include "views/PosterView.h"
#include "views/ShellStyle.h"
#include "views/SummaryLines.h"
#include "views/SymbolIcons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace stashwick {

namespace {

// Turns an empty text into none, so that the row adds no blank label for it.
std::optional<QString> nonEmpty(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    return text;
}

// Hands back the label it was given, so that creating, styling and adding one fit in a single
// expression.
QLabel *styled(QLabel *label, menubar_style::Role role, const QColor &colour, const char *name)
{
    label->setObjectName(QString::fromLatin1(name));
    menubar_style::apply(label, role);
    ShellStyle::setTextColour(label, colour);
    return label;
}

QLabel *line(const QString &text, menubar_style::Role role, const QColor &colour, const char *name, QWidget *parent)
{
    return styled(new QLabel(text, parent), role, colour, name);
}

// Rounds a thumbnail's corners by drawing it through a clip.
class RoundedFrame : public QWidget {
public:
    RoundedFrame(QWidget *content, QWidget *parent) : QWidget(parent)
    {
        // The size comes first: the content's geometry and the mask below are both taken from
        // rect(), once, and hold only because the size never changes afterwards.
        setFixedSize(menubar_style::kThumbnailSize, menubar_style::kThumbnailSize);
        // The frame owns the content from here on. No layout manages it, hence the explicit
        // geometry.
        content->setParent(this);
        content->setGeometry(rect());
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 8, 8);
        setMask(QRegion(shape.toFillPolygon().toPolygon()));
    }
};

QVBoxLayout *textColumn(QHBoxLayout *row)
{
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    // The stretch gives the text all the width the thumbnail leaves.
    row->addLayout(column, 1);
    return column;
}

} // namespace

PreparedLines preparedLines(const SavePipeline::Prepared &prepared, SavePipeline::Format format,
                            std::optional<std::int64_t> quality)
{
    std::optional<QString> creator;
    std::optional<QString> caption;
    bool isVideo = false;
    if (const auto *video = prepared.video()) {
        creator = video->creator;
        caption = video->caption;
        isVideo = true;
    } else if (const auto *photos = prepared.photos()) {
        creator = photos->creator;
        caption = photos->caption;
    } else if (const auto *audio = std::get_if<ResolvedLinkAudio>(&prepared.media)) {
        creator = audio->creator;
        caption = audio->title;
    }
    // The link's own hint stands in only when the media names no creator. Its first character is
    // dropped: a hint of "@ana" becomes "ana" before creatorHandle() formats it.
    if (!creator) {
        if (const auto &hint = prepared.source.creatorHint(); hint && !hint->isEmpty())
            creator = hint->mid(1);
    }
    // The chosen quality reaches the summary only for a video that is saved as a video. For
    // photos, for audio, or for a video saved in another format, the summary is made without one.
    const bool withQuality = isVideo && format == SavePipeline::Format::Video;
    return {creatorHandle(creator), nonEmpty(caption), summaryLine(prepared, withQuality ? quality : std::nullopt)};
}

SavedLines savedLines(const SavedItem &item, bool compact)
{
    if (!compact)
        return {shownTitle(item), summaryLine(item), true};
    // A compact row has a single line under the title: the creator if there is a handle to show,
    // otherwise the summary. It never carries the saved mark.
    return {shownTitle(item), creatorHandle(item.creator).value_or(summaryLine(item)), false};
}

PreparedRow::PreparedRow(PreviewCover::Preview preview, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("preparedRow"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    // Created without a parent; the RoundedFrame below adopts it, and m_cover just keeps a pointer
    // for later updates.
    m_cover = new PreviewCover(std::move(preview));
    row->addWidget(new RoundedFrame(m_cover, this), 0, Qt::AlignVCenter);
    m_column = textColumn(row);
}

void PreparedRow::setPrepared(const SavePipeline::Prepared &prepared, const PreparedLines &lines)
{
    // The cover is told of every change, before the comparison below, because the media can differ
    // while the text stays the same.
    m_cover->setPrepared(prepared);
    // Equal lines keep their labels, so repeated updates with the same text rebuild nothing.
    if (lines == m_lines)
        return;
    m_lines = lines;
    // Taking an item out of the layout does not delete its widget, which is still a child of this
    // row, so both are deleted here. The loop ends when takeAt() finds the column empty and
    // returns null.
    while (QLayoutItem *item = m_column->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Shown now, not by the layout's queued call, so that the panel's height counts them.
    const auto add = [this](QLabel *label) {
        m_column->addWidget(label);
        label->show();
    };
    if (lines.creator)
        add(line(*lines.creator, menubar_style::Role::CalloutSemibold, Palette::text(), "preparedCreator", this));
    if (lines.caption)
        add(styled(new LineClampedLabel(*lines.caption, 2, this), menubar_style::Role::Caption,
                   Palette::secondaryText(), "preparedCaption"));
    if (lines.summary)
        add(line(*lines.summary, menubar_style::Role::Caption, Palette::secondaryText(), "preparedSummary", this));
}

// The mouse attribute is set last, when every label exists, since findChildren() reaches only the
// widgets already created, at any depth.
SavedRow::SavedRow(const SavedItem &item, bool compact, const LibraryModel &model, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("savedRow"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto *poster = new PosterView(true);
    const auto files = model.libraryFiles();
    // Without library files there is no folder to look in, and the poster is given no path.
    poster->setPath(files ? std::optional(files->posterURL(item)) : std::nullopt);
    row->addWidget(new RoundedFrame(poster, this), 0, Qt::AlignVCenter);
    QVBoxLayout *column = textColumn(row);
    const SavedLines lines = savedLines(item, compact);
    column->addWidget(styled(new LineClampedLabel(lines.title, 2, this),
                             compact ? menubar_style::Role::Callout : menubar_style::Role::CalloutSemibold,
                             Palette::text(), "savedTitle"));
    column->addWidget(line(lines.second, menubar_style::Role::Caption, Palette::secondaryText(), "savedSecond", this));
    if (lines.savedMark) {
        auto *mark = new QWidget(this);
        auto *markRow = new QHBoxLayout(mark);
        markRow->setContentsMargins(0, 0, 0, 0);
        markRow->setSpacing(4);
        auto *icon = new QLabel(mark);
        icon->setPixmap(symbolIcon(Symbol::CheckmarkCircle, Palette::accent()).pixmap(12, 12));
        markRow->addWidget(icon);
        markRow->addWidget(line(QStringLiteral("Saved to your Library"), menubar_style::Role::Caption,
                                Palette::accent(), "savedMark", mark));
        markRow->addStretch(1);
        column->addWidget(mark);
    }
    // Presses anywhere on the row belong to the row's button, not to its labels.
    for (QWidget *child : findChildren<QWidget *>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

MenuRow::MenuRow(QWidget *content, QWidget *parent) : QAbstractButton(parent), m_content(content)
{
    setObjectName(QStringLiteral("recentRow"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kInset, kInset, kInset, kInset);
    content->setParent(this);
    // Covers the content's children as well, so that a press anywhere inside lands on this button.
    content->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(content);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

QSize MenuRow::sizeHint() const
{
    // The content's size plus kInset on each side, as set in the constructor's layout, which
    // therefore has to exist before anyone asks.
    return layout()->sizeHint();
}

void MenuRow::paintEvent(QPaintEvent *)
{
    // Pressed wins over hovered; at rest the fill is transparent and whatever lies behind the row
    // shows through.
    const QColor fill = isDown() ? Palette::fill() : (m_hovered ? Palette::surface() : QColor(Qt::transparent));
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    // Painted after the fill, so that the ring stays visible on a hovered or pressed row.
    if (showsFocusRing(*this))
        paintFocusRing(painter, QRectF(rect()), kCornerRadius);
}

void MenuRow::enterEvent(QEnterEvent *event)
{
    // Kept as a flag for paintEvent() to read; update() asks for the repaint that shows it.
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void MenuRow::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace stashwick
