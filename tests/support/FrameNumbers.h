// Reads the frame numbers that the pictures of MediaFixtures::numberedVideo() show, wherever
// they are drawn: in a player's picture, on the screen.
#pragma once

#include "tests/support/MediaFixtures.h"

#include <QImage>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace stashwick::test {

// The row of a numbered picture `height` high that crosses the strip of its number.
inline int numberRow(int height)
{
    return MediaFixtures::numberStripHeight(height) / 2;
}

// The frame number read along row `y` of `pixels`, which are as wide as the picture; none where
// the row holds no number (a black picture, another picture).
inline std::optional<int> frameNumberAlong(const QImage &pixels, int y)
{
    constexpr int bits = MediaFixtures::kFrameNumberBits;
    if (pixels.width() < bits || y < 0 || y >= pixels.height())
        return std::nullopt;
    int number = 0;
    for (int bit = 0; bit < bits; ++bit) {
        const int level = qGray(pixels.pixel((2 * bit + 1) * pixels.width() / (2 * bits), y));
        // Blocks are black or white: anything between is no number.
        if (level > 64 && level < 192)
            return std::nullopt;
        number |= (level >= 192 ? 1 : 0) << bit;
    }
    // The last block is always white: a black picture tells no number.
    constexpr int marker = 1 << (bits - 1);
    return number & marker ? std::optional<int>(number & ~marker) : std::nullopt;
}

// The frame number a whole numbered picture shows, at any size it is drawn at.
inline std::optional<int> frameNumberOf(const QImage &picture)
{
    return frameNumberAlong(picture, numberRow(picture.height()));
}

// The numbers read, in the order they came, for a test's message.
inline std::string listed(const std::vector<int> &numbers)
{
    std::ostringstream text;
    for (int number : numbers)
        text << number << " ";
    return text.str();
}

} // namespace stashwick::test
