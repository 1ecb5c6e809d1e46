/*
 * Builds the long-lived services over the given parts and wires them together in two stages. The
 * constructor sets up the objects and the clipboard writer; start() later connects the save
 * folder, queues the library load and registers the shortcut. A press of the shortcut goes through
 * handleSaveShortcut() to the tray saver, which reaches the model through the callbacks of
 * saverModel().
 */
#include "shell/AppServices.h"

#include <QTimer>

namespace stashwick {

// The parameter is moved from first, so the later members must read m_parts; m_parts and m_model
// have to stay declared ahead of the members that use them.
AppServices::AppServices(Parts parts, QObject *parent)
    : QObject(parent), m_parts(std::move(parts)),
      m_model(m_parts.pipeline, m_parts.defaults, AppModel::Places{m_parts.appFolder, m_parts.inboxRoot}),
      m_saveFolder(m_parts.defaults, m_parts.revealer, m_parts.downloads),
      m_menuBar(m_parts.clipboard, m_parts.defaults, saverModel(m_model)),
      m_tibbit(m_parts.scheduler, m_parts.random, MenuBarTibbit::sheetLoader(m_parts.resources), m_parts.reducesMotion),
      m_subtitles(SubtitleStore::Speech::of(m_parts.speech))
{
    m_model.setClipboardWriter([this](const QString &text) { return m_parts.clipboard.setString(text); });
}

AppServices::~AppServices() = default;

MenuBarSave::Model AppServices::saverModel(AppModel &model)
{
    return {[&model] { return model.hasAgreedToTerms(); }, [&model] { return model.isLibraryLoaded(); },
            [&model] { return model.saveState().isBusy(); },
            [&model](const SourceLink &link) { return model.quickSave(link); }};
}

void AppServices::start()
{
    if (!m_model.hasAgreedToTerms() || m_started)
        return;
    // Set before the work below, so that a call to start() from within it returns at once.
    m_started = true;
    m_model.setExporter(&m_saveFolder);
    m_saveFolder.loadRecord(m_parts.appFolder);
    // Runs from the event loop after start() has returned, and is dropped if the model is gone by
    // then.
    QTimer::singleShot(0, &m_model, [this] { m_model.loadLibrary(); });
    m_parts.shortcut.setHandler([this](const QString &activationToken) { handleSaveShortcut(activationToken); });
    m_parts.shortcut.setShortcut(saveShortcut());
    emit started();
}

void AppServices::handleSaveShortcut(const QString &activationToken)
{
    QTimer::singleShot(0, this, [this, activationToken] {
        const auto save = [this] {
            if (!m_menuBar.saveFromShortcut())
                m_parts.sound.beep();
        };
        if (m_parts.whenClipboardReadable)
            m_parts.whenClipboardReadable(activationToken, save);
        else
            save();
    });
}

QKeySequence AppServices::defaultSaveShortcut()
{
    return QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S);
}

QKeySequence AppServices::saveShortcut() const
{
    const auto stored = m_parts.defaults.string(kShortcutKey);
    // Only a missing entry gives the default; a stored empty text gives an empty sequence, so a
    // cleared shortcut stays cleared.
    if (!stored)
        return defaultSaveShortcut();
    return QKeySequence::fromString(*stored, QKeySequence::PortableText);
}

bool AppServices::setSaveShortcut(const QKeySequence &combination)
{
    m_parts.defaults.setString(kShortcutKey, combination.toString(QKeySequence::PortableText));
    // Before start() the choice is only stored, and start() registers it later. After that, a
    // failed grab returns false but leaves the new choice stored.
    if (!m_started)
        return true;
    return m_parts.shortcut.setShortcut(combination);
}

} // namespace stashwick
