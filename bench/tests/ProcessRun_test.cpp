#include "bench/support/ProcessMemory.h"
#include "bench/support/ProcessRun.h"
#include "bench/support/ProcessTree.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <pthread.h>
#include <sched.h>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>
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

TEST(BenchProcessRun, CountsTheProcessorTimeOfTheProgramAndWhatItWaitedFor)
{
    // Each perl burns 0.3 s of its own processor time; the shell waits for both.
    const std::string burn = "perl -e '1 while (times)[0] < 0.3'";
    const ProcessResult result = runChecked({"sh", "-c", burn + "; " + burn});
    // Clock ticks are a hundredth of a second; each burn may be counted a tick short.
    EXPECT_GE(result.cpuSeconds, 0.58);
}

constexpr std::size_t kHeld = std::size_t(64) << 20;

// A child and its own child (the grandchild): the child does `childWork` and then starts the
// grandchild, which does `grandchildWork`; both live until the test lets them go, as a web
// engine's renderer lives below its browser.
class ProcessTree {
public:
    explicit ProcessTree(const std::function<void()> &grandchildWork, const std::function<void()> &childWork = {})
    {
        int ready[2], release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0)
            throw std::runtime_error("no pipe");
        m_child = ::fork();
        if (m_child == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            if (childWork)
                childWork();
            if (::fork() == 0) {
                grandchildWork();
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
        [[maybe_unused]] auto read = ::read(ready[0], &byte, 1); // the grandchild has done its work
        ::close(ready[0]);
    }

    ~ProcessTree() { end(); }

    // Lets both processes go and waits for them.
    void end()
    {
        if (m_release < 0)
            return;
        ::close(m_release);
        m_release = -1;
        ::waitpid(m_child, nullptr, 0);
    }

    pid_t child() const { return m_child; }

private:
    pid_t m_child = -1;
    int m_release = -1;
};

void holdMemory()
{
    void *memory = ::mmap(nullptr, kHeld, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    std::memset(memory, 1, kHeld);
}

// Burns about `seconds` of processor time in this process: asking for the process's own
// time, over and over, is the work.
void burn(double seconds)
{
    timespec used{};
    do
        ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    while (double(used.tv_sec) + double(used.tv_nsec) / 1e9 < seconds);
}

TEST(BenchProcessTree, CountsTheTimeOfLiveAndEndedDescendants)
{
    // The child's first child burns and ends, waited for; the grandchild burns and stays.
    ProcessTree tree([] { burn(0.3); },
                     [] {
                         if (::fork() == 0) {
                             burn(0.3);
                             ::_exit(0);
                         }
                         ::wait(nullptr);
                     });
    EXPECT_EQ(processTree(tree.child()).size(), 2u);
    // Clock ticks are a hundredth of a second; each burn may be counted a tick short.
    EXPECT_GE(treeCpuSeconds(tree.child()), 0.58);
    tree.end();
    EXPECT_TRUE(processTree(tree.child()).empty());
}

// Starts `count` threads named `name`, each of which burns about `seconds` of its own processor
// time and then sleeps for good; returns once all have burnt theirs.
void burnInThreads(const char *name, int count, double seconds)
{
    struct Burn {
        double seconds;
        std::atomic<int> done{0};
    };
    static Burn burning;
    burning.seconds = seconds;
    for (int i = 0; i < count; ++i) {
        pthread_t thread;
        ::pthread_create(
            &thread, nullptr,
            [](void *) -> void * {
                timespec used{};
                do
                    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
                while (double(used.tv_sec) + double(used.tv_nsec) / 1e9 < burning.seconds);
                ++burning.done;
                for (;;)
                    ::pause();
            },
            nullptr);
        ::pthread_setname_np(thread, name);
    }
    while (burning.done < count)
        ::sched_yield();
}

// Each thread is counted under its name, one with spaces and parentheses (as Qt's pool names
// its threads) among them, and the threads of one name add up.
TEST(BenchProcessTree, CountsTheTimeOfEachThreadByName)
{
    ProcessTree tree([] { burnInThreads("pool (a) b", 2, 0.2); });
    const std::map<std::string, long long> ticks = threadTicks(tree.child());
    ASSERT_TRUE(ticks.contains("pool (a) b"));
    // Each thread's burn may be counted a tick short.
    EXPECT_GE(ticks.at("pool (a) b"), std::llround(0.4 * double(sysconf(_SC_CLK_TCK))) - 2);
    EXPECT_EQ(ticks.size(), 2u) << "the grandchild's main thread and its burners";
    EXPECT_GE(threadMilliseconds(tree.child()).at("pool (a) b"), 400.0);
    // By thread, each burner stands on its own though they share a name.
    int burners = 0;
    for (const auto &[thread, time] : threadTimes(tree.child())) {
        if (time.name != "pool (a) b")
            continue;
        ++burners;
        EXPECT_GE(time.milliseconds, 200.0) << thread;
        EXPECT_GT(time.runs, 0) << thread;
    }
    EXPECT_EQ(burners, 2);
}

TEST(BenchProcessMemory, ATreeCountsItsGrandchildren)
{
    ProcessTree tree(holdMemory);
    EXPECT_GE(treeProportionalBytes(tree.child()), std::int64_t(kHeld));
    PeakMemoryWatcher watcher(tree.child());
    EXPECT_GE(watcher.stop(), std::int64_t(kHeld));
}

} // namespace
