#include "shell/views/SymbolIcons.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace stashwick {

namespace {

const QHash<QString, QString> &table()
{
    static const QHash<QString, QString> names = {
        {QStringLiteral("arrow.down.circle"), QStringLiteral("folder-download")},
        {QStringLiteral("checkmark.circle"), QStringLiteral("emblem-ok-symbolic")},
        {QStringLiteral("exclamationmark.triangle"), QStringLiteral("dialog-warning")},
        {QStringLiteral("folder.badge.questionmark"), QStringLiteral("folder")},
        {QStringLiteral("hand.raised"), QStringLiteral("dialog-information")},
        {QStringLiteral("gearshape"), QStringLiteral("preferences-system")},
        {QStringLiteral("power"), QStringLiteral("system-shutdown")},
        {QStringLiteral("doc.on.clipboard"), QStringLiteral("edit-paste")},
    };
    return names;
}

// A 16-unit drawing of the symbol; a plain ring for one without a drawing of its own.
QPainterPath drawing(const QString &symbol)
{
    QPainterPath path;
    if (symbol == QLatin1String("exclamationmark.triangle")) {
        path.moveTo(8, 1.5);
        path.lineTo(15, 14.5);
        path.lineTo(1, 14.5);
        path.closeSubpath();
        path.moveTo(8, 6);
        path.lineTo(8, 10);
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
    } else if (symbol == QLatin1String("folder.badge.questionmark")) {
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
    } else {
        path.addEllipse(QPointF(8, 8), 6.5, 6.5);
    }
    return path;
}

QIcon drawn(const QString &symbol, const QColor &colour)
{
    QIcon icon;
    for (int size : {16, 32, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(size / 16.0, size / 16.0);
        painter.setPen(QPen(colour, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(drawing(symbol));
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

QString themeIconName(const QString &symbol)
{
    return table().value(symbol);
}

QIcon symbolIcon(const QString &symbol, const QColor &colour)
{
    const QString name = themeIconName(symbol);
    if (!name.isEmpty() && QIcon::hasThemeIcon(name))
        return QIcon::fromTheme(name);
    return drawn(symbol, colour);
}

} // namespace stashwick
