// The symbols the windows name ("play.fill", "folder", "chevron.left" ...) as icons of the
// desktop's theme, through one table; a symbol the theme lacks is drawn as a plain shape of
// our own.
#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

namespace stashwick {

// The freedesktop icon name that stands for the symbol; empty for a symbol not in the table.
QString themeIconName(const QString &symbol);
// The theme's icon, else our drawing in the text colour; looked up once per symbol.
QIcon symbolIcon(const QString &symbol);
// The theme's icon, else our drawing in the colour.
QIcon symbolIcon(const QString &symbol, const QColor &colour);

} // namespace stashwick
