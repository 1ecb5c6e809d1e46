// The panel the tray icon opens: a header, one block of content chosen from the
// application's state (the terms card, a library error, a loading indicator, or the notice
// above the attempt or idle card), a divider and a footer with three commands. Every change
// of what it reads rebuilds the content block, except what still shows the same: the notices
// and the attempt card, which updates itself in place. Opening it
// wakes the mascot and reads the copied link; closing it clears its notices and ends a
// finished attempt. The popup under the tray icon opens and closes with its showing and
// hiding; the window that stands in for it without a tray, with its activation.
#pragma once

#include "menubar/PanelServices.h"
#include "model/MenuBarSave.h"
#include "model/SaveState.h"

#include <QPointer>
#include <QWidget>

#include <vector>

class QVBoxLayout;

namespace stashwick {

class AttemptCard;
class WindowKeyObserver;

enum class PanelContent { Agreement, LibraryUnavailable, Loading, Cards };
enum class PanelCard { Attempt, Idle };

PanelContent panelContent(bool agreedToTerms, bool libraryUnavailable, bool libraryLoaded);
PanelCard panelCard(bool saveSheetPresented, const SaveState &state);
// The notice's text; none for no notice.
std::optional<QString> noticeText(MenuBarSave::Notice notice);
// Closing ends a saved or failed attempt, unless the link sheet shows it in the library window.
bool closingDismisses(bool linkSheetPresented, const SaveState &state);

class MenuBarPanel : public QWidget {
    Q_OBJECT

public:
    // `asWindow` makes a small ordinary window, for desktops without a tray.
    MenuBarPanel(PanelServices services, PanelActions actions, bool asWindow, QWidget *parent = nullptr);

    // The opening and closing steps.
    void opened();
    void closed();
    // Ctrl+V in the panel: the clipboard's text goes to the tray saver.
    void pasteFromClipboard();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void scheduleRebuild();
    void rebuild();
    std::vector<QWidget *> contentWidgets();
    std::vector<QWidget *> cards();
    QWidget *noticeView(MenuBarSave::Notice notice);
    QWidget *saveFolderNotice(const QString &text);
    QWidget *footer();
    bool isPopup() const { return windowType() == Qt::Popup; }

    PanelServices m_services;
    PanelActions m_actions;
    QVBoxLayout *m_content = nullptr;
    QPointer<QWidget> m_notice;
    MenuBarSave::Notice m_noticeShown = MenuBarSave::Notice::None;
    QPointer<AttemptCard> m_attemptCard;
    QPointer<QWidget> m_folderNotice;
    std::optional<QString> m_folderNoticeShown;
    bool m_rebuildPending = false;
};

} // namespace stashwick
