// The order of the calls that make a write durable: the new file's bytes reach the disk
// before its name takes the path, and the folder that holds the name after. A crash between
// two of them then leaves the old file or the whole new one, never a name on an empty file
// nor a rename that is lost. The calls are recorded as they are made.
#include "core/AtomicFile.h"
#include "core/FileCalls.h"
#include "core/LibraryStore.h"
#include "tests/core/LibraryTestSupport.h"

#include <QFileInfo>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace stashwick {
namespace {

std::vector<std::string> g_calls;

std::string flushedEntry(int fd)
{
    struct stat status;
    if (::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode))
        return "flush the folder";
    const QString name = QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/fd/%1").arg(fd))).fileName();
    return name.endsWith(QLatin1String(".tmp")) ? "flush the new file" : "flush " + name.toStdString();
}

int recordFlush(int fd)
{
    g_calls.push_back(flushedEntry(fd));
    return systemFileCalls().flush(fd);
}

int recordRename(const char *from, const char *to, unsigned flags)
{
    g_calls.push_back("rename");
    return systemFileCalls().rename(from, to, flags);
}

// Records the calls while it lives.
class RecordedCalls {
public:
    RecordedCalls()
    {
        g_calls.clear();
        useFileCalls({.flush = recordFlush, .rename = recordRename});
    }
    ~RecordedCalls() { useFileCalls(systemFileCalls()); }
    RecordedCalls(const RecordedCalls &) = delete;
    RecordedCalls &operator=(const RecordedCalls &) = delete;
};

struct DurableWrite {
    const char *name;
    // Prepares the folder, then writes once while `recording` lives.
    std::function<void(const QString &folder, const std::function<RecordedCalls()> &recording)> write;
};

void PrintTo(const DurableWrite &write, std::ostream *os)
{
    *os << write.name;
}

const DurableWrite kWrites[] = {
    {"a whole file written anew",
     [](const QString &folder, const auto &recording) {
         writeFileAtomically(folder + "/poster.jpg", "old");
         const RecordedCalls recorded = recording();
         writeFileAtomically(folder + "/poster.jpg", "new");
     }},
    {"a library edit that swaps the new file in",
     [](const QString &folder, const auto &recording) {
         LibraryStore store(folder, test::fixedClock(1));
         store.createCollection("First", {});
         const RecordedCalls recorded = recording();
         store.createCollection("Second", {});
     }},
};

class DurableOrder : public testing::TestWithParam<DurableWrite> {};

TEST_P(DurableOrder, TheNewFileIsFlushedBeforeItTakesThePathAndTheFolderAfter)
{
    test::TempDir dir;
    GetParam().write(dir.path(), [] { return RecordedCalls(); });
    EXPECT_EQ(g_calls, (std::vector<std::string>{"flush the new file", "rename", "flush the folder"}));
}

INSTANTIATE_TEST_SUITE_P(Writes, DurableOrder, testing::ValuesIn(kWrites),
                         [](const auto &info) { return test::caseName(info.param.name); });

} // namespace
} // namespace stashwick
