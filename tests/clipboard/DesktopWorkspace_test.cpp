// The desktop's workspace against a bus of the test's own: a file is shown through a stand-in
// file manager that answers, fails, or keeps the call as long as the test likes, and a mail
// link opens once stand-in desktop tools say a mail program is set up. No call waits for the
// other program: each returns at once, and what follows comes with the answer or the time limit.
#include "platform/desktop/DesktopWorkspace.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempDir.h"
#include "tests/support/dbus/PrivateBus.h"
#include "tests/support/widgets/WaitUntil.h"

#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <gtest/gtest.h>

namespace stashwick::test {
namespace {

using namespace std::chrono_literals;

const QString kFileManager = QStringLiteral("org.freedesktop.FileManager1");
const QString kFileManagerPath = QStringLiteral("/org/freedesktop/FileManager1");

// A file manager that shows "shown" files, fails "failing" ones and keeps the call for any
// other until the test answers it.
class StandInFileManager : public QDBusVirtualObject {
public:
    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.member() != QLatin1String("ShowItems"))
            return false;
        const QString item = message.arguments().value(0).toStringList().value(0);
        asked << QUrl(item).fileName();
        if (item.contains(QLatin1String("shown")))
            connection.send(message.createReply());
        else if (item.contains(QLatin1String("failing")))
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Failed"),
                                                     QStringLiteral("Cannot show it")));
        else
            kept << message;
        return true;
    }

    QStringList asked;
    QList<QDBusMessage> kept;
};

// Records the addresses the desktop's opener is given, instead of opening them.
class OpenerRecord : public QObject {
    Q_OBJECT
public:
    explicit OpenerRecord(const QString &scheme) : m_scheme(scheme)
    {
        QDesktopServices::setUrlHandler(m_scheme, this, "open");
    }
    ~OpenerRecord() override { QDesktopServices::unsetUrlHandler(m_scheme); }

    QList<QUrl> opened;

public slots:
    void open(const QUrl &address) { opened << address; }

private:
    QString m_scheme;
};

class DesktopWorkspaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (bus.address().isEmpty())
            GTEST_SKIP() << "dbus-daemon did not start: the workspace is not tested";
    }
    void startFileManager()
    {
        side = bus.connect(QStringLiteral("fileManager"));
        ASSERT_TRUE(side.registerVirtualObject(kFileManagerPath, &fileManager));
        ASSERT_TRUE(side.registerService(kFileManager));
    }
    QString file(const QString &name) const { return media.filePath(QStringLiteral("folder of %1/%1").arg(name)); }
    QUrl folderOf(const QString &name) const { return QUrl::fromLocalFile(QFileInfo(file(name)).absolutePath()); }

    PrivateBus bus;
    QDBusConnection side{QString()};
    StandInFileManager fileManager;
    TempDir media;
};

TEST_F(DesktopWorkspaceTest, ShowInFolderReturnsAtOnceAndFollowsTheFileManagersAnswer)
{
    startFileManager();
    OpenerRecord folders(QStringLiteral("file"));
    DesktopWorkspace workspace(bus.connect(QStringLiteral("program")));
    int unanswered = 0;
    workspace.reveal(file(QStringLiteral("kept.mp4")), [&] { ++unanswered; });
    // The file manager holds the call: nothing is decided before it answers.
    EXPECT_TRUE(folders.opened.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return fileManager.kept.size() == 1; }));
    EXPECT_TRUE(folders.opened.isEmpty());

    side.send(fileManager.kept.takeFirst().createReply());
    // Answers come in the order asked: once the failing one's folder opens, the kept one's
    // answer has been read.
    workspace.reveal(file(QStringLiteral("failing.mp4")), [&] { ++unanswered; });
    ASSERT_TRUE(waitUntil([&] { return !folders.opened.isEmpty(); }));
    EXPECT_EQ(folders.opened, QList<QUrl>{folderOf(QStringLiteral("failing.mp4"))});
    EXPECT_EQ(unanswered, 0);
}

// Without the file manager's answer the desktop's opener is handed the folder. Whether that
// shows anything cannot be known: where the file manager kept silent (it may be the one the
// opener hands the folder to) or nothing could be opened, the user is told where the file is.
TEST_F(DesktopWorkspaceTest, WithoutTheFileManagersAnswerInTimeTheFolderOpensOrTheUserIsTold)
{
    const struct {
        const char *desktop;
        bool fileManager;
        const char *name;
        bool opener;
        bool folderOpened;
        bool told;
    } cases[] = {
        {"the file manager shows the file", true, "shown.mp4", true, false, false},
        {"the file manager fails", true, "failing.mp4", true, true, false},
        {"the file manager never answers", true, "silent.mp4", true, true, true},
        {"the file manager never answers and there is no opener", true, "silent.mp4", false, false, true},
        {"no file manager", false, "shown.mp4", true, true, false},
        {"no file manager and no opener", false, "shown.mp4", false, false, true},
    };
    // The cases with a file manager come first; it leaves the bus for the others.
    startFileManager();
    for (const auto &test : cases) {
        SCOPED_TRACE(test.desktop);
        if (!test.fileManager)
            side.unregisterService(kFileManager);
        std::optional<OpenerRecord> folders;
        if (test.opener)
            folders.emplace(QStringLiteral("file"));
        // The machine's own opener is not found.
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(media.path()));
        DesktopWorkspace workspace(bus.connect(QStringLiteral("program")), 200ms);
        const QString name = QString::fromLatin1(test.name);
        bool told = false;
        workspace.reveal(file(name), [&] { told = true; });
        const QUrl folder = folderOf(name);
        // What follows the answer, or its time limit, comes at once, all of it.
        bool ended = false;
        if (!test.folderOpened && !test.told) {
            // A failing one asked after it ends after it: its folder says the first has ended.
            workspace.reveal(file(QStringLiteral("failing.mp4")), [] {});
            ended = waitUntil([&] { return folders->opened.contains(folderOf(QStringLiteral("failing.mp4"))); });
        } else {
            ended = waitUntil([&] { return told || (folders && folders->opened.contains(folder)); });
        }
        qputenv("PATH", path);
        ASSERT_TRUE(ended);
        EXPECT_EQ(folders && folders->opened.contains(folder), test.folderOpened);
        EXPECT_EQ(told, test.told);
    }
}

TEST_F(DesktopWorkspaceTest, AMailLinkOpensOnceTheDesktopNamesAMailProgram)
{
    OpenerRecord mail(QStringLiteral("mailto"));
    DesktopWorkspace workspace(bus.connect(QStringLiteral("program")));
    const QString answer = media.filePath(QStringLiteral("answer"));
    // The desktop's tool answers only once the test lets it: whatever it says comes later.
    const QString query = media.write(
        QStringLiteral("xdg-mime"),
        QStringLiteral("#!/bin/sh\nwhile [ ! -e '%1' ]; do sleep 0.01; done\ncat '%1'\n").arg(answer).toUtf8());
    QFile::setPermissions(query, QFile::ReadOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(media.path()) + ':' + path);
    const QUrl address(QStringLiteral("mailto:help@example.com"));
    for (const QByteArray &named : {QByteArray("mail.desktop\n"), QByteArray()}) {
        QFile::remove(answer);
        mail.opened.clear();
        bool noMailProgram = false;
        workspace.openMail(address, [&] { noMailProgram = true; });
        EXPECT_TRUE(mail.opened.isEmpty());
        EXPECT_FALSE(noMailProgram);
        media.write(QStringLiteral("answer"), named);
        EXPECT_TRUE(waitUntil([&] { return noMailProgram || !mail.opened.isEmpty(); })) << named.constData();
        EXPECT_EQ(mail.opened, named.isEmpty() ? QList<QUrl>{} : QList<QUrl>{address}) << named.constData();
        EXPECT_EQ(noMailProgram, named.isEmpty()) << named.constData();
    }
    qputenv("PATH", path);
}

} // namespace
} // namespace stashwick::test

#include "DesktopWorkspace_test.moc"
