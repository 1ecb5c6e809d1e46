// The small rows of the panel's cards: a prepared save (cover, creator, caption, summary), a
// saved item (poster, title, second line and, in full, the "saved" mark), and the recent
// row's button with its rounded hover and press highlight. Their texts come from plain
// functions so that each rule can be checked without pixels.
#pragma once

#include "core/SavedItem.h"
#include "pipeline/SavePipeline.h"
#include "views/PreviewCover.h"

#include <QAbstractButton>
#include <QWidget>

#include <optional>

class QLabel;
class QVBoxLayout;

namespace stashwick {

class LibraryModel;

struct PreparedLines {
    std::optional<QString> creator;
    std::optional<QString> caption;
    std::optional<QString> summary;
    friend bool operator==(const PreparedLines &, const PreparedLines &) = default;
};
PreparedLines preparedLines(const SavePipeline::Prepared &prepared, SavePipeline::Format format,
                            std::optional<std::int64_t> quality);

struct SavedLines {
    QString title;
    QString second;
    bool savedMark = false;
    friend bool operator==(const SavedLines &, const SavedLines &) = default;
};
SavedLines savedLines(const SavedItem &item, bool compact);

// Kept while the attempt moves from ready through saving: its cover is fetched once per post
// and its lines are made again only when they change (a new format or quality).
class PreparedRow : public QWidget {
    Q_OBJECT

public:
    PreparedRow(PreviewCover::Preview preview, QWidget *parent = nullptr);

    void setPrepared(const SavePipeline::Prepared &prepared, const PreparedLines &lines);

private:
    PreviewCover *m_cover;
    QVBoxLayout *m_column;
    std::optional<PreparedLines> m_lines;
};

class SavedRow : public QWidget {
    Q_OBJECT

public:
    SavedRow(const SavedItem &item, bool compact, const LibraryModel &model, QWidget *parent = nullptr);
};

// A whole-row button around a label view: clear at rest, the surface colour under the
// pointer, the fill colour while pressed, and the focus ring while the keyboard's focus is on
// it; the highlight reaches 6 pixels past the content.
class MenuRow : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int kInset = 6;
    static constexpr int kCornerRadius = 10;

    explicit MenuRow(QWidget *content, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QWidget *m_content;
    bool m_hovered = false;
};

} // namespace stashwick
