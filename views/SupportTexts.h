// The one address users write to for help, and the sentences that send them to it when the
// library can't be opened: the panel, the library window and About give the same address.
// Also what the panel and the library window say while the library waits to be opened.
#pragma once

#include "core/LibraryError.h"
#include "model/LibraryModel.h"

#include <QString>
#include <optional>

namespace stashwick {

inline const QString kSupportAddress = QStringLiteral("support@quorvane.com");

QString unavailableLibraryTitle();
QString unavailableLibraryDescription();
// Which way the library failed, as a sentence: a file of a newer version, a damaged file, a
// folder that is gone or can't be used. `problem` is none for a failure of the file system.
// Another copy that keeps the library from this one is named in place of the problem.
QString unavailableLibraryReason(std::optional<LibraryError::Case> problem,
                                 const std::optional<CopyElsewhere> &elsewhere = std::nullopt);
// While the library waits for another copy of the program to finish with it (none: one whose
// locks reach this one's), or to learn whether a copy elsewhere still runs.
QString waitingForLibraryTitle();
QString waitingForLibraryReason(const std::optional<CopyElsewhere> &elsewhere = std::nullopt);

} // namespace stashwick
