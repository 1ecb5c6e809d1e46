// The running application: its platform layers, the shared services, the tray item and the
// settings window, and what happens at launch. Built by composeApplication(), which main()
// calls with the live pipeline and tests call with fakes and temporary folders.
#pragma once

#include "core/LibraryLease.h"
#include "platform/Clipboard.h"
#include "platform/FileChooser.h"
#include "platform/FileHandOff.h"
#include "platform/PreferencesStore.h"
#include "platform/Random.h"
#include "platform/Scheduler.h"
#include "platform/SystemSound.h"
#include "platform/Workspace.h"
#include "platform/desktop/GlobalShortcut.h"
#include "platform/instance/InstanceChannel.h"
#include "shell/AppServices.h"
#include "shell/LocationCheck.h"
#include "shell/TrayItem.h"
#include "viewer/MediaModule.h"
#include "viewer/SubtitleStoreSource.h"
#include "viewer/speech/SpeechEngine.h"
#include "views/PreviewCover.h"

#include <QStringList>
#include <memory>
#include <optional>

namespace stashwick {

class ClipboardFocus;
class LibraryWindow;
class MenuCommands;
class SettingsWindow;
class SharedLinkIntake;

// Where the application keeps and finds things, and the parts tests replace.
struct Environment {
    SavePipeline::Operations pipeline;
    // The folder of the library, the preferences and the share inbox.
    QString appFolder;
    QString socketPath;
    QString programPath;
    QString autostartFolder;
    std::optional<QString> downloads;
    // The mascot's sheets and sound; by default installed beside the program.
    std::optional<QString> resourceFolder;
    ReadOnlyProbe readOnlyProbe = mountIsReadOnly;
    // What the library's lease learns from the system; none takes the system's own.
    std::optional<LibraryLease::Surroundings> leaseSurroundings;
    // Shows the location warning; by default a modal alert.
    std::function<void(const LocationWarning &)> showLocationWarning;
    // Says why this copy does not run on the library: another copy uses it where the two
    // cannot take turns. By default a modal alert.
    std::function<void(const LocationWarning &)> showLibraryInUse;
    // Asks whether to open the library anyway where another copy used it and whether it still
    // does cannot be found out from here; true when the person opens it. By default a modal
    // question.
    std::function<bool(const LocationWarning &)> askToOpenAnyway;
    // Says that a copy already runs where this start cannot reach it; by default on the
    // error output and in a modal alert.
    std::function<void(const LocationWarning &)> showOutOfReach;
    // Each null pointer takes the desktop's own layer.
    std::unique_ptr<Clipboard> clipboard;
    std::unique_ptr<GlobalShortcut> shortcut;
    std::unique_ptr<SystemSound> sound;
    std::unique_ptr<Workspace> workspace;
    std::unique_ptr<FileHandOff> handOff;
    std::unique_ptr<Scheduler> scheduler;
    std::unique_ptr<Random> random;
    // The players and the sound files' output; none takes the media module beside the program.
    std::optional<MediaParts> media;
    // Null takes PocketSphinx with the installed models.
    std::shared_ptr<SpeechEngine> speech;
    // Asks for a file to import ("Add File…" in the menu and the save sheet).
    std::unique_ptr<FileChooser> fileChooser;
    // The cover picture of a prepared save, for the panel and the save sheet; none leaves
    // the covers with their plain fill.
    PreviewCover::Preview preview;
    // Where the tray icon may go; none takes the session's own.
    std::optional<TrayDesktop> trayDesktop;
    // Brings a window of the program in front, with the activation token that lets the
    // desktop do so (empty when none); none takes bringToFront().
    std::function<void(QWidget &window, const QString &activationToken)> bringToFront;
    // Whether only the program with the focus may read the clipboard, as in a Wayland
    // session; none takes the session's own.
    std::optional<bool> clipboardNeedsFocus;

    // The user's folders, this program and the desktop's layers, around `pipeline`.
    static Environment ofThisUser(SavePipeline::Operations pipeline);
};

class Application : public QObject {
    Q_OBJECT

public:
    // OutOfReach: another copy runs, but this start could not hand over to it.
    enum class Launch { Running, HandedOver, Refused, OutOfReach };

    explicit Application(Environment environment, QObject *parent = nullptr);
    ~Application() override;

    // Launch: note a login launch, hand over to a copy already running (or say that it runs
    // out of this start's reach), refuse to run where another copy uses the library beyond
    // this one's locks (through another mount of a network folder), else set the dark look,
    // start the updater and the services, show the tray item and the library window.
    Launch finishLaunching(const QStringList &arguments);

    AppServices &services() { return *m_services; }
    TrayItem &tray() { return *m_tray; }
    const Environment &environment() const { return m_environment; }
    void openSettings();
    SettingsWindow *settingsWindow() const { return m_settings.get(); }
    // Opens the window "library", or brings it forward; built on first use. The token, from
    // whoever asked, lets the desktop bring it in front.
    void openLibrary(const QString &activationToken = {});
    LibraryWindow *libraryWindow() const { return m_library.get(); }
    // The application is opened again while it runs (another start): the library window
    // when none of its windows is on screen, else the windows shown come forward. The token
    // the launcher gave the other start lets the desktop bring them in front.
    void reopen(const QString &activationToken = {});

private:
    AppServices::Parts servicesParts();
    // Hands the start to the copy that runs, or says that it cannot; Running where that copy
    // quit meanwhile and this one took its place.
    Launch handOver();
    void showTrayItem();
    // The library window with its menu commands and the parts it builds its panes from.
    void buildLibrary();
    std::unique_ptr<MenuCommands> makeMenuCommands();
    QWidget *makeAgreement(QWidget *parent);
    QWidget *makeItemViewer(QWidget *parent);
    QWidget *makeLinkSheet(QWidget *parent);
    void answer(InstanceChannel::Request request, const QString &activationToken);
    void checkLocation();
    // The library and settings windows, those built so far.
    QList<QWidget *> windows() const;
    // Takes the library's lease; false when another copy uses the library where this one's
    // locks do not reach it, which the user is then told.
    bool leaseTheLibrary();

    Environment m_environment;
    PreferencesStore m_defaults;
    // Made before the services so that it goes after them: the lock that marks the running
    // copy is let go only after the model, which tells its work to stop as it goes.
    InstanceChannel m_channel;
    // Held from the launch until after the services, whose model may still write as it goes
    // and settles it as the library loads.
    std::shared_ptr<LibraryLease> m_lease;
    // Where only the program with the focus reads the clipboard: what gives it the focus.
    std::unique_ptr<ClipboardFocus> m_clipboardFocus;
    std::unique_ptr<AppServices> m_services;
    std::unique_ptr<SharedLinkIntake> m_sharedLinks;
    std::unique_ptr<TrayItem> m_tray;
    std::unique_ptr<SettingsWindow> m_settings;
    std::unique_ptr<MenuCommands> m_commands;
    std::unique_ptr<SubtitleStoreSource> m_subtitleSource;
    std::unique_ptr<LibraryWindow> m_library;
};

// The one place the application is put together.
std::unique_ptr<Application> composeApplication(Environment environment);

} // namespace stashwick
