#include "viewer/picture/YuvToRgb.h"

#include "viewer/picture/ProcessorFeatures.h"

#include <algorithm>
#include <cmath>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define STASHWICK_YUV_AVX2 1
#endif

namespace stashwick {

namespace {

// Sums are kept in thirty-seconds of a level: fine enough to round as FFmpeg's careful path
// does, coarse enough that no sum leaves 16 bits.
constexpr int kFraction = 32;
constexpr int kFractionBits = 5;

uint8_t level(int thirtySeconds)
{
    return uint8_t(std::clamp(thirtySeconds >> kFractionBits, 0, 255));
}

#if defined(STASHWICK_YUV_AVX2)
#define STASHWICK_AVX2 __attribute__((target("avx2"), always_inline)) inline

// Sixteen colour samples as differences from the middle, shifted up a byte.
STASHWICK_AVX2 __m256i differences(const uint8_t *samples)
{
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(samples));
    return _mm256_xor_si256(_mm256_slli_epi16(_mm256_cvtepu8_epi16(bytes), 8), _mm256_set1_epi16(int16_t(0x8000)));
}

// Luma samples, doubled into 16-bit lanes, in thirty-seconds of a level.
STASHWICK_AVX2 __m256i lumaLevels(__m256i doubled, __m256i scale, __m256i offset)
{
    return _mm256_sub_epi16(_mm256_mulhi_epu16(doubled, scale), offset);
}

// One channel of 32 pixels as bytes: the luma of each plus the term of the colour sample it
// shares with its neighbour.
STASHWICK_AVX2 __m256i channel(__m256i lumaLow, __m256i lumaHigh, __m256i term)
{
    const __m256i low = _mm256_srai_epi16(_mm256_adds_epi16(lumaLow, _mm256_unpacklo_epi16(term, term)), kFractionBits);
    const __m256i high =
        _mm256_srai_epi16(_mm256_adds_epi16(lumaHigh, _mm256_unpackhi_epi16(term, term)), kFractionBits);
    return _mm256_packus_epi16(low, high);
}
#endif

} // namespace

YuvToRgb::YuvToRgb(const ffmpeg::SampleColours &colours)
{
    const int *table = colours.coefficients();
    const double differences = colours.fullRange ? 224.0 / 255.0 : 1.0;
    // A colour term is the high half of the difference, shifted up a byte, times this.
    const auto term = [&](int coefficient) {
        return int16_t(std::lround(coefficient / 65536.0 * differences * kFraction * 256));
    };
    m_redFromRed = term(table[0]);
    m_blueFromBlue = term(table[1]);
    m_greenFromBlue = term(-table[2]);
    m_greenFromRed = term(-table[3]);
    const double lumaScale = colours.fullRange ? 1.0 : 255.0 / 219.0;
    m_lumaScale = uint16_t(std::lround(lumaScale * kFraction * 65536.0 / 257.0));
    // The rounding of the sums' fractions is folded into the luma's offset.
    m_lumaOffset = int16_t(std::lround((colours.fullRange ? 0 : 16) * lumaScale * kFraction) - kFraction / 2);
}

bool YuvToRgb::quick()
{
    return processor::hasAvx2();
}

void YuvToRgb::convert(const uint8_t *luma, const uint8_t *blue, const uint8_t *red, int width, uint32_t *to) const
{
    for (int x = convertInVectors(luma, blue, red, width, to); x < width; ++x) {
        const int y = ((luma[x] * 257 * m_lumaScale) >> 16) - m_lumaOffset;
        const int b = (blue[x / 2] - 128) << 8;
        const int r = (red[x / 2] - 128) << 8;
        const int redTerm = (r * m_redFromRed) >> 16;
        const int greenTerm = ((b * m_greenFromBlue) >> 16) + ((r * m_greenFromRed) >> 16);
        const int blueTerm = (b * m_blueFromBlue) >> 16;
        to[x] = 0xff000000u | uint32_t(level(y + redTerm)) << 16 | uint32_t(level(y + greenTerm)) << 8 |
                level(y + blueTerm);
    }
}

#if defined(STASHWICK_YUV_AVX2)
__attribute__((target("avx2"))) int YuvToRgb::convertInAvx2(const YuvToRgb &c, const uint8_t *luma, const uint8_t *blue,
                                                            const uint8_t *red, int width, uint32_t *to)
{
    const __m256i lumaScale = _mm256_set1_epi16(int16_t(c.m_lumaScale));
    const __m256i lumaOffset = _mm256_set1_epi16(c.m_lumaOffset);
    const __m256i opaque = _mm256_set1_epi8(char(0xff));
    int done = 0;
    for (; done + 32 <= width; done += 32) {
        // Unpacking works within 128-bit lanes: the lower half of each lane's pixels meets the
        // lower half of its colour samples, the same way round in the luma and in the terms.
        const __m256i samples = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(luma + done));
        const __m256i lumaLow = lumaLevels(_mm256_unpacklo_epi8(samples, samples), lumaScale, lumaOffset);
        const __m256i lumaHigh = lumaLevels(_mm256_unpackhi_epi8(samples, samples), lumaScale, lumaOffset);
        const __m256i b = differences(blue + done / 2);
        const __m256i r = differences(red + done / 2);
        const __m256i redLevels = channel(lumaLow, lumaHigh, _mm256_mulhi_epi16(r, _mm256_set1_epi16(c.m_redFromRed)));
        const __m256i greenLevels =
            channel(lumaLow, lumaHigh,
                    _mm256_add_epi16(_mm256_mulhi_epi16(b, _mm256_set1_epi16(c.m_greenFromBlue)),
                                     _mm256_mulhi_epi16(r, _mm256_set1_epi16(c.m_greenFromRed))));
        const __m256i blueLevels =
            channel(lumaLow, lumaHigh, _mm256_mulhi_epi16(b, _mm256_set1_epi16(c.m_blueFromBlue)));
        // Bytes in the order of a pixel of Format_RGB32 in memory: blue, green, red, 0xff.
        const __m256i blueGreenLow = _mm256_unpacklo_epi8(blueLevels, greenLevels);
        const __m256i blueGreenHigh = _mm256_unpackhi_epi8(blueLevels, greenLevels);
        const __m256i redOpaqueLow = _mm256_unpacklo_epi8(redLevels, opaque);
        const __m256i redOpaqueHigh = _mm256_unpackhi_epi8(redLevels, opaque);
        const __m256i first = _mm256_unpacklo_epi16(blueGreenLow, redOpaqueLow);
        const __m256i second = _mm256_unpackhi_epi16(blueGreenLow, redOpaqueLow);
        const __m256i third = _mm256_unpacklo_epi16(blueGreenHigh, redOpaqueHigh);
        const __m256i fourth = _mm256_unpackhi_epi16(blueGreenHigh, redOpaqueHigh);
        auto *pixels = reinterpret_cast<__m256i *>(to + done);
        _mm256_storeu_si256(pixels, _mm256_permute2x128_si256(first, second, 0x20));
        _mm256_storeu_si256(pixels + 1, _mm256_permute2x128_si256(third, fourth, 0x20));
        _mm256_storeu_si256(pixels + 2, _mm256_permute2x128_si256(first, second, 0x31));
        _mm256_storeu_si256(pixels + 3, _mm256_permute2x128_si256(third, fourth, 0x31));
    }
    return done;
}
#endif

int YuvToRgb::convertInVectors(const uint8_t *luma, const uint8_t *blue, const uint8_t *red, int width,
                               uint32_t *to) const
{
#if defined(STASHWICK_YUV_AVX2)
    return processor::hasAvx2() ? convertInAvx2(*this, luma, blue, red, width, to) : 0;
#else
    (void)luma, (void)blue, (void)red, (void)width, (void)to;
    return 0;
#endif
}

} // namespace stashwick
