// The symbols the windows name, as the desktop theme's icons: one table from symbol name to
// freedesktop icon name, and a drawn stand-in where the theme has none.
#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

namespace stashwick {

// The theme's icon for the symbol, else a simple drawing of it in the colour.
QIcon symbolIcon(const QString &symbol, const QColor &colour);
// The freedesktop name the symbol maps to; empty for a symbol outside the table.
QString themeIconName(const QString &symbol);

} // namespace stashwick
