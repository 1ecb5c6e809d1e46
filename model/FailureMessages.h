// The one sentence the user reads for each failure of a save, an import or a library edit,
// and for text that holds no usable link.
#pragma once

#include <QString>
#include <exception>
#include <optional>

namespace stashwick {

// For a failure while resolving, downloading or committing a link.
QString saveErrorMessage(const std::exception_ptr &error);
// For a failure while importing a local file.
QString importErrorMessage(const std::exception_ptr &error);
// For a failed library edit, shown under "Couldn't update library".
QString libraryErrorMessage(const std::exception_ptr &error);
// Whether a save failed on the library file itself (another program changed, damaged or
// removed it, or it may not be read): worded as an edit's failure, not the download's.
bool isLibraryFileProblem(const std::exception_ptr &error);
// Whether the failure leaves a library in memory that can be written back over the file:
// another program damaged or removed it.
bool offersWriteBack(const std::exception_ptr &error);
// Whether trying the same link again may end otherwise: not for media of a format that is
// not played here.
bool offersRetry(const std::exception_ptr &error);
// Said beside such a failure where the user can have the library written back.
QString libraryWriteBackOffer();
// The library folder is gone or can't be reached (an edit's or a save's failure alike).
QString libraryGoneMessage();
// As libraryGoneMessage(), or for a failure because another copy of the program holds the
// library (LibraryInUseElsewhere), a sentence naming its computer.
QString libraryGoneMessage(const std::exception_ptr &error);
// Where another copy of the program runs, as a sentence names it: "on the computer “desk”",
// "on another computer" when its lease does not say, or on this computer (in another
// container, or through another folder that shows the same one).
QString whereCopyRuns(const QString &computer, bool onThisComputer);

// Pasted text held no link.
QString noLinkOnClipboardMessage();
// Typed text held no link.
QString notALinkMessage();
// The text held links, none of which can be saved.
QString unsupportedLinkMessage();

// The first text that is present and not empty (spaces count as text).
std::optional<QString> firstNonEmpty(const std::optional<QString> &first, const std::optional<QString> &second);

} // namespace stashwick
