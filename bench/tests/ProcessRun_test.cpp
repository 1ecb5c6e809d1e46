#include "bench/support/ProcessMemory.h"
#include "bench/support/ProcessRun.h"

#include <cstring>
#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace stashwick::bench;

namespace {

TEST(BenchProcessRun, ReportsExitCodeAndStandardOutput)
{
    struct Case {
        std::vector<std::string> argv;
        int exitCode;
        std::string output;
    };
    const Case cases[] = {
        {{"sh", "-c", "printf 'two\\nlines'; exit 3"}, 3, "two\nlines"},
        {{"sh", "-c", "kill -KILL $$"}, -1, ""},
        {{"stashwick-no-such-program"}, -1, ""},
    };
    for (const Case &c : cases) {
        const ProcessResult result = runProcess(c.argv);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.argv.back();
        EXPECT_EQ(result.output, c.output) << c.argv.back();
    }
    EXPECT_EQ(runChecked({"sh", "-c", "echo ok"}).output, "ok\n");
    EXPECT_THROW(runChecked({"false"}), std::runtime_error);
    EXPECT_THROW(runChecked({"stashwick-no-such-program"}), std::runtime_error);
}

constexpr std::size_t kHeld = std::size_t(64) << 20;

// A child whose own child (the grandchild) holds kHeld bytes of written memory; both live
// until the test lets them go, as a web engine's renderer lives below its browser.
class ProcessTree {
public:
    ProcessTree()
    {
        int ready[2], release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0)
            throw std::runtime_error("no pipe");
        m_child = ::fork();
        if (m_child == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            if (::fork() == 0) {
                void *memory = ::mmap(nullptr, kHeld, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
                std::memset(memory, 1, kHeld);
                char byte = 1;
                [[maybe_unused]] auto written = ::write(ready[1], &byte, 1);
                [[maybe_unused]] auto read = ::read(release[0], &byte, 1); // returns at the test's close
                ::_exit(0);
            }
            ::close(ready[1]);
            char byte = 0;
            [[maybe_unused]] auto read = ::read(release[0], &byte, 1);
            ::wait(nullptr);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        m_release = release[1];
        char byte = 0;
        [[maybe_unused]] auto read = ::read(ready[0], &byte, 1); // the grandchild holds its memory
        ::close(ready[0]);
    }

    ~ProcessTree()
    {
        ::close(m_release);
        ::waitpid(m_child, nullptr, 0);
    }

    pid_t child() const { return m_child; }

private:
    pid_t m_child = -1;
    int m_release = -1;
};

TEST(BenchProcessMemory, ATreeCountsItsGrandchildren)
{
    ProcessTree tree;
    EXPECT_GE(treeProportionalBytes(tree.child()), std::int64_t(kHeld));
    PeakMemoryWatcher watcher(tree.child());
    EXPECT_GE(watcher.stop(), std::int64_t(kHeld));
}

} // namespace
