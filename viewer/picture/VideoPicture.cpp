/*
 * Turns a picture of colour planes into 32-bit pixels, into a new image with toImage or into the
 * caller's own with drawInto. Both go row by row through turnRow, which finds a row's luma, blue
 * and red samples inside the one plane image. A picture of pixels is handed back as it is by the
 * first and refused by the second.
 */
#include "viewer/picture/VideoPicture.h"

namespace stashwick {

QImage VideoPicture::toImage() const
{
    if (!hasPlanes())
        return m_pixels;
    QImage pixels(m_size, QImage::Format_RGB32);
    if (pixels.isNull())
        return pixels;
    for (int y = 0; y < m_size.height(); ++y)
        turnRow(y, 0, m_size.width(), reinterpret_cast<uint32_t *>(pixels.scanLine(y)));
    return pixels;
}

bool VideoPicture::drawInto(QImage &target, QPoint at, const QRegion &clip) const
{
    const QImage::Format format = target.format();
    const bool opaque32 = format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
                          format == QImage::Format_ARGB32_Premultiplied;
    // Pixels written into a shared picture would go to a copy of it.
    if (!hasPlanes() || !opaque32 || !target.isDetached())
        return false;
    const QRect picture(at, m_size);
    uchar *const bits = target.bits();
    const qsizetype stride = target.bytesPerLine();
    for (const QRect &area : clip) {
        // `clip` is in the target's coordinates. An area outside the picture or the target leaves
        // an empty rectangle, whose bottom is above its top, so no row is written.
        const QRect part = area & picture & target.rect();
        for (int y = part.top(); y <= part.bottom(); ++y) {
            turnRow(y - at.y(), part.left() - at.x(), part.width(),
                    reinterpret_cast<uint32_t *>(bits + y * stride) + part.left());
        }
    }
    return true;
}

void VideoPicture::turnRow(int y, int x, int width, uint32_t *to) const
{
    const uchar *const luma = m_planes.constScanLine(y);
    // With a height of 480 and a shift of 1, luma row 5 takes its colours from row 482.
    const uchar *const blue = m_planes.constScanLine(m_size.height() + (y >> m_chromaShift));
    const uchar *const red = blue + (m_size.width() + 1) / 2;
    // A colour sample serves two pixels: a part that starts on the second takes it alone first.
    if (x % 2 != 0 && width > 0) {
        // convert pairs pixels from its own first one: starting at x = 5 without this step, pixel
        // 6 would get sample 2 instead of 3.
        m_colours->convert(luma + x, blue + x / 2, red + x / 2, 1, to);
        ++x;
        ++to;
        --width;
    }
    if (width > 0)
        m_colours->convert(luma + x, blue + x / 2, red + x / 2, width, to);
}

} // namespace stashwick
