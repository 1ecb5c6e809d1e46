// The panel the tray icon opens: a header, one block of content chosen from the
// application's state (the terms card, a library error, a loading indicator, or the notice
// above the attempt or idle card), a divider and a footer with three commands. Every change
// of what it reads rebuilds the content block, except what still shows the same: the notices
// and the two cards, which update themselves in place. Opening it
// wakes the mascot and reads the copied link; closing it clears its notices and ends a
// finished attempt. How it opens depends on the desktop (PanelKind).
#pragma once

#include "menubar/PanelServices.h"
#include "model/MenuBarSave.h"
#include "model/SaveState.h"
#include "platform/Scheduler.h"

#include <QPointer>
#include <QWidget>

#include <vector>

class QVBoxLayout;

namespace stashwick {

class AttemptCard;
class IdleCard;
class WindowKeyObserver;

enum class PanelContent { Agreement, LibraryUnavailable, Loading, Cards };

enum class PanelKind {
    // Opened from the tray icon where the desktop lets a program place its windows (X11): a
    // popup by the icon, which opens and closes with its showing and hiding (a popup never
    // becomes the active window).
    Popup,
    // Opened from the tray icon where the desktop places every window itself (Wayland): a
    // small window that opens once it has the focus, since only then does the desktop hand
    // it what was copied elsewhere, and closes on Escape and when the user clicks elsewhere.
    TransientWindow,
    // The panel window of a desktop without a tray, always on screen: it opens at the user's
    // first click or key in it (a click on one of its buttons only does what the button
    // says), never by merely becoming the active window, which switching windows or the
    // program itself may make it; it closes when it stops being the active window.
    StandingWindow,
};
enum class PanelCard { Attempt, Idle };

PanelContent panelContent(bool agreedToTerms, bool libraryUnavailable, bool libraryLoaded);
PanelCard panelCard(bool saveSheetPresented, const SaveState &state);
// The notice's text; none for no notice.
std::optional<QString> noticeText(MenuBarSave::Notice notice);
// How the idle card says a copied link is saved: from the tray icon, or, without a tray, by
// a click in the panel window.
QString idleHint(PanelKind kind);
// Closing ends a saved or failed attempt, unless the link sheet shows it in the library window.
bool closingDismisses(bool linkSheetPresented, const SaveState &state);

class MenuBarPanel : public QWidget {
    Q_OBJECT

public:
    // A window that is not given the focus runs its opening steps after this long all the same.
    static constexpr double kFocusWait = 1.0;

    MenuBarPanel(PanelServices services, PanelActions actions, PanelKind kind, QWidget *parent = nullptr);
    ~MenuBarPanel() override;

    PanelKind kind() const { return m_kind; }
    // A window shown without the focus, waiting for it (at most kFocusWait): the desktop may
    // not have put it on the screen yet.
    bool awaitsFocus() const { return m_focusWait.isPending(); }
    // Turns the panel into another kind (a tray host came); it is hidden meanwhile.
    void setKind(PanelKind kind);
    // The opening and closing steps.
    void opened();
    void closed();
    // Ctrl+V in the panel: the clipboard's text goes to the tray saver.
    void pasteFromClipboard();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void becameActive();
    // A press the user aimed at the standing window itself.
    bool isDeliberate(const QObject *receiver, const QEvent *event) const;
    void resignedActive();
    void openOnce();
    void scheduleRebuild();
    void rebuild();
    std::vector<QWidget *> contentWidgets();
    std::vector<QWidget *> cards();
    QWidget *noticeView(MenuBarSave::Notice notice);
    QWidget *saveFolderNotice(const QString &text);
    QWidget *footer();
    PanelServices m_services;
    PanelActions m_actions;
    PanelKind m_kind;
    WindowKeyObserver *m_keyObserver = nullptr;
    bool m_open = false;
    ScheduledCall m_focusWait;
    QVBoxLayout *m_content = nullptr;
    QPointer<QWidget> m_notice;
    MenuBarSave::Notice m_noticeShown = MenuBarSave::Notice::None;
    QPointer<AttemptCard> m_attemptCard;
    QPointer<IdleCard> m_idleCard;
    QPointer<QWidget> m_folderNotice;
    std::optional<QString> m_folderNoticeShown;
    bool m_rebuildPending = false;
};

} // namespace stashwick
