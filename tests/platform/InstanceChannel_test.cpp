#include "platform/instance/InstanceChannel.h"
#include "tests/support/ScopedVariable.h"
#include "tests/support/TempDir.h"
#include "tests/support/widgets/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

namespace stashwick {
namespace {

using test::ScopedVariable;
using test::waitUntil;
using Message = InstanceChannel::Message;
using Request = InstanceChannel::Request;

void writeFile(const QString &path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

// A copy that has claimed a socket in a folder of its own, and what it was asked.
class RunningCopy : public testing::Test {
protected:
    RunningCopy() { EXPECT_TRUE(running.claim()); }

    test::TempDir dir;
    const QString path = InstanceChannel::socketPath(dir.path());
    InstanceChannel running{path, dir.filePath("data")};
    QSignalSpy requests{&running, &InstanceChannel::requested};
};

TEST_F(RunningCopy, SecondClaimLosesAndItsRequestArrives)
{
    InstanceChannel second(path, dir.filePath("data"));
    EXPECT_FALSE(second.claim());
    ASSERT_TRUE(InstanceChannel::send(path, Request::Activate));
    ASSERT_TRUE(waitUntil([&] { return requests.count() == 1; }));
    EXPECT_EQ(requests[0][0].value<Request>(), Request::Activate);
    EXPECT_EQ(requests[0][1].toString(), QString());
}

TEST_F(RunningCopy, DropsUnknownOversizedAndUnfinishedRequests)
{
    const QByteArray cases[] = {"quit\n", QByteArray(4096, 'a') + "activate\n", "activate",
                                "activate " + QByteArray(InstanceChannel::kMaxActivationTokenBytes + 1, 't') + '\n'};
    for (const QByteArray &bytes : cases) {
        QLocalSocket client;
        client.connectToServer(path);
        ASSERT_TRUE(client.waitForConnected(5000));
        client.write(bytes);
        client.flush();
        // The copy hangs up on each of them: at once, or when the time limit ends.
        EXPECT_TRUE(waitUntil([&] { return client.state() == QLocalSocket::UnconnectedState; }))
            << bytes.left(16).data();
    }
    EXPECT_EQ(requests.count(), 0);
}

TEST(InstanceChannel, RequestLinesRoundTripAndOddOnesAreDropped)
{
    const QString longest(InstanceChannel::kMaxActivationTokenBytes, u'k');
    const Message messages[] = {
        {Request::Activate, {}},
        {Request::TakeSharedLinks, {}},
        {Request::Activate, "gnome-shell/stashwick/2718-3-host_TIME1234"},
        {Request::Activate, "{5e1d2c3b-0a9f-4e8d-b7c6-a5f4e3d2c1b0}"},
        {Request::Activate, longest},
    };
    for (const Message &message : messages) {
        SCOPED_TRACE(message.activationToken.toStdString());
        const QByteArray line = InstanceChannel::encode(message);
        EXPECT_LE(line.size(), InstanceChannel::kMaxRequestBytes);
        EXPECT_EQ(InstanceChannel::decode(line), message);
    }
    const QByteArray dropped[] = {
        "activate",
        "ACTIVATE\n",
        "activate \n",
        "activate two words\n",
        "activate tab\there\n",
        "activate caf\xc3\xa9\n",
        "activate " + QByteArray(InstanceChannel::kMaxActivationTokenBytes + 1, 'k') + '\n',
        "share token\n",
        "activate token\r\n",
    };
    for (const QByteArray &line : dropped)
        EXPECT_EQ(InstanceChannel::decode(line), std::nullopt) << line.left(40).data();
}

TEST_F(RunningCopy, TheLaunchersTokenGoesWithActivateOnly)
{
    struct Case {
        const char *name;
        Request request;
        QString token;
        QString arrives;
    };
    const Case cases[] = {
        {"activate with a token", Request::Activate, "launcher-42_TIME7", "launcher-42_TIME7"},
        {"activate without one", Request::Activate, {}, {}},
        {"a token with a space is not passed on", Request::Activate, "two words", {}},
        {"a token too long is not passed on", Request::Activate, QString(300, u'k'), {}},
        {"shared links take no token", Request::TakeSharedLinks, "launcher-42_TIME7", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        requests.clear();
        ASSERT_TRUE(InstanceChannel::send(path, c.request, c.token));
        ASSERT_TRUE(waitUntil([&] { return requests.count() == 1; }));
        EXPECT_EQ(requests[0][0].value<Request>(), c.request);
        EXPECT_EQ(requests[0][1].toString(), c.arrives);
    }
}

TEST(InstanceChannel, TheLaunchersTokenIsReadFromTheEnvironment)
{
    struct Case {
        const char *name;
        QByteArray activation;
        QByteArray startup;
        QString token;
    };
    const Case cases[] = {
        {"none given", {}, {}, {}},
        {"a Wayland launcher's", "wl-token-1", {}, "wl-token-1"},
        {"an X11 launcher's", {}, "launcher-1-host-stashwick-0_TIME99", "launcher-1-host-stashwick-0_TIME99"},
        {"the Wayland one first", "wl-token-1", "launcher-1_TIME99", "wl-token-1"},
        {"one that is not acceptable is dropped", "bad token", "launcher-1_TIME99", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedVariable activation("XDG_ACTIVATION_TOKEN", c.activation);
        const ScopedVariable startup("DESKTOP_STARTUP_ID", c.startup);
        EXPECT_EQ(InstanceChannel::launcherActivationToken(), c.token);
    }
}

// Where the socket's folder cannot be kept the user's alone, a copy still runs, only no one
// can ask it to come forward; a second start for the same data folder still never runs.
TEST(InstanceChannel, ACopyWithoutASafeSocketFolderStillRunsAlone)
{
    struct Case {
        const char *name;
        std::function<void(const QString &folder)> spoil;
    };
    const Case cases[] = {
        {"the folder's name taken by a file", [](const QString &folder) { writeFile(folder); }},
        {"the folder someone else's",
         [](const QString &folder) {
             QDir().mkpath(folder);
             // Root may give it away; anyone else finds it someone else's by making it as root cannot.
             if (::geteuid() == 0) {
                 ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
             }
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const QString folder = dir.filePath("runtime/stashwick-instance");
        QDir().mkpath(dir.filePath("runtime"));
        c.spoil(folder);
        const QString path = InstanceChannel::socketPath(folder);
        auto first = std::make_unique<InstanceChannel>(path, dir.filePath("data"));
        EXPECT_TRUE(first->claim());
        EXPECT_FALSE(InstanceChannel(path, dir.filePath("data")).claim());
        EXPECT_TRUE(InstanceChannel(path, dir.filePath("other data")).claim()) << "another data folder's copy";
        // Its lock goes with it.
        first.reset();
        EXPECT_TRUE(InstanceChannel(path, dir.filePath("data")).claim());
    }
}

// Without a usable runtime folder the socket still has one absolute path, the same from any
// working folder, so that a start or the share command elsewhere finds the running copy.
TEST(InstanceChannel, TheSocketPathIsAbsoluteWithoutARuntimeFolder)
{
    test::TempDir dir;
    const QString home = QDir::currentPath();
    const ScopedVariable runtime("XDG_RUNTIME_DIR", QByteArray());
    const ScopedVariable temporary("TMPDIR", QFile::encodeName(dir.path()));
    // Qt's own stand-in, "runtime-" and the user's name in the temporary folder, taken.
    const passwd *user = ::getpwuid(::geteuid());
    ASSERT_NE(user, nullptr);
    writeFile(dir.filePath("runtime-" + QString::fromLocal8Bit(user->pw_name)));

    const QString here = InstanceChannel::socketPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    const QString elsewhere = InstanceChannel::socketPath();
    ASSERT_TRUE(QDir::setCurrent(home));
    EXPECT_TRUE(QDir::isAbsolutePath(here)) << here.toStdString();
    EXPECT_EQ(here, elsewhere);
}

} // namespace
} // namespace stashwick
