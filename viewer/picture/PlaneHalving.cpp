#include "viewer/picture/PlaneHalving.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace stashwick {

namespace {

// Asks for the samples at `at` to be brought into the cache. The rows of a frame fresh from the
// decoder are in memory, not in the cache of the thread that halves it; asked for a pair of rows
// ahead, halving a 1080p frame took two thirds of the time it took without.
void fetchAhead(const uint8_t *at)
{
#if defined(__SSE2__)
    _mm_prefetch(reinterpret_cast<const char *>(at), _MM_HINT_T0);
#else
    Q_UNUSED(at);
#endif
}

// Halves the first `pairs` pairs of samples of two rows as far as vectors of 16 pairs go, on
// processors with SSE2; returns the pairs done. `ahead` is how far the next two rows are.
int halveRowsInVectors(const uint8_t *top, const uint8_t *bottom, uint8_t *to, int pairs, qsizetype ahead)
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
    for (; done + 16 <= pairs; done += 16) {
        fetchAhead(top + 2 * done + ahead);
        fetchAhead(bottom + 2 * done + ahead);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to + done),
                         _mm_packus_epi16(means(2 * done), means(2 * done + 16)));
    }
    return done;
#else
    Q_UNUSED(top);
    Q_UNUSED(bottom);
    Q_UNUSED(to);
    Q_UNUSED(pairs);
    Q_UNUSED(ahead);
    return 0;
#endif
}

void halveRows(const uint8_t *top, const uint8_t *bottom, int width, uint8_t *to, qsizetype ahead)
{
    const int pairs = width / 2;
    for (int x = halveRowsInVectors(top, bottom, to, pairs, ahead); x < pairs; ++x)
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
        // The last pair fetches its own rows: there is none after it.
        const qsizetype ahead = y + 3 < rows ? 2 * qsizetype(from.stride) : 0;
        halveRows(top, bottom, from.size.width(), to, ahead);
    }
}

} // namespace stashwick
