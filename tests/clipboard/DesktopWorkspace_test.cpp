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

#include <signal.h>
#include <sys/stat.h>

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

// What a stand-in wrote to the file; nothing when it wrote none.
QByteArray written(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
}

// What the stand-in for the desktop's opener (xdg-open) does with the folder it is handed.
enum class Opener { Records, DoesNothing, Fails, NeverReturns, Missing };

class DesktopWorkspaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (bus.address().isEmpty())
            GTEST_SKIP() << "dbus-daemon did not start: the workspace is not tested";
        // Only the stand-ins are found, never the machine's own opener.
        machinePath = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(media.filePath(QStringLiteral("bin"))));
        ASSERT_EQ(::mkfifo(QFile::encodeName(media.filePath(QStringLiteral("never opened"))).constData(), 0600), 0);
    }
    void TearDown() override
    {
        if (!machinePath.isNull())
            qputenv("PATH", machinePath);
    }
    void startFileManager()
    {
        side = bus.connect(QStringLiteral("fileManager"));
        ASSERT_TRUE(side.registerVirtualObject(kFileManagerPath, &fileManager));
        ASSERT_TRUE(side.registerService(kFileManager));
    }
    // Puts the stand-in opener on the PATH. One that never returns notes its process first,
    // then waits to read a pipe that no one ever opens.
    void installOpener(Opener opener)
    {
        const QString program = media.filePath(QStringLiteral("bin/xdg-open"));
        QFile::remove(program);
        QByteArray script = "#!/bin/sh\n";
        switch (opener) {
        case Opener::Records: script += "printf '%s\\n' \"$1\" >> '" + QFile::encodeName(record()) + "'\n"; break;
        case Opener::DoesNothing: break;
        case Opener::Fails: script += "exit 4\n"; break;
        case Opener::NeverReturns:
            script += "echo $$ > '" + QFile::encodeName(media.filePath(QStringLiteral("never returning"))) +
                      "'\nread -r line < '" + QFile::encodeName(media.filePath(QStringLiteral("never opened"))) + "'\n";
            break;
        case Opener::Missing: return;
        }
        media.write(QStringLiteral("bin/xdg-open"), script);
        QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner);
    }
    QString record() const { return media.filePath(QStringLiteral("opened")); }
    // The folders the opener was handed, in turn.
    QStringList opened() const
    {
        QStringList folders;
        for (const QByteArray &line : written(record()).split('\n'))
            if (!line.isEmpty())
                folders << QFile::decodeName(line);
        return folders;
    }
    QString file(const QString &name) const { return media.filePath(QStringLiteral("folder of %1/%1").arg(name)); }
    QString folderOf(const QString &name) const { return QFileInfo(file(name)).absolutePath(); }

    PrivateBus bus;
    QDBusConnection side{QString()};
    StandInFileManager fileManager;
    TempDir media;
    QByteArray machinePath;
};

TEST_F(DesktopWorkspaceTest, ShowInFolderReturnsAtOnceAndFollowsTheFileManagersAnswer)
{
    startFileManager();
    installOpener(Opener::Records);
    DesktopWorkspace workspace(bus.connect(QStringLiteral("program")), {.fileManager = 1h, .opener = 1h});
    int unconfirmed = 0;
    workspace.reveal(file(QStringLiteral("kept.mp4")), [&] { ++unconfirmed; });
    // The file manager holds the call: nothing is decided before it answers.
    ASSERT_TRUE(waitUntil([&] { return fileManager.kept.size() == 1; }));
    EXPECT_TRUE(opened().isEmpty());

    side.send(fileManager.kept.takeFirst().createReply());
    // Answers come in the order asked: once the failing one's folder is handed on, the kept
    // one's answer has been read.
    workspace.reveal(file(QStringLiteral("failing.mp4")), [&] { ++unconfirmed; });
    ASSERT_TRUE(waitUntil([&] { return unconfirmed > 0; }));
    EXPECT_EQ(opened(), QStringList{folderOf(QStringLiteral("failing.mp4"))});
    EXPECT_EQ(unconfirmed, 1);
}

// Only the file manager's service says that it showed the file. Without its word the folder
// goes to the desktop's opener, which never says what came up: the user is told where the file
// is once the opener has ended, whatever it did, or once its time limit has passed, when it is
// stopped. Nothing ends in silence.
TEST_F(DesktopWorkspaceTest, WithoutTheFileManagersWordTheUserLearnsWhereTheFileIs)
{
    enum class FileManager { Shows, Fails, KeepsSilent, None };
    const struct {
        const char *desktop;
        FileManager fileManager;
        Opener opener;
        bool folderHandedOn;
        bool told;
    } cases[] = {
        {"the file manager shows the file", FileManager::Shows, Opener::Records, false, false},
        {"the file manager fails", FileManager::Fails, Opener::Records, true, true},
        {"the file manager never answers", FileManager::KeepsSilent, Opener::Records, true, true},
        {"the file manager never answers and there is no opener", FileManager::KeepsSilent, Opener::Missing, false,
         true},
        {"no file manager", FileManager::None, Opener::Records, true, true},
        {"no file manager, an opener that does nothing", FileManager::None, Opener::DoesNothing, false, true},
        {"no file manager, an opener that fails", FileManager::None, Opener::Fails, false, true},
        {"no file manager, an opener that never returns", FileManager::None, Opener::NeverReturns, false, true},
        {"no file manager and no opener", FileManager::None, Opener::Missing, false, true},
    };
    // The cases with a file manager come first; it leaves the bus for the others.
    startFileManager();
    for (const auto &test : cases) {
        SCOPED_TRACE(test.desktop);
        if (test.fileManager == FileManager::None)
            side.unregisterService(kFileManager);
        QFile::remove(record());
        installOpener(test.opener);
        // Only a time limit that a case waits out is short: the others are never reached.
        const RevealTimeLimits limits{
            .fileManager = test.fileManager == FileManager::KeepsSilent ? 1ms : 1h,
            .opener = test.opener == Opener::NeverReturns ? 1ms : 1h,
        };
        DesktopWorkspace workspace(bus.connect(QStringLiteral("program")), limits);
        const QString name = QString::fromLatin1(test.fileManager == FileManager::Shows   ? "shown.mp4"
                                                 : test.fileManager == FileManager::Fails ? "failing.mp4"
                                                                                          : "silent.mp4");
        bool told = false;
        workspace.reveal(file(name), [&] { told = true; });
        if (test.told) {
            ASSERT_TRUE(waitUntil([&] { return told; }));
        } else {
            // A failing one asked after it ends after it: its word says the first has ended.
            bool next = false;
            workspace.reveal(file(QStringLiteral("failing.mp4")), [&] { next = true; });
            ASSERT_TRUE(waitUntil([&] { return next; }));
        }
        EXPECT_EQ(told, test.told);
        EXPECT_EQ(opened().contains(folderOf(name)), test.folderHandedOn);
        // Stopped at its time limit, maybe before it could note its process.
        const pid_t opener = test.opener == Opener::NeverReturns
                                 ? written(media.filePath(QStringLiteral("never returning"))).toInt()
                                 : 0;
        if (opener > 0) {
            EXPECT_TRUE(waitUntil([&] { return ::kill(opener, 0) != 0; })) << "the opener is left running";
        }
    }
}

TEST_F(DesktopWorkspaceTest, AMailLinkOpensOnceTheDesktopNamesAMailProgram)
{
    OpenerRecord mail(QStringLiteral("mailto"));
    DesktopWorkspace workspace(bus.connect(QStringLiteral("program")));
    const QString answer = media.filePath(QStringLiteral("answer"));
    // The desktop's tool answers only once the test lets it: whatever it says comes later.
    const QString query = media.write(
        QStringLiteral("bin/xdg-mime"),
        QStringLiteral("#!/bin/sh\nwhile [ ! -e '%1' ]; do sleep 0.01; done\ncat '%1'\n").arg(answer).toUtf8());
    QFile::setPermissions(query, QFile::ReadOwner | QFile::ExeOwner);
    // The stand-in waits with the machine's own tools.
    qputenv("PATH", QFile::encodeName(media.filePath(QStringLiteral("bin"))) + ':' + machinePath);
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
}

} // namespace
} // namespace stashwick::test

#include "DesktopWorkspace_test.moc"
