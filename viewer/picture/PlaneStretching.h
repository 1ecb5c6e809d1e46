// Stretches a plane of 8-bit samples to a larger size, bilinear: each sample of the result
// weighs the two by two samples around the place it stands for, the places of both planes'
// samples taken at their centres. A 480p frame drawn a little larger is stretched so before its
// colours are converted: FFmpeg's bilinear scaler spent twice as long on it as converting it did,
// its filter running over taps padded for its vector code.
#pragma once

#include "viewer/picture/SamplePlane.h"

#include <array>
#include <vector>

namespace stashwick {

// Whether a plane of `from` drawn at `to` is stretched: larger one way or both, smaller neither.
bool stretches(QSize from, QSize to);

class PlaneStretch {
public:
    // Sets the stretch up for planes of `from` drawn at `to`, no side of which is smaller (a
    // side kept as it is is copied sample for sample); kept as it is when it was set up for those
    // sizes already.
    void prepare(QSize from, QSize to);
    // Writes `from`, a plane of the size prepared for, stretched into the rows at `to`,
    // `toStride` bytes apart.
    void stretch(const SamplePlane &from, uint8_t *to, int toStride);
    // The same for the row `y` of the result alone, into `to`.
    void stretchRow(const SamplePlane &from, int y, uint8_t *to);

    // A sample of the result is the one at `first` weighed 64 - `next` sixty-fourths, the one
    // after it `next` sixty-fourths.
    struct Tap {
        int first;
        int next;
    };

private:
    // Each row of the result from the one or two rows it stands between, into m_row.
    void blendRows(const uint8_t *upper, const uint8_t *lower, int next);
    // The columns of m_row stretched into a row of the result.
    void stretchColumns(uint8_t *to) const;
    // The same, on processors with SSSE3, as far as the blocks go; returns the samples done.
    int stretchColumnsInVectors(uint8_t *to) const;
    // Two blocks at a time, on processors with AVX2, as far as pairs go; returns the blocks done.
    size_t stretchBlockPairs(uint8_t *to) const;

    QSize m_from;
    QSize m_to;
    std::vector<Tap> m_columns;
    std::vector<Tap> m_rows;
    // Eight samples of the result in a row from the sixteen of m_row from `first` on: the bytes
    // each takes, in the order they are weighed, and their weights.
    struct ColumnBlock {
        int first;
        std::array<int8_t, 16> samples;
        std::array<int8_t, 16> weights;
    };
    std::vector<ColumnBlock> m_blocks;
    // A row of the plane, blended between two; long enough for a block's read past its end.
    std::vector<uint8_t> m_row;
};

} // namespace stashwick
