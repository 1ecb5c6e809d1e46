/*
 * Joins the data folder and the app folder's name into one path.
 */
#include "platform/AppFolders.h"

#include <QDir>
#include <QStandardPaths>

namespace stashwick {

QString appFolder()
{
    return appFolder(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
}

QString appFolder(const QString &dataFolder)
{
    // QDir takes an empty path as the working directory, so this case must end here.
    if (dataFolder.isEmpty())
        return {};
    return QDir(dataFolder).filePath(kAppFolderName);
}

} // namespace stashwick
