/*
 * Builds a module's path from the program's folder and looks up an entry function in it, leaving
 * `error` untouched on success.
 */
#include "platform/ProgramModules.h"

#include <QDir>
#include <QLibrary>

namespace stashwick {

QString programModulePath(const QString &programFolder, const QString &fileName)
{
    // The ".." is resolved as text: "/usr/bin" and "a.so" give "/usr/lib/stashwick/a.so".
    return QDir::cleanPath(programFolder + QStringLiteral("/../lib/stashwick/") + fileName);
}

void *loadModuleEntry(const QString &path, const char *entryName, QString &error)
{
    // QLibrary unloads only when asked to.
    QLibrary library(path);
    if (QFunctionPointer entry = library.resolve(entryName))
        return reinterpret_cast<void *>(entry);
    error = library.errorString();
    qWarning("The module %s could not be loaded: %s", qPrintable(path), qPrintable(error));
    return nullptr;
}

} // namespace stashwick
