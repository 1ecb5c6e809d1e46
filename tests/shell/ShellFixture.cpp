#include "tests/shell/ShellFixture.h"

#include "model/AppModel.h"
#include "net/LinkVideoError.h"
#include "shell/WindowPlacement.h"

#include <QCoreApplication>
#include <QDir>
#include <QWidget>

namespace stashwick::test {

ShellTest::ShellTest()
{
    QDir().mkpath(dir.filePath("runtime"));
    QDir().mkpath(dir.filePath("Downloads"));
}

ShellTest::~ShellTest()
{
    application.reset();
    // Let the model's finished work hand back its last results before the folder goes.
    QCoreApplication::processEvents();
}

Application &ShellTest::compose(bool desktopShortcut)
{
    auto fakeShortcut = desktopShortcut ? nullptr : std::make_unique<FakeShortcut>();
    shortcut = fakeShortcut.get();
    return compose(std::move(fakeShortcut));
}

Application &ShellTest::compose(std::unique_ptr<GlobalShortcut> shortcutLayer)
{
    Environment environment;
    environment.shortcut = std::move(shortcutLayer);
    environment.pipeline.inspect = [log = inspected, prepare = prepare](
                                       const SourceLink &link, const CancellationToken &) -> SavePipeline::Prepared {
        log->add(link);
        if (!prepare)
            throw LinkVideoError::unsupportedLink();
        return prepare(link);
    };
    environment.preview = preview;
    environment.appFolder = appFolder();
    environment.socketPath = socketPath();
    environment.programPath = dir.filePath("bin/stashwick");
    environment.autostartFolder = dir.filePath("config/autostart");
    environment.downloads = dir.filePath("Downloads");
    environment.readOnlyProbe = [this](const QString &path) { return readOnlyProbe(path); };
    environment.showLocationWarning = [this](const LocationWarning &warning) { locationWarnings << warning; };
    environment.showLibraryInUse = [this](const LocationWarning &warning) { libraryInUse << warning; };
    environment.askToOpenAnyway = [this](const LocationWarning &question) {
        askedToOpenAnyway << question;
        return opensAnyway;
    };
    environment.leaseSurroundings = leaseSurroundings;
    environment.showOutOfReach = [this](const LocationWarning &warning) { outOfReach << warning; };
    environment.clipboardNeedsFocus = clipboardNeedsFocus;
    environment.bringToFront = [this](QWidget &window, const QString &token) {
        broughtToFront << window.objectName() + QLatin1Char(':') + token;
        if (grantsActivation)
            bringToFront(window, token);
        else
            window.show();
    };
    auto fakeClipboard = std::make_unique<FakeClipboard>();
    fakeClipboard->text = std::nullopt;
    fakeClipboard->probable = false;
    clipboard = fakeClipboard.get();
    environment.clipboard = std::move(fakeClipboard);
    auto fakeSound = std::make_unique<FakeSound>();
    sound = fakeSound.get();
    environment.sound = std::move(fakeSound);
    auto fakeChooser = std::make_unique<FakeFileChooser>();
    fileChooser = fakeChooser.get();
    environment.fileChooser = std::move(fakeChooser);
    auto fakeWorkspace = std::make_unique<FakeWorkspace>();
    workspace = fakeWorkspace.get();
    environment.workspace = std::move(fakeWorkspace);
    // A bus of the test's own, or none: no tray host of the machine's session takes the icon.
    environment.trayDesktop =
        trayDesktop ? *trayDesktop : TrayDesktop{QDBusConnection(QStringLiteral("no bus")), true, false};
    environment.media = media;
    if (fakeTime) {
        auto fakeScheduler = std::make_unique<FakeScheduler>();
        scheduler = fakeScheduler.get();
        environment.scheduler = std::move(fakeScheduler);
    }
    application = composeApplication(std::move(environment));
    return *application;
}

void ShellTest::acceptTermsBeforeLaunch()
{
    PreferencesStore(QDir(appFolder()).filePath("preferences.json"))
        .setNumber(AppModel::kTermsAcceptedKey, 789000000.0);
}

} // namespace stashwick::test
