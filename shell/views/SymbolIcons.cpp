#include "shell/views/SymbolIcons.h"

#include "shell/views/Palette.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace stashwick {

namespace {

// One table for every window; add a row when a view names a new symbol.
const QHash<QString, QString> &iconNames()
{
    static const QHash<QString, QString> names{
        {QStringLiteral("chevron.left"), QStringLiteral("go-previous")},
        {QStringLiteral("chevron.right"), QStringLiteral("go-next")},
        {QStringLiteral("chevron.up"), QStringLiteral("go-up")},
        {QStringLiteral("chevron.down"), QStringLiteral("go-down")},
        {QStringLiteral("folder"), QStringLiteral("folder")},
        {QStringLiteral("square.and.arrow.up"), QStringLiteral("document-send")},
        {QStringLiteral("link"), QStringLiteral("insert-link")},
        {QStringLiteral("folder.badge.plus"), QStringLiteral("folder-new")},
        {QStringLiteral("folder.badge.minus"), QStringLiteral("list-remove")},
        {QStringLiteral("trash"), QStringLiteral("user-trash")},
        {QStringLiteral("heart"), QStringLiteral("emblem-favorite")},
        {QStringLiteral("bubble.right"), QStringLiteral("mail-message")},
        {QStringLiteral("play.fill"), QStringLiteral("media-playback-start")},
        {QStringLiteral("pause.fill"), QStringLiteral("media-playback-pause")},
        {QStringLiteral("square.stack"), QStringLiteral("view-grid")},
        {QStringLiteral("arrow.up.left.and.arrow.down.right"), QStringLiteral("view-fullscreen")},
    };
    return names;
}

// A simple glyph in the text colour: chevrons point their way, anything else is a dot.
QIcon drawnIcon(const QString &symbol)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Palette::text(), 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath path;
    if (symbol == QLatin1String("chevron.left")) {
        path.moveTo(20, 7), path.lineTo(11, 16), path.lineTo(20, 25);
    } else if (symbol == QLatin1String("chevron.right")) {
        path.moveTo(12, 7), path.lineTo(21, 16), path.lineTo(12, 25);
    } else if (symbol == QLatin1String("chevron.up")) {
        path.moveTo(7, 20), path.lineTo(16, 11), path.lineTo(25, 20);
    } else if (symbol == QLatin1String("chevron.down")) {
        path.moveTo(7, 12), path.lineTo(16, 21), path.lineTo(25, 12);
    } else {
        path.addEllipse(QPointF(16, 16), 5, 5);
    }
    painter.drawPath(path);
    return QIcon(pixmap);
}

} // namespace

QString themeIconName(const QString &symbol)
{
    return iconNames().value(symbol);
}

QIcon symbolIcon(const QString &symbol)
{
    const QString name = themeIconName(symbol);
    if (!name.isEmpty() && QIcon::hasThemeIcon(name))
        return QIcon::fromTheme(name);
    return drawnIcon(symbol);
}

} // namespace stashwick
