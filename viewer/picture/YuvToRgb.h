// Turns rows of 8-bit Y'CbCr samples, their colours at half the luma's width, into rows of RGB
// pixels as QImage::Format_RGB32 holds them. FFmpeg's scaler does the same from whole planes;
// done a row at a time, a video's frames become pixels only where they are drawn, any part of a
// row at a time.
#pragma once

#include "pipeline/SampleColours.h"

#include <cstdint>

namespace stashwick {

class YuvToRgb {
public:
    // Samples standing for colours as `colours` say, by the same table FFmpeg's scaler reads.
    explicit YuvToRgb(const ffmpeg::SampleColours &colours);

    // Whether this processor turns rows in vectors, and so quicker than FFmpeg's scaler.
    static bool quick();

    // Writes `width` pixels: pixel x from luma[x] and the colour samples blue[x / 2], red[x / 2].
    void convert(const uint8_t *luma, const uint8_t *blue, const uint8_t *red, int width, uint32_t *to) const;

private:
    // How far vector code gets through a row; returns the pixels done.
    int convertInVectors(const uint8_t *luma, const uint8_t *blue, const uint8_t *red, int width, uint32_t *to) const;
    static int convertInAvx2(const YuvToRgb &conversion, const uint8_t *luma, const uint8_t *blue, const uint8_t *red,
                             int width, uint32_t *to);

    // In thirty-seconds of a level: a luma sample is ((sample * 257 * m_lumaScale) >> 16) -
    // m_lumaOffset, a colour term ((difference << 8) * coefficient) >> 16.
    uint16_t m_lumaScale;
    int16_t m_lumaOffset;
    int16_t m_redFromRed;
    int16_t m_greenFromBlue;
    int16_t m_greenFromRed;
    int16_t m_blueFromBlue;
};

} // namespace stashwick
