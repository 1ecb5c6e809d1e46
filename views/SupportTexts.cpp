/*
 * Words the library's failure and waiting states. The two reason functions choose a sentence from
 * the problem and from the copy of the program running elsewhere, and whereCopyRuns supplies the
 * place named in it. The order of the checks decides which cause is told when several hold.
 */
#include "views/SupportTexts.h"

#include "model/FailureMessages.h"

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

namespace {

QString secondsText(std::chrono::milliseconds duration)
{
    // Rounds up so that the stated wait is never shorter than the real one: 1200 ms read as "2
    // seconds", 1000 ms as "1 second".
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(duration).count();
    return seconds == 1 ? QStringLiteral("1 second") : QStringLiteral("%1 seconds").arg(seconds);
}

} // namespace

QString unavailableLibraryReason(std::optional<LibraryError::Case> problem,
                                 const std::optional<CopyElsewhere> &elsewhere)
{
    // Tested before the plain elsewhere case below, which would otherwise catch a takeover too and
    // tell the user to quit the other copy instead of this one.
    if (elsewhere && elsewhere->tookOver)
        return QStringLiteral("Stashwick %1 took over this library, so changes here have stopped. Everything you "
                              "saved here before is kept; quit Stashwick here and use it there.")
            .arg(whereCopyRuns(elsewhere->computer, elsewhere->onThisComputer));
    if (elsewhere)
        return QStringLiteral("Stashwick is open %1 with this library, and the two can't take turns with it "
                              "over this folder. Quit Stashwick there, then open it here again.")
            .arg(whereCopyRuns(elsewhere->computer, elsewhere->onThisComputer));
    // An empty problem equals none of these cases, so it falls through to the general sentence at
    // the end.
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

QString waitingForLibraryReason(const std::optional<CopyElsewhere> &elsewhere)
{
    // With no copy described there is no place or waiting time to name, so the sentence stays
    // general.
    if (!elsewhere)
        return QStringLiteral("Another copy of Stashwick is using your library.");
    // longest is given as an upper bound, in whole seconds.
    return QStringLiteral("Stashwick may still be open %1 with this library. Finding out whether it is takes up "
                          "to %2.")
        .arg(whereCopyRuns(elsewhere->computer, elsewhere->onThisComputer), secondsText(elsewhere->longest));
}

} // namespace stashwick
