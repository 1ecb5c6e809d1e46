// Pictures of colour planes full of noise, so that a pixel drawn from the wrong place shows.
#pragma once

#include "viewer/picture/VideoPicture.h"

#include <random>

namespace stashwick::test {

// A picture of `size` whose rows of colours each serve 1 << `chromaShift` rows of luma.
inline VideoPicture noisePlanes(QSize size, int chromaShift)
{
    const int colourRows = (size.height() + (1 << chromaShift) - 1) >> chromaShift;
    QImage planes(QSize(2 * ((size.width() + 1) / 2), size.height() + colourRows), QImage::Format_Grayscale8);
    std::mt19937 random(7);
    for (int y = 0; y < planes.height(); ++y) {
        for (int x = 0; x < planes.width(); ++x)
            planes.scanLine(y)[x] = uint8_t(random());
    }
    return VideoPicture(planes, size, chromaShift, YuvToRgb(ffmpeg::sampleColours(false, AVCOL_SPC_BT709)));
}

} // namespace stashwick::test
