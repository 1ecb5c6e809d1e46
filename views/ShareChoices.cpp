/*
 * Keeps the paths that QFileInfo finds to be files, in their given order, then picks actions by
 * their number: two files give Email alone.
 */
#include "views/ShareChoices.h"

#include <QFileInfo>

namespace stashwick {

ShareChoices shareChoices(const QStringList &paths)
{
    ShareChoices choices;
    for (const QString &path : paths)
        if (const QFileInfo file(path); file.isFile())
            choices.files << path;
    if (!choices.files.isEmpty())
        choices.actions << ShareAction::Email;
    if (choices.files.size() == 1)
        choices.actions << ShareAction::OpenWith;
    return choices;
}

} // namespace stashwick
