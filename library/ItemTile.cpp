#include "library/ItemTile.h"

#include "library/LibraryStyle.h"
#include "library/PosterFrame.h"
#include "library/TileText.h"
#include "views/Palette.h"
#include "views/PosterView.h"
#include "views/SymbolIcons.h"

#include <QCache>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <cmath>

namespace stashwick::ItemTile {

namespace {

int posterHeight(int columnWidth)
{
    return int(std::lround(columnWidth / LibraryStyle::kPosterAspect));
}

int textLineHeight()
{
    return std::max(QFontMetrics(LibraryStyle::font(LibraryStyle::Role::TileTitle)).lineSpacing(),
                    QFontMetrics(LibraryStyle::font(LibraryStyle::Role::TileCaption)).lineSpacing());
}

// Lays the text out in at most `maxLines` lines of the width; returns the height drawn. The
// last line is cut with an ellipsis when text remains, and so is any line wider than the
// tile (one word too long to wrap, such as a long handle). Lines are drawn from the layout's
// own shaped glyphs; only a cut line, or one that starts with spaces (drawn without them),
// is shaped again.
int drawLines(QPainter &painter, const QPointF &origin, int width, const QString &text, const QFont &font, int maxLines)
{
    const QFontMetrics metrics(font);
    QString flat = text;
    flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
    QTextLayout layout(flat, font);
    layout.beginLayout();
    int count = 0;
    while (count < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, count * metrics.lineSpacing()));
        ++count;
    }
    layout.endLayout();
    painter.setFont(font);
    for (int index = 0; index < count; ++index) {
        const QTextLine line = layout.lineAt(index);
        const bool textRemains = index == count - 1 && line.textStart() + line.textLength() < flat.size();
        const bool isCut = textRemains || line.naturalTextWidth() > width;
        const QString shown = textRemains ? flat.mid(line.textStart()) : flat.mid(line.textStart(), line.textLength());
        const QPointF baseline(origin.x(), origin.y() + line.y() + metrics.ascent());
        if (isCut)
            painter.drawText(baseline, metrics.elidedText(shown.trimmed(), Qt::ElideRight, width));
        else if (!shown.isEmpty() && shown.front().isSpace())
            painter.drawText(baseline, shown.trimmed());
        else
            line.draw(&painter, origin);
    }
    return count * metrics.lineSpacing();
}

// The badge drawn at the origin: a dark pill with the kind's symbol and the text.
QImage badgePicture(const QString &text, Symbol symbol, qreal ratio)
{
    const QFont font = LibraryStyle::font(LibraryStyle::Role::Badge);
    const QFontMetrics metrics(font);
    const int iconSize = metrics.height() - 2;
    const QSizeF size(7 + iconSize + 4 + metrics.horizontalAdvance(text) + 7, metrics.height() + 6);
    QImage picture((size * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF badge(QPointF(), size);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 140));
    painter.drawRoundedRect(badge, badge.height() / 2, badge.height() / 2);
    const QRect icon(int(badge.left() + 7), int(badge.center().y() - iconSize / 2.0), iconSize, iconSize);
    symbolIcon(symbol).paint(&painter, icon);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(icon.right() + 5, badge.top(), badge.right() - icon.right() - 5, badge.height()),
                     Qt::AlignVCenter | Qt::AlignLeft, text);
    return picture;
}

// Badges repeat from tile to tile (a few hundred lengths cover most libraries), and a pill
// is a rounded path to fill: each is drawn once and kept.
void paintBadge(QPainter &painter, const QRect &poster, const SavedItem &item, qreal ratio)
{
    static QCache<QString, QImage> badges(512);
    const QString text = tileBadgeText(item);
    const Symbol symbol = tileBadgeSymbol(item.kind);
    // The symbol is drawn in the text colour of the appearance.
    const QString key =
        QStringLiteral("%1/%2@%3/%4").arg(text, symbolName(symbol)).arg(ratio).arg(Palette::text().rgba());
    QImage *picture = badges.object(key);
    if (!picture) {
        picture = new QImage(badgePicture(text, symbol, ratio));
        badges.insert(key, picture);
    }
    const QSizeF size = picture->deviceIndependentSize();
    painter.drawImage(QPointF(poster.left() + LibraryStyle::kBadgeInset,
                              poster.bottom() + 1 - LibraryStyle::kBadgeInset - size.height()),
                      *picture);
}

} // namespace

void paintRoundedPoster(QPainter &painter, const QRect &frame, const QImage &poster, double radius)
{
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(frame), radius, radius);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setClipPath(rounded, Qt::IntersectClip);
    if (poster.isNull())
        painter.fillRect(frame, Palette::fill());
    else
        painter.drawImage(PosterView::placement(poster.size(), frame, true), poster);
    painter.restore();
}

int height(int columnWidth)
{
    return posterHeight(columnWidth) + LibraryStyle::kTileGap + 3 * textLineHeight();
}

QRect posterRect(const QRect &tile)
{
    return QRect(tile.topLeft(), QSize(tile.width(), posterHeight(tile.width())));
}

void paint(QPainter &painter, const QRect &tile, const SavedItem &item, const QImage &poster, bool isSelected)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect frame = posterRect(tile);
    const qreal ratio = painter.device()->devicePixelRatio();
    PosterFrame::paint(painter, frame, poster, isSelected, ratio);
    paintBadge(painter, frame, item, ratio);

    const TileTitle title = tileTitle(item);
    QPointF origin(tile.left(), frame.bottom() + 1 + LibraryStyle::kTileGap);
    painter.setPen(Palette::text());
    const int used = drawLines(painter, origin, tile.width(), title.text,
                               LibraryStyle::font(LibraryStyle::Role::TileTitle), title.maxLines);
    if (const auto caption = tileCaption(item)) {
        origin.ry() += used;
        painter.setPen(Palette::secondaryText());
        drawLines(painter, origin, tile.width(), *caption, LibraryStyle::font(LibraryStyle::Role::TileCaption), 2);
    }
    painter.restore();
}

} // namespace stashwick::ItemTile
