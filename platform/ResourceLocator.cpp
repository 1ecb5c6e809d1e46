/*
 * Builds resource paths by joining file names to one folder, without touching the disk.
 */
#include "platform/ResourceLocator.h"

#include <QCoreApplication>
#include <QDir>

namespace stashwick {

ResourceLocator ResourceLocator::besideProgram()
{
    // cleanPath() folds the "..": /usr/bin gives /usr/share/stashwick.
    return ResourceLocator(QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../share/stashwick"));
}

QString ResourceLocator::path(const QString &fileName) const
{
    return QDir(m_folder).filePath(fileName);
}

} // namespace stashwick
