// The window's pane for the "History" row: every save attempt, newest first, each with the
// poster or a symbol, its title, how it ended and when. A row opens its item in the viewer,
// or tries its link again in the "Save from a link" sheet when the item is gone.
#pragma once

#include "core/HistoryEntry.h"
#include "model/HistoryModel.h"
#include "views/Presentation.h"

#include <QPointer>
#include <QWidget>
#include <optional>

class QListWidget;
class QMessageBox;
class QPushButton;

namespace stashwick {

class EmptyStateView;
class PosterCache;

class HistoryView : public QWidget {
    Q_OBJECT

public:
    // One row as drawn, from the entry and its item at the last refresh.
    struct Row {
        HistoryEntry entry;
        std::optional<SavedItem> item;
        QString title;
        std::optional<QString> posterPath; // with an item in an open library
    };

    HistoryView(HistoryModel &model, Presentation &presentation, PosterCache &posters, QWidget *parent = nullptr);
    ~HistoryView() override;

    const QList<Row> &rows() const { return m_rows; }

    void tap(int row);
    void copyLink(int row);
    void deleteEntry(int row);
    void confirmClear();
    void clearHistory();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();

    HistoryModel &m_model;
    Presentation &m_presentation;
    PosterCache &m_posters;
    QList<Row> m_rows;
    QListWidget *m_list = nullptr;
    EmptyStateView *m_empty = nullptr;
    QPushButton *m_clear = nullptr;
};

} // namespace stashwick
