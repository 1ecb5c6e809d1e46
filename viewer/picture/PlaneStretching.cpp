#include "viewer/picture/PlaneStretching.h"

#include "viewer/picture/ProcessorFeatures.h"

#include <QtGlobal>
#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#define STASHWICK_STRETCH_SSSE3 1
#endif

namespace stashwick {

namespace {

constexpr int kWhole = 64;
// The vector code reads sixteen samples of a row from a block's first.
constexpr int kBlockReach = 16;
constexpr int kBlockLength = 8;

uint8_t weighed(int first, int second, int next)
{
    return uint8_t((first * (kWhole - next) + second * next + kWhole / 2) / kWhole);
}

// Where each of `to` samples stands among `from`: centre on centre, a place before the first
// sample's centre or after the last's taking that sample alone.
std::vector<PlaneStretch::Tap> tapsOf(int from, int to)
{
    std::vector<PlaneStretch::Tap> taps(static_cast<size_t>(to));
    for (int x = 0; x < to; ++x) {
        const int64_t place = (int64_t(2 * x + 1) * from * kWhole + to) / (2 * int64_t(to)) - kWhole / 2;
        const int64_t clamped = std::max<int64_t>(place, 0);
        const int first = int(clamped / kWhole);
        taps[size_t(x)] =
            first >= from - 1 ? PlaneStretch::Tap{from - 1, 0} : PlaneStretch::Tap{first, int(clamped % kWhole)};
    }
    return taps;
}

#if defined(STASHWICK_STRETCH_SSSE3)
using processor::hasAvx2;
using processor::hasSsse3;

__m128i roundedSixtyFourths(__m128i sums)
{
    return _mm_srli_epi16(_mm_add_epi16(sums, _mm_set1_epi16(kWhole / 2)), 6);
}

__attribute__((target("avx2"))) __m256i roundedSixtyFourths(__m256i sums)
{
    return _mm256_srli_epi16(_mm256_add_epi16(sums, _mm256_set1_epi16(kWhole / 2)), 6);
}

// Each upper sample weighed by its lower one in one multiply-add of byte pairs.
int16_t blendWeights(int next)
{
    return int16_t((next << 8) | (kWhole - next));
}

// Blends the first samples of two rows as far as vectors of thirty-two go; returns the samples
// done. Half the instructions of the blend below: a luma row's blend took as long as its columns.
__attribute__((target("avx2"))) int blendInAvx2(const uint8_t *upper, const uint8_t *lower, int next, int width,
                                                uint8_t *to)
{
    const __m256i weights = _mm256_set1_epi16(blendWeights(next));
    int done = 0;
    for (; done + 32 <= width; done += 32) {
        const __m256i above = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(upper + done));
        const __m256i below = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(lower + done));
        // Pairs are made and packed again within each half of the vector: the order holds.
        const __m256i left = roundedSixtyFourths(_mm256_maddubs_epi16(_mm256_unpacklo_epi8(above, below), weights));
        const __m256i right = roundedSixtyFourths(_mm256_maddubs_epi16(_mm256_unpackhi_epi8(above, below), weights));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(to + done), _mm256_packus_epi16(left, right));
    }
    return done;
}

// Blends the samples of two rows from `done` on as far as vectors of sixteen go; returns the
// samples done.
__attribute__((target("ssse3"))) int blendInVectors(const uint8_t *upper, const uint8_t *lower, int next, int done,
                                                    int width, uint8_t *to)
{
    const __m128i weights = _mm_set1_epi16(blendWeights(next));
    for (; done + 16 <= width; done += 16) {
        const __m128i above = _mm_loadu_si128(reinterpret_cast<const __m128i *>(upper + done));
        const __m128i below = _mm_loadu_si128(reinterpret_cast<const __m128i *>(lower + done));
        const __m128i left = roundedSixtyFourths(_mm_maddubs_epi16(_mm_unpacklo_epi8(above, below), weights));
        const __m128i right = roundedSixtyFourths(_mm_maddubs_epi16(_mm_unpackhi_epi8(above, below), weights));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to + done), _mm_packus_epi16(left, right));
    }
    return done;
}
#endif

} // namespace

bool stretches(QSize from, QSize to)
{
    return !from.isEmpty() && to.width() >= from.width() && to.height() >= from.height() && to != from;
}

void PlaneStretch::prepare(QSize from, QSize to)
{
    if (from == m_from && to == m_to)
        return;
    Q_ASSERT(!from.isEmpty() && to.width() >= from.width() && to.height() >= from.height());
    m_from = from;
    m_to = to;
    m_columns = tapsOf(from.width(), to.width());
    m_rows = tapsOf(from.height(), to.height());
    m_row.assign(size_t(from.width()) + kBlockReach, 0);
    m_blocks.clear();
    for (int x = 0; x + kBlockLength <= to.width(); x += kBlockLength) {
        ColumnBlock block{m_columns[size_t(x)].first, {}, {}};
        for (int k = 0; k < kBlockLength; ++k) {
            const Tap tap = m_columns[size_t(x + k)];
            // Eight samples drawn no smaller than they are stand among ten at most.
            const int offset = tap.first - block.first;
            Q_ASSERT(offset + 1 < kBlockReach);
            block.samples[size_t(2 * k)] = int8_t(offset);
            block.samples[size_t(2 * k + 1)] = int8_t(offset + 1);
            block.weights[size_t(2 * k)] = int8_t(kWhole - tap.next);
            block.weights[size_t(2 * k + 1)] = int8_t(tap.next);
        }
        m_blocks.push_back(block);
    }
}

void PlaneStretch::stretch(const SamplePlane &from, uint8_t *to, int toStride)
{
    for (int y = 0; y < m_to.height(); ++y, to += toStride)
        stretchRow(from, y, to);
}

void PlaneStretch::stretchRow(const SamplePlane &from, int y, uint8_t *to)
{
    Q_ASSERT(from.size == m_from && y >= 0 && y < m_to.height());
    const Tap tap = m_rows[size_t(y)];
    const uint8_t *upper = from.rows + qsizetype(tap.first) * from.stride;
    // The lower row is read only where it weighs something: past the last there is none.
    blendRows(upper, tap.next > 0 ? upper + from.stride : upper, tap.next);
    stretchColumns(to);
}

void PlaneStretch::blendRows(const uint8_t *upper, const uint8_t *lower, int next)
{
    const int width = m_from.width();
    if (next == 0) {
        std::memcpy(m_row.data(), upper, size_t(width));
        return;
    }
    int x = 0;
#if defined(STASHWICK_STRETCH_SSSE3)
    if (hasAvx2())
        x = blendInAvx2(upper, lower, next, width, m_row.data());
    if (hasSsse3())
        x = blendInVectors(upper, lower, next, x, width, m_row.data());
#endif
    for (; x < width; ++x)
        m_row[size_t(x)] = weighed(upper[x], lower[x], next);
}

void PlaneStretch::stretchColumns(uint8_t *to) const
{
    // The sample after a row's last is padding, weighed nothing.
    for (int x = stretchColumnsInVectors(to); x < m_to.width(); ++x) {
        const Tap tap = m_columns[size_t(x)];
        to[x] = weighed(m_row[size_t(tap.first)], m_row[size_t(tap.first) + 1], tap.next);
    }
}

#if defined(STASHWICK_STRETCH_SSSE3)
__attribute__((target("ssse3")))
#endif
int PlaneStretch::stretchColumnsInVectors(uint8_t *to) const
{
#if defined(STASHWICK_STRETCH_SSSE3)
    if (!hasSsse3())
        return 0;
    size_t next = hasAvx2() ? stretchBlockPairs(to) : 0;
    for (; next < m_blocks.size(); ++next) {
        const ColumnBlock &block = m_blocks[next];
        const __m128i samples = _mm_loadu_si128(reinterpret_cast<const __m128i *>(m_row.data() + block.first));
        const __m128i pairs =
            _mm_shuffle_epi8(samples, _mm_loadu_si128(reinterpret_cast<const __m128i *>(block.samples.data())));
        const __m128i weights = _mm_loadu_si128(reinterpret_cast<const __m128i *>(block.weights.data()));
        const __m128i stretched = roundedSixtyFourths(_mm_maddubs_epi16(pairs, weights));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(to + next * kBlockLength), _mm_packus_epi16(stretched, stretched));
    }
    return int(next) * kBlockLength;
#else
    Q_UNUSED(to);
    return 0;
#endif
}

#if defined(STASHWICK_STRETCH_SSSE3)
__attribute__((target("avx2"))) size_t PlaneStretch::stretchBlockPairs(uint8_t *to) const
{
    size_t next = 0;
    for (; next + 2 <= m_blocks.size(); next += 2) {
        const ColumnBlock &one = m_blocks[next];
        const ColumnBlock &two = m_blocks[next + 1];
        // One block in each half of the vector: the byte shuffle keeps to its half.
        const __m256i samples = _mm256_loadu2_m128i(reinterpret_cast<const __m128i *>(m_row.data() + two.first),
                                                    reinterpret_cast<const __m128i *>(m_row.data() + one.first));
        const __m256i order = _mm256_loadu2_m128i(reinterpret_cast<const __m128i *>(two.samples.data()),
                                                  reinterpret_cast<const __m128i *>(one.samples.data()));
        const __m256i weights = _mm256_loadu2_m128i(reinterpret_cast<const __m128i *>(two.weights.data()),
                                                    reinterpret_cast<const __m128i *>(one.weights.data()));
        const __m256i stretched =
            roundedSixtyFourths(_mm256_maddubs_epi16(_mm256_shuffle_epi8(samples, order), weights));
        // Each half's eight samples to the low sixteen bytes, first block first.
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(stretched, stretched), 0b1000);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to + next * kBlockLength), _mm256_castsi256_si128(packed));
    }
    return next;
}
#endif

} // namespace stashwick
