// The objects that live as long as the application: the model, the save folder, the tray
// saver, the mascot, the navigation state and the subtitles, built in that order. Nothing
// is connected, loaded or registered until the terms are accepted; start() then does it once.
#pragma once

#include "menubar/MenuBarTibbit.h"
#include "model/AppModel.h"
#include "model/MenuBarSave.h"
#include "model/SaveFolder.h"
#include "platform/Clipboard.h"
#include "platform/PreferencesStore.h"
#include "platform/Random.h"
#include "platform/ResourceLocator.h"
#include "platform/Scheduler.h"
#include "platform/SystemSound.h"
#include "platform/desktop/GlobalShortcut.h"
#include "viewer/SubtitleStore.h"
#include "viewer/speech/SpeechEngine.h"
#include "views/Presentation.h"

#include <QKeySequence>
#include <QObject>
#include <memory>

namespace stashwick {

class AppServices : public QObject {
    Q_OBJECT

public:
    // What the services are built over; every reference must outlive them.
    struct Parts {
        SavePipeline::Operations pipeline;
        PreferencesStore &defaults;
        Clipboard &clipboard;
        GlobalShortcut &shortcut;
        SystemSound &sound;
        Scheduler &scheduler;
        Random &random;
        // Where the mascot's sheets and tap sound are.
        ResourceLocator resources;
        SaveFolder::Revealer revealer;
        // The library, the save folder's record and the share inbox; see platform/AppFolders.
        QString appFolder;
        std::optional<QString> inboxRoot;
        // The user's Downloads folder when not the standard one (tests).
        std::optional<QString> downloads;
        // The desktop's reduce-motion choice; motion stays on when unset.
        MenuBarTibbit::MotionPreference reducesMotion;
        // The speech engine subtitles are made with.
        std::shared_ptr<SpeechEngine> speech;
        // Runs a read of the clipboard once the desktop lets the program read it, with the
        // activation token of the use that asks for it; unset, at once. (A Wayland desktop
        // hands the clipboard only to the program with the focus: see ClipboardFocus.)
        std::function<void(const QString &activationToken, std::function<void()> read)> whenClipboardReadable;
    };

    // The user's choice of the save shortcut, as portable key-sequence text; an empty text
    // means the user cleared it.
    static inline const QString kShortcutKey = QStringLiteral("shortcut.saveCopiedLink");

    explicit AppServices(Parts parts, QObject *parent = nullptr);
    ~AppServices() override;

    AppModel &model() { return m_model; }
    SaveFolder &saveFolder() { return m_saveFolder; }
    MenuBarSave &menuBar() { return m_menuBar; }
    MenuBarTibbit &tibbit() { return m_tibbit; }
    Presentation &presentation() { return m_presentation; }
    SubtitleStore &subtitles() { return m_subtitles; }
    PreferencesStore &defaults() { return m_parts.defaults; }
    Scheduler &scheduler() { return m_parts.scheduler; }
    Random &random() { return m_parts.random; }
    const ResourceLocator &resources() const { return m_parts.resources; }
    GlobalShortcut &shortcut() { return m_parts.shortcut; }
    const QString &appFolder() const { return m_parts.appFolder; }

    bool launchedAtLogin() const { return m_launchedAtLogin; }
    void setLaunchedAtLogin(bool launchedAtLogin) { m_launchedAtLogin = launchedAtLogin; }
    bool isStarted() const { return m_started; }

    // Connects the save folder, loads its record and the library, and registers the save
    // shortcut; only once, and only after the terms are accepted.
    void start();
    // The save shortcut was pressed: save the copied link, or beep when nothing was saved.
    // The token is the one the desktop gave with the press.
    void handleSaveShortcut(const QString &activationToken = {});

    // The shortcut in use: the user's choice, else Ctrl+Alt+S.
    QKeySequence saveShortcut() const;
    static QKeySequence defaultSaveShortcut();
    // Stores the user's choice and grabs it; false when it cannot be grabbed.
    bool setSaveShortcut(const QKeySequence &combination);

signals:
    void started();

private:
    static MenuBarSave::Model saverModel(AppModel &model);

    Parts m_parts;
    AppModel m_model;
    SaveFolder m_saveFolder;
    MenuBarSave m_menuBar;
    MenuBarTibbit m_tibbit;
    Presentation m_presentation;
    SubtitleStore m_subtitles;
    bool m_launchedAtLogin = false;
    bool m_started = false;
};

} // namespace stashwick
