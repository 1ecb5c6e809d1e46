// A word-wrapped label of at most a few lines. Text beyond them is cut at the end of the last
// line shown, with an ellipsis, so the label never shows a line cut through its middle.
#pragma once

#include <QLabel>

namespace stashwick {

class LineClampedLabel : public QLabel {
    Q_OBJECT

public:
    LineClampedLabel(const QString &text, int maxLines, QWidget *parent = nullptr);

    // The whole text, of which the label shows what fits.
    const QString &fullText() const { return m_fullText; }
    int heightForWidth(int width) const override;

    // The text as lines of at most `width`, no more than `maxLines` of them, joined by line
    // breaks; the text itself when it fits.
    static QString clamped(const QString &text, const QFont &font, int width, int maxLines);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int textWidth(int width) const;

    QString m_fullText;
    int m_maxLines;
};

} // namespace stashwick
