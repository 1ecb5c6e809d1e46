/*
 * Builds the tray panel's window and keeps its middle block in step with the save state. Signals
 * from the model, the notices and the save folder queue one rebuild, which picks the content for
 * the current state, keeps the widgets still in use and deletes the rest. Separately, show, focus,
 * press and hide events are turned into one opening and one closing, paired by m_open, and which
 * event counts depends on the panel's kind. An opening has the clipboard looked at through
 * MenuBarSave::click; a closing clears the notices and puts a finished attempt away. Header and
 * footer are made once and stay outside the rebuilt block.
 */
#include "menubar/MenuBarPanel.h"

#include "menubar/AttemptCard.h"
#include "menubar/IdleCard.h"
#include "menubar/MenuBarStyle.h"
#include "menubar/MenuBarTibbit.h"
#include "model/SaveAttemptModel.h"
#include "model/SaveFolder.h"
#include "platform/Clipboard.h"
#include "views/AppMark.h"
#include "views/Palette.h"
#include "views/Presentation.h"
#include "views/ShellStyle.h"
#include "views/SupportTexts.h"
#include "views/SymbolIcons.h"
#include "views/WindowKeyObserver.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <initializer_list>

namespace stashwick {

namespace {

// The parent owns the label, but labels placed straight in the rebuilt block are deleted earlier,
// by rebuild(). Wrapping matters because the panel's width is fixed: a long sentence has to grow
// downwards.
QLabel *text(const QString &content, menubar_style::Role role, const QColor &colour, const char *name, QWidget *parent)
{
    auto *label = new QLabel(content, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setWordWrap(true);
    menubar_style::apply(label, role);
    ShellStyle::setTextColour(label, colour);
    return label;
}

// The button has no text, so the help sentence also serves as the name a screen reader speaks.
QToolButton *symbolButton(Symbol symbol, const QString &help, const char *name, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoRaise(true);
    button->setIcon(symbolIcon(symbol, Palette::secondaryText()));
    button->setToolTip(help);
    button->setAccessibleName(help);
    return button;
}

} // namespace

// The order of the tests decides. Without agreement nothing about the library is shown, even if it
// failed. With agreement given, the library unavailable and not loaded, the result is
// LibraryUnavailable; testing for loading first would leave a progress bar running for a library
// that is not there.
PanelContent panelContent(bool agreedToTerms, bool libraryUnavailable, bool libraryLoaded)
{
    if (!agreedToTerms)
        return PanelContent::Agreement;
    if (libraryUnavailable)
        return PanelContent::LibraryUnavailable;
    if (!libraryLoaded)
        return PanelContent::Loading;
    return PanelContent::Cards;
}

// The presented flag alone is not enough: a sheet that is still at entering a link has no attempt
// to show, so it gets the idle card. Presented with Failed gives Attempt; not presented with
// Failed gives Idle.
PanelCard panelCard(bool saveSheetPresented, const SaveState &state)
{
    if (saveSheetPresented && !state.is<SaveState::Entering>() && !state.is<SaveState::Idle>())
        return PanelCard::Attempt;
    return PanelCard::Idle;
}

// None gives no text, and noticeView() then makes no widget. The switch has no default, so
// compilers that check enum switches can point out a notice added later; the last return covers
// values outside the enum.
std::optional<QString> noticeText(MenuBarSave::Notice notice)
{
    switch (notice) {
    case MenuBarSave::Notice::None: return std::nullopt;
    case MenuBarSave::Notice::ExplainFirstRead:
        return QStringLiteral("Linux asks before Stashwick reads what you copy. Choose Allow Paste, and one click "
                              "saves your copied link.");
    case MenuBarSave::Notice::SuggestAllow:
        return QStringLiteral("To skip the question next time, choose Allow for Stashwick in Paste from Other Apps.");
    case MenuBarSave::Notice::Denied:
        return QStringLiteral("Stashwick can't read what you copy. Paste the link here, or allow Stashwick in Paste "
                              "from Other Apps.");
    case MenuBarSave::Notice::NotALink: return QStringLiteral("That doesn't look like a link.");
    case MenuBarSave::Notice::Busy:
        return QStringLiteral("Wait for this save to finish, then click again to save your new link.");
    }
    return std::nullopt;
}

QString idleHint(PanelKind kind)
{
    if (kind == PanelKind::StandingWindow)
        return QStringLiteral("Copy a link, then click this window to save it.");
    return QStringLiteral("Copy a link, then click the Stashwick icon in the system tray.");
}

// A save still running outlives the closing of the panel; a result, good or bad, counts as seen
// once the panel closes. While the link sheet is presented even a finished attempt stays, since it
// is on show there too.
bool closingDismisses(bool linkSheetPresented, const SaveState &state)
{
    return !linkSheetPresented && (state.is<SaveState::Saved>() || state.is<SaveState::Failed>());
}

namespace {

// Both window kinds get the same flags. What sets them apart is how the focus, show and hide
// handlers below treat them.
Qt::WindowFlags windowFlagsOf(PanelKind kind)
{
    return kind == PanelKind::Popup ? Qt::Popup : Qt::Window;
}

} // namespace

MenuBarPanel::MenuBarPanel(PanelServices services, PanelActions actions, PanelKind kind, QWidget *parent)
    : QWidget(parent, windowFlagsOf(kind)), m_services(services), m_actions(std::move(actions)), m_kind(kind)
{
    setObjectName(QStringLiteral("menuBarPanel"));
    setWindowTitle(QStringLiteral("Stashwick"));
    setWindowIcon(appIcon());
    // With the width fixed, adjustSize() in rebuild() changes just the height.
    setFixedWidth(menubar_style::kPanelWidth);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Palette::background());
    colours.setColor(QPalette::WindowText, Palette::text());
    setPalette(colours);
    // Lets the panel itself hold the keyboard focus, so that paste and Escape reach
    // keyPressEvent() when no button or field has it.
    setFocusPolicy(Qt::StrongFocus);

    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(menubar_style::kPanelInset, menubar_style::kPanelInset, menubar_style::kPanelInset,
                              menubar_style::kPanelInset);
    stack->setSpacing(menubar_style::kPanelSpacing);

    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(new AppMark(28, this));
    header->addWidget(
        text(QStringLiteral("Stashwick"), menubar_style::Role::Headline, Palette::text(), "productName", this));
    header->addStretch(1);
    stack->addLayout(header);

    // The one layout that rebuild() empties and fills. Anything added to the outer stack instead
    // stays for the panel's whole life.
    m_content = new QVBoxLayout;
    m_content->setSpacing(menubar_style::kPanelSpacing);
    stack->addLayout(m_content);

    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    stack->addWidget(divider);
    stack->addWidget(footer());

    m_keyObserver = new WindowKeyObserver(
        this, [this] { becameActive(); }, [this] { resignedActive(); });
    // The user's presses reach the widget under the pointer or with the focus, not the panel.
    qApp->installEventFilter(this);

    SaveAttemptModel &model = m_services.model;
    // Typed, since the library's signals are declared on the interface it implements.
    for (const auto signal : std::initializer_list<void (SaveAttemptModel::*)()>{
             &SaveAttemptModel::hasAgreedToTermsChanged, &SaveAttemptModel::libraryUnavailableChanged,
             &SaveAttemptModel::isLibraryLoadedChanged, &SaveAttemptModel::isWaitingForLibraryChanged,
             &SaveAttemptModel::isSaveSheetPresentedChanged, &SaveAttemptModel::saveStateChanged,
             &SaveAttemptModel::libraryChanged, &SaveAttemptModel::transferChanged, &SaveAttemptModel::formatChanged,
             &SaveAttemptModel::qualityChanged})
        connect(&model, signal, this, &MenuBarPanel::scheduleRebuild);
    connect(&m_services.menuBar, &MenuBarSave::noticeChanged, this, &MenuBarPanel::scheduleRebuild);
    connect(&m_services.saveFolder, &SaveFolder::changed, this, &MenuBarPanel::scheduleRebuild);
    // Run directly, not queued, so that the panel has its content and height before it is first
    // shown.
    rebuild();
}

// QWidget's destructor hides the window after this class's part of the panel is gone, and the
// window losing the activation then would run the closing steps on what is left of it.
MenuBarPanel::~MenuBarPanel()
{
    delete m_keyObserver;
    qApp->removeEventFilter(this);
}

// Hiding comes first so that hideEvent() still sees the old kind. An open popup turned into a
// standing window would otherwise skip the closing steps and keep m_open set, and the standing
// window would then ignore the press meant to open it. The window stays hidden afterwards, as
// setWindowFlags() hides it too; showing it again is up to the caller. The rebuild is needed
// because the idle hint depends on the kind.
void MenuBarPanel::setKind(PanelKind kind)
{
    if (kind == m_kind)
        return;
    hide();
    m_kind = kind;
    setWindowFlags(windowFlagsOf(kind));
    rebuild();
}

// For a transient window gaining the focus is the opening. A popup has opened in showEvent()
// already, and a standing window may gain the focus just by window switching, so it waits for a
// deliberate press.
void MenuBarPanel::becameActive()
{
    if (m_kind == PanelKind::TransientWindow)
        openOnce();
}

// Sees the events of the whole program, hence the cheap tests first. It takes nothing away: the
// press that opens the panel still reaches its widget. Once open, further presses do nothing here
// until the window has lost the focus and resignedActive() has cleared m_open.
bool MenuBarPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (m_kind == PanelKind::StandingWindow && !m_open && isDeliberate(watched, event))
        openOnce();
    return QWidget::eventFilter(watched, event);
}

bool MenuBarPanel::isDeliberate(const QObject *receiver, const QEvent *event) const
{
    // Qt hands the same press to the QWindow before the widget; the cast drops that first
    // delivery, and the window test drops presses in the program's other windows.
    const auto *widget = qobject_cast<const QWidget *>(receiver);
    if (!widget || widget->window() != this)
        return false;
    // A button does what it says, and only that: its press reading the clipboard as well
    // would save a link beside a paste, a quit or a look at a recent save.
    const auto onButton = [widget] {
        // Climbs from the receiver through its parents, so that a press on a label or picture
        // inside a button counts as one on the button.
        for (const QWidget *at = widget; at; at = at->parentWidget())
            if (qobject_cast<const QAbstractButton *>(at))
                return true;
        return false;
    };
    if (event->type() == QEvent::MouseButtonPress)
        return static_cast<const QMouseEvent *>(event)->button() == Qt::LeftButton && !onButton();
    if (event->type() != QEvent::KeyPress)
        return false;
    // The keys that switch windows, move the focus or leave are no request of their own.
    switch (static_cast<const QKeyEvent *>(event)->key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Escape: return false;
    // A letter typed with the focus on the panel counts as a request. With the focus on a button
    // it does not, since Space there would press the button.
    default: return !onButton();
    }
}

// A popup is left to hideEvent(). A standing window stays up after losing the focus but counts as
// closed, so the next deliberate press in it opens it again.
void MenuBarPanel::resignedActive()
{
    if (m_kind == PanelKind::Popup)
        return;
    m_focusWait.cancel();
    if (m_open) {
        // Cleared before the closing steps and the hide() below: hideEvent() then finds the panel
        // closed already and does not run closed() a second time.
        m_open = false;
        closed();
    }
    // A window the program hides (Escape, a command, a click on the icon) loses the focus on
    // its way out; only a window that loses it while it stays up was clicked away from.
    if (m_kind == PanelKind::TransientWindow && isVisible() && !testAttribute(Qt::WA_WState_Hidden))
        hide();
}

// The one way to open. For a transient window both the focus and the end of the focus wait may
// lead here; whichever comes first cancels the wait, and m_open turns the other away.
void MenuBarPanel::openOnce()
{
    m_focusWait.cancel();
    if (m_open)
        return;
    m_open = true;
    opened();
}

void MenuBarPanel::opened()
{
    m_services.tibbit.nudge();
    // Queued, so that the show, focus or press event that opened the panel is finished before the
    // clipboard is looked at. MenuBarSave is the timer's context object: if it is destroyed first,
    // the call is dropped. The panel itself is not captured.
    QTimer::singleShot(0, &m_services.menuBar, [menuBar = &m_services.menuBar] { menuBar->click(); });
}

// Runs once for each opening, after m_open has been cleared by the caller.
void MenuBarPanel::closed()
{
    m_services.menuBar.clearNotice();
    m_services.saveFolder.clearNotice();
    if (closingDismisses(m_services.presentation.isLinkSheetPresented(), m_services.model.saveState()))
        m_services.model.dismissSaveSheet();
}

// Shared by the paste key, the Denied notice's button and the idle card. A clipboard without text
// leaves everything as it was.
void MenuBarPanel::pasteFromClipboard()
{
    if (const std::optional<QString> pasted = m_services.clipboard.string())
        m_services.menuBar.paste(*pasted);
}

// Qt passes a key up to the panel when the focused child has not accepted it, so a text field that
// handles paste keeps it to itself. Escape hides the two kinds that come and go; a standing window
// stays.
void MenuBarPanel::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Paste)) {
        pasteFromClipboard();
        return;
    }
    if (event->key() == Qt::Key_Escape && m_kind != PanelKind::StandingWindow) {
        hide();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MenuBarPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, for instance when a minimised window is
    // restored, and is not a new opening.
    if (event->spontaneous())
        return;
    // A popup is open as soon as it is shown. A transient window normally opens through
    // becameActive(); if the focus has not come after kFocusWait, the scheduled call opens it
    // anyway.
    if (m_kind == PanelKind::Popup)
        openOnce();
    else if (m_kind == PanelKind::TransientWindow && !isActiveWindow())
        // The desktop may keep the focus from a window that a click elsewhere brought up.
        m_focusWait = m_services.scheduler.after(kFocusWait, [this] { openOnce(); });
}

void MenuBarPanel::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous())
        return;
    m_focusWait.cancel();
    // For a standing window the opening ends with the focus, in resignedActive(), and not with the
    // hiding.
    if (m_open && m_kind != PanelKind::StandingWindow) {
        m_open = false;
        closed();
    }
}

void MenuBarPanel::scheduleRebuild()
{
    // A button's own press may change the state: the block is rebuilt once the press is over.
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the rebuild, so that a change signalled while it runs queues another one.
        // Three signals in one turn of the event loop give one rebuild: the first sets the flag,
        // the other two return early.
        m_rebuildPending = false;
        rebuild();
    });
}

void MenuBarPanel::rebuild()
{
    // Rebuilds run after the event that asked for them, never inside a press of these widgets.
    std::vector<QWidget *> previous;
    // takeAt() hands over the layout item but not the widget, which stays a child of the panel. So
    // the item is deleted here, and the widget's fate waits until the new content is known.
    while (QLayoutItem *item = m_content->takeAt(0)) {
        previous.push_back(item->widget());
        delete item;
    }
    // Has to come before the deletions, since the new content may contain old widgets. Going from
    // notice A and the idle card to notice B and the same idle card deletes A alone. This is also
    // where a notice goes that cards() has replaced: there just the pointer is changed.
    const std::vector<QWidget *> shown = contentWidgets();
    for (QWidget *widget : previous) {
        if (std::find(shown.begin(), shown.end(), widget) == shown.end())
            delete widget;
    }
    // What is added to a panel on screen is shown only by a queued call, and until then takes
    // no room: shown now, it counts in the height the panel takes for it, and no wrapped
    // text is squeezed into the height of what was there before.
    for (QWidget *widget : shown) {
        m_content->addWidget(widget);
        // The attribute is set once a widget has been explicitly shown or hidden. New widgets lack
        // it and are shown; a kept one that was hidden on purpose is not forced back.
        if (!widget->testAttribute(Qt::WA_WState_ExplicitShowHide))
            widget->show();
    }
    adjustSize();
}

// Returns the widgets from top to bottom, as children of the panel but not yet in a layout;
// rebuild() places them and later deletes them. Agreement, error and loading content is made
// afresh at each rebuild, and just the cards are reused.
std::vector<QWidget *> MenuBarPanel::contentWidgets()
{
    const SaveAttemptModel &model = m_services.model;
    switch (panelContent(model.hasAgreedToTerms(), model.libraryUnavailable(), model.isLibraryLoaded())) {
    case PanelContent::Agreement:
        // Without this action the block stays empty between header and footer. A card that is
        // returned must not be null, as rebuild() uses it unchecked.
        if (m_actions.makeAgreementCard)
            return {m_actions.makeAgreementCard(this)};
        return {};
    case PanelContent::LibraryUnavailable: {
        std::vector<QWidget *> unavailable{
            text(unavailableLibraryTitle(), menubar_style::Role::Headline, Palette::text(), "libraryErrorTitle", this),
            text(unavailableLibraryReason(model.libraryProblem(), model.copyElsewhere()), menubar_style::Role::Callout,
                 Palette::text(), "libraryErrorReason", this)};
        // Another copy holding the library has lost nothing: there is nothing to recover.
        if (!model.copyElsewhere())
            unavailable.push_back(text(unavailableLibraryDescription(), menubar_style::Role::Callout,
                                       Palette::secondaryText(), "libraryErrorText", this));
        return unavailable;
    }
    case PanelContent::Loading: {
        auto *loading = new QProgressBar(this);
        loading->setObjectName(QStringLiteral("loadingIndicator"));
        // An equal minimum and maximum of 0 makes Qt show a busy bar without a percentage.
        loading->setRange(0, 0);
        loading->setTextVisible(false);
        loading->setMaximumHeight(6);
        if (!model.isWaitingForLibrary())
            return {loading};
        return {
            loading,
            text(waitingForLibraryTitle(), menubar_style::Role::Headline, Palette::text(), "libraryWaitTitle", this),
            text(waitingForLibraryReason(model.copyElsewhere()), menubar_style::Role::Callout, Palette::secondaryText(),
                 "libraryWaitReason", this)};
    }
    case PanelContent::Cards: return cards();
    }
    return {};
}

// Puts the notice on top, then one of the two cards, then the save folder's notice. The kept
// pointers are tested for null here, so each must read null once rebuild() has deleted its widget,
// for example after the panel has shown the loading bar in between.
std::vector<QWidget *> MenuBarPanel::cards()
{
    std::vector<QWidget *> shown;
    // The notices and the attempt card stay while they show the same thing: the card follows
    // the attempt by itself, so a download's progress leaves its buttons and their focus alone.
    const MenuBarSave::Notice notice = m_services.menuBar.notice();
    // The same notice can still need a new widget, if the old one went while other content was
    // shown. For None the pointer stays null and noticeView() is asked again, which costs nothing.
    if (!m_notice || notice != m_noticeShown)
        m_notice = noticeView(notice);
    m_noticeShown = notice;
    if (m_notice)
        shown.push_back(m_notice);
    const SaveAttemptModel &model = m_services.model;
    if (panelCard(model.isSaveSheetPresented(), model.saveState()) == PanelCard::Attempt) {
        if (m_attemptCard)
            m_attemptCard->refresh();
        else
            m_attemptCard = new AttemptCard(m_services, m_actions, this);
        // The idle card is not in the list now, so rebuild() deletes it; the attempt card goes the
        // same way when the idle card returns.
        shown.push_back(m_attemptCard);
    } else {
        // Kept, so that a keyboard user on a recent save stays there as the library changes.
        if (m_idleCard)
            m_idleCard->refresh(idleHint(m_kind));
        else
            m_idleCard = new IdleCard(
                m_services, m_actions, idleHint(m_kind), [this] { pasteFromClipboard(); }, this);
        shown.push_back(m_idleCard);
    }
    const std::optional<QString> &folderNotice = m_services.saveFolder.notice();
    // Compared by its text, so a notice with other wording gets a new widget while an unchanged
    // one is kept.
    if (!m_folderNotice || folderNotice != m_folderNoticeShown)
        m_folderNotice = folderNotice ? saveFolderNotice(*folderNotice) : nullptr;
    m_folderNoticeShown = folderNotice;
    if (m_folderNotice)
        shown.push_back(m_folderNotice);
    return shown;
}

// The result depends on the notice alone, which is why cards() can keep it until the notice
// changes.
QWidget *MenuBarPanel::noticeView(MenuBarSave::Notice notice)
{
    const std::optional<QString> message = noticeText(notice);
    if (!message)
        return nullptr;
    auto *holder = new QWidget(this);
    holder->setObjectName(QStringLiteral("notice"));
    // Made without a parent because its place differs: beside the hand symbol for SuggestAllow,
    // otherwise as the holder's own layout. Given the holder as parent here, it would take the one
    // layout a widget can have, and the row could not be set.
    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    if (notice == MenuBarSave::Notice::SuggestAllow) {
        auto *row = new QHBoxLayout(holder);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        auto *hand = new QLabel(holder);
        hand->setObjectName(QStringLiteral("noticeSymbol"));
        hand->setPixmap(symbolIcon(Symbol::HandRaised, Palette::accent()).pixmap(16, 16));
        row->addWidget(hand, 0, Qt::AlignTop);
        column->setSpacing(4);
        row->addLayout(column, 1);
    } else {
        holder->setLayout(column);
    }
    // The explanation asks for a decision and gets the full text colour; the other notices are set
    // in the secondary one.
    const bool quiet = notice != MenuBarSave::Notice::ExplainFirstRead;
    column->addWidget(
        text(*message,
             notice == MenuBarSave::Notice::SuggestAllow ? menubar_style::Role::Caption : menubar_style::Role::Callout,
             quiet ? Palette::secondaryText() : Palette::text(), "noticeText", holder));
    if (notice == MenuBarSave::Notice::ExplainFirstRead) {
        auto *proceed = new QPushButton(QStringLiteral("Continue"), holder);
        proceed->setObjectName(QStringLiteral("continueButton"));
        proceed->setDefault(true);
        // If the call changes the notice, this button is deleted by the queued rebuild, after its
        // own click has returned, and not in the middle of it.
        connect(proceed, &QPushButton::clicked, &m_services.menuBar, &MenuBarSave::continueAfterExplanation);
        column->addWidget(proceed, 0, Qt::AlignLeft);
    }
    // Denied offers two ways on, Paste and the settings; SuggestAllow offers the settings alone,
    // as reading the clipboard is not blocked there.
    if (notice == MenuBarSave::Notice::SuggestAllow || notice == MenuBarSave::Notice::Denied) {
        auto *buttons = new QHBoxLayout;
        if (notice == MenuBarSave::Notice::Denied) {
            auto *paste = new QPushButton(QStringLiteral("Paste"), holder);
            paste->setObjectName(QStringLiteral("noticePasteButton"));
            connect(paste, &QPushButton::clicked, this, &MenuBarPanel::pasteFromClipboard);
            buttons->addWidget(paste);
        }
        // Linux has no paste permission of its own to change: the program's settings stand in.
        auto *settings = new QPushButton(QStringLiteral("Open Settings"), holder);
        settings->setObjectName(QStringLiteral("openSettingsButton"));
        // The action is copied into the connection; when none was given, the button does nothing.
        connect(settings, &QPushButton::clicked, this, [open = m_actions.openSettings] {
            if (open)
                open();
        });
        buttons->addWidget(settings);
        buttons->addStretch(1);
        column->addLayout(buttons);
    }
    return holder;
}

// The text takes all the width the symbol leaves and wraps within it.
QWidget *MenuBarPanel::saveFolderNotice(const QString &notice)
{
    auto *holder = new QWidget(this);
    holder->setObjectName(QStringLiteral("saveFolderNotice"));
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    auto *icon = new QLabel(holder);
    icon->setPixmap(symbolIcon(Symbol::FolderBadgeQuestionmark, Palette::secondaryText()).pixmap(16, 16));
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addWidget(text(notice, menubar_style::Role::Caption, Palette::secondaryText(), "saveFolderNoticeText", holder),
                   1);
    return holder;
}

// Made once by the constructor, so opening the library, the settings and quitting stay in reach
// whatever the block above shows, even before the terms are agreed to. The buttons look their
// action up at the click, and one that is not set does nothing.
QWidget *MenuBarPanel::footer()
{
    auto *holder = new QWidget(this);
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto *open = new QPushButton(QStringLiteral("Open Stashwick"), holder);
    open->setObjectName(QStringLiteral("openStashwickButton"));
    open->setFlat(true);
    connect(open, &QPushButton::clicked, this, [this] {
        if (m_actions.openLibrary)
            m_actions.openLibrary();
    });
    row->addWidget(open);
    row->addStretch(1);
    QToolButton *settings = symbolButton(Symbol::Gearshape, QStringLiteral("Settings"), "settingsButton", holder);
    connect(settings, &QToolButton::clicked, this, [this] {
        if (m_actions.openSettings)
            m_actions.openSettings();
    });
    row->addWidget(settings);
    QToolButton *quit = symbolButton(Symbol::Power, QStringLiteral("Quit Stashwick"), "quitButton", holder);
    connect(quit, &QToolButton::clicked, this, [this] {
        if (m_actions.quit)
            m_actions.quit();
    });
    row->addWidget(quit);
    return holder;
}

} // namespace stashwick
