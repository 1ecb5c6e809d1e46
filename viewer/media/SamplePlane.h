#pragma once

#include <QSize>
#include <cstdint>

namespace stashwick {

// A plane of 8-bit samples of `size` whose rows begin `stride` bytes apart.
struct SamplePlane {
    const uint8_t *rows;
    int stride;
    QSize size;
};

} // namespace stashwick
