#include "viewer/media/PlaneHalving.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace stashwick {

namespace {

// Halves the first `pairs` pairs of samples of two rows as far as vectors of 16 pairs go, on
// processors with SSE2; returns the pairs done.
int halveRowsInVectors(const uint8_t *top, const uint8_t *bottom, uint8_t *to, int pairs)
{
#if defined(__SSE2__)
    const __m128i lowBytes = _mm_set1_epi16(0x00ff);
    const __m128i two = _mm_set1_epi16(2);
    // The means of the eight two-by-two squares from sample `x` on, as 16-bit numbers.
    const auto means = [&](int x) {
        const __m128i upper = _mm_loadu_si128(reinterpret_cast<const __m128i *>(top + x));
        const __m128i lower = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bottom + x));
        const __m128i evens = _mm_add_epi16(_mm_and_si128(upper, lowBytes), _mm_and_si128(lower, lowBytes));
        const __m128i odds = _mm_add_epi16(_mm_srli_epi16(upper, 8), _mm_srli_epi16(lower, 8));
        return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(evens, odds), two), 2);
    };
    int done = 0;
    for (; done + 16 <= pairs; done += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to + done),
                         _mm_packus_epi16(means(2 * done), means(2 * done + 16)));
    return done;
#else
    Q_UNUSED(top);
    Q_UNUSED(bottom);
    Q_UNUSED(to);
    Q_UNUSED(pairs);
    return 0;
#endif
}

void halveRows(const uint8_t *top, const uint8_t *bottom, int width, uint8_t *to)
{
    const int pairs = width / 2;
    for (int x = halveRowsInVectors(top, bottom, to, pairs); x < pairs; ++x)
        to[x] = uint8_t((top[2 * x] + top[2 * x + 1] + bottom[2 * x] + bottom[2 * x + 1] + 2) >> 2);
    if (width % 2 != 0)
        to[pairs] = uint8_t((top[width - 1] + bottom[width - 1] + 1) >> 1);
}

} // namespace

QSize halvedSize(QSize size)
{
    return QSize((size.width() + 1) / 2, (size.height() + 1) / 2);
}

void halvePlane(const SamplePlane &from, uint8_t *to, int toStride)
{
    const int rows = from.size.height();
    for (int y = 0; y < rows; y += 2, to += toStride) {
        const uint8_t *top = from.rows + qsizetype(y) * from.stride;
        // An odd plane's last row stands for itself alone.
        const uint8_t *bottom = y + 1 < rows ? top + from.stride : top;
        halveRows(top, bottom, from.size.width(), to);
    }
}

} // namespace stashwick
