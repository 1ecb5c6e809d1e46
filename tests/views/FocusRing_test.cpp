// Buttons that paint themselves show a ring while the keyboard's focus is on them, and none
// after a click.
#include "views/FocusRing.h"
#include "views/Palette.h"
#include "views/PrimaryButton.h"

#include <QHBoxLayout>
#include <QTest>
#include <gtest/gtest.h>

namespace stashwick {
namespace {

bool ringed(QWidget &button, const QColor &ring)
{
    const QImage picture = button.grab().toImage();
    // The middle of the left edge: past the capsule's rounding, on the ring.
    const int y = picture.height() / 2;
    for (int x = 0; x < 4; ++x)
        if (picture.pixelColor(x, y) == ring)
            return true;
    return false;
}

TEST(FocusRing, ShowsOnATabStopReachedByTheKeyboard)
{
    for (const bool prominent : {false, true}) {
        SCOPED_TRACE(prominent ? "prominent" : "plain");
        const QColor ring = prominent ? Palette::text() : Palette::accent();
        QWidget window;
        auto *row = new QHBoxLayout(&window);
        auto *first = new PrimaryButton(QStringLiteral("Back"), prominent);
        auto *second = new PrimaryButton(QStringLiteral("Continue"), prominent);
        row->addWidget(first);
        row->addWidget(second);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

        QTest::mouseClick(first, Qt::LeftButton);
        ASSERT_TRUE(first->hasFocus());
        EXPECT_FALSE(ringed(*first, ring)) << "a click shows no ring";

        QTest::keyClick(first, Qt::Key_Tab);
        ASSERT_TRUE(second->hasFocus());
        EXPECT_TRUE(ringed(*second, ring));
        EXPECT_FALSE(ringed(*first, ring));
    }
}

} // namespace
} // namespace stashwick
