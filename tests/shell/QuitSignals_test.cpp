// The session ends, a service manager stops the program or Ctrl+C is pressed while it is
// still reading a large library: SIGTERM and SIGINT must end it as Quit does, with the load
// stopped rather than awaited, the library file as it was and nothing of a write left behind.
#include "model/AppModel.h"
#include "platform/PreferencesStore.h"
#include "tests/core/LibraryTestSupport.h"
#include "tests/shell/ProgramEnvironment.h"
#include "tests/support/TempDir.h"
#include "tests/support/widgets/WaitUntil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <csignal>
#include <gtest/gtest.h>

namespace stashwick {
namespace {

using test::waitUntil;

// Large enough that reading it takes the program far longer than noticing that it started.
constexpr int kItems = 300000;

QByteArray largeLibrary()
{
    LibrarySnapshot library;
    library.items.reserve(kItems);
    const SavedItem model = test::makeItem("video:1");
    for (int i = 0; i < kItems; ++i) {
        SavedItem item = model;
        item.id = QUuid::createUuid();
        library.items.append(std::move(item));
    }
    return library.toJson();
}

// Whether the process holds the file open: the load has started reading it.
bool holdsOpen(qint64 pid, const QString &path)
{
    const QString target = QFileInfo(path).canonicalFilePath();
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    for (const QString &fd : QDir(fds).entryList(QDir::Files | QDir::System)) {
        if (QFile::symLinkTarget(fds + u'/' + fd) == target)
            return true;
    }
    return false;
}

TEST(QuitSignals, TermOrInterruptDuringALongLoadQuitsCleanlyAndLeavesTheLibraryAsItWas)
{
    for (const int signal : {SIGTERM, SIGINT}) {
        test::TempDir dir;
        const QString root = dir.filePath("data/Stashwick");
        QDir().mkpath(root + "/Media");
        static const QByteArray library = largeLibrary();
        {
            QFile file(root + "/library.json");
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_EQ(file.write(library), library.size());
        }
        PreferencesStore(root + "/preferences.json").setNumber(AppModel::kTermsAcceptedKey, 789000000.0);
        // The clean-up after a finished load removes what no item names: this stays only
        // when the load was stopped.
        QFile orphan(root + "/Media/orphan.mp4");
        ASSERT_TRUE(orphan.open(QIODevice::WriteOnly));
        orphan.close();

        QProcess program;
        program.setProcessEnvironment(test::programEnvironment(dir));
        program.start(QStringLiteral(STASHWICK_APP_PROGRAM), {});
        ASSERT_TRUE(program.waitForStarted());
        ASSERT_TRUE(waitUntil([&] { return holdsOpen(program.processId(), root + "/library.json"); }, 60000));

        QElapsedTimer sinceSignal;
        sinceSignal.start();
        ::kill(pid_t(program.processId()), signal);
        ASSERT_TRUE(waitUntil([&] { return program.state() == QProcess::NotRunning; }, 60000));
        // Reported, not checked: how long it takes depends on the machine.
        testing::Test::RecordProperty(signal == SIGTERM ? "msAfterSigterm" : "msAfterSigint",
                                      int(sinceSignal.elapsed()));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << "signal " << signal;
        EXPECT_EQ(program.exitCode(), 0) << "signal " << signal;

        EXPECT_TRUE(QFile::exists(root + "/Media/orphan.mp4")) << "the load ran to its end";
        EXPECT_TRUE(test::readAll(root + "/library.json") == library) << "signal " << signal;
        // An interrupted write would leave its hidden temporary file.
        EXPECT_EQ(
            QDir(root).entryList(QDir::Files | QDir::Hidden, QDir::Name).filter(QRegularExpression("^\\..*\\.tmp$")),
            QStringList())
            << "signal " << signal;
        EXPECT_TRUE(test::entries(root + "/Staging").isEmpty());
    }
}

} // namespace
} // namespace stashwick
