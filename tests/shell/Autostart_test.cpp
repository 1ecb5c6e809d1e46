#include "platform/desktop/AutostartEntry.h"
#include "tests/support/TempDir.h"

#include <QFile>
#include <gtest/gtest.h>

namespace stashwick {
namespace {

// Reads an Exec value back as a desktop would: the string escapes first, then the field
// codes, then the quoting; gives the arguments.
QStringList parseExec(const QString &value)
{
    QString unescaped;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == u'\\' && i + 1 < value.size()) {
            const QChar next = value[++i];
            unescaped += next == u'n' ? QChar(u'\n') : next == u't' ? QChar(u'\t') : next == u'r' ? QChar(u'\r') : next;
        } else {
            unescaped += value[i];
        }
    }
    unescaped.replace(QLatin1String("%%"), QLatin1String("%"));
    QStringList arguments;
    QString current;
    bool quoted = false;
    bool inArgument = false;
    for (qsizetype i = 0; i < unescaped.size(); ++i) {
        const QChar c = unescaped[i];
        if (quoted && c == u'\\' && i + 1 < unescaped.size()) {
            current += unescaped[++i];
        } else if (c == u'"') {
            quoted = !quoted;
            inArgument = true;
        } else if (c == u' ' && !quoted) {
            if (inArgument)
                arguments << current;
            current.clear();
            inArgument = false;
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (inArgument)
        arguments << current;
    return arguments;
}

TEST(AutostartEntry, ExecLineSurvivesAnyProgramPath)
{
    const QString paths[] = {
        "/usr/bin/stashwick",
        "/home/a b/My Apps/stashwick",
        R"(/opt/"quoted"/$HOME/`cmd`/back\slash/stashwick)",
        "/opt/100%/%u/stashwick",
        "/opt/new\nline/tab\there/stashwick",
        "/opt/semi;colon&amp|pipe<>~#*?()/stashwick",
        "/opt/caf\u00e9/stashwick",
    };
    for (const QString &path : paths) {
        const QString line = AutostartEntry::execLine({path, AutostartEntry::kLoginLaunchArgument});
        EXPECT_FALSE(line.contains(u'\n')) << path.toStdString();
        EXPECT_EQ(parseExec(line), (QStringList{path, AutostartEntry::kLoginLaunchArgument})) << line.toStdString();
    }
    EXPECT_EQ(AutostartEntry::execArgument(R"(a"b)"), R"("a\\"b")");
    EXPECT_EQ(AutostartEntry::execArgument("50%"), R"("50%%")");
}

TEST(AutostartEntry, EnableWritesTheEntryAndDisableRemovesIt)
{
    test::TempDir dir;
    const AutostartEntry entry(QStringLiteral("/opt/my apps/stashwick"), dir.filePath("autostart"));
    EXPECT_FALSE(entry.isEnabled());
    ASSERT_TRUE(entry.enable());
    EXPECT_TRUE(entry.isEnabled());
    QFile file(entry.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\n"));
    EXPECT_TRUE(text.contains(R"(Exec="/opt/my apps/stashwick" "--login-launch")"
                              "\n"))
        << text.toStdString();
    file.close();

    ASSERT_TRUE(entry.disable());
    EXPECT_FALSE(entry.isEnabled());
    EXPECT_TRUE(entry.disable()) << "nothing to remove is no failure";

    // A desktop that switches the entry off by marking it hidden.
    dir.write("autostart/stashwick.desktop", "[Desktop Entry]\nHidden=true\n");
    EXPECT_FALSE(entry.isEnabled());
}

TEST(AutostartEntry, UnwritableFolderFails)
{
    test::TempDir dir;
    dir.write("autostart", "a file where the folder should be");
    const AutostartEntry entry(QStringLiteral("/usr/bin/stashwick"), dir.filePath("autostart"));
    EXPECT_FALSE(entry.enable());
    EXPECT_FALSE(entry.isEnabled());
}

} // namespace
} // namespace stashwick
