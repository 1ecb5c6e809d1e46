/*
 * Keeps a label within a number of lines by laying the text out itself and giving QLabel a
 * shortened copy. clamped() does the measuring without touching a label; heightForWidth() uses it
 * to answer the layout, and resizeEvent() to choose the text shown. Both start from m_fullText,
 * not from text(), so a cut text grows back when the label widens.
 */
#include "views/LineClampedLabel.h"

#include <QFontMetrics>
#include <QTextLayout>

namespace stashwick {

namespace {

constexpr QChar kEllipsis(0x2026);

} // namespace

LineClampedLabel::LineClampedLabel(const QString &text, int maxLines, QWidget *parent)
    : QLabel(text, parent), m_fullText(text), m_maxLines(maxLines)
{
    setWordWrap(true);
    // Markup read as rich text would not match the plain measuring in clamped().
    setTextFormat(Qt::PlainText);
}

QString LineClampedLabel::clamped(const QString &text, const QFont &font, int width, int maxLines)
{
    if (width <= 0 || maxLines <= 0)
        return text;
    // The text's own line breaks end lines in the layout as they do in the label.
    QString flow = text;
    // QTextLayout breaks at the line separator, not at a newline. One character replaces one, so
    // positions stay the same.
    flow.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(flow, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    bool cut = false;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // One line more than allowed is created just to learn that text is left over: with
        // maxLines 2, the third sets `cut`.
        if (lines.size() == maxLines) {
            cut = true;
            break;
        }
        lines << flow.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    if (!cut)
        return text;
    // The last line shown takes what follows it too, cut at the width.
    qsizetype lastStart = 0;
    // The pieces follow each other in `flow`, so the sizes before the last add up to its start: 10
    // and 12 characters put it at 22.
    for (qsizetype index = 0; index + 1 < lines.size(); ++index)
        lastStart += lines[index].size();
    // For "a\nb" on one line this gives "a b"; if that fits, elidedText() adds no ellipsis and the
    // fallback below makes it "a…".
    QString rest = flow.mid(lastStart);
    rest.replace(QChar::LineSeparator, QLatin1Char(' '));
    const QFontMetrics metrics(font);
    QString last = metrics.elidedText(rest.trimmed(), Qt::ElideRight, width);
    // The rest fits on one line only without its own breaks: the cut is marked all the same.
    if (!last.endsWith(kEllipsis))
        last =
            metrics.elidedText(lines.last().remove(QChar::LineSeparator).trimmed() + kEllipsis, Qt::ElideRight, width);
    lines.last() = last;
    for (QString &line : lines) {
        line.remove(QChar::LineSeparator);
        line = line.trimmed();
    }
    return lines.join(QLatin1Char('\n'));
}

int LineClampedLabel::textWidth(int width) const
{
    const QMargins margins = contentsMargins();
    // QLabel's margin() applies on both sides, hence twice. The result can be zero or less, which
    // clamped() answers with the whole text.
    return width - margins.left() - margins.right() - 2 * margin();
}

int LineClampedLabel::heightForWidth(int width) const
{
    const QString shown = clamped(m_fullText, font(), textWidth(width), m_maxLines);
    const QMargins margins = contentsMargins();
    const int lines = int(shown.count(QLatin1Char('\n'))) + 1;
    // A cut text is measured by its line count: 3 lines at a spacing of 16 take 48, plus the
    // margins.
    if (shown != m_fullText)
        return lines * fontMetrics().lineSpacing() + margins.top() + margins.bottom() + 2 * margin();
    return QLabel::heightForWidth(width);
}

void LineClampedLabel::resizeEvent(QResizeEvent *event)
{
    const QString shown = clamped(m_fullText, font(), textWidth(width()), m_maxLines);
    // setText() can ask for a new layout, so it is called only when the cut has changed.
    if (shown != text())
        setText(shown);
    QLabel::resizeEvent(event);
}

} // namespace stashwick
