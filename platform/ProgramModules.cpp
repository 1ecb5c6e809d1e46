#include "platform/ProgramModules.h"

#include <QDir>

namespace stashwick {

QString programModulePath(const QString &programFolder, const QString &fileName)
{
    return QDir::cleanPath(programFolder + QStringLiteral("/../lib/stashwick/") + fileName);
}

} // namespace stashwick
