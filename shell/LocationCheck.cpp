/*
 * Asks the file system whether the program's place is read-only and, if so, words the warning that
 * it cannot update itself there.
 */
#include "shell/LocationCheck.h"

#include <QStorageInfo>

namespace stashwick {

std::optional<bool> mountIsReadOnly(const QString &path)
{
    const QStorageInfo storage(path);
    if (!storage.isValid())
        return std::nullopt;
    return storage.isReadOnly();
}

std::optional<LocationWarning> locationWarning(const QString &programPath, const ReadOnlyProbe &probe)
{
    // An unknown answer becomes false here, so a failed probe gives no warning.
    if (!probe(programPath).value_or(false))
        return std::nullopt;
    return LocationWarning{
        QStringLiteral("Move Stashwick to a Writable Folder"),
        QStringLiteral("Stashwick can't update itself from here. Quit it, copy Stashwick into a folder you can "
                       "write to, and open it from there.")};
}

} // namespace stashwick
