/*
 * Builds the settings window's tabs and keeps their rows in step with the services behind them.
 * The constructor builds the tabs first, which creates the labels and boxes held as members, then
 * connects the change signals and runs the follow methods once, so a first value and a later one
 * take the same path. The shortcut section does this for itself, since its widgets exist only
 * where a shortcut is available. Clicks go straight to a service, the preferences or the login
 * entry, and the login box is then read back from its entry instead of trusting the click.
 */
#include "shell/SettingsWindow.h"

#include "platform/Workspace.h"
#include "shell/DebugSettings.h"
#include "shell/ShortcutRecorder.h"
#include "views/LegalPages.h"
#include "views/Palette.h"
#include "views/ShellStyle.h"
#include "views/SummaryLines.h"
#include "views/SymbolIcons.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <numeric>

namespace stashwick {

namespace {

QLabel *footer(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setFont(ShellStyle::font(ShellStyle::Role::Caption));
    ShellStyle::setTextColour(label, Palette::secondaryText());
    return label;
}

// One group of rows with an optional header and footer.
QGroupBox *section(const QString &header, QLayout *rows, const QString &footerText = {})
{
    auto *box = new QGroupBox(header);
    auto *layout = new QVBoxLayout(box);
    // The section builders create most row widgets without a parent; adding their layout to the
    // box's own makes the box their parent and so their owner.
    layout->addLayout(rows);
    if (!footerText.isEmpty())
        layout->addWidget(footer(footerText, box));
    return box;
}

// The chooser used when the constructor is given none. A dialog accepted with nothing selected
// counts as cancelled, so a caller that gets a value has a path to work with.
std::optional<QString> askForFolder(const QString &startFolder)
{
    QFileDialog dialog(nullptr, QString(), startFolder);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Choose"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

} // namespace

// The list's order is the order of the check boxes. Each key serves twice, as the name of the
// preference and as the object name of its box, so renaming one loses the stored choice and
// changes how the box is found.
const QList<PlaybackSwitch> &playbackSwitches()
{
    static const QList<PlaybackSwitch> switches{
        {QStringLiteral("player.autoReplay"), QStringLiteral("Auto Replay"), true},
        {QStringLiteral("player.playNext"), QStringLiteral("Play Next"), false},
        {QStringLiteral("player.showSubtitles"), QStringLiteral("Show Subtitles"), true},
    };
    return switches;
}

QString libraryCountText(const LibrarySnapshot &library)
{
    return countedNoun(library.items.size(), QStringLiteral("item"), QStringLiteral("items"));
}

// Waiting and Failed give a text whatever else the status holds; Bound gives one only when the
// desktop names the combination it set. A problem of "in use" reads "Not set: in use". An empty
// result makes followShortcut hide the line.
QString shortcutStatusText(const GlobalShortcut::Status &status)
{
    using State = GlobalShortcut::State;
    switch (status.state) {
    case State::Waiting: return QStringLiteral("Waiting for your desktop to set the shortcut…");
    case State::Failed: return QStringLiteral("Not set: %1").arg(status.problem);
    case State::Bound:
        return status.boundAs.isEmpty() ? QString() : QStringLiteral("Your desktop set it to %1.").arg(status.boundAs);
    case State::Off: return {};
    }
    return {};
}

QString librarySizeText(const LibrarySnapshot &library)
{
    // The start value sets the type of the running sum, so it has to be 64 bits wide: two items of
    // 1,500,000,000 bytes make 3,000,000,000, more than a 32-bit int holds. An empty library adds
    // up to 0.
    const std::int64_t total =
        std::accumulate(library.items.cbegin(), library.items.cend(), std::int64_t{0},
                        [](std::int64_t sum, const SavedItem &item) { return sum + item.byteCount; });
    return QStringLiteral("\u00B7 ") + byteCountText(total);
}

SettingsWindow::SettingsWindow(AppServices &services, Workspace &workspace, AutostartEntry autostart,
                               FolderChooser chooseFolder, AboutFacts facts, QWidget *parent)
    : QWidget(parent, Qt::Window), m_services(services), m_workspace(workspace), m_autostart(std::move(autostart)),
      m_chooseFolder(chooseFolder ? std::move(chooseFolder) : askForFolder), m_facts(std::move(facts))
{
    setObjectName(QStringLiteral("settingsWindow"));
    setWindowTitle(QStringLiteral("Stashwick Settings"));
    setFixedWidth(kWidth);
    setAutoFillBackground(true);
    // The tabs come before the connections and the follow calls below, which write through member
    // pointers that are null until generalTab has run.
    auto *tabs = new QTabWidget(this);
    tabs->addTab(generalTab(), symbolIcon(Symbol::Gearshape), QStringLiteral("General"));
    tabs->addTab(aboutTab(), symbolIcon(Symbol::InfoCircle), QStringLiteral("About"));
    // A plain condition on a constant, so the debug tab's code has to compile in builds that leave
    // the tab out too.
    if (kDebugTab)
        tabs->addTab(new DebugSettings(services.model()), QStringLiteral("Debug"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tabs);

    connect(&services.saveFolder(), &SaveFolder::changed, this, &SettingsWindow::followSaveFolder);
    // Either signal runs the same method, which reads the whole state again, so the order in which
    // loading and contents are reported doesn't matter.
    for (const auto signal : {&AppModel::libraryChanged, &AppModel::isLibraryLoadedChanged})
        connect(&services.model(), signal, this, &SettingsWindow::followLibrary);
    // The signals tell only of later changes; these calls fill the rows with what holds now.
    followSaveFolder();
    followLibrary();
    refreshOpensAtLogin();
}

QWidget *SettingsWindow::generalTab()
{
    auto *tab = new QWidget;
    auto *layout = new QVBoxLayout(tab);
    layout->addWidget(saveFolderSection());
    layout->addWidget(playbackSection());
    layout->addWidget(shortcutSection());
    layout->addWidget(loginAndLibrarySection());
    layout->addStretch();
    return tab;
}

// Leaves the icon and the name empty and the Use Downloads button as created; followSaveFolder
// fills them in and decides whether the button shows.
QWidget *SettingsWindow::saveFolderSection()
{
    auto *rows = new QFormLayout;
    auto *folder = new QWidget;
    auto *folderLayout = new QHBoxLayout(folder);
    folderLayout->setContentsMargins(0, 0, 0, 0);
    folderLayout->setSpacing(6);
    m_folderIcon = new QLabel(folder);
    m_folderName = new QLabel(folder);
    m_folderName->setObjectName(QStringLiteral("saveFolderName"));
    folderLayout->addWidget(m_folderIcon);
    folderLayout->addWidget(m_folderName, 1);
    rows->addRow(QStringLiteral("Save Folder"), folder);

    auto *buttons = new QHBoxLayout;
    auto *choose = new QPushButton(QStringLiteral("Choose…"));
    choose->setObjectName(QStringLiteral("chooseFolder"));
    connect(choose, &QPushButton::clicked, this, &SettingsWindow::chooseFolder);
    m_useDownloads = new QPushButton(QStringLiteral("Use Downloads"));
    m_useDownloads->setObjectName(QStringLiteral("useDownloads"));
    connect(m_useDownloads, &QPushButton::clicked, this, &SettingsWindow::useDownloads);
    buttons->addWidget(choose);
    buttons->addWidget(m_useDownloads);
    buttons->addStretch();
    rows->addRow(buttons);
    return section({}, rows,
                   QStringLiteral("A copy of every save lands here. Stashwick keeps its own in your Library."));
}

QWidget *SettingsWindow::playbackSection()
{
    auto *rows = new QVBoxLayout;
    PreferencesStore &defaults = m_services.defaults();
    for (const PlaybackSwitch &entry : playbackSwitches()) {
        auto *toggle = new QCheckBox(entry.title);
        toggle->setObjectName(entry.key);
        // Set before the connection is made, so showing a fallback doesn't write it to the
        // preferences: a key stays absent until its box is first toggled.
        toggle->setChecked(defaults.boolean(entry.key).value_or(entry.fallback));
        // The key is copied into the handler, but the preferences are held by reference, so the
        // services have to outlive this window.
        connect(toggle, &QCheckBox::toggled, this,
                [&defaults, key = entry.key](bool on) { defaults.setBoolean(key, on); });
        rows->addWidget(toggle);
    }
    return section(QStringLiteral("Video Playback"), rows,
                   QStringLiteral("Auto Replay plays a video again when it ends. Play Next moves on to the next item "
                                  "instead."));
}

QWidget *SettingsWindow::shortcutSection()
{
    auto *rows = new QFormLayout;
    GlobalShortcut &shortcut = m_services.shortcut();
    // Returning here leaves the recorder and status pointers null. followShortcut uses both
    // unchecked, so it is connected and called only further down, once they exist.
    if (!shortcut.isAvailable()) {
        auto *unavailable = new QLabel(QStringLiteral("Not available on this display"));
        unavailable->setObjectName(QStringLiteral("shortcutUnavailable"));
        ShellStyle::setTextColour(unavailable, Palette::secondaryText());
        rows->addRow(QStringLiteral("Save Copied Link"), unavailable);
        return section({}, rows,
                       QStringLiteral("This desktop doesn't let programs use a shortcut of their own in other apps."));
    }
    auto *recorder = new ShortcutRecorder(m_services.saveShortcut());
    m_shortcutRecorder = recorder;
    recorder->setObjectName(QStringLiteral("shortcutRecorder"));
    recorder->setClearButtonEnabled(true);
    useDrawnClearButton(*recorder);
    // The recorder emits this only when the shortcut differs from the one it kept, so leaving the
    // field with the same keys sets nothing again. An empty sequence arrives when the shortcut was
    // cleared.
    connect(recorder, &ShortcutRecorder::chosen, this,
            [this](const QKeySequence &shortcut) { m_services.setSaveShortcut(shortcut); });
    rows->addRow(QStringLiteral("Save Copied Link"), recorder);
    m_shortcutStatus = new QLabel;
    m_shortcutStatus->setObjectName(QStringLiteral("shortcutStatus"));
    m_shortcutStatus->setWordWrap(true);
    rows->addRow(m_shortcutStatus);
    // The desktop answers in its own time, perhaps after asking the user.
    connect(&shortcut, &GlobalShortcut::statusChanged, this, &SettingsWindow::followShortcut);
    followShortcut();
    return section({}, rows, QStringLiteral("Press this shortcut in any app to save the link you copied."));
}

// Reads the status anew instead of taking it from the signal, so it also serves for the first
// fill. It needs the recorder and the status label to exist.
void SettingsWindow::followShortcut()
{
    const GlobalShortcut::Status status = m_services.shortcut().status();
    const QString said = shortcutStatusText(status);
    m_shortcutStatus->setText(said);
    m_shortcutStatus->setVisible(!said.isEmpty());
    // A tool that holds the label open reads its accessible name, which changes with its own
    // event; and the recorder, where the focus is, says what became of its keys.
    m_shortcutStatus->setAccessibleName(said);
    m_shortcutRecorder->setAccessibleDescription(said);
    // The colour is set for each status, so a warning left by a failed attempt goes away when the
    // next one is waiting or bound.
    ShellStyle::setTextColour(m_shortcutStatus, status.state == GlobalShortcut::State::Failed
                                                    ? Palette::warning()
                                                    : Palette::secondaryText());
}

QWidget *SettingsWindow::loginAndLibrarySection()
{
    auto *rows = new QFormLayout;
    m_opensAtLogin = new QCheckBox(QStringLiteral("Open at Login"));
    m_opensAtLogin->setObjectName(QStringLiteral("opensAtLogin"));
    // Connected to clicked, not toggled: refreshOpensAtLogin sets the box from code, which emits
    // toggled but not clicked. With toggled, an enable that didn't take would uncheck the box and
    // so call setOpensAtLogin(false) as well.
    connect(m_opensAtLogin, &QCheckBox::clicked, this, &SettingsWindow::setOpensAtLogin);
    rows->addRow(m_opensAtLogin);
    m_libraryRow = new QWidget;
    auto *libraryLayout = new QHBoxLayout(m_libraryRow);
    libraryLayout->setContentsMargins(0, 0, 0, 0);
    libraryLayout->setSpacing(4);
    m_libraryCount = new QLabel(m_libraryRow);
    m_libraryCount->setObjectName(QStringLiteral("libraryCount"));
    m_librarySize = new QLabel(m_libraryRow);
    m_librarySize->setObjectName(QStringLiteral("librarySize"));
    libraryLayout->addWidget(new QLabel(QStringLiteral("Library"), m_libraryRow));
    libraryLayout->addStretch();
    libraryLayout->addWidget(m_libraryCount);
    libraryLayout->addWidget(m_librarySize);
    rows->addRow(m_libraryRow);
    return section({}, rows);
}

QWidget *SettingsWindow::aboutTab()
{
    auto *tab = new QWidget;
    auto *layout = new QVBoxLayout(tab);
    auto *versionRows = new QFormLayout;
    auto *version = new QLabel(versionText(m_facts));
    version->setObjectName(QStringLiteral("versionText"));
    version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    versionRows->addRow(QStringLiteral("Stashwick"), version);
    layout->addWidget(section({}, versionRows));

    auto *buttons = new QVBoxLayout;
    // The array lives only until this method returns; connect keeps its own copy of each function,
    // so the buttons go on working after that.
    const struct {
        const char *name;
        QString title;
        std::function<void()> action;
    } actions[] = {
        {"contactSupport", QStringLiteral("Contact Support"), [this] { contactSupport(); }},
        {"privacy", QStringLiteral("Privacy"), [this] { m_workspace.openUrl(legalPageUrl(true)); }},
        {"terms", QStringLiteral("Terms"), [this] { m_workspace.openUrl(legalPageUrl(false)); }},
    };
    for (const auto &action : actions) {
        auto *button = new QPushButton(action.title);
        button->setObjectName(QLatin1String(action.name));
        connect(button, &QPushButton::clicked, this, action.action);
        buttons->addWidget(button, 0, Qt::AlignLeft);
    }
    layout->addWidget(section({}, buttons));
    layout->addStretch();
    // The alert hangs on the signal, not on contactSupport, so other listeners can learn of the
    // same failure.
    connect(this, &SettingsWindow::mailUnavailable, this, [this] {
        auto *alert = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("Mail Not Set Up"),
                                      mailNotSetUpMessage(kSupportAddress), QMessageBox::Ok, this);
        alert->setIconPixmap(symbolIcon(Symbol::InfoCircle, Palette::accent()).pixmap(48, 48));
        alert->setObjectName(QStringLiteral("mailNotSetUp"));
        alert->setAttribute(Qt::WA_DeleteOnClose);
        // Opened without waiting for an answer: open returns at once, and the alert deletes itself
        // when closed.
        alert->open();
    });
    return tab;
}

// The login entry has no change signal connected here, so it is read again at each showing to pick
// up a change made while the window was hidden.
void SettingsWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refreshOpensAtLogin();
}

// Gets only the keys the focused widget left unhandled. Escape in the shortcut recorder ends the
// recording there, so it takes a second Escape to close the window.
void SettingsWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Cancel)) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The chooser starts at the current folder, and no answer leaves that folder as it is. The row
// isn't updated here; it follows the save folder's changed signal.
void SettingsWindow::chooseFolder()
{
    if (const auto folder = m_chooseFolder(m_services.saveFolder().folder()))
        m_services.saveFolder().choose(*folder);
}

void SettingsWindow::useDownloads()
{
    // The stored choice has to be gone before the reload, which is meant to settle on a folder
    // without it.
    m_services.defaults().remove(SaveFolder::kFolderKey);
    m_services.saveFolder().reload();
}

void SettingsWindow::setOpensAtLogin(bool opens)
{
    if (opens)
        m_autostart.enable();
    else
        m_autostart.disable();
    // The box shows what the entry says, not what was clicked: if enabling had no effect, the
    // check mark goes away again.
    refreshOpensAtLogin();
}

void SettingsWindow::refreshOpensAtLogin()
{
    m_opensAtLogin->setChecked(m_autostart.isEnabled());
}

void SettingsWindow::contactSupport()
{
    // The callback holds a guarded pointer, so if it runs after the window is destroyed it does
    // nothing.
    m_workspace.openMail(supportMailUrl(kSupportAddress, diagnostics(m_facts)), [window = QPointer(this)] {
        if (window)
            emit window->mailUnavailable();
    });
}

void SettingsWindow::followSaveFolder()
{
    const SaveFolder &saveFolder = m_services.saveFolder();
    const QFileInfo folder(saveFolder.folder());
    m_folderIcon->setPixmap(symbolIcon(Symbol::Folder).pixmap(16, 16));
    // A path that ends in a slash has no file name: "/data/Clips" shows as "Clips", while the root
    // folder shows as "/" instead of an empty label.
    m_folderName->setText(folder.fileName().isEmpty() ? folder.absoluteFilePath() : folder.fileName());
    m_useDownloads->setVisible(saveFolder.isCustom());
}

void SettingsWindow::followLibrary()
{
    const AppModel &model = m_services.model();
    // Hidden until the library is loaded, so one not read yet doesn't pass for an empty one. The
    // texts are set either way and are ready when the row appears.
    m_libraryRow->setVisible(model.isLibraryLoaded());
    m_libraryCount->setText(libraryCountText(model.library()));
    m_librarySize->setText(librarySizeText(model.library()));
}

} // namespace stashwick
