// The settings window: "General" (the save folder, playback, the save shortcut, opening at
// login, the library's size) and "About" (version, support mail, legal pages). Every row
// takes effect at once; Escape closes the window.
#pragma once

#include "platform/desktop/AutostartEntry.h"
#include "shell/AboutFacts.h"
#include "shell/AppServices.h"

#include <QWidget>
#include <functional>

class QCheckBox;
class QKeySequenceEdit;
class QLabel;
class QPushButton;

namespace stashwick {

class Workspace;

// The playback preferences the viewer reads, with the value an absent key stands for.
struct PlaybackSwitch {
    QString key;
    QString title;
    bool fallback;
};
const QList<PlaybackSwitch> &playbackSwitches();
// The "Library" row: "%1 items" and "· " with the total size.
QString libraryCountText(const LibrarySnapshot &library);
QString librarySizeText(const LibrarySnapshot &library);
// The line under the shortcut's recorder: what the desktop made of the combination; empty
// when it simply works, or none is set.
QString shortcutStatusText(const GlobalShortcut::Status &status);

class SettingsWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 520;
    // Builds for people working on the program add the "Debug" tab.
#ifdef STASHWICK_DEBUG_SETTINGS
    static constexpr bool kDebugTab = true;
#else
    static constexpr bool kDebugTab = false;
#endif
    // Asks for a folder; none when the user cancels.
    using FolderChooser = std::function<std::optional<QString>(const QString &startFolder)>;

    SettingsWindow(AppServices &services, Workspace &workspace, AutostartEntry autostart,
                   FolderChooser chooseFolder = {}, AboutFacts facts = AboutFacts::ofThisProgram(),
                   QWidget *parent = nullptr);

    void chooseFolder();
    void useDownloads();
    void setOpensAtLogin(bool opens);
    void refreshOpensAtLogin();
    void contactSupport();

signals:
    // No program takes mail links; the window shows "Mail Not Set Up".
    void mailUnavailable();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *generalTab();
    QWidget *aboutTab();
    QWidget *saveFolderSection();
    QWidget *playbackSection();
    QWidget *shortcutSection();
    QWidget *loginAndLibrarySection();
    void followSaveFolder();
    void followLibrary();
    void followShortcut();

    AppServices &m_services;
    Workspace &m_workspace;
    const AutostartEntry m_autostart;
    const FolderChooser m_chooseFolder;
    const AboutFacts m_facts;
    QLabel *m_folderIcon = nullptr;
    QLabel *m_folderName = nullptr;
    QPushButton *m_useDownloads = nullptr;
    QCheckBox *m_opensAtLogin = nullptr;
    QWidget *m_libraryRow = nullptr;
    QLabel *m_libraryCount = nullptr;
    QLabel *m_librarySize = nullptr;
    QKeySequenceEdit *m_shortcutRecorder = nullptr;
    QLabel *m_shortcutStatus = nullptr;
};

} // namespace stashwick
