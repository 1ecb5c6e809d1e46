// A resolved post before and while it is saved: its cover, 81 × 108 with rounded corners,
// and beside it the creator's handle, the caption (at most three lines) and a summary line,
// each shown only when there is text for it.
#pragma once

#include "pipeline/SavePipeline.h"
#include "views/PreviewCover.h"

#include <QWidget>
#include <optional>

class QLabel;

namespace stashwick {

struct PreviewLines {
    std::optional<QString> creator;
    std::optional<QString> caption;
    std::optional<QString> summary;

    friend bool operator==(const PreviewLines &, const PreviewLines &) = default;
};

class Preview : public QWidget {
    Q_OBJECT

public:
    static constexpr int kCaptionLines = 3;

    Preview(PreviewCover::Preview coverImage, QWidget *parent = nullptr);

    // The creator from the media, else the link's hint without its "@"; the caption of a post
    // or the title of a sound, unless empty; the summary without a quality.
    static PreviewLines lines(const SavePipeline::Prepared &prepared);
    // The first `kCaptionLines` lines of the caption as laid out at `width` in `font`, the
    // last one cut with an ellipsis when more follow.
    static QString limitedCaption(const QString &caption, const QFont &font, int width);

    void setPrepared(const SavePipeline::Prepared &prepared);
    PreviewCover &cover() { return *m_cover; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showLine(QLabel *label, const std::optional<QString> &text);
    void layOutCaption();

    PreviewCover *m_cover;
    QLabel *m_creator;
    QLabel *m_caption;
    QLabel *m_summary;
    std::optional<QString> m_captionText;
};

} // namespace stashwick
