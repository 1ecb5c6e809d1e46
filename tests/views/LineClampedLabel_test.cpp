// A label of a few lines shows whole lines only: what does not fit ends the last one with an
// ellipsis, and the label is exactly as tall as the lines it shows.
#include "views/LineClampedLabel.h"

#include <QFontMetrics>
#include <gtest/gtest.h>

namespace stashwick {
namespace {

TEST(LineClampedLabel, KeepsWholeLinesAndEndsTheLastWithAnEllipsis)
{
    const QFont font;
    const QFontMetrics metrics(font);
    constexpr int kWidth = 140;
    const struct {
        const char *name;
        QString text;
        bool cut;
    } cases[] = {
        {"short", QStringLiteral("A sunset"), false},
        {"many words", QString(QStringLiteral("sunset over the bay ")).repeated(12), true},
        {"one long word", QString(QLatin1Char('w')).repeated(200), true},
        {"its own line breaks", QStringLiteral("one\ntwo\nthree\nfour"), true},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        const QString shown = LineClampedLabel::clamped(test.text, font, kWidth, 2);
        if (!test.cut) {
            EXPECT_EQ(shown, test.text);
            continue;
        }
        const QStringList lines = shown.split(QLatin1Char('\n'));
        EXPECT_EQ(lines.size(), 2);
        EXPECT_TRUE(lines.last().endsWith(QChar(0x2026))) << shown.toStdString();
        for (const QString &line : lines)
            EXPECT_LE(metrics.horizontalAdvance(line), kWidth) << line.toStdString();
    }

    LineClampedLabel label(cases[1].text, 2);
    label.resize(kWidth, 400);
    label.show();
    EXPECT_EQ(label.fullText(), cases[1].text);
    EXPECT_EQ(label.text().count(QLatin1Char('\n')), 1);
    EXPECT_EQ(label.heightForWidth(kWidth), 2 * label.fontMetrics().lineSpacing())
        << "as tall as two lines, so none is cut through";
}

} // namespace
} // namespace stashwick
