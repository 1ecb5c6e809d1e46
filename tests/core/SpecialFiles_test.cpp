// Every file the core reads at start or on request, with something other than a small
// regular file in its place: each read ends at once with the file refused, however the
// thing behind the path would block or never end. A read that hangs hangs the test, and
// the test run's time limit then fails it.
#include "core/HistoryStore.h"
#include "core/LibraryStore.h"
#include "core/ShareInbox.h"
#include "tests/core/LibraryTestSupport.h"
#include "tests/support/SpecialFiles.h"

#include <gtest/gtest.h>

using namespace stashwick;

namespace {

struct Reader {
    const char *name;
    // Readies what the reader needs in `dir` and gives the path of the file it reads.
    std::function<QString(const QString &dir)> prepare;
    // Reads with the special thing at that path, and checks it was refused.
    std::function<void(const QString &dir)> readRefused;
};

void PrintTo(const Reader &reader, std::ostream *os)
{
    *os << reader.name;
}

const Transcript kTranscript{"en", {TranscriptCue{0, 1, "spoken"}}};

std::optional<LibraryError::Case> openingFailure(const QString &root)
{
    try {
        LibraryStore store(root, test::fixedClock(1));
    } catch (const LibraryError &error) {
        return error.kind();
    }
    return std::nullopt;
}

const Reader kReaders[] = {
    {"the library file", [](const QString &dir) { return dir + "/library.json"; },
     [](const QString &dir) { EXPECT_EQ(openingFailure(dir), LibraryError::Case::CorruptLibrary); }},
    {"the history file", [](const QString &dir) { return dir + "/history.json"; },
     [](const QString &dir) { EXPECT_TRUE(HistoryStore(dir, TimePoint::now).snapshot().isEmpty()); }},
    {"an entry of the share inbox",
     [](const QString &dir) {
         QDir().mkpath(ShareInbox::inboxFolder(dir));
         return ShareInbox::inboxFolder(dir) + '/' + uuidText(QUuid::createUuid()) + ".json";
     },
     [](const QString &dir) { EXPECT_EQ(ShareInbox::oldest(dir), std::nullopt); }},
    {"an item's transcript",
     [](const QString &dir) {
         LibraryStore store(dir, test::fixedClock(1));
         const SavedItem item = test::makeItem("url:spoken");
         store.save(item, test::stageMedia(store, item), std::nullopt, std::nullopt);
         return store.transcriptURL(item);
     },
     [](const QString &dir) {
         const LibraryStore store(dir, test::fixedClock(1));
         EXPECT_EQ(store.transcript(store.snapshot().items.first()), std::nullopt);
     }},
    {"the share command's settings", [](const QString &dir) { return *ShareInbox::root(dir) + "/Stashwick.conf"; },
     [](const QString &dir) {
         const auto settings = ShareInbox::defaults(dir);
         EXPECT_EQ(settings, nullptr);
         EXPECT_TRUE(ShareInbox::opensAppAfterSharing(settings.get()));
     }},
};

class SpecialFiles : public testing::TestWithParam<Reader> {};

TEST_P(SpecialFiles, AreRefusedWithoutWaitingOrReadingPastTheCap)
{
    for (const test::SpecialFile &special : test::kSpecialFiles) {
        SCOPED_TRACE(special.name);
        test::TempDir dir;
        const QString path = GetParam().prepare(dir.path());
        removeQuietly(path);
        special.make(path);
        GetParam().readRefused(dir.path());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SpecialFiles, testing::ValuesIn(kReaders),
                         [](const auto &info) { return test::caseName(info.param.name); });

} // namespace
