#include "shell/Application.h"

#include "library/ItemGridView.h"
#include "library/LibraryWindow.h"
#include "menubar/AddLinkSheet.h"
#include "menubar/FileImport.h"
#include "model/FailureMessages.h"
#include "platform/AppFolders.h"
#include "platform/EventLoopScheduler.h"
#include "platform/desktop/AutostartEntry.h"
#include "platform/desktop/DesktopFileChooser.h"
#include "platform/desktop/DesktopGlobalShortcut.h"
#include "platform/desktop/DesktopSound.h"
#include "platform/desktop/DesktopWorkspace.h"
#include "platform/desktop/PortalFileHandOff.h"
#include "platform/desktop/SystemClipboard.h"
#include "shell/ClipboardFocus.h"
#include "shell/MenuCommands.h"
#include "shell/SettingsWindow.h"
#include "shell/SharedLinkIntake.h"
#include "shell/WindowPlacement.h"
#include "viewer/ItemViewer.h"
#include "viewer/MediaModule.h"
#include "viewer/speech/pocketsphinx/PocketSphinxEngine.h"
#include "views/AgreementCard.h"
#include "views/Palette.h"
#include "views/ShellStyle.h"
#include "views/SymbolIcons.h"

#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

namespace stashwick {

namespace {

void showModalWarning(const LocationWarning &warning)
{
    QMessageBox alert(QMessageBox::NoIcon, warning.title, warning.message, QMessageBox::Ok);
    alert.setIconPixmap(symbolIcon(Symbol::ExclamationmarkTriangle, Palette::warning()).pixmap(48, 48));
    alert.exec();
}

LocationWarning libraryInUseWarning(const LibraryInUseElsewhere &elsewhere)
{
    const QString where = whereCopyRuns(elsewhere.computer(), elsewhere.onThisComputer());
    if (elsewhere.mayHaveEnded())
        return {QStringLiteral("Is Stashwick Still Open Elsewhere?"),
                QStringLiteral("Stashwick was open %1 with this library, and from here it can't be told whether "
                               "it still is. Two copies that change one library lose each other's changes: if "
                               "it's still open there, quit it there first. Open the library here only once "
                               "Stashwick isn't open there any more.")
                    .arg(where)};
    return {QStringLiteral("Stashwick Is Using This Library Elsewhere"),
            QStringLiteral("Stashwick is already open %1 with this library, and the two can't take turns "
                           "with it over this folder, so this copy won't open it. Quit Stashwick there, then "
                           "open it here again.")
                .arg(where)};
}

// Asks whether to open the library over a copy that may have ended; true when the person does.
bool askToOpenAnyway(const LocationWarning &question)
{
    QMessageBox alert(QMessageBox::NoIcon, question.title, question.message, QMessageBox::NoButton);
    alert.setIconPixmap(symbolIcon(Symbol::ExclamationmarkTriangle, Palette::warning()).pixmap(48, 48));
    QPushButton *openHere = alert.addButton(QStringLiteral("Open Here"), QMessageBox::DestructiveRole);
    alert.setDefaultButton(alert.addButton(QStringLiteral("Don't Open"), QMessageBox::RejectRole));
    alert.exec();
    return alert.clickedButton() == openHere;
}

// An alert over the window the user acts in, which closes itself.
void openAlert(const QString &name, const QString &title, const QString &message, const QPixmap &icon)
{
    auto *alert = new QMessageBox(QMessageBox::NoIcon, title, message, QMessageBox::Ok, QApplication::activeWindow());
    alert->setObjectName(name);
    alert->setIconPixmap(icon);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->open();
}

// A file handed to the desktop's other programs reached none: say what stopped it.
void tellHandOffFailed(const PortalFileHandOff::Failure &failure)
{
    openAlert(QStringLiteral("handOffFailed"), failure.title, failure.message,
              symbolIcon(Symbol::ExclamationmarkTriangle, Palette::warning()).pixmap(48, 48));
}

// A file handed to the desktop that it has not answered for yet: a note that says so, which
// goes with the answer, and a way to stop waiting.
std::function<void()> showHandOffWaiting(const QString &message, std::function<void()> stop)
{
    auto *note = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("Waiting for Your Desktop"), message,
                                 QMessageBox::NoButton, QApplication::activeWindow());
    note->setObjectName(QStringLiteral("handOffWaiting"));
    note->setIconPixmap(symbolIcon(Symbol::Clock, Palette::secondaryText()).pixmap(48, 48));
    note->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton *stopWaiting = note->addButton(QStringLiteral("Stop Waiting"), QMessageBox::RejectRole);
    QObject::connect(stopWaiting, &QPushButton::clicked, note, [stop = std::move(stop)] { stop(); });
    note->setWindowModality(Qt::NonModal);
    note->show();
    return [note = QPointer(note)] {
        if (note)
            note->close();
    };
}

// Fills each layer the environment leaves empty with the desktop's own, and a missing
// cover preview with one that has no picture.
Environment withDesktopLayers(Environment environment)
{
    if (!environment.clipboard)
        environment.clipboard =
            std::make_unique<SystemClipboard>(QGuiApplication::clipboard(), DesktopSession::current().wayland);
    if (!environment.shortcut)
        environment.shortcut = desktopGlobalShortcut(DesktopSession::current(), QDBusConnection::sessionBus());
    if (!environment.media)
        environment.media = mediaModuleParts(mediaModulePath(QCoreApplication::applicationDirPath()));
    if (!environment.sound)
        environment.sound = std::make_unique<DesktopSound>(environment.media->playSound);
    if (!environment.workspace)
        environment.workspace = std::make_unique<DesktopWorkspace>();
    if (!environment.handOff)
        environment.handOff =
            std::make_unique<PortalFileHandOff>(QDBusConnection::sessionBus(), tellHandOffFailed,
                                                PortalFileHandOff::defaultStagingFolder(), showHandOffWaiting);
    if (!environment.scheduler)
        environment.scheduler = std::make_unique<EventLoopScheduler>();
    if (!environment.random)
        environment.random = std::make_unique<SystemRandom>();
    if (!environment.fileChooser)
        environment.fileChooser = std::make_unique<DesktopFileChooser>();
    if (!environment.bringToFront)
        environment.bringToFront = [](QWidget &window, const QString &token) { bringToFront(window, token); };
    if (!environment.resourceFolder)
        environment.resourceFolder = ResourceLocator::besideProgram().folder();
    if (!environment.preview)
        environment.preview = [](const SavePipeline::Prepared &,
                                 const CancellationToken &) -> std::optional<QByteArray> { return std::nullopt; };
    if (!environment.showLocationWarning)
        environment.showLocationWarning = showModalWarning;
    if (!environment.showLibraryInUse)
        environment.showLibraryInUse = showModalWarning;
    if (!environment.askToOpenAnyway)
        environment.askToOpenAnyway = askToOpenAnyway;
    if (!environment.showOutOfReach)
        environment.showOutOfReach = [](const LocationWarning &warning) {
            std::fprintf(stderr, "stashwick: %s\n", qUtf8Printable(warning.message));
            showModalWarning(warning);
        };
    return environment;
}

// No program said that it showed the file the user asked to see: say so, and where the file is.
void tellRevealUnconfirmed(const QString &path)
{
    openAlert(QStringLiteral("revealUnconfirmed"), QStringLiteral("Couldn't Show the File"),
              QStringLiteral("The desktop didn't confirm that it showed the file, so its folder may not have come "
                             "up. The file is in %1.")
                  .arg(QDir::toNativeSeparators(QFileInfo(path).absolutePath())),
              symbolIcon(Symbol::FolderBadgeQuestionmark, Palette::secondaryText()).pixmap(48, 48));
}

} // namespace

Environment Environment::ofThisUser(SavePipeline::Operations pipeline)
{
    Environment environment;
    environment.pipeline = std::move(pipeline);
    environment.appFolder = stashwick::appFolder();
    environment.socketPath = InstanceChannel::socketPath();
    environment.programPath = QCoreApplication::applicationFilePath();
    environment.autostartFolder = AutostartEntry::defaultFolder();
    return environment;
}

Application::Application(Environment environment, QObject *parent)
    : QObject(parent), m_environment(withDesktopLayers(std::move(environment))),
      m_defaults(QDir(m_environment.appFolder).filePath(QStringLiteral("preferences.json"))),
      m_channel(m_environment.socketPath, m_environment.appFolder)
{
    if (!m_environment.speech)
        m_environment.speech = std::make_shared<PocketSphinxEngine>(m_defaults);
    if (m_environment.clipboardNeedsFocus.value_or(DesktopSession::current().wayland))
        m_clipboardFocus = std::make_unique<ClipboardFocus>(*m_environment.scheduler, m_environment.bringToFront);
    m_services = std::make_unique<AppServices>(servicesParts());
    m_sharedLinks = std::make_unique<SharedLinkIntake>(m_services->model(), m_services->presentation());
    connect(&m_channel, &InstanceChannel::requested, this, &Application::answer);
}

AppServices::Parts Application::servicesParts()
{
    Workspace &workspace = *m_environment.workspace;
    return {.pipeline = m_environment.pipeline,
            .defaults = m_defaults,
            .clipboard = *m_environment.clipboard,
            .shortcut = *m_environment.shortcut,
            .sound = *m_environment.sound,
            .scheduler = *m_environment.scheduler,
            .random = *m_environment.random,
            .resources = ResourceLocator(*m_environment.resourceFolder),
            .revealer =
                [&workspace](const QString &path) { workspace.reveal(path, [path] { tellRevealUnconfirmed(path); }); },
            .appFolder = m_environment.appFolder,
            .inboxRoot = m_environment.appFolder,
            .downloads = m_environment.downloads,
            .reducesMotion = [&workspace] { return workspace.reducesMotion(); },
            .speech = m_environment.speech,
            .whenClipboardReadable =
                [focus = m_clipboardFocus.get()](const QString &token, std::function<void()> read) {
                    if (focus)
                        focus->readWithFocus(token, std::move(read));
                    else
                        read();
                }};
}

Application::~Application()
{
    // A quit is seen at once: the tray icon and the windows leave the screen before what is slow
    // to close, a playing video's player above all, whose backend waits for its decoders and
    // frees their frames (a third of a second for a 4K video on a busy computer, and more when
    // other programs hold the processors).
    m_tray.reset();
    for (QWidget *window : windows())
        window->hide();
    QGuiApplication::sync();
    // The window publishes to the commands until it goes.
    m_library.reset();
}

Application::Launch Application::finishLaunching(const QStringList &arguments)
{
    if (arguments.contains(AutostartEntry::kLoginLaunchArgument))
        m_services->setLaunchedAtLogin(true);
    if (!m_channel.claim()) {
        const Launch handed = handOver();
        if (handed != Launch::Running)
            return handed;
    }
    if (!leaseTheLibrary())
        return Launch::Refused;
    ShellStyle::applyDarkAppearance();
    // Told once the launch step has returned, so that the tray icon shows first.
    QTimer::singleShot(0, this, &Application::checkLocation);
    showTrayItem();
    return Launch::Running;
}

Application::Launch Application::handOver()
{
    switch (InstanceChannel::deliver(m_environment.socketPath, m_environment.appFolder,
                                     InstanceChannel::Request::Activate, InstanceChannel::launcherActivationToken())) {
    case InstanceChannel::Delivery::Delivered: return Launch::HandedOver;
    case InstanceChannel::Delivery::NoCopyRuns:
        // The running copy quit meanwhile: this start takes its place.
        if (m_channel.claim())
            return Launch::Running;
        break;
    case InstanceChannel::Delivery::Unreachable: break;
    case InstanceChannel::Delivery::NoAnswer:
        m_environment.showOutOfReach(
            {QStringLiteral("Stashwick Is Already Running"),
             QStringLiteral("Stashwick is already running, but it didn't answer: it is busy, or has stopped "
                            "responding. Wait a moment and start it again; if it still doesn't answer, quit it (or "
                            "end it in your system monitor) and start Stashwick again.")});
        return Launch::OutOfReach;
    case InstanceChannel::Delivery::SocketGone:
        m_environment.showOutOfReach(
            {QStringLiteral("Stashwick Is Already Running"),
             QStringLiteral("Stashwick is already running, but this start can't reach it: someone removed the "
                            "socket it is reached through. Quit it (\"Quit Stashwick\" in its menu) and start "
                            "Stashwick again to reconnect.")});
        return Launch::OutOfReach;
    }
    m_environment.showOutOfReach(
        {QStringLiteral("Stashwick Is Already Running"),
         QStringLiteral("Stashwick is already running, but this start can't reach it: it was started in another "
                        "session, or without a private runtime folder. Use it where it runs, or quit it there and "
                        "start Stashwick again.")});
    return Launch::OutOfReach;
}

bool Application::leaseTheLibrary()
{
    QDir().mkpath(m_environment.appFolder);
    auto unproven = LibraryLease::Unproven::Refuses;
    for (;;) {
        try {
            // Only what tells at once is judged here; a lease that must show by renewing that its
            // copy still runs is waited for as the library loads, with the tray icon up.
            m_lease = std::make_shared<LibraryLease>(
                m_environment.appFolder, LibraryLease::Timing{},
                m_environment.leaseSurroundings.value_or(LibraryLease::Surroundings{}), unproven);
            m_services->model().setLibraryLease(m_lease);
            return true;
        } catch (const LibraryInUseElsewhere &refused) {
            const LocationWarning warning = libraryInUseWarning(refused);
            if (!refused.mayHaveEnded()) {
                m_environment.showLibraryInUse(warning);
                return false;
            }
            if (!m_environment.askToOpenAnyway(warning))
                return false;
            unproven = LibraryLease::Unproven::TakesOver;
        }
    }
}

void Application::showTrayItem()
{
    m_tray = std::make_unique<TrayItem>(*m_services, *m_environment.workspace, *m_environment.clipboard,
                                        m_environment.trayDesktop.value_or(TrayDesktop::current()),
                                        TrayItem::Actions{[this] { openSettings(); }, [this] { openLibrary(); },
                                                          m_environment.preview, m_environment.bringToFront});
    m_tray->show();
    connect(m_tray.get(), &TrayItem::roadChanged, this, [this] {
        if (m_library)
            m_library->grid().trayChanged();
    });
    // The library's load and the library window come up with the application, once the tray
    // icon is on screen: the icon is what a start must show first, and a large library read
    // meanwhile takes the processor from it. After a login launch the window closes itself on
    // this first showing once the terms are accepted, leaving only the tray item. Without a
    // tray the panel window comes up over it, where it is not lost behind it.
    m_tray->whenIconDrawn([this] {
        m_services->start();
        openLibrary();
        m_tray->showStandIn();
    });
}

void Application::answer(InstanceChannel::Request request, const QString &activationToken)
{
    if (request == InstanceChannel::Request::TakeSharedLinks) {
        m_sharedLinks->linkShared();
        return;
    }
    reopen(activationToken);
}

void Application::reopen(const QString &activationToken)
{
    // Another start is how a desktop user opens the application again: with none of its
    // windows on screen the library window comes up; a window already shown only comes forward.
    QList<QWidget *> shown;
    for (QWidget *window : windows())
        if (window->isVisible())
            shown << window;
    if (shown.isEmpty()) {
        openLibrary(activationToken);
        return;
    }
    // A token is good for one activation: it goes to the window that ends in front.
    for (QWidget *window : shown)
        m_environment.bringToFront(*window, window == shown.last() ? activationToken : QString());
}

QList<QWidget *> Application::windows() const
{
    QList<QWidget *> built;
    for (QWidget *window : {static_cast<QWidget *>(m_library.get()), static_cast<QWidget *>(m_settings.get())})
        if (window)
            built << window;
    return built;
}

void Application::openSettings()
{
    if (!m_settings)
        m_settings =
            std::make_unique<SettingsWindow>(*m_services, *m_environment.workspace,
                                             AutostartEntry(m_environment.programPath, m_environment.autostartFolder));
    if (!m_settings->isVisible())
        placeOnPointerScreen(*m_settings);
    m_environment.bringToFront(*m_settings, {});
}

void Application::openLibrary(const QString &activationToken)
{
    if (!m_library)
        buildLibrary();
    m_environment.bringToFront(*m_library, activationToken);
}

void Application::buildLibrary()
{
    AppServices &services = *m_services;
    m_commands = makeMenuCommands();
    m_subtitleSource =
        std::make_unique<SubtitleStoreSource>(services.subtitles(), services.model(), services.model(),
                                              [engine = m_environment.speech] { return engine->supportedLocales(); });
    LibraryWindow::Parts parts{
        .makeAgreement = [this](QWidget *parent) { return makeAgreement(parent); },
        .makeViewer = [this](const ViewerRoute &, QWidget *parent) { return makeItemViewer(parent); },
        .makeLinkSheet = [this](QWidget *parent) { return makeLinkSheet(parent); },
        .launchedAtLogin = [&services] { return services.launchedAtLogin(); },
        .clearLaunchedAtLogin = [&services] { services.setLaunchedAtLogin(false); },
        .publishItemCommands = [this](std::optional<ItemCommands> focus) { m_commands->setFocus(std::move(focus)); },
        .publishFind = [this](std::function<void()> find) { m_commands->setFind(std::move(find)); },
        .trayShown = [this] { return m_tray && m_tray->hasTrayIcon(); }};
    m_library = std::make_unique<LibraryWindow>(
        LibraryWindow::Services{
            services.model(), services.saveFolder(), services.presentation(), services.defaults(),
            FileSharing::desktop(*m_environment.workspace, *m_environment.clipboard, *m_environment.handOff)},
        std::move(parts));
    m_library->addMenus({&m_commands->fileMenu(), &m_commands->editMenu(), &m_commands->viewMenu()});
    m_commands->setSidebarToggle(m_library->sidebarToggle());
}

std::unique_ptr<MenuCommands> Application::makeMenuCommands()
{
    // The commands are the library window's own menus: the window is on screen when one is
    // chosen. Asked to come forward again, it is only marked urgent by a desktop that keeps the
    // focus where it is (sway, as a file chooser closes).
    const auto showLibrary = [this] {
        if (!m_library || !m_library->isVisible() || m_library->isMinimized())
            openLibrary();
    };
    return std::make_unique<MenuCommands>(
        *m_services,
        MenuCommands::LibraryWindow{
            showLibrary, [this] { return chooseFileToImport(m_services->model(), *m_environment.fileChooser); }});
}

QWidget *Application::makeAgreement(QWidget *parent)
{
    AppServices &services = *m_services;
    return new AgreementView(
        services.model(), *m_environment.workspace, [&services] { services.start(); }, parent);
}

QWidget *Application::makeItemViewer(QWidget *parent)
{
    AppServices &services = *m_services;
    return new ItemViewer(ViewerContext{services.model(), services.model(), services.presentation(),
                                        services.saveFolder(), *m_subtitleSource, services.defaults(),
                                        services.scheduler(), m_environment.media->makePlayer, *m_environment.handOff,
                                        SoundOutputNotice::ofThisRun()},
                          parent);
}

QWidget *Application::makeLinkSheet(QWidget *parent)
{
    AppServices &services = *m_services;
    Workspace &workspace = *m_environment.workspace;
    auto *sheet = new AddLinkSheet(
        AddLinkSheet::Services{services.model(), services.model(), services.saveFolder(), *m_environment.clipboard,
                               *m_environment.fileChooser, services.scheduler(), services.random(),
                               *m_environment.sound, services.resources(),
                               [&workspace] { return workspace.reducesMotion(); }, m_environment.preview},
        parent);
    // The sheet sits inside the window's dialog: its own Close and Done end that dialog.
    sheet->setWindowFlags(Qt::Widget);
    if (auto *dialog = qobject_cast<QDialog *>(parent))
        connect(sheet, &QDialog::finished, dialog, &QDialog::reject);
    return sheet;
}

void Application::checkLocation()
{
    const auto warning = locationWarning(m_environment.programPath, m_environment.readOnlyProbe);
    if (!warning)
        return;
    m_environment.showLocationWarning(*warning);
}

std::unique_ptr<Application> composeApplication(Environment environment)
{
    return std::make_unique<Application>(std::move(environment));
}

} // namespace stashwick
