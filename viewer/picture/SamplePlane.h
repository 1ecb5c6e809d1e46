#pragma once

#include <QSize>
#include <QtGlobal>
#include <cstdint>

namespace stashwick {

// A plane of 8-bit samples of `size` whose rows begin `stride` bytes apart.
struct SamplePlane {
    const uint8_t *rows;
    int stride;
    QSize size;
};

// Whether a plane of `mappedBytes` from its first row, its rows `stride` bytes apart, holds
// `rows` rows of `rowBytes` each. The last row needs only its own bytes: a backend that packs
// its planes tightly leaves out the padding after it, and its frames are whole all the same.
inline bool planeHoldsRows(qsizetype stride, qsizetype mappedBytes, int rows, int rowBytes)
{
    return rows > 0 && rowBytes > 0 && stride >= rowBytes && mappedBytes >= stride * (rows - 1) + rowBytes;
}

} // namespace stashwick
