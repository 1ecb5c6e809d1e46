// The media chooser opens in the user's videos folder, or at home when there is none: never in
// the folder the program happened to be started from.
#include "platform/desktop/DesktopFileChooser.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace stashwick {
namespace {

class ChooserHome : public testing::Test {
protected:
    ChooserHome() : m_home(qgetenv("HOME")), m_config(qgetenv("XDG_CONFIG_HOME"))
    {
        qputenv("HOME", home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
    }
    ~ChooserHome() override
    {
        qputenv("HOME", m_home);
        m_config.isNull() ? qunsetenv("XDG_CONFIG_HOME") : qputenv("XDG_CONFIG_HOME", m_config);
    }

    QTemporaryDir home;

private:
    QByteArray m_home;
    QByteArray m_config;
};

TEST_F(ChooserHome, OpensInTheVideosFolderElseAtHome)
{
    EXPECT_EQ(DesktopFileChooser::startFolder(), home.path()) << "no videos folder yet";
    ASSERT_TRUE(QDir(home.path()).mkdir("Videos"));
    EXPECT_EQ(DesktopFileChooser::startFolder(), home.path() + "/Videos");

    // A videos folder of the user's own naming.
    ASSERT_TRUE(QDir(home.path()).mkpath(".config"));
    ASSERT_TRUE(QDir(home.path()).mkdir("Clips"));
    QFile dirs(home.path() + "/.config/user-dirs.dirs");
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_VIDEOS_DIR=\"$HOME/Clips\"\n");
    dirs.close();
    EXPECT_EQ(DesktopFileChooser::startFolder(), home.path() + "/Clips");
}

} // namespace
} // namespace stashwick
