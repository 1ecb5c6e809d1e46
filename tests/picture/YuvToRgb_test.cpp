#include "viewer/picture/YuvToRgb.h"

#include <gtest/gtest.h>

#include <QtGlobal>
#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using namespace stashwick;

namespace {

// A matrix by the weights of red and blue in its luma.
struct Matrix {
    AVColorSpace space;
    double red;
    double blue;
};

// The pixel of one luma and two colour samples, in floating point from the matrix's definition.
uint32_t exactPixel(const Matrix &matrix, bool fullRange, int y, int cb, int cr)
{
    const double luma = fullRange ? y / 255.0 : (y - 16) / 219.0;
    const double blue = (cb - 128) / (fullRange ? 255.0 : 224.0);
    const double red = (cr - 128) / (fullRange ? 255.0 : 224.0);
    const double green = 1 - matrix.red - matrix.blue;
    const double r = luma + 2 * (1 - matrix.red) * red;
    const double b = luma + 2 * (1 - matrix.blue) * blue;
    const double g =
        luma - (2 * matrix.blue * (1 - matrix.blue) * blue + 2 * matrix.red * (1 - matrix.red) * red) / green;
    const auto level = [](double value) { return uint32_t(std::clamp(std::lround(value * 255), 0L, 255L)); };
    return 0xff000000u | level(r) << 16 | level(g) << 8 | level(b);
}

int farthestChannel(uint32_t a, uint32_t b)
{
    int farthest = 0;
    for (int shift = 0; shift < 32; shift += 8)
        farthest = std::max(farthest, std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)));
    return farthest;
}

} // namespace

// Every pixel is within a level of the matrix's own arithmetic, opaque, for each matrix and
// range, through the vector code and the pixels after it; samples at the ends of their range,
// whose sums leave a byte, are clamped rather than wrapped; nothing is read or written past a
// row (the rows end where their buffers do).
TEST(YuvToRgb, FollowsEachMatrix)
{
    const Matrix matrices[] = {{AVCOL_SPC_BT470BG, 0.299, 0.114},
                               {AVCOL_SPC_SMPTE170M, 0.299, 0.114},
                               {AVCOL_SPC_UNSPECIFIED, 0.299, 0.114},
                               {AVCOL_SPC_BT709, 0.2126, 0.0722},
                               {AVCOL_SPC_BT2020_NCL, 0.2627, 0.0593}};
    const int widths[] = {1, 2, 31, 32, 33, 64, 95, 960};
    std::mt19937 random(5);
    for (const Matrix &matrix : matrices) {
        for (const bool fullRange : {false, true}) {
            const YuvToRgb conversion(ffmpeg::sampleColours(fullRange, matrix.space));
            for (const int width : widths) {
                SCOPED_TRACE(testing::Message()
                             << "matrix " << matrix.space << ", full range " << fullRange << ", width " << width);
                std::vector<uint8_t> luma(static_cast<size_t>(width));
                std::vector<uint8_t> blue(size_t(width + 1) / 2);
                std::vector<uint8_t> red(blue.size());
                const uint8_t ends[] = {0, 16, 235, 240, 255};
                for (size_t x = 0; x < luma.size(); ++x)
                    luma[x] = x % 3 == 0 ? ends[x / 3 % 5] : uint8_t(random());
                for (size_t x = 0; x < blue.size(); ++x) {
                    blue[x] = x % 2 == 0 ? ends[x / 2 % 5] : uint8_t(random());
                    red[x] = x % 2 == 0 ? ends[(x / 2 + 2) % 5] : uint8_t(random());
                }
                std::vector<uint32_t> pixels(static_cast<size_t>(width));
                conversion.convert(luma.data(), blue.data(), red.data(), width, pixels.data());
                for (int x = 0; x < width; ++x) {
                    const uint32_t exact =
                        exactPixel(matrix, fullRange, luma[size_t(x)], blue[size_t(x) / 2], red[size_t(x) / 2]);
                    ASSERT_LE(farthestChannel(pixels[size_t(x)], exact), 1)
                        << "pixel " << x << ": " << std::hex << pixels[size_t(x)] << " for " << exact;
                }
            }
        }
    }
}
