/*
 * Turns failures, carried as exception pointers, into translated sentences, and answers what may
 * be offered after them. Each function rethrows the pointer and sorts it by type, directly or
 * through a helper that extracts a LinkVideoError. Whatever is not recognised falls through to a
 * general sentence or a default answer, so callers get a result for every error. Nothing is kept
 * between calls. The public functions that take an error also accept a null pointer, because they
 * test it before rethrowing.
 */
#include "model/FailureMessages.h"

#include "core/LibraryError.h"
#include "core/LibraryLease.h"
#include "model/LibraryModel.h"
#include "net/LinkVideoError.h"

#include <QCoreApplication>

#include <system_error>

namespace stashwick {
namespace {

// The English sentence is the translation key and the text when no translation exists.
QString sentence(const char *english)
{
    // Callers fill %1 after this lookup, so the key stays the same whatever name goes into the
    // sentence.
    return QCoreApplication::translate("stashwick", english);
}

bool isRefusedByPermissions(const std::error_code &code)
{
    // Compared with the portable std::errc conditions, so a platform's own code matches when its
    // category maps it to one of them.
    return code == std::errc::permission_denied || code == std::errc::operation_not_permitted ||
           code == std::errc::read_only_file_system;
}

// Gives a copy that outlives the handler, or nothing for an error of another type. The pointer
// must not be null; callers test that first.
std::optional<LinkVideoError> linkVideoError(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const LinkVideoError &linkError) {
        return linkError;
    } catch (...) {
        return std::nullopt;
    }
}

// An edit asked for while there is no library to make it in.
QString noLibraryMessage(NoLibraryOpen::Why why)
{
    switch (why) {
    case NoLibraryOpen::Why::Loading: return sentence("Your library is still opening. Try again in a moment.");
    case NoLibraryOpen::Why::WaitingForAnotherCopy:
        return sentence("Another copy of Stashwick is using your library. Try again once your items are shown here.");
    // Leaves the switch for the sentence below, so the function returns a text on every path.
    case NoLibraryOpen::Why::Unavailable: break;
    }
    return sentence("Stashwick couldn't open your library, so it can't change it.");
}

// Another copy holds the library beyond this one's reach: where it runs, and whether this one
// has lost the library to it.
QString copyElsewhereMessage(const LibraryInUseElsewhere &elsewhere)
{
    // A fragment such as "on another computer", made to fit in the middle of both sentences below.
    const QString where = whereCopyRuns(elsewhere.computer(), elsewhere.onThisComputer());
    if (elsewhere.tookOver())
        return sentence("Stashwick %1 took over this library, so nothing more is changed here. Everything "
                        "you saved before is kept.")
            .arg(where);
    return sentence("Stashwick is open %1 with this library, so nothing is changed here.").arg(where);
}

} // namespace

QString whereCopyRuns(const QString &computer, bool onThisComputer)
{
    // Tested first, so a copy on this computer is described this way even when its computer name
    // is known.
    if (onThisComputer)
        return sentence("elsewhere on this computer (in another container, or through another folder)");
    return computer.isEmpty() ? sentence("on another computer")
                              : sentence("on the computer \u201c%1\u201d").arg(computer);
}

// The wording for a link that could not be saved. A null pointer and errors that are not a
// LinkVideoError get the general sentence.
QString saveErrorMessage(const std::exception_ptr &error)
{
    using Case = LinkVideoError::Case;
    const std::optional<LinkVideoError> linkError = error ? linkVideoError(error) : std::nullopt;
    if (!linkError)
        return sentence("Couldn't get this post right now.");
    switch (linkError->kind()) {
    case Case::HttpStatus:
        // 429 (too many requests) and the server errors from 500 up are worded as passing trouble.
        // Other statuses, 404 for example, get the general sentence at the end.
        if (linkError->statusCode() == 429 || linkError->statusCode() >= 500)
            return sentence("The service is temporarily unavailable. Try again later.");
        break;
    case Case::TooLarge: return sentence("This is too large to save.");
    case Case::UnsupportedLink: return sentence("There's nothing to save at this link.");
    case Case::VideoUnavailable: return sentence("This content is unavailable or has expired.");
    case Case::Network: return sentence("You're offline, or the connection dropped.");
    case Case::InsufficientStorage: return sentence("There isn't enough free space on this computer.");
    case Case::NoAudio: return sentence("There's no sound to save.");
    case Case::UnsupportedFormat: return sentence("This is in a format Stashwick can't play.");
    case Case::AddressTooLong: return sentence("The page's video address is too long to fetch.");
    // Named instead of left to a default, so a compiler that checks switches over enums can point
    // out a kind added later.
    case Case::ParseFailed:
    case Case::SoundPage:
    case Case::NotAVideo: break;
    }
    return sentence("Couldn't get this post right now.");
}

// Rewords the failures that mean the chosen file cannot be played, since the save's sentences
// speak of posts and links. Size and disk space read the same for both, so those two are passed on
// to saveErrorMessage(). Other kinds, Network among them, get the general sentence.
QString importErrorMessage(const std::exception_ptr &error)
{
    using Case = LinkVideoError::Case;
    const std::optional<LinkVideoError> linkError = error ? linkVideoError(error) : std::nullopt;
    if (linkError &&
        (linkError->is(Case::NotAVideo) || linkError->is(Case::NoAudio) || linkError->is(Case::UnsupportedFormat)))
        return sentence("Stashwick can't play this file. Choose a video or audio file.");
    if (linkError && (linkError->is(Case::TooLarge) || linkError->is(Case::InsufficientStorage)))
        return saveErrorMessage(error);
    return sentence("Couldn't add this file.");
}

// The handlers either return a sentence or run on to the general one at the end. A null pointer,
// InvalidMedia and unknown types all arrive there.
QString libraryErrorMessage(const std::exception_ptr &error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const LibraryError &libraryError) {
        switch (libraryError.kind()) {
        case LibraryError::Case::InvalidCollectionName: return sentence("Use a name with 1\u201380 characters.");
        case LibraryError::Case::LibraryUnavailable: return libraryGoneMessage();
        case LibraryError::Case::ChangedElsewhere:
            return sentence("Another program keeps changing your library. Try again in a moment.");
        case LibraryError::Case::UnsupportedVersion:
            return sentence("Another program changed your library to a newer format. Update Stashwick to edit it.");
        case LibraryError::Case::CorruptLibrary:
            return sentence("Another program damaged your library file, so Stashwick didn't change it.");
        case LibraryError::Case::FileRemoved:
            return sentence("Another program removed your library file, so Stashwick didn't change it.");
        case LibraryError::Case::AccessDenied:
            return sentence("Stashwick isn't allowed to read your library file. Check its permissions.");
        case LibraryError::Case::MissingItem:
            return sentence("That item or collection is no longer in your library. Another program may have "
                            "removed it.");
        case LibraryError::Case::InvalidMedia: break;
        }
    } catch (const NoLibraryOpen &noLibrary) {
        return noLibraryMessage(noLibrary.why());
    } catch (const LibraryInUseElsewhere &elsewhere) {
        return copyElsewhereMessage(elsewhere);
    } catch (const std::system_error &systemError) {
        // Only refused permissions get their own sentence. Another system error, such as a full
        // disk, reaches the last line, which mentions free space.
        if (isRefusedByPermissions(systemError.code()))
            return sentence("Stashwick isn't allowed to change your library. Check the permissions of its folder.");
    } catch (...) {
    }
    return sentence("Couldn't update your library. Check free space and try again.");
}

bool isLibraryFileProblem(const std::exception_ptr &error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const LibraryError &libraryError) {
        using Case = LibraryError::Case;
        // The remaining kinds, such as MissingItem or LibraryUnavailable, do not concern the
        // file's content or access and give false, as do null and other types.
        for (const Case problem : {Case::ChangedElsewhere, Case::UnsupportedVersion, Case::CorruptLibrary,
                                   Case::FileRemoved, Case::AccessDenied})
            if (libraryError.is(problem))
                return true;
    } catch (...) {
    }
    return false;
}

// Covers two of the five kinds that isLibraryFileProblem() accepts. ChangedElsewhere,
// UnsupportedVersion and AccessDenied get no offer, and null gives false, which lets
// AppModel::noteLibraryWrite() withdraw an offer after a success.
bool offersWriteBack(const std::exception_ptr &error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const LibraryError &libraryError) {
        return libraryError.is(LibraryError::Case::CorruptLibrary) || libraryError.is(LibraryError::Case::FileRemoved);
    } catch (...) {
    }
    return false;
}

bool offersRetry(const std::exception_ptr &error)
{
    const std::optional<LinkVideoError> linkError = error ? linkVideoError(error) : std::nullopt;
    // Yes is the default: null and errors of other types allow another try, and UnsupportedFormat
    // alone rules it out.
    return !linkError || !linkError->is(LinkVideoError::Case::UnsupportedFormat);
}

QString libraryWriteBackOffer()
{
    return sentence("Stashwick still has your whole library and can write it back.");
}

QString libraryGoneMessage()
{
    return sentence("Your library folder is gone or can't be reached. Check the disk that holds it, then "
                    "open Stashwick again.");
}

// Only a LibraryInUseElsewhere changes the wording. Null and every other error get the sentence
// about the folder, whatever their own kind.
QString libraryGoneMessage(const std::exception_ptr &error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const LibraryInUseElsewhere &elsewhere) {
        return copyElsewhereMessage(elsewhere);
    } catch (...) {
    }
    return libraryGoneMessage();
}

QString noLinkOnClipboardMessage()
{
    return sentence("No link on your clipboard. Copy a link, or type it here.");
}

QString notALinkMessage()
{
    return sentence("That doesn't look like a link.");
}

QString unsupportedLinkMessage()
{
    return sentence("Stashwick can't save this link. Copy the link from the video's Share menu.");
}

// Absent and empty texts are passed over alike: an empty first and "b" give "b", and two empty
// ones give nullopt, not an empty string.
std::optional<QString> firstNonEmpty(const std::optional<QString> &first, const std::optional<QString> &second)
{
    if (first && !first->isEmpty())
        return first;
    if (second && !second->isEmpty())
        return second;
    return std::nullopt;
}

} // namespace stashwick
