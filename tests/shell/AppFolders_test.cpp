#include "core/ShareInbox.h"
#include "platform/AppFolders.h"
#include "tests/shell/ShellFixture.h"
#include "tests/support/model/ModelStore.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace stashwick::test {
namespace {

// Sets the user's data folder for the test's life, and the Qt names a program might give.
class UserDataFolder {
public:
    explicit UserDataFolder(const QString &path) : m_old(qgetenv("XDG_DATA_HOME"))
    {
        qputenv("XDG_DATA_HOME", path.toUtf8());
        QCoreApplication::setOrganizationName(QStringLiteral("Some Organisation"));
        QCoreApplication::setApplicationName(QStringLiteral("some-program"));
    }
    ~UserDataFolder()
    {
        qputenv("XDG_DATA_HOME", m_old);
        QCoreApplication::setOrganizationName(QString());
        QCoreApplication::setApplicationName(QString());
    }

private:
    const QByteArray m_old;
};

TEST(AppFolders, ModelShareCommandAndReadmeAgree)
{
    TempDir dir;
    const UserDataFolder data(dir.filePath("data"));
    const QString pinned = dir.filePath("data/Stashwick");
    EXPECT_EQ(appFolder(), pinned);
    EXPECT_NE(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation), pinned)
        << "Qt's own folder moves with the names; ours must not";

    EXPECT_EQ(ShareInbox::root(), pinned);
    EXPECT_EQ(PreferencesStore::standardFilePath(), pinned + "/preferences.json");

    PreferencesStore preferences(dir.filePath("preferences.json"));
    AppModel model(SavePipeline::Operations{}, preferences);
    model.loadLibrary();
    ASSERT_TRUE(waitUntil([&] { return model.isLibraryLoaded() || model.libraryUnavailable(); }));
    ASSERT_NE(ModelStore::of(model), nullptr);
    EXPECT_EQ(ModelStore::of(model)->root(), pinned);
    EXPECT_EQ(model.inboxRoot(), pinned);

    // The share command writes where the model drains.
    QProcess share;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_DATA_HOME", dir.filePath("data"));
    environment.insert("HOME", dir.path());
    share.setProcessEnvironment(environment);
    ShareInbox::defaults(dir.filePath("data"))->setValue(ShareInbox::kOpenAfterSharingKey, false);
    share.start(QStringLiteral(STASHWICK_SHARE_PROGRAM), {"https://example.com/post/1"});
    ASSERT_TRUE(share.waitForFinished(30000));
    EXPECT_TRUE(ShareInbox::oldest(pinned).has_value());

    QFile readme(QStringLiteral(STASHWICK_SOURCE_DIR "/README.md"));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(readme.readAll());
    EXPECT_TRUE(text.contains("~/.local/share/Stashwick/")) << "the README names the pinned folder";
    EXPECT_TRUE(text.contains("$XDG_DATA_HOME/Stashwick/"));
}

// The script builds into build/, the README's folder; the tests may run in any other build
// (build-asan, a CI folder), whose program lies at the same place inside it.
TEST(RunCommand, StartsTheProgramTheTestsRun)
{
    QFile script(QStringLiteral(STASHWICK_SOURCE_DIR "/tools/run-app.sh"));
    ASSERT_TRUE(script.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(script.readAll());
    const QString program = QDir(QStringLiteral(STASHWICK_BUILD_DIR)).relativeFilePath(STASHWICK_APP_PROGRAM);
    ASSERT_EQ(program, "bin/stashwick");
    EXPECT_TRUE(text.contains("cmake -S . -B build "));
    EXPECT_TRUE(text.contains("exec build/" + program + " \"$@\""));
}

} // namespace
} // namespace stashwick::test
