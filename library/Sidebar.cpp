/*
 * Turns the library snapshot into list rows and turns clicks and drops on them back into
 * navigation and edits. A library change or a new drop target runs rebuild(), which replaces the
 * whole list; m_rows and the list items keep the same order, so an index into one is valid for the
 * other. A selected row sets the section in the navigation state, whose change signal comes back
 * through showSection(). m_rebuilding marks selection changes made by the code itself, so that
 * they are not taken for the user's choice.
 */
#include "library/Sidebar.h"

#include "library/DraggedItems.h"
#include "library/LibraryStyle.h"
#include "views/CollectionFlows.h"
#include "views/EditFailures.h"
#include "views/Palette.h"
#include "views/SymbolIcons.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QStyledItemDelegate>

namespace stashwick {

namespace {

// Filled in by rebuild() for each item; they start past Qt::UserRole to stay clear of the roles Qt
// uses for text, icon and font.
enum Role { BadgeRole = Qt::UserRole + 1, TargetedRole, KindRole };

// Draws a row as the list does, with the accent highlight of a drop target and the count.
class SidebarRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem row = option;
        if (index.data(TargetedRole).toBool()) {
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(Qt::NoPen);
            painter->setBrush(Palette::accent());
            painter->drawRoundedRect(QRectF(option.rect).adjusted(2, 1, -2, -1), 6, 6);
            painter->restore();
            // The base class draws over the highlight just painted, so the row must not count as
            // selected, or the selection's background would cover it. The text colour takes effect
            // because collection rows set no foreground of their own.
            row.palette.setColor(QPalette::Text, Palette::background());
            row.state &= ~QStyle::State_Selected;
        }
        QStyledItemDelegate::paint(painter, row, index);
        const qsizetype badge = index.data(BadgeRole).toLongLong();
        if (badge > 0) {
            painter->save();
            // On the selection's highlight, in its text's colour: the quiet grey of the other
            // rows is barely seen on the accent.
            painter->setPen(row.state.testFlag(QStyle::State_Selected) ? row.palette.color(QPalette::HighlightedText)
                                                                       : Palette::secondaryText());
            painter->drawText(option.rect.adjusted(0, 0, -10, 0), Qt::AlignRight | Qt::AlignVCenter,
                              QString::number(badge));
            painter->restore();
        }
    }
};

} // namespace

Sidebar::Sidebar(LibraryModel &model, LibraryEditing &edits, Presentation &presentation, QWidget *parent)
    : QListWidget(parent), m_model(model), m_writes(edits), m_presentation(presentation)
{
    setObjectName(QStringLiteral("sidebar"));
    setMinimumWidth(LibraryStyle::kSidebarMinimumWidth);
    setItemDelegate(new SidebarRowDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setFrameShape(QFrame::NoFrame);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(false);
    setDragDropMode(QAbstractItemView::DropOnly);
    setIconSize(QSize(16, 16));

    // Clearing the selection leaves the section as it is; only a newly selected row changes it.
    connect(this, &QListWidget::itemSelectionChanged, this, [this] {
        if (m_rebuilding)
            return;
        const QList<QListWidgetItem *> chosen = selectedItems();
        if (!chosen.isEmpty())
            chooseRow(row(chosen.first()));
    });
    // The "New Collection" row is enabled but not selectable, so it brings no selection change and
    // has to be caught as a click.
    connect(this, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        if (m_rows.value(row(item)).kind == SidebarRow::Kind::NewCollection)
            m_presentation.setNamingCollection(true);
    });
    connect(&m_model, &LibraryModel::libraryChanged, this, &Sidebar::rebuild);
    connect(&m_presentation, &Presentation::sectionChanged, this, &Sidebar::showSection);
    m_flows = new CollectionFlows(m_model, edits, m_presentation, this);
    rebuild();
}

QSize Sidebar::sizeHint() const
{
    return {LibraryStyle::kSidebarIdealWidth, QListWidget::sizeHint().height()};
}

// Headers and the button hold no section, and an empty optional equals no section, so they are
// skipped without a check of their kind.
int Sidebar::rowOf(const LibrarySection &section) const
{
    for (qsizetype index = 0; index < m_rows.size(); ++index)
        if (m_rows[index].section == section)
            return int(index);
    return -1;
}

void Sidebar::rebuild()
{
    // clear() drops the selection, and without the flag that could be handled as a choice. The
    // flag is a plain bool that showSection() also resets, so showSection() is called only after
    // the list is complete.
    m_rebuilding = true;
    m_rows = sidebarRows(m_model.library(), m_dropTarget);
    clear();
    for (const SidebarRow &entry : std::as_const(m_rows)) {
        auto *item = new QListWidgetItem(entry.text, this);
        item->setData(KindRole, int(entry.kind));
        item->setData(BadgeRole, qlonglong(entry.badge));
        item->setData(TargetedRole, entry.kind == SidebarRow::Kind::Collection && m_dropTarget &&
                                        entry.section == LibrarySection::collection(*m_dropTarget));
        if (entry.symbol)
            item->setIcon(symbolIcon(*entry.symbol));
        switch (entry.kind) {
        case SidebarRow::Kind::Header:
            item->setFlags(Qt::NoItemFlags);
            item->setFont(LibraryStyle::font(LibraryStyle::Role::SectionHeader));
            item->setForeground(Palette::secondaryText());
            break;
        case SidebarRow::Kind::NewCollection:
            item->setFlags(Qt::ItemIsEnabled);
            item->setForeground(Palette::accent());
            break;
        default: item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable); break;
        }
    }
    m_rebuilding = false;
    showSection();
}

// Follows the navigation state without changing it. A section that has no row, such as a
// collection no longer in the library, leaves nothing selected.
void Sidebar::showSection()
{
    m_rebuilding = true;
    const int shown = rowOf(m_presentation.section());
    if (shown >= 0)
        setCurrentRow(shown);
    else
        clearSelection();
    m_rebuilding = false;
}

void Sidebar::chooseRow(int index)
{
    // value() returns a copy, empty for an index out of range, so the section stays valid even if
    // setting it leads to a rebuild that replaces m_rows.
    if (const auto &section = m_rows.value(index).section)
        m_presentation.setSection(*section);
}

// Empty space gives no item and thus row -1. Collection rows are built with a collection section,
// so it is unwrapped without a further check.
std::optional<QUuid> Sidebar::collectionAt(const QPoint &position) const
{
    const int index = row(itemAt(position));
    if (index < 0 || m_rows[index].kind != SidebarRow::Kind::Collection)
        return std::nullopt;
    return m_rows[index].section->as<LibrarySection::Collection>()->id;
}

void Sidebar::setTargeted(const QUuid &collectionID, bool entered)
{
    const std::optional<QUuid> target = dropTargetAfter(m_dropTarget, collectionID, entered);
    // Drag moves arrive in quick succession; without this test each one over the same row would
    // rebuild the list.
    if (target == m_dropTarget)
        return;
    m_dropTarget = target;
    rebuild();
}

void Sidebar::dropItems(const QSet<QUuid> &itemIDs, const QUuid &collectionID)
{
    reportFailure(m_writes.addToCollection(itemIDs, collectionID), this,
                  [this](const QString &message) { m_flows->errorMessage().set(message); });
}

// Checks only that the format is there; the data is decoded at the drop. The base class is not
// asked, as it would judge the drag by the list model's own formats.
void Sidebar::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasFormat(DraggedItems::kMimeType))
        event->acceptProposedAction();
    else
        event->ignore();
}

void Sidebar::dragMoveEvent(QDragMoveEvent *event)
{
    const std::optional<QUuid> over = collectionAt(event->position().toPoint());
    // Going from row A to row B first clears A and then marks B, with a rebuild each time. That is
    // why `over` holds an id and not a list item, which the first rebuild would delete. Over a
    // header only the clearing happens.
    if (m_dropTarget && m_dropTarget != over)
        setTargeted(*m_dropTarget, false);
    if (!over || !event->mimeData()->hasFormat(DraggedItems::kMimeType)) {
        event->ignore();
        return;
    }
    setTargeted(*over, true);
    event->acceptProposedAction();
}

void Sidebar::dragLeaveEvent(QDragLeaveEvent *event)
{
    if (m_dropTarget)
        setTargeted(*m_dropTarget, false);
    event->accept();
}

void Sidebar::dropEvent(QDropEvent *event)
{
    const std::optional<QUuid> over = collectionAt(event->position().toPoint());
    const std::optional<DraggedItems> dragged = DraggedItems::fromMimeData(event->mimeData());
    // A drop brings no leave event, so the highlight is taken off here, also when the drop is then
    // refused.
    if (m_dropTarget)
        setTargeted(*m_dropTarget, false);
    if (!over || !dragged) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    dropItems(dragged->ids, *over);
}

void Sidebar::contextMenuEvent(QContextMenuEvent *event)
{
    const std::optional<QUuid> id = collectionAt(event->pos());
    if (!id)
        return;
    const QList<ItemCollection> &collections = m_model.library().collections;
    const auto found = std::find_if(collections.cbegin(), collections.cend(),
                                    [&](const ItemCollection &collection) { return collection.id == *id; });
    if (found == collections.cend())
        return;
    // Copied because exec() runs an event loop in which the library may change; the two actions
    // capture this copy rather than a reference into the snapshot.
    const ItemCollection collection = *found;
    QMenu menu(this);
    connect(menu.addAction(QStringLiteral("Rename")), &QAction::triggered, this,
            [this, collection] { m_flows->renaming().set(collection); });
    connect(menu.addAction(QStringLiteral("Delete Collection")), &QAction::triggered, this,
            [this, collection] { m_flows->deleting().set(collection); });
    menu.exec(event->globalPos());
}

} // namespace stashwick
