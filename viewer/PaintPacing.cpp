#include "viewer/PaintPacing.h"

#include <algorithm>

namespace stashwick {

qint64 PaintPacing::waitFrom(qint64 now, qint64 period) const
{
    if (!m_slot)
        return 0;
    const qint64 next = *m_slot + period;
    constexpr qint64 kMillisecond = 1'000'000;
    return now >= next ? 0 : (next - now + kMillisecond - 1) / kMillisecond;
}

void PaintPacing::painted(qint64 now, qint64 period)
{
    // Half a refresh behind at most: after a pause, or paints late for a while, the grid catches
    // up with one paint that comes early rather than with a run of paints at once.
    m_slot = m_slot ? std::max(*m_slot + period, now - period / 2) : now;
}

} // namespace stashwick
