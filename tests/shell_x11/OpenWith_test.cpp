// "Open With…" on an X11 desktop without a portal. There Qt's own opener starts xdg-open and
// reports only that it started, whether or not any program takes the file. The desktop's
// answer comes from the real xdg-mime over XDG folders the test fills with the programs it
// installs; a stand-in xdg-open on the PATH records what it is handed and opens nothing.
#include "platform/desktop/PortalFileHandOff.h"
#include "tests/support/ScopedVariable.h"
#include "tests/support/TempDir.h"
#include "tests/support/dbus/PrivateBus.h"
#include "tests/support/widgets/WaitUntil.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace stashwick::test {
namespace {

class OpenWithOnX11 : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "no X display: Open With is tested under Xvfb (package xvfb)";
        if (QStandardPaths::findExecutable(QStringLiteral("xdg-mime")).isEmpty())
            GTEST_SKIP() << "xdg-mime (package xdg-utils) is missing: Open With is not tested on the desktop";
        if (bus.address().isEmpty())
            GTEST_SKIP() << "dbus-daemon did not start: Open With is not tested on the desktop";
        writeProgram(QStringLiteral("xdg-open"),
                     QStringLiteral("printf '%s\\n' \"$@\" > '%1.part' && mv '%1.part' '%1'\n").arg(opened));
        writeProgram(QStringLiteral("player"), QStringLiteral("exit 0\n"));
    }

    void writeProgram(const QString &name, const QString &body) const
    {
        const QString script =
            dir.write(QStringLiteral("bin/") + name, (QStringLiteral("#!/bin/sh\n") + body).toUtf8());
        QFile::setPermissions(script, QFile::ReadOwner | QFile::ExeOwner);
    }
    // The player, installed as the desktop installs a program: by a desktop entry naming the
    // types it opens.
    void installPlayerFor(const QString &mimeType) const
    {
        dir.write(QStringLiteral("data/applications/player.desktop"),
                  QStringLiteral("[Desktop Entry]\nType=Application\nName=Player\nExec=player %f\nMimeType=%1;\n")
                      .arg(mimeType)
                      .toUtf8());
    }
    QByteArray folder(const QString &name) const
    {
        dir.write(name + QStringLiteral("/.keep"), {});
        return QFile::encodeName(dir.filePath(name));
    }
    // The system's types of files, and none of its programs.
    QByteArray systemFileTypes() const
    {
        const QString types = QStandardPaths::locate(QStandardPaths::GenericDataLocation, QStringLiteral("mime"),
                                                     QStandardPaths::LocateDirectory);
        const QByteArray shared = folder(QStringLiteral("shared"));
        QFile::link(types, dir.filePath(QStringLiteral("shared/mime")));
        return shared;
    }

    TempDir dir;
    PrivateBus bus;
    const QString opened = dir.filePath(QStringLiteral("xdg-open.arguments"));
    const QString video = dir.write(QStringLiteral("library/clip one.mp4"), "bytes");
    // Only the test's folders are the desktop's: no session names a desktop whose own tools
    // would answer instead of xdg-mime's search of them.
    ScopedVariable path{"PATH", folder(QStringLiteral("bin")) + ':' + qgetenv("PATH")};
    ScopedVariable dataHome{"XDG_DATA_HOME", folder(QStringLiteral("data"))};
    ScopedVariable dataDirs{"XDG_DATA_DIRS", folder(QStringLiteral("data")) + ':' + systemFileTypes()};
    ScopedVariable configHome{"XDG_CONFIG_HOME", folder(QStringLiteral("config"))};
    ScopedVariable configDirs{"XDG_CONFIG_DIRS", folder(QStringLiteral("config"))};
    ScopedVariable desktop{"XDG_CURRENT_DESKTOP", QByteArray()};
    ScopedVariable kdeSession{"KDE_FULL_SESSION", QByteArray()};
    ScopedVariable session{"DESKTOP_SESSION", QByteArray()};
    ScopedVariable sessionBus{"DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8()};
};

TEST_F(OpenWithOnX11, TheFileGoesToTheDesktopsOpenerOnlyWhenAProgramOpensItsType)
{
    const struct {
        const char *desktop;
        const char *playerOpens;
        bool opensTheFile;
    } cases[] = {
        {"a player for the file's type", "video/mp4", true},
        {"a program only for other types", "image/jpeg", false},
    };
    for (const auto &test : cases) {
        installPlayerFor(QString::fromLatin1(test.playerOpens));
        QFile::remove(opened);
        QList<PortalFileHandOff::Failure> failures;
        PortalFileHandOff hand(
            bus.connect(QString::fromLatin1(test.desktop)),
            [&failures](const PortalFileHandOff::Failure &failure) { failures << failure; },
            dir.filePath(QStringLiteral("staging")));
        hand.openWith(video);
        // Without a program the user is told; the file would go to the opener before that.
        ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(opened) || !failures.isEmpty(); })) << test.desktop;
        EXPECT_EQ(QFileInfo::exists(opened), test.opensTheFile) << test.desktop;
        if (test.opensTheFile) {
            EXPECT_EQ(dir.read(QStringLiteral("xdg-open.arguments")), (video + QLatin1Char('\n')).toUtf8());
            EXPECT_TRUE(failures.isEmpty()) << test.desktop;
        } else {
            ASSERT_EQ(failures.size(), 1) << test.desktop;
            EXPECT_EQ(failures[0].title, QStringLiteral("Couldn't Open the File"));
            EXPECT_EQ(failures[0].message, QStringLiteral("No program on this computer opens this kind of file."));
        }
    }
}

} // namespace
} // namespace stashwick::test
