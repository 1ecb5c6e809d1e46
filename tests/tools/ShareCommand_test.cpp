#include "core/ShareInbox.h"
#include "tests/core/CorePrinters.h"
#include "tests/support/TempDir.h"

#include <QProcess>
#include <gtest/gtest.h>

using namespace stashwick;

namespace {

struct CommandRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the built share command with its own home and data folders.
CommandRun share(const test::TempDir &home, const QStringList &arguments, const QString &dataHome = QString())
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home.path());
    environment.insert("XDG_DATA_HOME", dataHome.isEmpty() ? home.filePath("data") : dataHome);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(STASHWICK_SHARE_PROGRAM), arguments);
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

} // namespace
