/*
 * Turns a symbol name into an icon in two steps: a table gives the theme's name for it, and where
 * that name is empty or the current theme lacks the icon, the symbol is painted from strokes on a
 * 16-unit square. The overload that takes only a symbol puts a cache in front of this and paints
 * in the palette's text colour. A theme icon wins whenever there is one, so a drawing is seen only
 * as the fallback.
 */
#include "shell/views/SymbolIcons.h"

#include "shell/views/Palette.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace stashwick {

namespace {

// The table is built on the first call and kept until the program ends, so the reference stays
// valid. Different symbols may share one icon: square.grid.2x2 and square.stack both give
// view-grid. A symbol left out of it, such as pip.enter, goes straight to its drawing.
const QHash<QString, QString> &symbolTable()
{
    static const QHash<QString, QString> table{
        {QStringLiteral("square.grid.2x2"), QStringLiteral("view-grid")},
        {QStringLiteral("square.stack"), QStringLiteral("view-grid")},
        {QStringLiteral("play.rectangle"), QStringLiteral("video-x-generic")},
        {QStringLiteral("play.fill"), QStringLiteral("media-playback-start")},
        {QStringLiteral("pause.fill"), QStringLiteral("media-playback-pause")},
        {QStringLiteral("photo.on.rectangle"), QStringLiteral("image-x-generic")},
        {QStringLiteral("waveform"), QStringLiteral("audio-x-generic")},
        {QStringLiteral("folder"), QStringLiteral("folder")},
        {QStringLiteral("folder.fill"), QStringLiteral("folder-open")},
        {QStringLiteral("folder.badge.plus"), QStringLiteral("folder-new")},
        {QStringLiteral("folder.badge.minus"), QStringLiteral("list-remove")},
        {QStringLiteral("folder.badge.questionmark"), QStringLiteral("folder")},
        {QStringLiteral("plus"), QStringLiteral("list-add")},
        {QStringLiteral("clock"), QStringLiteral("appointment-soon")},
        {QStringLiteral("clock.arrow.circlepath"), QStringLiteral("document-open-recent")},
        {QStringLiteral("calendar.badge.clock"), QStringLiteral("x-office-calendar")},
        {QStringLiteral("externaldrive"), QStringLiteral("drive-harddisk")},
        {QStringLiteral("person"), QStringLiteral("user-identity")},
        {QStringLiteral("arrow.up.arrow.down"), QStringLiteral("view-sort")},
        {QStringLiteral("trash"), QStringLiteral("edit-delete")},
        {QStringLiteral("link"), QStringLiteral("insert-link")},
        {QStringLiteral("exclamationmark.triangle"), QStringLiteral("dialog-warning")},
        {QStringLiteral("line.3.horizontal.decrease.circle"), QStringLiteral("edit-find")},
        {QStringLiteral("square.and.arrow.down"), QStringLiteral("document-save")},
        {QStringLiteral("square.and.arrow.up"), QStringLiteral("document-send")},
        {QStringLiteral("arrow.down.circle"), QStringLiteral("folder-download")},
        {QStringLiteral("checkmark.circle"), QStringLiteral("emblem-ok-symbolic")},
        {QStringLiteral("hand.raised"), QStringLiteral("dialog-information")},
        {QStringLiteral("gearshape"), QStringLiteral("preferences-system")},
        {QStringLiteral("power"), QStringLiteral("system-shutdown")},
        {QStringLiteral("doc.on.clipboard"), QStringLiteral("edit-paste")},
        {QStringLiteral("chevron.left"), QStringLiteral("go-previous")},
        {QStringLiteral("chevron.right"), QStringLiteral("go-next")},
        {QStringLiteral("chevron.up"), QStringLiteral("go-up")},
        {QStringLiteral("chevron.down"), QStringLiteral("go-down")},
        {QStringLiteral("heart"), QStringLiteral("emblem-favorite")},
        {QStringLiteral("bubble.right"), QStringLiteral("mail-message")},
        {QStringLiteral("arrow.up.left.and.arrow.down.right"), QStringLiteral("view-fullscreen")},
    };
    return table;
}

// Two strokes that meet at the tip. The path stays open: closing it would add a third side and
// make a triangle of the arrowhead.
QPainterPath chevron(QPointF from, QPointF tip, QPointF to)
{
    QPainterPath path;
    path.moveTo(from);
    path.lineTo(tip);
    path.lineTo(to);
    return path;
}

// A 16-unit outline of the symbol; a plain ring for one without a drawing of its own.
QPainterPath drawing(const QString &symbol)
{
    // The names are tested from the top and the first match wins, so an exact test for a folder or
    // play symbol has to stand above the prefix test that would otherwise take it.
    QPainterPath path;
    if (symbol == QLatin1String("exclamationmark.triangle")) {
        path.moveTo(8, 1.5);
        path.lineTo(15, 14.5);
        path.lineTo(1, 14.5);
        path.closeSubpath();
        path.moveTo(8, 6);
        path.lineTo(8, 10);
        // With the pen's round caps, half a unit of line comes out as the dot of the exclamation
        // mark.
        path.moveTo(8, 12);
        path.lineTo(8, 12.5);
    } else if (symbol == QLatin1String("checkmark.circle")) {
        path.addEllipse(QPointF(8, 8), 6.5, 6.5);
        path.moveTo(5, 8.5);
        path.lineTo(7, 10.5);
        path.lineTo(11, 5.5);
    } else if (symbol == QLatin1String("power")) {
        path.arcMoveTo(QRectF(2, 2.5, 12, 12), 60);
        path.arcTo(QRectF(2, 2.5, 12, 12), 60, 300 - 60);
        path.moveTo(8, 1);
        path.lineTo(8, 8);
    } else if (symbol.startsWith(QLatin1String("folder"))) {
        // The prefix takes the badge symbols too: folder.badge.plus and folder.badge.minus are
        // drawn as the same plain folder.
        path.moveTo(1.5, 4);
        path.lineTo(6, 4);
        path.lineTo(7.5, 5.5);
        path.lineTo(14.5, 5.5);
        path.lineTo(14.5, 13.5);
        path.lineTo(1.5, 13.5);
        path.closeSubpath();
    } else if (symbol == QLatin1String("doc.on.clipboard")) {
        path.addRoundedRect(QRectF(3, 2.5, 10, 12), 1.5, 1.5);
        path.addRect(QRectF(6, 1.5, 4, 2));
    } else if (symbol == QLatin1String("arrow.down.circle")) {
        path.addEllipse(QPointF(8, 8), 6.5, 6.5);
        path.moveTo(8, 4.5);
        path.lineTo(8, 11);
        path.moveTo(5, 8.5);
        path.lineTo(8, 11.5);
        path.lineTo(11, 8.5);
    } else if (symbol == QLatin1String("gearshape")) {
        path.addEllipse(QPointF(8, 8), 6, 6);
        path.addEllipse(QPointF(8, 8), 2.5, 2.5);
    } else if (symbol == QLatin1String("chevron.left")) {
        path = chevron({10, 3}, {5, 8}, {10, 13});
    } else if (symbol == QLatin1String("chevron.right")) {
        path = chevron({6, 3}, {11, 8}, {6, 13});
    } else if (symbol == QLatin1String("chevron.up")) {
        path = chevron({3, 10}, {8, 5}, {13, 10});
    } else if (symbol == QLatin1String("chevron.down")) {
        path = chevron({3, 6}, {8, 11}, {13, 6});
    } else if (symbol.startsWith(QLatin1String("play"))) {
        path.moveTo(4.5, 3);
        path.lineTo(13, 8);
        path.lineTo(4.5, 13);
        path.closeSubpath();
    } else if (symbol == QLatin1String("pip.enter")) {
        // The picture, with a small one at its lower right.
        path.addRoundedRect(QRectF(1.5, 2.5, 13, 11), 1.5, 1.5);
        path.addRect(QRectF(8, 8, 4.5, 3.5));
    } else if (symbol == QLatin1String("pip.exit")) {
        // The picture, with an arrow from its lower right corner into it.
        path.addRoundedRect(QRectF(1.5, 2.5, 13, 11), 1.5, 1.5);
        path.moveTo(12, 11);
        path.lineTo(6, 6);
        path.moveTo(6, 9.5);
        path.lineTo(6, 6);
        path.lineTo(9.5, 6);
    } else if (symbol == QLatin1String("waveform")) {
        const double heights[] = {4, 9, 13, 7, 10};
        // The bars stand 3 units apart, at x 2 to 14, each centred on y 8: the third, 13 high,
        // runs from 1.5 to 14.5.
        for (int bar = 0; bar < 5; ++bar) {
            path.moveTo(2 + bar * 3, 8 - heights[bar] / 2);
            path.lineTo(2 + bar * 3, 8 + heights[bar] / 2);
        }
    } else {
        // Symbols such as trash and pause.fill end here, so the path is never empty.
        path.addEllipse(QPointF(8, 8), 6.5, 6.5);
    }
    return path;
}

// Paints the outline once for each size, so that QIcon has a sharp picture to choose from rather
// than one to stretch. The colour is fixed in the pixmaps.
QIcon drawnIcon(const QString &symbol, const QColor &colour)
{
    QIcon icon;
    for (int size : {16, 32, 64}) {
        QPixmap pixmap(size, size);
        // A new pixmap's contents are undefined until it is filled.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // Scaling lets the three sizes share the 16-unit drawing, and the pen grows with it: 1.5
        // units are 3 pixels at size 32 and 6 at size 64.
        painter.scale(size / 16.0, size / 16.0);
        painter.setPen(QPen(colour, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(drawing(symbol));
        // The painter has to let go of the pixmap before the icon takes a copy of it.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

QString themeIconName(const QString &symbol)
{
    return symbolTable().value(symbol);
}

QIcon symbolIcon(const QString &symbol, const QColor &colour)
{
    const QString name = themeIconName(symbol);
    // The colour plays no part for a theme icon; it is used only for the drawing.
    if (!name.isEmpty() && QIcon::hasThemeIcon(name))
        return QIcon::fromTheme(name);
    return drawnIcon(symbol, colour);
}

// The icon made at a symbol's first request, from the theme or drawn, serves all later ones, and a
// drawn one keeps the text colour of that moment. The cache has no lock, so calls belong on one
// thread.
QIcon symbolIcon(const QString &symbol)
{
    // Views paint icons many times a second; each symbol is looked up once.
    static QHash<QString, QIcon> icons;
    if (const auto known = icons.constFind(symbol); known != icons.cend())
        return *known;
    const QIcon icon = symbolIcon(symbol, Palette::text());
    icons.insert(symbol, icon);
    return icon;
}

} // namespace stashwick
