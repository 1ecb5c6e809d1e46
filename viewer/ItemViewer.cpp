/*
 * Keeps the screen in step with the presentation's route and the library. Going back and stepping
 * only set the route, and deleting only edits the library; the signals of both lead to refresh(),
 * which reads the items and the index anew and passes on to showItem() or showEmpty(). m_current
 * is an index into m_items, so the two are set together there. m_shown remembers what is on
 * screen, which tells a new item, needing a new page, from a changed one, needing only new
 * details.
 */
#include "viewer/ItemViewer.h"

#include "model/LibraryEditing.h"
#include "model/LibraryModel.h"
#include "viewer/ItemDetails.h"
#include "viewer/MediaView.h"
#include "viewer/OffScreen.h"
#include "viewer/ViewerRules.h"
#include "viewer/ViewerStyle.h"
#include "views/CollectionNameAlert.h"
#include "views/DestructiveConfirmation.h"
#include "views/DialogPresentation.h"
#include "views/EditFailures.h"
#include "views/LibraryErrorAlert.h"
#include "views/SymbolIcons.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace stashwick {

namespace {

QToolButton *toolbarButton(const QString &name, const QString &title, Symbol symbol, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(title);
    button->setToolTip(title);
    button->setIcon(symbolIcon(symbol));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    // A click on the toolbar leaves the keyboard focus where it was, so the page goes on receiving
    // its keys.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

ItemViewer::ItemViewer(const ViewerContext &context, QWidget *parent)
    : ItemCommandsPane(parent), m_context(context), m_body(new QWidget(this)), m_empty(new QLabel(this))
{
    setObjectName(QStringLiteral("itemViewer"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *toolbar = new QWidget(this);
    toolbar->setObjectName(QStringLiteral("viewerToolbar"));
    auto *bar = new QHBoxLayout(toolbar);
    bar->setContentsMargins(8, 4, 8, 4);
    m_back = toolbarButton(QStringLiteral("backButton"), tr("Back"), Symbol::ChevronLeft, toolbar);
    m_title = new QLabel(toolbar);
    m_title->setObjectName(QStringLiteral("viewerTitle"));
    m_title->setFont(ViewerStyle::font(ViewerStyle::Role::Section));
    m_position = new QLabel(toolbar);
    m_position->setObjectName(QStringLiteral("viewerPosition"));
    m_previous = toolbarButton(QStringLiteral("previousButton"), tr("Previous"), Symbol::ChevronUp, toolbar);
    m_next = toolbarButton(QStringLiteral("nextButton"), tr("Next"), Symbol::ChevronDown, toolbar);
    bar->addWidget(m_back);
    bar->addSpacing(12);
    bar->addWidget(m_title);
    bar->addSpacing(8);
    bar->addWidget(m_position);
    bar->addStretch();
    bar->addWidget(m_previous);
    bar->addWidget(m_next);
    layout->addWidget(toolbar);

    auto *body = new QHBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    // The body and the empty label have the same stretch and share one place: showItem() and
    // showEmpty() show one and hide the other.
    layout->addWidget(m_body, 1);
    m_empty->setObjectName(QStringLiteral("viewerEmpty"));
    m_empty->setText(tr("Nothing here yet"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setFont(ViewerStyle::font(ViewerStyle::Role::Heading));
    layout->addWidget(m_empty, 1);

    connect(m_back, &QToolButton::clicked, this, [this] { m_context.presentation.setViewer(std::nullopt); });
    connect(m_previous, &QToolButton::clicked, this, [this] { step(-1); });
    connect(m_next, &QToolButton::clicked, this, [this] { step(+1); });
    auto shortcut = [this](QKeySequence keys, auto action) {
        auto *key = new QShortcut(keys, this);
        // The keys act only while the focus is in the viewer or one of its children, so Escape and
        // the arrows keep their meaning elsewhere in the window.
        key->setContext(Qt::WidgetWithChildrenShortcut);
        connect(key, &QShortcut::activated, this, action);
    };
    shortcut(QKeySequence(Qt::Key_Escape), [this] { m_context.presentation.setViewer(std::nullopt); });
    shortcut(QKeySequence(Qt::Key_Up), [this] { step(-1); });
    shortcut(QKeySequence(Qt::Key_Down), [this] { step(+1); });

    // A new collection receives the items asked for when the name is confirmed.
    m_nameAlert = new CollectionNameAlert({tr("New Collection"), tr("Create"), [] { return QString(); },
                                           [this](const QString &name) {
                                               // When no items were asked for, the collection is
                                               // created with an empty set.
                                               return m_context.edits.createCollection(
                                                   name, m_naming.value().value_or(QSet<QUuid>{}));
                                           },
                                           [this](const QString &message) { m_errorMessage.set(message); }},
                                          this);
    bindDialog(*m_nameAlert, m_naming, [this] { m_nameAlert->resetName(); });
    new LibraryErrorAlert(m_errorMessage, this, m_context.model, m_context.edits);

    connect(&context.presentation, &Presentation::viewerChanged, this, &ItemViewer::refresh);
    connect(&context.model, &LibraryModel::libraryChanged, this, &ItemViewer::refresh);
    // The signals tell of later changes only, so the first state is shown by hand.
    refresh();
}

// Returns a copy, which stays valid when refresh() replaces m_items.
std::optional<SavedItem> ItemViewer::currentItem() const
{
    return m_current ? std::optional(m_items[*m_current]) : std::nullopt;
}

std::optional<ItemCommands> ItemViewer::itemCommands() const
{
    if (!m_current)
        return std::nullopt;
    return ItemCommands{{m_items[*m_current]}, {}};
}

void ItemViewer::step(qsizetype delta)
{
    const std::optional<ViewerRoute> &route = m_context.presentation.viewer();
    if (!route || !m_current)
        return;
    // Without a neighbour in that direction the route stays as it is. Otherwise only the route
    // changes here, and showing the new item is left to refresh().
    if (std::optional<ViewerRoute> next = ViewerRules::stepped(*route, m_items, *m_current, delta))
        m_context.presentation.setViewer(next);
}

void ItemViewer::refresh()
{
    const std::optional<ViewerRoute> &route = m_context.presentation.viewer();
    m_items = route ? ViewerRules::items(*route, m_context.model.library()) : QList<SavedItem>{};
    // Looked up after m_items is replaced, because the index must belong to the new list.
    m_current = route ? ViewerRules::currentIndex(*route, m_items) : std::nullopt;
    // No route means the window is taking the viewer away, later; its page and player go now.
    if (m_current)
        showItem(m_items[*m_current]);
    else
        showEmpty();
}

void ItemViewer::showItem(const SavedItem &item)
{
    const qsizetype current = *m_current;
    const qsizetype count = m_items.size();
    m_title->setText(ViewerRules::title(item));
    m_position->setText(ViewerRules::position(current, count));
    m_previous->show();
    m_next->show();
    // Positions count from 0: with 4 items, the one at 3 has no next, since 3 < 3 is false. A
    // single item turns both buttons off.
    m_previous->setEnabled(current > 0);
    m_next->setEnabled(current < count - 1);
    m_empty->hide();
    m_body->show();

    const std::optional<QUuid> collectionID = m_context.presentation.viewer()->collectionID;
    // Items are told apart by id, so an edit to the item on show keeps its page and its players
    // running.
    const bool newItem = !m_shown || m_shown->id != item.id;
    MediaView *leaving = nullptr;
    if (newItem) {
        // Each item gets a fresh page: new players, first slide.
        leaving = std::exchange(m_media, nullptr);
        // Stays empty for the last item, which tells the page that there is nothing to move on to.
        std::function<void()> onEnded;
        if (current < count - 1) {
            // Moving on replaces the page whose player is signalling: step once that is over,
            // and only when the user has not moved on from this item meanwhile.
            onEnded = [this, id = item.id] {
                // Being the context object, the viewer takes the queued call with it if it is
                // destroyed first.
                QMetaObject::invokeMethod(
                    this,
                    [this, id] {
                        if (m_shown && m_shown->id == id)
                            step(+1);
                    },
                    Qt::QueuedConnection);
            };
        }
        m_media = new MediaView(m_context, item, std::move(onEnded), m_body);
        m_media->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // Goes in at the front because the old details panel may still be in the layout; the page
        // belongs to its left and takes the width the panel leaves.
        static_cast<QHBoxLayout *>(m_body->layout())->insertWidget(0, m_media, 1);
    }
    // The order of the tests matters: newItem is true whenever m_shown is empty, so m_shown is
    // dereferenced only when it holds an item. Opening the same item from another collection also
    // rebuilds the panel, as its remove action depends on the collection.
    if (newItem || *m_shown != item || m_shownCollection != collectionID) {
        delete m_details;
        m_details = new ItemDetails(m_context, item, collectionID, m_naming, m_errorMessage, m_body);
        connect(m_details, &ItemDetails::deleteRequested, this, &ItemViewer::confirmDelete);
        m_body->layout()->addWidget(m_details);
    }
    // Recorded only now, since the tests above compare against the previous values.
    m_shown = item;
    m_shownCollection = collectionID;
    if (newItem) {
        // A viewer that is not visible does not take the focus, and a page may have no widget to
        // give it to.
        if (QWidget *page = m_media->pageWidget(); page && isVisible())
            page->setFocus();
        emit itemCommandsChanged();
    }
    if (leaving) {
        // The new page takes the old one's place on the screen before the old one goes.
        leaving->hide();
        m_media->show();
        m_details->show();
        // Lays the new page out at once; otherwise that would wait for the event loop, which
        // cannot run while the old page is being closed.
        m_body->layout()->activate();
        dropPage(leaving);
    }
}

// May run again while already empty: dropping or deleting null does nothing, and the change of
// commands is announced only if an item was on show before.
void ItemViewer::showEmpty()
{
    dropPage(std::exchange(m_media, nullptr));
    delete m_details;
    m_details = nullptr;
    const bool hadItem = m_shown.has_value();
    m_shown.reset();
    m_title->clear();
    m_position->clear();
    m_previous->hide();
    m_next->hide();
    m_body->hide();
    m_empty->show();
    if (hadItem)
        emit itemCommandsChanged();
}

// Deletes the page and accepts null, so callers need not check whether there was one.
void ItemViewer::dropPage(MediaView *page)
{
    // Its player's closing holds the window's thread up: the picture goes first.
    if (page)
        takeOffScreen(*page);
    delete page;
}

void ItemViewer::confirmDelete()
{
    const std::optional<SavedItem> item = currentItem();
    // A second request while the question is open, by button or by key, is ignored.
    if (!item || m_deleteConfirmation)
        return;
    const auto [dialog, remove] = destructiveConfirmation(
        tr("Delete from Stashwick?"), tr("Copies in Files stay where they are."), tr("Delete"), this);
    m_deleteConfirmation = dialog;
    m_deleteConfirmation->setObjectName(QStringLiteral("deleteConfirmation"));
    remove->setObjectName(QStringLiteral("confirmDeleteButton"));
    // The id is fixed when the question opens, so the answer applies to the item asked about even
    // if another one is on show by then.
    const QUuid itemID = item->id;
    connect(remove, &QPushButton::clicked, this, [this, itemID] { deleteShown(itemID); });
    // Clearing the pointer lets a later request open a new question.
    connect(m_deleteConfirmation, &QObject::destroyed, this, [this] { m_deleteConfirmation = nullptr; });
    // open() returns at once; the answer arrives through the button's click.
    m_deleteConfirmation->open();
}

void ItemViewer::deleteShown(QUuid itemID)
{
    // The viewer neither steps nor closes: the library without the item shows its neighbour.
    reportFailure(m_context.edits.deleteItems({itemID}), &m_errorMessage,
                  [this](const QString &message) { m_errorMessage.set(message); });
}

} // namespace stashwick
