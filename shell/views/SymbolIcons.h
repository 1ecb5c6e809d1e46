// The symbols the windows name, as icons of the desktop's theme; a theme without the icon
// gets a plain drawn outline, so that a button never shows nothing.
#pragma once

#include <QIcon>
#include <QString>

namespace stashwick {

// The freedesktop icon name for a symbol name; empty for a symbol the table does not know.
QString themeIconName(const QString &symbol);
QIcon symbolIcon(const QString &symbol);

} // namespace stashwick
