#include "views/SupportTexts.h"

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

QString unavailableLibraryReason(std::optional<LibraryError::Case> problem)
{
    if (problem == LibraryError::Case::UnsupportedVersion)
        return QStringLiteral("Its library file was written by a newer version of Stashwick.");
    if (problem == LibraryError::Case::CorruptLibrary)
        return QStringLiteral("Its library file is damaged.");
    if (problem == LibraryError::Case::AccessDenied)
        return QStringLiteral("Stashwick isn't allowed to read its library file.");
    if (problem == LibraryError::Case::LibraryUnavailable)
        return QStringLiteral("Its library folder is gone or can't be reached.");
    return QStringLiteral("Its library folder can't be used.");
}

QString waitingForLibraryTitle()
{
    return QStringLiteral("Waiting for your library");
}

QString waitingForLibraryReason()
{
    return QStringLiteral("Another copy of Stashwick is using your library.");
}

} // namespace stashwick
