/*
 * Checks that the poster cache answers at once with a null image, decodes in the background and
 * announces the end of each decode, after which the same request returns the picture.
 */
#include "library/PosterCache.h"

#include "tests/support/QtPrinters.h"
#include "tests/support/TempDir.h"
#include "tests/support/widgets/WaitUntil.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace stashwick;
using namespace stashwick::test;

namespace {

TEST(PosterCache, DecodesAPosterAtTheAskedSizeAndAMissingOneOnceAsNone)
{
    TempDir dir;
    const QString poster = dir.filePath("poster.jpg");
    QImage picture(300, 400, QImage::Format_RGB32);
    picture.fill(QColor(200, 40, 40));
    ASSERT_TRUE(picture.save(poster, "JPG"));
    const QString missing = dir.filePath("gone.jpg");

    PosterCache posters;
    QSignalSpy ready(&posters, &PosterCache::posterReady);
    EXPECT_TRUE(posters.poster(poster, QSize(150, 200)).isNull()) << "decoded off the calling thread";
    EXPECT_TRUE(posters.poster(missing, QSize(150, 200)).isNull());
    // The missing file is announced too, so two signals are due. They arrive through the event
    // loop, which the wait keeps running.
    ASSERT_TRUE(waitUntil([&] { return ready.size() == 2; }));

    const QImage decoded = posters.poster(poster, QSize(150, 200));
    EXPECT_EQ(decoded.size(), QSize(150, 200));
    // JPEG is lossy, so the red of 200 may come back up to 8 off.
    EXPECT_NEAR(decoded.pixelColor(75, 100).red(), 200, 8);
    EXPECT_TRUE(posters.poster(missing, QSize(150, 200)).isNull());
    // A second read of the missing file would have finished and delivered its signal by the time
    // the count is taken.
    posters.waitForDecodes();
    QCoreApplication::processEvents();
    EXPECT_EQ(ready.size(), 2) << "a missing poster is not read again";
}

} // namespace
