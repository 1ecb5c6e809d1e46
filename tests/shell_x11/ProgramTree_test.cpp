#include "menubar/TibbitClip.h"
#include "menubar/TibbitSheet.h"
#include "pipeline/WebViewModule.h"
#include "platform/ResourceLocator.h"
#include "tests/shell_x11/ProgramUnderTest.h"

#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QTextStream>
#include <gtest/gtest.h>

namespace stashwick::test {
namespace {

// What the program reads from beside itself at run time, where it looks for it.
TEST(ProgramTree, MascotSheetsAndTapSoundLieBesideTheProgram)
{
    const ResourceLocator resources(QDir::cleanPath(programFolder() + QStringLiteral("/../share/stashwick")));
    for (const TibbitClip clip : tibbit::kAllClips) {
        EXPECT_NO_THROW(TibbitFrames::load(clip, resources))
            << tibbit::sheetFileName(clip).toStdString() << " in " << resources.folder().toStdString();
    }
    QFile sound(resources.path(tibbit::kTapSoundFileName));
    ASSERT_TRUE(sound.open(QIODevice::ReadOnly)) << sound.fileName().toStdString();
    const QByteArray header = sound.read(12);
    EXPECT_TRUE(header.startsWith("RIFF") && header.endsWith("WAVE")) << "a WAVE file";
}

// The web views, which the program loads from beside itself when a page first needs one.
TEST(ProgramTree, WebViewModuleLiesBesideTheProgram)
{
    QLibrary module(SavePipeline::webViewModulePath(programFolder()));
    EXPECT_TRUE(module.resolve(SavePipeline::kWebViewModuleEntry)) << module.errorString().toStdString();
}

// The desktop's menu entry starts the installed program by name and shows the installed icon.
TEST(ProgramTree, DesktopEntryNamesTheInstalledProgramAndItsIcon)
{
    const auto prefix = installPrefix();
    if (!prefix)
        GTEST_SKIP() << "the build tree has no desktop entry; the installed-program test checks it";
    QFile entry(*prefix + QStringLiteral("/share/applications/stashwick.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly | QIODevice::Text)) << entry.fileName().toStdString();
    QHash<QString, QString> fields;
    QTextStream lines(&entry);
    while (!lines.atEnd()) {
        const QString line = lines.readLine();
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals > 0)
            fields.insert(line.left(equals), line.mid(equals + 1));
    }
    const QString program = fields.value(QStringLiteral("Exec")).section(QLatin1Char(' '), 0, 0);
    EXPECT_TRUE(QFileInfo(QDir(programFolder()).filePath(program)).isExecutable()) << program.toStdString();
    const QString icon = fields.value(QStringLiteral("Icon"));
    EXPECT_TRUE(QFileInfo::exists(*prefix + QStringLiteral("/share/icons/hicolor/scalable/apps/") + icon + ".svg"))
        << icon.toStdString();
}

} // namespace
} // namespace stashwick::test
