// The one folder that holds the library, the preferences and the share inbox: "Stashwick"
// in the user's data folder. It is pinned by name so that it does not move with the
// organisation or application name a program gives Qt, and so that the application and
// the share command always meet in the same place.
#pragma once

#include <QString>

namespace stashwick {

inline const QString kAppFolderName = QStringLiteral("Stashwick");

// `dataFolder`/Stashwick, by default under the user's data folder ($XDG_DATA_HOME);
// empty when there is no data folder. Nothing is created.
QString appFolder();
QString appFolder(const QString &dataFolder);

} // namespace stashwick
