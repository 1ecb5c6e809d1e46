// A quit ends the program once its objects are gone, waiting for the work still running on
// the worker threads only until a deadline: a stage blocked on a slow disk, a stalled network
// or a busy processor keeps no quit waiting.
#include "pipeline/LinkPreviews.h"
#include "platform/WorkerPool.h"
#include "shell/QuitEnd.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThreadPool>
#include <atomic>
#include <gtest/gtest.h>
#include <optional>
#include <unistd.h>

namespace stashwick {
namespace {

using namespace std::chrono_literals;

TEST(QuitEnd, EndsTheProgramWithoutWaitingForAStageThatDoesNotEnd)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // A quit that waited for the stage would never end: the alarm ends it instead,
            // which fails the test.
            ::alarm(60);
            workerPool()->start([] {
                for (;;)
                    ::pause();
            });
            endWhenBackgroundWorkEnds(std::chrono::steady_clock::now(), 3);
        },
        testing::ExitedWithCode(3), "");
}

TEST(QuitEnd, AnEndBeforeTheStageDoesLeavesNoPrivateTemporaryFolder)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The death test runs this test again in a process of its own, which finds in its
    // environment where to say which folder it made.
    const char *const toldName = "STASHWICK_TEST_FOLDER_TOLD";
    std::optional<QTemporaryDir> told;
    if (!qEnvironmentVariableIsSet(toldName)) {
        told.emplace();
        qputenv(toldName, QFile::encodeName(told->filePath(QStringLiteral("folder"))));
    }
    const QString toldPath = qEnvironmentVariable(toldName);
    EXPECT_EXIT(
        {
            ::alarm(60);
            QFile path(toldPath);
            if (!path.open(QIODevice::WriteOnly) ||
                path.write(QFile::encodeName(SavePipeline::privateTemporaryFolder())) < 0)
                ::_exit(1);
            path.close();
            workerPool()->start([] {
                for (;;)
                    ::pause();
            });
            endWhenBackgroundWorkEnds(std::chrono::steady_clock::now(), 3);
        },
        testing::ExitedWithCode(3), "");
    qunsetenv(toldName);
    QFile path(toldPath);
    ASSERT_TRUE(path.open(QIODevice::ReadOnly));
    const QString folder = QFile::decodeName(path.readAll());
    ASSERT_TRUE(folder.contains(QStringLiteral("stashwick-")));
    EXPECT_FALSE(QFileInfo::exists(folder)) << "the preview folder outlived the quit: " << folder.toStdString();
}

TEST(QuitEnd, WaitsForWorkThatEndsBeforeTheDeadline)
{
    std::atomic<bool> ended = false;
    workerPool()->start([&ended] { ended = true; });
    endWhenBackgroundWorkEnds(std::chrono::steady_clock::now() + 1h, 3);
    EXPECT_TRUE(ended);
}

} // namespace
} // namespace stashwick
