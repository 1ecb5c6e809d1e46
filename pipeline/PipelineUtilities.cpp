/*
 * Deletes a staged file or a whole folder, reporting no failure to the caller.
 */
#include "pipeline/PipelineUtilities.h"

#include <QDir>
#include <QFileInfo>

namespace stashwick::SavePipeline {

void removeQuietly(const QString &path)
{
    if (path.isEmpty())
        return;
    const QFileInfo info(path);
    // isDir follows links, so a link to a folder is sent to the other branch, which removes the
    // link itself.
    if (info.isDir() && !info.isSymLink())
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
}

void removeQuietly(const QString &path, const std::optional<QString> &second)
{
    removeQuietly(path);
    if (second)
        removeQuietly(*second);
}

} // namespace stashwick::SavePipeline
