#include "shell/views/SymbolIcons.h"

#include "shell/views/Palette.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace stashwick {

namespace {

const QHash<QString, QString> &symbolTable()
{
    static const QHash<QString, QString> table{
        {QStringLiteral("square.grid.2x2"), QStringLiteral("view-grid")},
        {QStringLiteral("play.rectangle"), QStringLiteral("video-x-generic")},
        {QStringLiteral("play.fill"), QStringLiteral("media-playback-start")},
        {QStringLiteral("photo.on.rectangle"), QStringLiteral("image-x-generic")},
        {QStringLiteral("waveform"), QStringLiteral("audio-x-generic")},
        {QStringLiteral("folder"), QStringLiteral("folder")},
        {QStringLiteral("folder.fill"), QStringLiteral("folder-open")},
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
    };
    return table;
}

// A filled triangle for the play symbols, bars for sound, a rounded frame for the rest.
QIcon drawnIcon(const QString &symbol)
{
    constexpr int kSize = 32;
    QPixmap pixmap(kSize, kSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::text());
    if (symbol.startsWith(QLatin1String("play"))) {
        QPainterPath triangle;
        triangle.moveTo(9, 6);
        triangle.lineTo(27, 16);
        triangle.lineTo(9, 26);
        triangle.closeSubpath();
        painter.drawPath(triangle);
    } else if (symbol == QLatin1String("waveform")) {
        const int heights[] = {8, 18, 26, 14, 20};
        for (int bar = 0; bar < 5; ++bar)
            painter.drawRoundedRect(QRectF(3 + bar * 6, 16 - heights[bar] / 2.0, 3, heights[bar]), 1.5, 1.5);
    } else {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Palette::text(), 3));
        painter.drawRoundedRect(QRectF(5, 7, 22, 18), 4, 4);
    }
    return QIcon(pixmap);
}

} // namespace

QString themeIconName(const QString &symbol)
{
    return symbolTable().value(symbol);
}

QIcon symbolIcon(const QString &symbol)
{
    // Views paint icons many times a second; each symbol is looked up once.
    static QHash<QString, QIcon> icons;
    if (const auto known = icons.constFind(symbol); known != icons.cend())
        return *known;
    const QString name = themeIconName(symbol);
    const QIcon icon = !name.isEmpty() && QIcon::hasThemeIcon(name) ? QIcon::fromTheme(name) : drawnIcon(symbol);
    icons.insert(symbol, icon);
    return icon;
}

} // namespace stashwick
