// The symbols the windows name ("chevron.left", "trash") as icons: the desktop theme's icon
// of the matching freedesktop name, or a plain drawn glyph when the theme has none.
#pragma once

#include <QIcon>
#include <QString>

namespace stashwick {

// The freedesktop icon name for a symbol name; empty for a symbol with no entry.
QString themeIconName(const QString &symbol);
QIcon symbolIcon(const QString &symbol);

} // namespace stashwick
