// A video frame ready to be drawn at the size it was made for, made by the player's module and
// drawn by the program, which share this library. Most frames travel as their
// colour planes (8-bit luma and colours at half its width) and become pixels only as they are
// drawn, straight into the window's own: a picture of pixels made on the player's thread and then
// copied into the window wrote every pixel twice, the copy reading them across processors'
// caches. Frames that are turned, stills and formats made into pixels elsewhere travel as pixels.
#pragma once

#include "viewer/picture/YuvToRgb.h"

#include <QImage>
#include <QRegion>
#include <optional>

namespace stashwick {

class VideoPicture {
public:
    VideoPicture() = default;
    // A picture of these pixels.
    VideoPicture(QImage pixels) : m_pixels(std::move(pixels)), m_size(m_pixels.size()) {}
    // A picture of `size` from `planes`, 8-bit samples: the first size.height() rows the luma,
    // then a row of colours for each row of luma, or for each two with `chromaShift` 1, its blue
    // samples first and its red ones from the middle of the row on, `colours` saying how they
    // become pixels.
    VideoPicture(QImage planes, QSize size, int chromaShift, YuvToRgb colours)
        : m_planes(std::move(planes)), m_size(size), m_chromaShift(chromaShift), m_colours(colours)
    {
    }

    bool isNull() const { return m_size.isEmpty(); }
    QSize size() const { return m_size; }
    // Whether the picture is still colour planes, to be written by drawInto.
    bool hasPlanes() const { return !m_planes.isNull(); }
    // The picture as pixels; made from the planes, as Format_RGB32, on each call.
    QImage toImage() const;
    // Writes the pixels of a picture of planes into `target`, its top left at `at`, where it lies
    // inside `clip`; false, writing nothing, where the picture is of pixels or `target` is no
    // picture of opaque 32-bit pixels of its own.
    bool drawInto(QImage &target, QPoint at, const QRegion &clip) const;

private:
    // Pixels `x` on of row `y`, `width` of them, into `to`.
    void turnRow(int y, int x, int width, uint32_t *to) const;

    QImage m_pixels;
    QImage m_planes;
    QSize m_size;
    int m_chromaShift = 0;
    std::optional<YuvToRgb> m_colours;
};

} // namespace stashwick
