#include "core/ShareInbox.h"
#include "platform/instance/InstanceChannel.h"
#include "platform/instance/PrivateSocket.h"
#include "tests/core/CorePrinters.h"
#include "tests/support/CopiedLinkTexts.h"
#include "tests/support/TempDir.h"
#include "tests/support/widgets/WaitUntil.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QProcess>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <functional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace stashwick;

namespace {

struct CommandRun {
    int exitCode = -1;
    QString out;
    QString err;
};

enum class AfterSharing { StayQuiet, BringUp };

// Runs the share command with its own home, data and runtime folders, and what `adjust` changes
// of that environment. Unless asked to bring the application up, the user's "share.autoOpen" is
// off, so no application is started.
CommandRun share(const test::TempDir &home, const QStringList &arguments, AfterSharing after = AfterSharing::StayQuiet,
                 const QString &program = QStringLiteral(STASHWICK_SHARE_PROGRAM),
                 const std::function<void(QProcessEnvironment &)> &adjust = {})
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
    if (adjust)
        adjust(environment);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    // A running copy that a test holds answers from this thread while the command waits.
    const QDeadlineTimer deadline(30000);
    while (!process.waitForFinished(10) && process.state() != QProcess::NotRunning && !deadline.hasExpired())
        QCoreApplication::processEvents();
    if (process.state() != QProcess::NotRunning || process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// The entries the command wrote, in no particular order.
QList<ShareInbox::Entry> pending(const test::TempDir &home)
{
    QList<ShareInbox::Entry> entries;
    const QDir inbox(ShareInbox::inboxFolder(home.filePath("data/Stashwick")));
    for (const QString &name : inbox.entryList(QDir::Files)) {
        QFile file(inbox.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            if (auto entry = ShareInbox::decodeEntry(file.readAll()))
                entries.append(*entry);
    }
    return entries;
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
    EXPECT_EQ(ShareInbox::oldest(*ShareInbox::root()), entries[0]);
    qunsetenv("XDG_DATA_HOME");
}

// What the command makes of one argument: the link it saves, or its refusal. Nothing is ever
// saved that the user did not give.
struct TextCase {
    const char *name;
    QStringList arguments;
    int exitCode;
    const char *saved;   // the address of the one entry written; none for a refusal
    const char *message; // a part of what it says on its error output for a refusal
};

void PrintTo(const TextCase &c, std::ostream *out)
{
    *out << c.name;
}

class ShareCommandText : public testing::TestWithParam<TextCase> {};

TEST_P(ShareCommandText, SavesTheLinkGivenOrRefusesWithASentence)
{
    const TextCase &c = GetParam();
    test::TempDir home;
    const CommandRun run = share(home, c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
    const QList<ShareInbox::Entry> entries = pending(home);
    if (c.saved) {
        ASSERT_EQ(entries.size(), 1);
        EXPECT_EQ(entries[0].source.url().toString(), QString::fromUtf8(c.saved));
        EXPECT_TRUE(run.out.contains(QString::fromUtf8(c.saved))) << run.out.toStdString();
        EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
    } else {
        EXPECT_TRUE(entries.isEmpty());
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.message))) << run.err.toStdString();
    }
}

const char *const kReel = "https://www.instagram.com/reel/AB";
const char *const kHiddenPart = "inside it, so part of it is hidden";
const char *const kUnsupported = "Stashwick can't save this link. Copy the link from the video's Share menu.";

INSTANTIATE_TEST_SUITE_P(
    Cases, ShareCommandText,
    testing::Values(
        TextCase{"a link among words",
                 {"Have a look: https://example.com/a and more words"},
                 0,
                 "https://example.com/a",
                 nullptr},
        // Text as it comes from a terminal, a log or a mail.
        TextCase{"a control character after it",
                 {"https://example.com/post/7\x07"},
                 0,
                 "https://example.com/post/7",
                 nullptr},
        TextCase{"colour sequences around it",
                 {"\x1b[1;31mhttps://example.com/post/7\x1b[0m."},
                 0,
                 "https://example.com/post/7",
                 nullptr},
        TextCase{"after 120,000 characters",
                 {QString(120'000, u' ') + "https://example.com/post/7"},
                 0,
                 "https://example.com/post/7",
                 nullptr},
        // Lines are texts of their own: two are never joined into one address, and a link
        // broken over two is taken as far as the first goes (see TakesTheLinkAsTheTextShowsIt).
        TextCase{
            "two links on two lines", {"https://a.example/x\nhttps://b.example/y"}, 0, "https://a.example/x", nullptr},
        TextCase{"a link cut over two lines", {"https://example.com/po\nst/7"}, 0, "https://example.com/po", nullptr},
        TextCase{"a line break inside the host",
                 {"https://www.insta\r\ngram.com/reel/ABC123/"},
                 0,
                 "https://www.insta",
                 nullptr},
        TextCase{"a line break and a signature after it",
                 {QString(kReel) + "C123/\r\nSent from my phone"},
                 0,
                 "https://www.instagram.com/reel/ABC123/",
                 nullptr},
        // Control characters inside an address hide part of it: what is left may be another post.
        TextCase{"colour sequences inside a link", {QString(kReel) + "\x1b[2J\x1b[31mC123/"}, 1, nullptr, kHiddenPart},
        TextCase{"a bell inside a link",
                 {QString(kReel) + "\x07"
                                   "C123/"},
                 1,
                 nullptr,
                 kHiddenPart},
        TextCase{"a C1 control inside a link", {QString(kReel) + QChar(0x9b) + "C123/"}, 1, nullptr, kHiddenPart},
        // Characters that show as nothing hide a part as well, and so do bytes that are no text
        // (see InvalidBytesInsideALinkAreRefused).
        TextCase{
            "a zero-width space inside a link", {QString(kReel) + QChar(0x200b) + "C123/"}, 1, nullptr, kHiddenPart},
        TextCase{"a soft hyphen inside a link", {QString(kReel) + QChar(0xad) + "C123/"}, 1, nullptr, kHiddenPart},
        TextCase{"a word joiner inside a link", {QString(kReel) + QChar(0x2060) + "C123/"}, 1, nullptr, kHiddenPart},
        TextCase{
            "a byte order mark inside a link", {QString(kReel) + QChar(0xfeff) + "C123/"}, 1, nullptr, kHiddenPart},
        TextCase{"a right-to-left override inside a link",
                 {QString(kReel) + QChar(0x202e) + "C123/"},
                 1,
                 nullptr,
                 kHiddenPart},
        // Beside a link they hide nothing: the link is kept whole, without them.
        TextCase{"a zero-width space after it",
                 {"https://example.com/post/7" + QString(QChar(0x200b))},
                 0,
                 "https://example.com/post/7",
                 nullptr},
        TextCase{"a byte order mark before it",
                 {QChar(0xfeff) + QStringLiteral("https://example.com/post/7")},
                 0,
                 "https://example.com/post/7",
                 nullptr},
        TextCase{"a colour code right after a label",
                 {"Link:\x1b[32mhttps://example.com/post/7\x1b[0m"},
                 0,
                 "https://example.com/post/7",
                 nullptr},
        // A line break that no program shows ends the word: the text is not one address
        // with the break percent-encoded inside it.
        TextCase{"a line separator before the full stop",
                 {"https://example.com/post/7" + QString(QChar(0x2028)) + "."},
                 0,
                 "https://example.com/post/7",
                 nullptr},
        TextCase{"a next-line character before the full stop",
                 {"https://example.com/post/7" + QString(QChar(0x85)) + "."},
                 0,
                 "https://example.com/post/7",
                 nullptr},
        TextCase{"a cut link beside a good one",
                 {QString(kReel) + "\x1b[0mC123/ https://example.com/a"},
                 1,
                 nullptr,
                 kHiddenPart},
        TextCase{"no link", {"just some words"}, 1, nullptr, "That doesn't look like a link."},
        TextCase{"empty text", {""}, 1, nullptr, "That doesn't look like a link."},
        TextCase{"local network link", {"https://192.168.1.1/admin"}, 1, nullptr, kUnsupported},
        TextCase{"a file transfer link",
                 {"ftp://example.com/x"},
                 1,
                 nullptr,
                 "Stashwick saves only web links, which start with https:// or http://."},
        TextCase{"no argument", {}, 2, nullptr, "usage: stashwick-share URL"},
        TextCase{"two arguments",
                 {"https://example.com/a", "https://example.com/b"},
                 2,
                 nullptr,
                 "usage: stashwick-share URL"}));

class ShareCommandCopiedText : public testing::TestWithParam<test::CopiedLinkText> {};

// White space ends a link wherever it stands: the command takes the link the text shows and
// says exactly which one it took.
TEST_P(ShareCommandCopiedText, TakesTheLinkAsTheTextShowsIt)
{
    test::TempDir home;
    const CommandRun run = share(home, {GetParam().text});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, "Added " + GetParam().link + " to Stashwick's share inbox.\n");
    const QList<ShareInbox::Entry> entries = pending(home);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].source.url().toString(), GetParam().link);
}

INSTANTIATE_TEST_SUITE_P(Chats, ShareCommandCopiedText, testing::ValuesIn(test::copiedLinkTexts()));

// Bytes that are no UTF-8 reach the command as replacement characters: inside a post's
// code they are refused, never saved percent-encoded for the save to fail on later.
TEST(ShareCommand, InvalidBytesInsideALinkAreRefused)
{
    test::TempDir home;
    // Arguments are text: only a shell hands the command bytes that are not.
    const QString script =
        QStringLiteral("exec \"$0\" \"$(printf 'https://www.instagram.com/reel/AB\\377\\376C123/')\"");
    const CommandRun run = share(home, {"-c", script, QStringLiteral(STASHWICK_SHARE_PROGRAM)}, AfterSharing::StayQuiet,
                                 QStringLiteral("/bin/sh"));
    EXPECT_EQ(run.exitCode, 1) << run.out.toStdString();
    EXPECT_TRUE(run.err.contains(QString::fromUtf8(kHiddenPart))) << run.err.toStdString();
    EXPECT_TRUE(pending(home).isEmpty());
}

TEST(ShareCommand, ReportsAnInboxThatCannotBeWritten)
{
    test::TempDir home;
    home.write("data/Stashwick/Inbox", "a file where the folder should be");
    const CommandRun run = share(home, {"https://example.com/a"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "stashwick-share: couldn't add the link: " + home.filePath("data/Stashwick/Inbox") +
                           " is a file where Stashwick's share inbox needs a folder.\n");
    EXPECT_EQ(home.read("data/Stashwick/Inbox"), "a file where the folder should be");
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
    ASSERT_TRUE(test::whileEventsRun([&] {
        return InstanceChannel::send(InstanceChannel::socketPath(second), InstanceChannel::Request::Activate);
    }));
    ASSERT_TRUE(eventually([&] { return toTwo.count() == 1; }));
    EXPECT_EQ(toOne.count(), 0);
}

// The running copy was started with another runtime folder (from an ssh, su or sudo shell):
// the link waits in the inbox for its next start, and the command says so rather than
// reporting it taken.
TEST(ShareCommand, SaysSoWhenTheRunningApplicationIsOutOfReach)
{
    test::TempDir home;
    InstanceChannel running(InstanceChannel::socketPath(InstanceChannel::instanceFolder(
                                home.filePath("another session's runtime"), home.filePath("data/Stashwick"))),
                            home.filePath("data/Stashwick"));
    ASSERT_TRUE(running.claim());
    QSignalSpy requests(&running, &InstanceChannel::requested);

    const CommandRun run = share(home, {"https://example.com/a"}, AfterSharing::BringUp);
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    EXPECT_TRUE(run.err.contains("Stashwick runs where this command can't reach it")) << run.err.toStdString();
    EXPECT_EQ(pending(home).size(), 1);
    EXPECT_EQ(requests.count(), 0);
}

// A copy that runs but answers nothing (stopped, or busy for seconds) still takes connections
// into its socket's backlog: the command says it did not answer, rather than that the link was
// taken, and never that the copy runs in another session.
TEST(ShareCommand, SaysSoWhenTheRunningApplicationDoesNotAnswer)
{
    test::TempDir home;
    const QString folder = InstanceChannel::instanceFolder(home.filePath("runtime"), home.filePath("data/Stashwick"));
    const FileDescriptor opened = makePrivateFolder(folder);
    const FileDescriptor stopped =
        listenIn(opened, QFile::encodeName(QFileInfo(InstanceChannel::socketPath(folder)).fileName()));
    ASSERT_TRUE(stopped.isOpen());

    const CommandRun run = share(home, {"https://example.com/a"}, AfterSharing::BringUp);
    EXPECT_EQ(run.exitCode, 4);
    EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    EXPECT_TRUE(run.err.contains("Stashwick didn't answer: it is busy, or has stopped responding"))
        << run.err.toStdString();
    EXPECT_FALSE(run.err.contains("another session")) << run.err.toStdString();
    EXPECT_EQ(pending(home).size(), 1);
}

// Someone removed the running copy's socket: the command says that the copy can be reached
// again once it starts again, with its own exit code, and neither that it is busy nor that it
// runs in another session.
TEST(ShareCommand, SaysSoWhenTheRunningApplicationsSocketIsGone)
{
    test::TempDir home;
    const QString socket = InstanceChannel::socketPath(
        InstanceChannel::instanceFolder(home.filePath("runtime"), home.filePath("data/Stashwick")));
    InstanceChannel running(socket, home.filePath("data/Stashwick"));
    ASSERT_TRUE(running.claim());
    QSignalSpy requests(&running, &InstanceChannel::requested);
    ASSERT_TRUE(QFile::remove(socket));

    const CommandRun run = share(home, {"https://example.com/a"}, AfterSharing::BringUp);
    EXPECT_EQ(run.exitCode, 5);
    EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    EXPECT_TRUE(run.err.contains("someone removed the socket it is reached through. Quit it and start it again to "
                                 "reconnect"))
        << run.err.toStdString();
    EXPECT_FALSE(run.err.contains("busy")) << run.err.toStdString();
    EXPECT_FALSE(run.err.contains("another session")) << run.err.toStdString();
    EXPECT_EQ(pending(home).size(), 1);
    EXPECT_EQ(requests.count(), 0);
}

// A copy of the command with a stand-in for the application beside it, as an install has
// them; the stand-in makes the file `started` when it runs.
struct InstalledCommand {
    QString command;
    QString started;
};

InstalledCommand installWithStandIn(const test::TempDir &home)
{
    const InstalledCommand installed{home.filePath("bin/stashwick-share"), home.filePath("started")};
    QDir().mkpath(home.filePath("bin"));
    EXPECT_TRUE(QFile::copy(QStringLiteral(STASHWICK_SHARE_PROGRAM), installed.command));
    home.write("bin/stashwick", "#!/bin/sh\necho started > '" + installed.started.toUtf8() + "'\n");
    QFile::setPermissions(home.filePath("bin/stashwick"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    return installed;
}

// With no $XDG_RUNTIME_DIR and Qt's stand-in for it taken, someone else may have made the
// folder in the temporary folder where the socket used to be looked for, and listen there:
// the link never goes to their socket, and the application is started instead.
TEST(ShareCommand, NeverHandsTheLinkToASocketInSomeoneElsesFolder)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can make a folder that is someone else's";
    test::TempDir home;
    const QString temporary = home.filePath("tmp");
    QDir().mkpath(temporary);
    home.write("tmp/runtime-" + QByteArray(::getpwuid(::geteuid())->pw_name), "taken");
    const QString planted = InstanceChannel::instanceFolder(temporary, home.filePath("data/Stashwick"));
    ASSERT_EQ(::mkdir(QFile::encodeName(planted).constData(), 0700), 0);
    QLocalServer theirs;
    ASSERT_TRUE(theirs.listen(InstanceChannel::socketPath(planted)));
    ASSERT_EQ(::chown(QFile::encodeName(planted).constData(), 65534, 65534), 0);
    const InstalledCommand installed = installWithStandIn(home);

    const CommandRun run = share(home, {"https://example.com/a"}, AfterSharing::BringUp, installed.command,
                                 [&](QProcessEnvironment &environment) {
                                     environment.remove("XDG_RUNTIME_DIR");
                                     environment.insert("TMPDIR", temporary);
                                 });
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_FALSE(theirs.waitForNewConnection(0)) << "the link went to someone else's socket";
    EXPECT_TRUE(eventually([&] { return QFile::exists(installed.started); }));
}

TEST(ShareCommand, StartsTheApplicationWhenNoneRuns)
{
    test::TempDir home;
    const InstalledCommand installed = installWithStandIn(home);

    const CommandRun run = share(home, {"https://example.com/a"}, AfterSharing::BringUp, installed.command);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
    EXPECT_TRUE(eventually([&] { return QFile::exists(installed.started); }));

    // With "share.autoOpen" off the entry is written and nothing is started.
    QFile::remove(installed.started);
    EXPECT_EQ(share(home, {"https://example.com/b"}, AfterSharing::StayQuiet, installed.command).exitCode, 0);
    EXPECT_EQ(pending(home).size(), 2);
    EXPECT_FALSE(QFile::exists(installed.started));
}

} // namespace
