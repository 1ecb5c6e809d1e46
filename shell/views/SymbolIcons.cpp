#include "shell/views/SymbolIcons.h"

#include "shell/views/Palette.h"

#include <QPainter>
#include <QPixmap>
#include <array>
#include <utility>

namespace stashwick {

namespace {

// One line per symbol; keep it sorted by symbol name.
constexpr std::array<std::pair<const char *, const char *>, 1> kThemeNames{{
    {"doc.on.clipboard", "edit-paste"},
}};

QIcon drawnFallback()
{
    constexpr int kSize = 32;
    QPixmap picture(kSize, kSize);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Palette::text(), 2.5));
    painter.drawRoundedRect(QRectF(7, 5, 18, 22), 3, 3);
    painter.drawLine(QPointF(12, 12), QPointF(20, 12));
    painter.drawLine(QPointF(12, 18), QPointF(20, 18));
    return QIcon(picture);
}

} // namespace

QString themeIconName(const QString &symbol)
{
    for (const auto &[name, themeName] : kThemeNames) {
        if (symbol == QLatin1String(name))
            return QString::fromLatin1(themeName);
    }
    return {};
}

QIcon symbolIcon(const QString &symbol)
{
    const QString name = themeIconName(symbol);
    if (!name.isEmpty() && QIcon::hasThemeIcon(name))
        return QIcon::fromTheme(name);
    return drawnFallback();
}

} // namespace stashwick
