// The one address users write to for help, and the sentences that send them to it when the
// library can't be opened: the panel, the library window and About give the same address.
#pragma once

#include <QString>

namespace stashwick {

inline const QString kSupportAddress = QStringLiteral("support@quorvane.com");

QString unavailableLibraryTitle();
QString unavailableLibraryDescription();

} // namespace stashwick
