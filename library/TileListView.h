// The scrolling grid of tiles: a list view laid out in adaptive columns that hands clicks,
// double clicks, drags, context menus and keys to its owner instead of keeping a selection
// of its own.
#pragma once

#include <QListView>
#include <functional>

namespace stashwick {

class ItemTileDelegate;

class TileListView : public QListView {
    Q_OBJECT

public:
    struct Actions {
        std::function<void(int row, bool toggle)> click;
        std::function<void(int row)> open;
        std::function<void(int row)> drag;
        std::function<void(int row, const QPoint &globalPosition)> menu;
        // True when the owner handled the key.
        std::function<bool(QKeyEvent *event)> key;
    };

    TileListView(ItemTileDelegate &delegate, Actions actions, QWidget *parent = nullptr);

    // The width the columns share, inside the padding; 0 before the first layout.
    double gridWidth() const { return m_gridWidth; }
    int columns() const { return m_columns; }
    // Places the columns for the current width.
    void layOutColumns();
    bool hasPainted() const { return m_hasPainted; }

signals:
    // The grid's first paint is done: work that the first screen does not need may begin.
    void firstPainted();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    ItemTileDelegate &m_delegate;
    Actions m_actions;
    double m_gridWidth = 0;
    int m_columns = 1;
    bool m_hasPainted = false;
    int m_pressedRow = -1;
    QPoint m_pressPosition;
};

} // namespace stashwick
