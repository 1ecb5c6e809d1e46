// Saving the copied link when the user opens the menu-bar panel, presses the save shortcut
// or pastes into the panel: when the clipboard may be read, whether it holds a new link, and
// the one notice the panel shows about it. Lives on the GUI thread.
#pragma once

#include "core/SourceLink.h"
#include "platform/Clipboard.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>

namespace stashwick {

class PreferencesStore;

class MenuBarSave : public QObject {
    Q_OBJECT

public:
    enum class Notice { None, ExplainFirstRead, SuggestAllow, Denied, NotALink, Busy };

    // What the saver needs of the application model.
    struct Model {
        std::function<bool()> hasAgreedToTerms;
        std::function<bool()> isLibraryLoaded;
        // A save is resolving, saving, committing or importing.
        std::function<bool()> isSaveBusy;
        // Starts an attempt that saves once resolved; false when a save is busy.
        std::function<bool(const SourceLink &)> quickSave;
    };

    // The clipboard change count last handled (a count of the program's own copies
    // included), and whether the first read has been explained; both in the standard store.
    static inline const QString kHandledChangeKey = QStringLiteral("clipboard.handledChange");
    static inline const QString kExplainedFirstReadKey = QStringLiteral("paste.explainedFirstRead");

    // The clipboard and the preferences must outlive this object.
    MenuBarSave(Clipboard &clipboard, PreferencesStore &preferences, Model model, QObject *parent = nullptr);

    Notice notice() const { return m_notice; }
    // The panel closed: its next opening shows only what the new click decides.
    void clearNotice() { setNotice(Notice::None); }

    // The panel was shown.
    void click();
    // The global shortcut; false when nothing was saved (the caller beeps).
    bool saveFromShortcut();
    // Text pasted into the panel.
    void paste(const QString &text);
    // The "Continue" of the first-read explanation.
    void continueAfterExplanation();

    // The stored handled change count, or -1 when none is stored.
    static std::int64_t handledChange(const PreferencesStore &preferences);

signals:
    void noticeChanged();

private:
    bool read(std::int64_t changeCount);
    void markHandled(std::int64_t changeCount);
    void storeHandled(std::int64_t changeCount);
    bool isGated() const;
    void setNotice(Notice notice);
    static Notice permissionNotice(std::optional<PasteAccess> access);

    Clipboard &m_clipboard;
    PreferencesStore &m_preferences;
    const Model m_model;
    Notice m_notice = Notice::None;
};

} // namespace stashwick
