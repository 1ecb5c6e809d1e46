/*
 * Renders a widget to a PNG file, then judges the returned picture by its size, its spread of
 * colours and the texts the widget shows. The texts come from the live widget, not the pixels, so
 * it must still be in the state that was pictured.
 */
#include "tests/support/widgets/ScreenshotCheck.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QSet>
#include <gtest/gtest.h>

namespace stashwick::test {

namespace {

QStringList visibleTexts(const QWidget &widget)
{
    QStringList texts;
    for (const QLabel *label : widget.findChildren<QLabel *>()) {
        // Holds for a widget never shown on screen too, where isVisible() would be false; only
        // parts hidden below the root are left out.
        if (label->isVisibleTo(&widget))
            texts << label->text();
    }
    for (const QAbstractButton *button : widget.findChildren<QAbstractButton *>()) {
        if (button->isVisibleTo(&widget))
            texts << button->text();
    }
    return texts;
}

} // namespace

QImage saveScreenshot(QWidget &widget, const QString &name)
{
    widget.adjustSize();
    const QImage picture = widget.grab().toImage();
    const QString folder = QStringLiteral(STASHWICK_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    // A failed save marks the test failed, yet the picture is still returned.
    EXPECT_TRUE(picture.save(QDir(folder).filePath(name + ".png"))) << name.toStdString();
    return picture;
}

void expectContent(const QImage &picture, const QWidget &widget, const QStringList &texts)
{
    ASSERT_FALSE(picture.isNull());
    EXPECT_GE(picture.width(), 200);
    EXPECT_GE(picture.height(), 100);
    QSet<QRgb> colours;
    // Every second pixel each way is enough: 200 by 100 gives 5,000 samples.
    for (int y = 0; y < picture.height(); y += 2) {
        for (int x = 0; x < picture.width(); x += 2)
            colours.insert(picture.pixel(x, y));
    }
    EXPECT_GT(colours.size(), 20) << "the picture looks blank";
    const QStringList shown = visibleTexts(widget);
    for (const QString &text : texts) {
        // Part of a text is enough: "Save" is found in "Save all".
        const bool found = std::any_of(shown.cbegin(), shown.cend(),
                                       [&](const QString &candidate) { return candidate.contains(text); });
        EXPECT_TRUE(found) << "no visible text holds: " << text.toStdString();
    }
}

} // namespace stashwick::test
