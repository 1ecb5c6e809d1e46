/*
 * Checks the sentences that users read when a save, an import or a library edit fails. Each error
 * is wrapped as a std::exception_ptr, the form in which the message functions take it, and the
 * result is compared with the exact text. Saves and imports share one table, since the same error
 * can need a different sentence in each. Library edits have their own tests, which also check
 * which errors offer to write the library back. The last test covers the helper that picks the
 * first text with something in it.
 */
#include "model/FailureMessages.h"

#include "core/LibraryError.h"
#include "core/SourceLinkError.h"
#include "net/LinkVideoError.h"
#include "platform/Cancellation.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <system_error>

namespace stashwick::test {
namespace {

// One error with the sentence expected for a save and the one expected for an import. The name
// labels the row and becomes part of the test's name.
struct MessageCase {
    const char *name;
    std::exception_ptr error;
    const char *save;
    const char *import;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// MessageCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const MessageCase &c, std::ostream *out)
{
    *out << c.name;
}

// The exception is stored with the argument's static type. Pass the concrete error: one passed
// through a reference to its base class would be sliced to that base.
template <typename E> std::exception_ptr error(E e)
{
    return std::make_exception_ptr(e);
}

const char *kUnavailable = "The service is temporarily unavailable. Try again later.";
// The general answer for a save, given where the error tells the user nothing more useful, such as
// a 404 or a page that didn't parse.
const char *kCouldNotGet = "Couldn't get this post right now.";
// The general answer for an import. Errors that concern only links or servers end here too, since
// an import has no link to speak of.
const char *kCouldNotAdd = "Couldn't add this file.";
// Imports give this for three errors about the media itself: no audio, not a video and an
// unsupported format. Saves tell those three apart.
const char *kCannotPlay = "Stashwick can't play this file. Choose a video or audio file.";
const char *kNoSpace = "There isn't enough free space on this computer.";

class FailureMessageTest : public ::testing::TestWithParam<MessageCase> {};

TEST_P(FailureMessageTest, SavesAndImportsGetOneSentence)
{
    EXPECT_EQ(saveErrorMessage(GetParam().error), GetParam().save);
    EXPECT_EQ(importErrorMessage(GetParam().error), GetParam().import);
}

// The status rows mark the edges of the rule for saves: 500 and 503 are a service in trouble while
// 499 is not, and 429 is the one status below 500 in the table that counts as temporary. Imports
// answer all five alike.
INSTANTIATE_TEST_SUITE_P(
    Errors, FailureMessageTest,
    ::testing::Values(
        MessageCase{"status 429", error(LinkVideoError::httpStatus(429)), kUnavailable, kCouldNotAdd},
        MessageCase{"status 500", error(LinkVideoError::httpStatus(500)), kUnavailable, kCouldNotAdd},
        MessageCase{"status 503", error(LinkVideoError::httpStatus(503)), kUnavailable, kCouldNotAdd},
        MessageCase{"status 404", error(LinkVideoError::httpStatus(404)), kCouldNotGet, kCouldNotAdd},
        MessageCase{"status 499", error(LinkVideoError::httpStatus(499)), kCouldNotGet, kCouldNotAdd},
        MessageCase{"too large", error(LinkVideoError::tooLarge(10)), "This is too large to save.",
                    "This is too large to save."},
        MessageCase{"unsupported", error(LinkVideoError::unsupportedLink()), "There's nothing to save at this link.",
                    kCouldNotAdd},
        MessageCase{"unavailable", error(LinkVideoError::videoUnavailable()),
                    "This content is unavailable or has expired.", kCouldNotAdd},
        MessageCase{"network", error(LinkVideoError::network()), "You're offline, or the connection dropped.",
                    kCouldNotAdd},
        MessageCase{"storage", error(LinkVideoError::insufficientStorage()), kNoSpace, kNoSpace},
        MessageCase{"no audio", error(LinkVideoError::noAudio()), "There's no sound to save.", kCannotPlay},
        MessageCase{"not a video", error(LinkVideoError::notAVideo()), kCouldNotGet, kCannotPlay},
        MessageCase{"unsupported format", error(LinkVideoError::unsupportedFormat()),
                    "This is in a format Stashwick can't play.", kCannotPlay},
        // Neither "right now", which promises a later try, nor "nothing to save": the page
        // names a video, at an address no server takes.
        MessageCase{"address too long", error(LinkVideoError::addressTooLong()),
                    "The page's video address is too long to fetch.", kCouldNotAdd},
        MessageCase{"parse failed", error(LinkVideoError::parseFailed("x")), kCouldNotGet, kCouldNotAdd},
        MessageCase{"sound page", error(LinkVideoError::soundPage(*WebUrl::parse("https://example.com/s"))),
                    kCouldNotGet, kCouldNotAdd},
        MessageCase{"library", error(LibraryError(LibraryError::Case::InvalidMedia)), kCouldNotGet, kCouldNotAdd},
        MessageCase{"file system", error(std::system_error(std::make_error_code(std::errc::io_error))), kCouldNotGet,
                    kCouldNotAdd}),
    [](const auto &info) {
        // GoogleTest accepts only letters, digits and underscores in these names, so "status 429"
        // becomes "status_429". Names must still differ after the change, or the suite is
        // rejected. The cast is needed because std::isalnum is undefined for a negative char.
        std::string name = info.param.name;
        for (char &c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

TEST(LibraryErrorMessage, NamesTheCollectionRuleOrTheLibrary)
{
    EXPECT_EQ(libraryErrorMessage(error(LibraryError(LibraryError::Case::InvalidCollectionName))),
              QString::fromUtf8("Use a name with 1\u201380 characters."));
    // An error of no known library kind gets the general sentence.
    EXPECT_EQ(libraryErrorMessage(error(std::runtime_error("disk"))),
              "Couldn't update your library. Check free space and try again.");
    // Free space is not what a library gone, or changed by another program, needs.
    for (const LibraryError::Case reason :
         {LibraryError::Case::LibraryUnavailable, LibraryError::Case::ChangedElsewhere,
          LibraryError::Case::UnsupportedVersion})
        EXPECT_FALSE(libraryErrorMessage(error(LibraryError(reason))).contains("free space")) << int(reason);
    // Leaving out free space isn't enough: a library that is gone must be named as the cause.
    EXPECT_TRUE(
        libraryErrorMessage(error(LibraryError(LibraryError::Case::LibraryUnavailable))).contains("folder is gone"));
}

// Each way another program can spoil an edit has its own sentence, and none of them blames
// free space.
TEST(LibraryErrorMessage, EachRefusalSaysWhatHappened)
{
    // The checks after the loop pick rows by index, so a new row belongs at the end, or those
    // indexes must change with it. A full disk, the last row, is the one that does ask about free
    // space.
    const struct {
        std::exception_ptr error;
        const char *sentence;
    } cases[] = {
        {error(LibraryError(LibraryError::Case::ChangedElsewhere)),
         "Another program keeps changing your library. Try again in a moment."},
        {error(LibraryError(LibraryError::Case::CorruptLibrary)),
         "Another program damaged your library file, so Stashwick didn't change it."},
        {error(LibraryError(LibraryError::Case::FileRemoved)),
         "Another program removed your library file, so Stashwick didn't change it."},
        {error(LibraryError(LibraryError::Case::AccessDenied)),
         "Stashwick isn't allowed to read your library file. Check its permissions."},
        {error(LibraryError(LibraryError::Case::MissingItem)),
         "That item or collection is no longer in your library. Another program may have removed it."},
        {error(std::system_error(std::make_error_code(std::errc::permission_denied), "cannot create")),
         "Stashwick isn't allowed to change your library. Check the permissions of its folder."},
        {error(std::system_error(std::make_error_code(std::errc::read_only_file_system), "cannot create")),
         "Stashwick isn't allowed to change your library. Check the permissions of its folder."},
        {error(std::system_error(std::make_error_code(std::errc::no_space_on_device), "cannot write")),
         "Couldn't update your library. Check free space and try again."},
    };
    // Refused permission and a read-only file system share a sentence, as the remedy is the same
    // for the user.
    for (const auto &c : cases)
        EXPECT_EQ(libraryErrorMessage(c.error), c.sentence);
    // Only a file damaged or removed leaves a library to write back.
    EXPECT_TRUE(offersWriteBack(cases[1].error));
    EXPECT_TRUE(offersWriteBack(cases[2].error));
    // These rows are a library that keeps changing, one that can't be read, a missing item and a
    // folder that can't be written.
    for (const std::size_t other : {0, 3, 4, 5})
        EXPECT_FALSE(offersWriteBack(cases[other].error));
}

// Absent and empty texts count the same, and when nothing is left the result is std::nullopt, not
// an empty string. A single space is text and is returned untrimmed, even with a better candidate
// after it.
TEST(FirstNonEmpty, SkipsAbsentAndEmptyTextsButNotSpaces)
{
    EXPECT_EQ(firstNonEmpty(QString(""), QString("@maker")), "@maker");
    EXPECT_EQ(firstNonEmpty(std::nullopt, std::nullopt), std::nullopt);
    EXPECT_EQ(firstNonEmpty(QString(" "), QString("@maker")), " ");
    EXPECT_EQ(firstNonEmpty(QString(""), QString("")), std::nullopt);
}

} // namespace
} // namespace stashwick::test
