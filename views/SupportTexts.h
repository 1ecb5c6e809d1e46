// The one address users write to for help, and the sentences that send them to it when the
// library can't be opened: the panel, the library window and About give the same address.
// Also what the panel and the library window say while the library waits to be opened.
#pragma once

#include "core/LibraryError.h"

#include <QString>
#include <optional>

namespace stashwick {

inline const QString kSupportAddress = QStringLiteral("support@quorvane.com");

QString unavailableLibraryTitle();
QString unavailableLibraryDescription();
// Which way the library failed, as a sentence: a file of a newer version, a damaged file, a
// folder that is gone or can't be used. `problem` is none for a failure of the file system.
QString unavailableLibraryReason(std::optional<LibraryError::Case> problem);
// While the library waits for another copy of the program to finish with it.
QString waitingForLibraryTitle();
QString waitingForLibraryReason();

} // namespace stashwick
