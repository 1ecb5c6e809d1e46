/*
 * Lays tiles out in centred columns and hands input to the owner's callbacks as row numbers. Mouse
 * and key handlers do not call the base class, so the list's own selection, dragging and key
 * navigation stay out of play. A press records its row and position, a move past the drag distance
 * uses them up, and a release forgets the row. Each resize computes the columns anew and passes
 * their width to the delegate, which gives back the cell size.
 */
#include "library/TileListView.h"

#include "library/BandedScrollBar.h"
#include "library/GridRules.h"
#include "library/ItemTileDelegate.h"
#include "library/LibraryStyle.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <cmath>

namespace stashwick {

TileListView::TileListView(ItemTileDelegate &delegate, Actions actions, QWidget *parent)
    : QListView(parent), m_delegate(delegate), m_actions(std::move(actions))
{
    setItemDelegate(&delegate);
    setVerticalScrollBar(new BandedScrollBar(Qt::Vertical, this));
    setViewMode(QListView::ListMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Kept on so that the width layOutColumns() sets aside for the bar is right however many rows
    // there are.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    verticalScrollBar()->setSingleStep(24);
}

// Works from the whole widget's width, not the viewport's, so the margins it sets do not feed back
// into the next result. Say the grid is 770 wide, padding 20, spacing 12, and four columns of 180
// fit: they use 4 * 192 - 12 = 756, and half of the 14 left over makes the left margin 27. The
// right margin is 810 - 27 - 768 - 6 = 9, which leaves the viewport 774: four cells and 6 of
// slack.
void TileListView::layOutColumns()
{
    const int padding = LibraryStyle::kGridPadding;
    const int spacing = LibraryStyle::kGridSpacing;
    const int available = width() - verticalScrollBar()->sizeHint().width();
    m_gridWidth = std::max(0, available - 2 * padding);
    m_columns = columnCount(m_gridWidth);
    const int column = int(std::floor(columnWidth(m_gridWidth, m_columns)));
    m_delegate.setColumnWidth(column);
    // The spacing after each column is part of its cell; the grid stands centred.
    const int used = m_columns * (column + spacing) - spacing;
    const int left = padding + std::max(0, int(m_gridWidth) - used) / 2;
    // A little slack past the last cell, so the list's own wrapping keeps every column.
    const int right = std::max(0, available - left - m_columns * (column + spacing) - spacing / 2);
    setViewportMargins(left, padding, right, 0);
    setGridSize(m_delegate.cellSize());
}

void TileListView::resizeEvent(QResizeEvent *event)
{
    // Comes first, so that the base class lays out its items with the new margins and cell size.
    layOutColumns();
    QListView::resizeEvent(event);
}

void TileListView::mousePressEvent(QMouseEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    const QModelIndex index = indexAt(event->position().toPoint());
    m_pressedRow = index.isValid() ? index.row() : -1;
    m_pressPosition = event->position().toPoint();
    if (event->button() == Qt::LeftButton && index.isValid())
        m_actions.click(index.row(), event->modifiers().testFlag(Qt::ControlModifier));
    event->accept();
}

void TileListView::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton) || m_pressedRow < 0)
        return;
    if ((event->position().toPoint() - m_pressPosition).manhattanLength() < QApplication::startDragDistance())
        return;
    const int row = m_pressedRow;
    // Cleared before the call, so one press starts at most one drag, even if the callback handles
    // events while it runs.
    m_pressedRow = -1;
    m_actions.drag(row);
}

void TileListView::mouseReleaseEvent(QMouseEvent *event)
{
    m_pressedRow = -1;
    event->accept();
}

// The first press of the pair has already run the click action. The second arrives here instead of
// as a press, so no row is recorded and moving on starts no drag.
void TileListView::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && index.isValid())
        m_actions.open(index.row());
    event->accept();
}

void TileListView::contextMenuEvent(QContextMenuEvent *event)
{
    const QModelIndex index = indexAt(event->pos());
    if (index.isValid())
        m_actions.menu(index.row(), event->globalPos());
    event->accept();
}

void TileListView::keyPressEvent(QKeyEvent *event)
{
    if (m_actions.key(event)) {
        event->accept();
        return;
    }
    // An unused key goes on to the parent widget.
    event->ignore();
}

void TileListView::focusInEvent(QFocusEvent *event)
{
    // The view keeps no current index of its own: the grid's selection is the owner's.
    QAbstractScrollArea::focusInEvent(event);
}

void TileListView::paintEvent(QPaintEvent *event)
{
    QListView::paintEvent(event);
    if (!m_hasPainted) {
        // Set before the signal, so a repaint caused by a receiver cannot send it twice.
        m_hasPainted = true;
        emit firstPainted();
    }
}

} // namespace stashwick
