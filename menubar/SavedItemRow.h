// The saved item in the sheet's "Saved" state: its poster, its shown title, its summary line
// and the mark "Saved to your Library".
#pragma once

#include "core/SavedItem.h"
#include "model/AppModel.h"

#include <QWidget>

class QLabel;

namespace stashwick {

class PosterView;

class SavedItemRow : public QWidget {
    Q_OBJECT

public:
    static constexpr int kPosterSize = 44;

    SavedItemRow(AppModel &model, QWidget *parent = nullptr);

    void setItem(const SavedItem &item);

private:
    AppModel &m_model;
    PosterView *m_poster;
    QLabel *m_title;
    QLabel *m_summary;
};

} // namespace stashwick
