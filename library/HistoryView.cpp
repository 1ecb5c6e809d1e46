/*
 * Shows the history as a list whose rows are drawn by a delegate straight from m_rows. refresh()
 * rebuilds m_rows and then the list widget from the model, and runs at construction and on each
 * history or library change. Both hold the same rows in the same order, so a list row number is
 * also an index into m_rows; clicks and the context menu rely on this. Taps, copies and deletions
 * go out to the model or the presentation, and the view changes its rows only through the next
 * refresh().
 */
#include "library/HistoryView.h"

#include "library/EmptyStateView.h"
#include "library/HistoryRules.h"
#include "library/ItemTile.h"
#include "library/LibraryStyle.h"
#include "library/PosterCache.h"
#include "views/DestructiveConfirmation.h"
#include "views/Palette.h"
#include "views/SymbolIcons.h"

#include <QContextMenuEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace stashwick {

namespace {

// The space above and below a row's content. sizeHint() adds it twice and paint() starts below it,
// so the two must agree.
constexpr int kVerticalPadding = 4;

// Paints one history row: the thumbnail, the title in two lines at most, the outcome and
// the relative date, and a failure's message.
class HistoryRowDelegate : public QStyledItemDelegate {
public:
    // Keeps a reference to the view's list, not a copy, so a refresh reaches the delegate without
    // a call.
    HistoryRowDelegate(const QList<HistoryView::Row> &rows, PosterCache &posters, QObject *parent)
        : QStyledItemDelegate(parent), m_rows(rows), m_posters(posters)
    {
    }

    // A row asks for no width of its own: the list stretches every row to its width, and a
    // row as wide as the list would overflow it by the frame and bring a needless scrollbar.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        const HistoryView::Row &row = m_rows.at(index.row());
        const QFontMetrics title(LibraryStyle::font(LibraryStyle::Role::RowTitle));
        const QFontMetrics detail(LibraryStyle::font(LibraryStyle::Role::RowDetail));
        // Two title lines are counted even for a short title, as paint() reserves them too. With
        // line spacings of 18 and 15 this gives 36 + 2 + 15 = 53, and a failure's message adds 2 +
        // 30 to make 85.
        int text = title.lineSpacing() * 2 + 2 + detail.lineSpacing();
        if (historyDetail(row.entry))
            text += 2 + detail.lineSpacing() * 2;
        return {1, std::max(LibraryStyle::kHistoryThumbnail, text) + 2 * kVerticalPadding};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const HistoryView::Row &row = m_rows.at(index.row());
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (option.state & QStyle::State_MouseOver)
            painter->fillRect(option.rect, Palette::surface());
        const int size = LibraryStyle::kHistoryThumbnail;
        const QRect thumbnail(option.rect.left() + 8, option.rect.center().y() - size / 2, size, size);
        paintThumbnail(*painter, thumbnail, row);

        // QRect::right() is the last pixel inside the rectangle, hence the 1 added before the gap.
        const int left = thumbnail.right() + 1 + LibraryStyle::kHistoryRowSpacing;
        const int width = option.rect.right() - left - 8;
        const QFont titleFont = LibraryStyle::font(LibraryStyle::Role::RowTitle);
        const QFont detailFont = LibraryStyle::font(LibraryStyle::Role::RowDetail);
        const QFontMetrics titleMetrics(titleFont);
        const QFontMetrics detailMetrics(detailFont);
        int y = option.rect.top() + kVerticalPadding;
        painter->setFont(titleFont);
        painter->setPen(Palette::text());
        const QRect titleBox(left, y, width, titleMetrics.lineSpacing() * 2);
        // The title is cut to the length of two lines before it is wrapped. An average character
        // is held back because wrapping at a word leaves room unused on the first line: a width of
        // 200 with characters of 7 allows 393, not 400.
        const QString title =
            titleMetrics.elidedText(row.title, Qt::ElideRight, width * 2 - titleMetrics.averageCharWidth());
        painter->drawText(titleBox, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, title);
        // Moves on by the full two-line box, so the outcome line sits at the same height under a
        // one-line title.
        y += titleBox.height() + 2;
        painter->setFont(detailFont);
        painter->setPen(Palette::secondaryText());
        const QString line = historyOutcomeText(row.entry.outcome) + QStringLiteral("  \u00B7  ") +
                             relativeDateText(row.entry.date.toDateTime(), QDateTime::currentDateTime());
        painter->drawText(QRect(left, y, width, detailMetrics.lineSpacing()), Qt::AlignLeft, line);
        y += detailMetrics.lineSpacing() + 2;
        if (const auto message = historyDetail(row.entry))
            painter->drawText(QRect(left, y, width, detailMetrics.lineSpacing() * 2), Qt::TextWordWrap | Qt::AlignLeft,
                              *message);
        painter->restore();
    }

private:
    // Draws the poster of a row with an item, and the outcome's symbol on an empty tile only when
    // the item is gone. An item without a poster gets the empty tile and no symbol.
    void paintThumbnail(QPainter &painter, const QRect &box, const HistoryView::Row &row) const
    {
        const double radius = LibraryStyle::kHistoryThumbnailRadius;
        if (row.item) {
            // The cache is asked for device pixels so that the poster stays sharp on a scaled
            // screen: a box of 40 at a ratio of 2 asks for 80.
            const QImage poster =
                row.posterPath ? m_posters.poster(*row.posterPath, box.size() * painter.device()->devicePixelRatio())
                               : QImage();
            ItemTile::paintRoundedPoster(painter, box, poster, radius);
            return;
        }
        ItemTile::paintRoundedPoster(painter, box, QImage(), radius);
        symbolIcon(historyPlaceholderSymbol(row.entry.outcome)).paint(&painter, box.adjusted(12, 12, -12, -12));
    }

    const QList<HistoryView::Row> &m_rows;
    PosterCache &m_posters;
};

} // namespace

HistoryView::HistoryView(HistoryModel &model, Presentation &presentation, PosterCache &posters, QWidget *parent)
    : QWidget(parent), m_model(model), m_presentation(presentation), m_posters(posters)
{
    setObjectName(QStringLiteral("historyPane"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, 12, 16, 4);
    auto *title = new QLabel(QStringLiteral("History"), this);
    title->setObjectName(QStringLiteral("historyTitle"));
    title->setFont(LibraryStyle::font(LibraryStyle::Role::PaneTitle));
    header->addWidget(title);
    header->addStretch();
    m_clear = new QPushButton(symbolIcon(Symbol::Trash), QStringLiteral("Clear History\u2026"), this);
    m_clear->setObjectName(QStringLiteral("clearHistoryButton"));
    connect(m_clear, &QPushButton::clicked, this, &HistoryView::confirmClear);
    header->addWidget(m_clear);
    layout->addLayout(header);

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("historyList"));
    m_list->setFrameShape(QFrame::NoFrame);
    // Rows are clicked, not selected; itemClicked is still sent in this mode.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setMouseTracking(true);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The delegate refers to m_rows itself, so refresh() must refill that list and not swap in
    // another object.
    m_list->setItemDelegate(new HistoryRowDelegate(m_rows, m_posters, m_list));
    // Mouse and menu events of a scrolling list arrive at its viewport, so the filter goes there
    // and not on the list.
    m_list->viewport()->installEventFilter(this);
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) { tap(m_list->row(item)); });
    m_empty = new EmptyStateView(this);
    // The list and the empty state share one cell, which puts the message in the middle of the
    // empty list.
    auto *body = new QGridLayout;
    body->addWidget(m_list, 0, 0);
    body->addWidget(m_empty, 0, 0, Qt::AlignCenter);
    layout->addLayout(body, 1);

    connect(&m_model, &HistoryModel::historyChanged, this, &HistoryView::refresh);
    // Titles, posters and what a tap does depend on the item, so a library change rebuilds the
    // rows too.
    connect(&m_model, &HistoryModel::libraryChanged, this, &HistoryView::refresh);
    // A repaint is enough when a poster arrives, since paintThumbnail() asks the cache again each
    // time.
    connect(&m_posters, &PosterCache::posterReady, m_list->viewport(), qOverload<>(&QWidget::update));
    refresh();
}

HistoryView::~HistoryView() = default;

// Rebuilds every row from the model. The entry and item are copied into the row, because the
// pointers in `items` are good only for the library list they were made from.
void HistoryView::refresh()
{
    const LibrarySnapshot &library = m_model.library();
    const QHash<QUuid, const SavedItem *> items = itemsByID(library);
    const auto files = m_model.libraryFiles();
    m_rows.clear();
    for (const HistoryEntry &entry : m_model.history()) {
        const SavedItem *item = historyItem(entry, items);
        Row row{entry, item ? std::optional(*item) : std::nullopt, historyRowTitle(entry, item), std::nullopt};
        // Without an open library there are no files to point to, and the path stays unset.
        if (item && files)
            row.posterPath = files->posterURL(*item);
        m_rows << row;
    }
    // m_rows is complete by now, so the delegate finds a row for each list item added below.
    m_list->clear();
    for (const Row &row : std::as_const(m_rows)) {
        auto *item = new QListWidgetItem(row.title, m_list);
        // The delegate paints from m_rows; the text on the list item is there for the list itself
        // and for screen readers.
        item->setData(Qt::AccessibleTextRole, row.title);
    }
    const bool empty = m_rows.isEmpty();
    m_clear->setEnabled(!empty);
    if (empty)
        m_empty->show(Symbol::Clock, QStringLiteral("Nothing here yet"),
                      QStringLiteral("Links you try to save appear here."));
    else
        m_empty->hide();
}

// Opens the row's item, or tries the link again when the item is gone. An index outside the rows
// is ignored.
void HistoryView::tap(int index)
{
    if (index < 0 || index >= m_rows.size())
        return;
    // A copy, because the model's signals lead to refresh(), which clears m_rows while the calls
    // below still need the entry.
    const Row row = m_rows[index];
    if (row.item) {
        // The route holds this one item, so the viewer is not given the other rows of the history.
        m_presentation.setViewer(ViewerRoute{{row.item->id}, 0, std::nullopt});
        return;
    }
    m_model.dismissSaveSheet();
    m_model.saveAgain(row.entry.source);
    m_presentation.setLinkSheetPresented(true);
}

void HistoryView::copyLink(int index)
{
    if (index >= 0 && index < m_rows.size())
        m_model.copyLink(m_rows[index].entry.source.url());
}

// The row is not taken out here; it goes when the model reports the change and refresh() runs.
void HistoryView::deleteEntry(int index)
{
    if (index >= 0 && index < m_rows.size())
        m_model.deleteHistory({m_rows[index].entry.id});
}

// Returns as soon as the dialog is open; the answer comes later through `finished`.
void HistoryView::confirmClear()
{
    const DestructiveConfirmation asked =
        destructiveConfirmation(QStringLiteral("Clear History?"), QStringLiteral("Saved items stay in your Library."),
                                QStringLiteral("Clear History"), this);
    asked.dialog->setObjectName(QStringLiteral("clearHistoryDialog"));
    asked.confirm->setObjectName(QStringLiteral("confirmClearHistory"));
    connect(asked.dialog, &QMessageBox::finished, this, [this, asked] {
        // The clicked button is compared, so closing the dialog in another way clears nothing.
        if (asked.dialog->clickedButton() == asked.confirm)
            clearHistory();
    });
    asked.dialog->open();
}

void HistoryView::clearHistory()
{
    m_model.clearHistory();
}

// Shows the row menu for context menu events on the list's viewport and passes other events on.
bool HistoryView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list->viewport() && event->type() == QEvent::ContextMenu) {
        auto *menuEvent = static_cast<QContextMenuEvent *>(event);
        // The event's position is in viewport coordinates, as itemAt() expects. Over empty space
        // itemAt() gives null and row() gives -1, and the event is then consumed without a menu.
        const int index = m_list->row(m_list->itemAt(menuEvent->pos()));
        if (index < 0)
            return true;
        QMenu menu(this);
        connect(menu.addAction(QStringLiteral("Copy Link")), &QAction::triggered, this,
                [this, index] { copyLink(index); });
        connect(menu.addAction(QStringLiteral("Delete")), &QAction::triggered, this,
                [this, index] { deleteEntry(index); });
        // Waits until the menu closes, so the menu can live on the stack.
        menu.exec(menuEvent->globalPos());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace stashwick
