// The symbols the windows name ("play.fill", "folder", ...) as icons of the desktop's theme,
// through one table; a symbol the theme lacks is drawn as a plain shape of our own.
#pragma once

#include <QIcon>
#include <QString>

namespace stashwick {

// The freedesktop icon name that stands for the symbol; empty for a symbol not in the table.
QString themeIconName(const QString &symbol);
QIcon symbolIcon(const QString &symbol);

} // namespace stashwick
