#include "core/ShareInbox.h"
#include "platform/instance/InstanceChannel.h"
#include "tests/core/CorePrinters.h"
#include "tests/support/TempDir.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace stashwick;

namespace {

struct CommandRun {
    int exitCode = -1;
    QString out;
    QString err;
};

enum class AfterSharing { StayQuiet, BringUp };

// Runs the share command with its own home, data and runtime folders. Unless asked to bring
// the application up, the user's "share.autoOpen" is off, so no application is started.
CommandRun share(const test::TempDir &home, const QStringList &arguments, AfterSharing after = AfterSharing::StayQuiet,
                 const QString &program = QStringLiteral(STASHWICK_SHARE_PROGRAM))
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home.path());
    environment.insert("XDG_DATA_HOME", home.filePath("data"));
    environment.insert("XDG_RUNTIME_DIR", home.filePath("runtime"));
    QDir().mkpath(home.filePath("runtime"));
    QFile::setPermissions(home.filePath("runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (after == AfterSharing::StayQuiet)
        ShareInbox::defaults(home.filePath("data"))->setValue(ShareInbox::kOpenAfterSharingKey, false);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

QList<ShareInbox::Entry> pending(const test::TempDir &home)
{
    return ShareInbox::pending(home.filePath("data/Stashwick"));
}

TEST(ShareCommand, PutsTheLinkIntoTheInboxThatTheApplicationDrains)
{
    test::TempDir home;
    const CommandRun run = share(home, {"  https://example.com/post/7?utm_source=share  "});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.isEmpty());
    const QList<ShareInbox::Entry> entries = pending(home);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].source.url().toString(), "https://example.com/post/7");
    EXPECT_TRUE(run.out.contains("https://example.com/post/7"));

    // The root the application uses is the same folder.
    qputenv("XDG_DATA_HOME", home.filePath("data").toUtf8());
    EXPECT_EQ(ShareInbox::pending(*ShareInbox::root()), entries);
    qunsetenv("XDG_DATA_HOME");
}

TEST(ShareCommand, FindsTheLinkInSharedText)
{
    test::TempDir home;
    EXPECT_EQ(share(home, {"Have a look: https://example.com/a and more words"}).exitCode, 0);
    ASSERT_EQ(pending(home).size(), 1);
    EXPECT_EQ(pending(home)[0].source.url().toString(), "https://example.com/a");
}

// Text as it comes from a terminal, a log or a mail: the link in it is found whole.
TEST(ShareCommand, FindsTheWholeLinkInTextCopiedFromElsewhere)
{
    const struct {
        const char *name;
        QString text;
    } cases[] = {
        {"a control character after it", QStringLiteral("https://example.com/post/7\x07")},
        {"colour sequences around it", QStringLiteral("\x1b[1;31mhttps://example.com/post/7\x1b[0m")},
        {"wrapped over two lines", QStringLiteral("https://example.com/po\nst/7\n")},
        {"after 120,000 characters", QString(120'000, u' ') + QStringLiteral("https://example.com/post/7")},
    };
    for (const auto &c : cases) {
        test::TempDir home;
        const CommandRun run = share(home, {c.text});
        EXPECT_EQ(run.exitCode, 0) << c.name << ": " << run.err.toStdString();
        const QList<ShareInbox::Entry> entries = pending(home);
        ASSERT_EQ(entries.size(), 1) << c.name;
        EXPECT_EQ(entries[0].source.url().toString(), "https://example.com/post/7") << c.name;
    }
}

struct RefusalCase {
    const char *name;
    QStringList arguments;
    int exitCode;
    const char *message;
};

void PrintTo(const RefusalCase &c, std::ostream *out)
{
    *out << c.name;
}

class ShareCommandRefuses : public testing::TestWithParam<RefusalCase> {};

TEST_P(ShareCommandRefuses, WithASentenceAndNoEntry)
{
    test::TempDir home;
    const CommandRun run = share(home, GetParam().arguments);
    EXPECT_EQ(run.exitCode, GetParam().exitCode);
    EXPECT_TRUE(run.err.contains(QString::fromUtf8(GetParam().message))) << run.err.toStdString();
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_TRUE(pending(home).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShareCommandRefuses,
    testing::Values(RefusalCase{"no link", {"just some words"}, 1, "That doesn't look like a link."},
                    RefusalCase{"empty text", {""}, 1, "That doesn't look like a link."},
                    RefusalCase{"local network link",
                                {"https://192.168.1.1/admin"},
                                1,
                                "Stashwick can't save this link. Copy the link from the video's Share menu."},
                    RefusalCase{"no argument", {}, 2, "usage: stashwick-share URL"},
                    RefusalCase{"two arguments",
                                {"https://example.com/a", "https://example.com/b"},
                                2,
                                "usage: stashwick-share URL"}));

TEST(ShareCommand, ReportsAnInboxThatCannotBeWritten)
{
    test::TempDir home;
    home.write("data/Stashwick/Inbox", "a file where the folder should be");
    const CommandRun run = share(home, {"https://example.com/a"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.startsWith("stashwick-share: couldn't add the link to ")) << run.err.toStdString();
}

// Waits for the condition while Qt's events run; false when it never holds.
bool eventually(const std::function<bool()> &condition)
{
    QDeadlineTimer deadline(30000);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return condition();
}

TEST(ShareCommand, AsksTheRunningApplicationToTakeTheLink)
{
    test::TempDir home;
    InstanceChannel running(InstanceChannel::socketPath(InstanceChannel::instanceFolder(
                                home.filePath("runtime"), home.filePath("data/Stashwick"))),
                            home.filePath("data/Stashwick"));
    ASSERT_TRUE(running.claim());
    QSignalSpy requests(&running, &InstanceChannel::requested);

    const CommandRun run = share(home, {"https://example.com/a"}, AfterSharing::BringUp);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
    ASSERT_TRUE(eventually([&] { return requests.count() == 1; }));
    EXPECT_EQ(requests[0][0].value<InstanceChannel::Request>(), InstanceChannel::Request::TakeSharedLinks);
    EXPECT_EQ(pending(home).size(), 1);
}

// Two homes of one user share a runtime folder where $XDG_RUNTIME_DIR is not set: a copy
// serving one data folder never takes the links shared into the other.
TEST(InstanceChannel, CopiesServingOtherDataFoldersNeverMeet)
{
    test::TempDir runtime;
    const QString first = InstanceChannel::instanceFolder(runtime.path(), "/home/one/.local/share/Stashwick");
    const QString second = InstanceChannel::instanceFolder(runtime.path(), "/home/two/.local/share/Stashwick");
    EXPECT_EQ(InstanceChannel::instanceFolder(runtime.path(), "/home/one/.local/share/Stashwick/"), first);
    InstanceChannel one(InstanceChannel::socketPath(first), runtime.filePath("one"));
    InstanceChannel two(InstanceChannel::socketPath(second), runtime.filePath("two"));
    ASSERT_TRUE(one.claim());
    ASSERT_TRUE(two.claim());
    EXPECT_FALSE(InstanceChannel(InstanceChannel::socketPath(first), runtime.filePath("one")).claim());
    EXPECT_EQ(QFileInfo(first).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);

    QSignalSpy toOne(&one, &InstanceChannel::requested);
    QSignalSpy toTwo(&two, &InstanceChannel::requested);
    ASSERT_TRUE(InstanceChannel::send(InstanceChannel::socketPath(second), InstanceChannel::Request::Activate));
    ASSERT_TRUE(eventually([&] { return toTwo.count() == 1; }));
    EXPECT_EQ(toOne.count(), 0);
}

TEST(ShareCommand, StartsTheApplicationWhenNoneRuns)
{
    test::TempDir home;
    // A stand-in for the application beside a copy of the command, as an install has them.
    const QString command = home.filePath("bin/stashwick-share");
    QDir().mkpath(home.filePath("bin"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(STASHWICK_SHARE_PROGRAM), command));
    const QString started = home.filePath("started");
    home.write("bin/stashwick", "#!/bin/sh\necho started > '" + started.toUtf8() + "'\n");
    QFile::setPermissions(home.filePath("bin/stashwick"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);

    const CommandRun run = share(home, {"https://example.com/a"}, AfterSharing::BringUp, command);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
    EXPECT_TRUE(eventually([&] { return QFile::exists(started); }));

    // With "share.autoOpen" off the entry is written and nothing is started.
    QFile::remove(started);
    EXPECT_EQ(share(home, {"https://example.com/b"}, AfterSharing::StayQuiet, command).exitCode, 0);
    EXPECT_EQ(pending(home).size(), 2);
    EXPECT_FALSE(QFile::exists(started));
}

} // namespace
