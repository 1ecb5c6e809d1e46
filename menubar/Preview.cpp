/*
 * Builds the row that shows a prepared save: a fixed-size cover with a painted frame over it and,
 * beside it, a column of labels that start hidden. setPrepared passes the save to the cover, has
 * lines() turn it into optional texts, and shows a label only where its text is present. The
 * caption label holds a cut text, so the full caption stays in m_captionText, and a resize cuts it
 * afresh from there.
 */
#include "menubar/Preview.h"

#include "menubar/SheetStyle.h"
#include "views/Palette.h"
#include "views/ShellStyle.h"
#include "views/SummaryLines.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QVBoxLayout>

namespace stashwick {

namespace {

// Lies over the cover: hides its corners outside the rounded shape in the sheet's colour
// and strokes the shape's edge on the inside.
class CoverFrame : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Taking the rounded shape away from the full rectangle leaves just the four corners. They
        // are filled over the cover, so the fill has to match the background behind the row.
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), SheetStyle::kCoverRadius, SheetStyle::kCoverRadius);
        QPainterPath outside;
        outside.addRect(QRectF(rect()));
        painter.fillPath(outside.subtracted(shape), Palette::surface());
        painter.setPen(QPen(Palette::stroke(), 1));
        // A pen one unit wide is centred on its path, so the half-unit inset keeps the whole
        // stroke inside the widget. The radius shrinks by the same half, from 16 to 15.5, to keep
        // the curves concentric.
        const QRectF inner = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.drawRoundedRect(inner, SheetStyle::kCoverRadius - 0.5, SheetStyle::kCoverRadius - 0.5);
    }
};

QLabel *textLine(QWidget *parent, const char *name, SheetStyle::Role role, bool secondary)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    // Post texts come from outside the program; as plain text, any markup in them is shown
    // literally instead of being rendered.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(SheetStyle::font(role));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    if (secondary)
        ShellStyle::setTextColour(label, Palette::secondaryText());
    label->hide();
    return label;
}

// Treats an empty text as absent, so that its label is hidden rather than leaving a blank line in
// the column.
std::optional<QString> presentText(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

Preview::Preview(PreviewCover::Preview coverImage, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("preview"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(SheetStyle::kPreviewSpacing);

    m_cover = new PreviewCover(std::move(coverImage), this);
    m_cover->setObjectName(QStringLiteral("previewCover"));
    m_cover->setFixedSize(SheetStyle::kCoverWidth, SheetStyle::kCoverHeight);
    auto *frame = new CoverFrame(m_cover);
    // The frame covers the whole cover and would otherwise take the mouse events meant for it.
    frame->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Set once, which is enough because the cover's size was fixed just above; a cover that could
    // resize would need its frame to follow.
    frame->setGeometry(m_cover->rect());
    row->addWidget(m_cover, 0, Qt::AlignTop);

    auto *text = new QVBoxLayout;
    text->setSpacing(SheetStyle::kPreviewTextSpacing);
    m_creator = textLine(this, "previewCreator", SheetStyle::Role::BodySemibold, false);
    m_caption = textLine(this, "previewCaption", SheetStyle::Role::Callout, true);
    m_summary = textLine(this, "previewSummary", SheetStyle::Role::Callout, true);
    text->addWidget(m_creator);
    text->addWidget(m_caption);
    text->addWidget(m_summary);
    text->addStretch();
    row->addLayout(text, 1);
}

PreviewLines Preview::lines(const SavePipeline::Prepared &prepared)
{
    std::optional<QString> creator;
    std::optional<QString> caption;
    if (const ResolvedLinkVideo *video = prepared.video()) {
        creator = video->creator;
        caption = video->caption;
    } else if (const ResolvedLinkPhotos *photos = prepared.photos()) {
        creator = photos->creator;
        caption = photos->caption;
    } else if (const ResolvedLinkAudio *audio = prepared.audio()) {
        creator = audio->creator;
        caption = audio->title;
    }
    // The hint is used only when the media gives no creator, and mid(1) drops its first character:
    // "@maker" becomes "maker" before creatorHandle sees it.
    if (!creator && prepared.source.creatorHint())
        creator = prepared.source.creatorHint()->mid(1);
    return {creatorHandle(creator), presentText(caption), summaryLine(prepared, std::nullopt)};
}

QString Preview::limitedCaption(const QString &caption, const QFont &font, int width)
{
    QString text = caption;
    // QTextLayout breaks at the line separator character, not at a newline. One character replaces
    // one, so positions in the text stay the same.
    text.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QList<QTextLine> lines;
    // Stops at the fourth line, which already proves that the caption is too long; the rest of a
    // long caption is not laid out.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines << line;
        if (lines.size() > kCaptionLines)
            break;
    }
    layout.endLayout();
    // A caption that fits is returned untouched, with its own newlines.
    if (lines.size() <= kCaptionLines)
        return caption;
    QStringList kept;
    for (qsizetype index = 0; index < kCaptionLines; ++index) {
        const QTextLine &line = lines[index];
        QString part = text.mid(line.textStart(), line.textLength());
        // The separator belongs to the line it ends; it is removed because join() puts a newline
        // between the kept lines.
        part.remove(QChar::LineSeparator);
        kept << part.trimmed();
    }
    // The last kept line ends in an ellipsis, within the width.
    kept.last() = QFontMetrics(font).elidedText(kept.last() + QChar(0x2026), Qt::ElideRight, width);
    return kept.join(u'\n');
}

void Preview::setPrepared(const SavePipeline::Prepared &prepared)
{
    m_cover->setPrepared(prepared);
    const PreviewLines shown = lines(prepared);
    showLine(m_creator, shown.creator);
    m_captionText = shown.caption;
    m_caption->setVisible(shown.caption.has_value());
    layOutCaption();
    showLine(m_summary, shown.summary);
}

void Preview::showLine(QLabel *label, const std::optional<QString> &text)
{
    label->setText(text.value_or(QString()));
    label->setVisible(text.has_value());
}

void Preview::layOutCaption()
{
    // Without a caption the label is already hidden, so its old text can stay.
    if (!m_captionText)
        return;
    // A label without a usable width falls back to the sheet's text column: 460 - 2 * 24 - 81 - 14
    // = 317.
    const int width = m_caption->width() > 1 ? m_caption->width()
                                             : SheetStyle::kSheetWidth - 2 * SheetStyle::kSheetPadding -
                                                   SheetStyle::kCoverWidth - SheetStyle::kPreviewSpacing;
    m_caption->setText(limitedCaption(*m_captionText, m_caption->font(), width));
}

void Preview::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A new width moves the line breaks, and cutting from the full caption lets a wider row regain
    // words.
    layOutCaption();
}

} // namespace stashwick
