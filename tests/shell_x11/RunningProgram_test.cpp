#include "core/ShareInbox.h"
#include "platform/PreferencesStore.h"
#include "platform/instance/InstanceChannel.h"
#include "tests/support/widgets/WaitUntil.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <gtest/gtest.h>

namespace stashwick::test {
namespace {

// The built program on the test's X display, as tools/run-app.sh starts it, with its own
// home, data and runtime folders.
class RunningProgram : public ::testing::Test {
protected:
    RunningProgram()
    {
        QDir().mkpath(dir.filePath("runtime"));
        QFile::setPermissions(dir.filePath("runtime"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert("HOME", dir.path());
        m_environment.insert("XDG_DATA_HOME", dir.filePath("data"));
        m_environment.insert("XDG_CONFIG_HOME", dir.filePath("config"));
        m_environment.insert("XDG_RUNTIME_DIR", dir.filePath("runtime"));
        m_environment.remove("QT_QPA_PLATFORM");
    }
    ~RunningProgram() override
    {
        m_program.kill();
        m_program.waitForFinished(10000);
    }

    void start()
    {
        m_program.setProcessEnvironment(m_environment);
        m_program.start(QStringLiteral(STASHWICK_APP_PROGRAM), {});
        ASSERT_TRUE(m_program.waitForStarted(30000));
    }
    int share(const QString &link)
    {
        QProcess command;
        command.setProcessEnvironment(m_environment);
        command.start(QStringLiteral(STASHWICK_SHARE_PROGRAM), {link});
        return command.waitForFinished(30000) ? command.exitCode() : -1;
    }
    bool listens() const
    {
        return waitUntil([&] {
            return m_program.state() == QProcess::Running &&
                   InstanceChannel::send(InstanceChannel::socketPath(dir.filePath("runtime")),
                                         InstanceChannel::Request::Activate);
        });
    }
    QString appFolder() const { return dir.filePath("data/Stashwick"); }

    TempDir dir;
    QProcess m_program;

private:
    QProcessEnvironment m_environment;
};

TEST_F(RunningProgram, StaysUpAndLoadsTheLibraryOnceTheTermsAreAccepted)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "no X display: the program is tested under Xvfb (package xvfb); this run had none";
    PreferencesStore(appFolder() + "/preferences.json").setNumber("terms.acceptedAt", 789000000.0);
    start();
    ASSERT_TRUE(listens());
    EXPECT_TRUE(waitUntil([&] { return QFileInfo(appFolder() + "/Media").isDir(); })) << "the library was opened";
    EXPECT_EQ(m_program.state(), QProcess::Running);
}

TEST_F(RunningProgram, ShareCommandHandsTheLinkToTheRunningProgram)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "no X display: the program is tested under Xvfb (package xvfb); this run had none";
    // The terms are not accepted: the program takes the request but loads and saves nothing,
    // so no link is fetched from the internet.
    start();
    ASSERT_TRUE(listens());
    EXPECT_EQ(share("https://example.com/post/1"), 0);
    EXPECT_EQ(ShareInbox::pending(appFolder()).size(), 1);
    EXPECT_EQ(m_program.state(), QProcess::Running);
    EXPECT_FALSE(QFileInfo(appFolder() + "/Media").exists());
}

} // namespace
} // namespace stashwick::test
