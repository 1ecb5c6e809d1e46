/*
 * Puts together the title and description shown when the library can't be opened, filling in the
 * support address.
 */
#include "shell/views/SupportTexts.h"

namespace stashwick {

QString unavailableLibraryTitle()
{
    return QStringLiteral("Stashwick can't open its library");
}

QString unavailableLibraryDescription()
{
    return QStringLiteral("Your saved files haven't been changed. Contact %1 and we'll help you recover them.")
        .arg(kSupportAddress);
}

} // namespace stashwick
