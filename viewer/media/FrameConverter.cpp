#include "viewer/media/FrameConverter.h"

#include "pipeline/FrameImage.h"

#include <QTransform>
#include <optional>

namespace stashwick {

namespace {

// How FFmpeg names the layout of a frame's planes; none for a layout it is not given here.
// `swapChroma` is set where FFmpeg's layout has the two chroma planes the other way round.
std::optional<AVPixelFormat> ffmpegFormat(QVideoFrameFormat::PixelFormat format, bool &swapChroma)
{
    swapChroma = false;
    switch (format) {
    case QVideoFrameFormat::Format_YUV420P: return AV_PIX_FMT_YUV420P;
    case QVideoFrameFormat::Format_YV12: swapChroma = true; return AV_PIX_FMT_YUV420P;
    case QVideoFrameFormat::Format_YUV422P: return AV_PIX_FMT_YUV422P;
    case QVideoFrameFormat::Format_YUV420P10: return AV_PIX_FMT_YUV420P10LE;
    case QVideoFrameFormat::Format_NV12: return AV_PIX_FMT_NV12;
    case QVideoFrameFormat::Format_NV21: return AV_PIX_FMT_NV21;
    case QVideoFrameFormat::Format_P010: return AV_PIX_FMT_P010LE;
    case QVideoFrameFormat::Format_P016: return AV_PIX_FMT_P016LE;
    case QVideoFrameFormat::Format_UYVY: return AV_PIX_FMT_UYVY422;
    case QVideoFrameFormat::Format_YUYV: return AV_PIX_FMT_YUYV422;
    default: return std::nullopt;
    }
}

int colourSpace(QVideoFrameFormat::ColorSpace space)
{
    switch (space) {
    case QVideoFrameFormat::ColorSpace_BT709: return SWS_CS_ITU709;
    case QVideoFrameFormat::ColorSpace_BT2020: return SWS_CS_BT2020;
    default: return SWS_CS_ITU601;
    }
}

// Clockwise degrees to turn the frame by before mirroring it left to right.
int turnBeforeMirror(const QVideoFrame &frame)
{
    const int angle = int(frame.rotationAngle());
    if (!frame.mirrored())
        return angle;
    // The GStreamer backend, the only one here that reports mirroring, hands a stream's
    // "mirror, then turn by N" over as a mirror with a turn of N + 180. Mirroring and then
    // turning by N is turning by -N and then mirroring: 180 - the angle given. For a quarter
    // turn either way that is the angle given; for a mirror alone or with a half turn it is
    // half a turn from it, which would otherwise show the picture upside down.
    return (540 - angle) % 360;
}

QImage shown(QImage image, const QVideoFrame &frame)
{
    const int angle = turnBeforeMirror(frame);
    if (angle == 0 && !frame.mirrored())
        return image;
    // Qt applies the last operation given first: the turn, then the mirror.
    QTransform turn;
    if (frame.mirrored())
        turn.scale(-1, 1);
    turn.rotate(angle);
    return image.transformed(turn);
}

// Whether the mapped plane holds `rows` rows of `rowBytes` each where its row length says.
bool holdsRows(const QVideoFrame &mapped, int plane, int rows, int rowBytes)
{
    const qsizetype stride = mapped.bytesPerLine(plane);
    return rows > 0 && rowBytes > 0 && stride >= rowBytes &&
           mapped.mappedBytes(plane) >= stride * (rows - 1) + rowBytes;
}

} // namespace

QImage FrameConverter::image(const QVideoFrame &frame)
{
    if (!frame.isValid())
        return QImage();
    QVideoFrame mapped(frame);
    if (!mapped.map(QVideoFrame::ReadOnly))
        return frame.toImage();
    QImage image = convert(mapped);
    mapped.unmap();
    return image.isNull() ? frame.toImage() : shown(std::move(image), frame);
}

QImage FrameConverter::convert(QVideoFrame &mapped)
{
    const QVideoFrameFormat::PixelFormat format = mapped.pixelFormat();
    const QSize size = mapped.size();
    if (const QImage::Format direct = QVideoFrameFormat::imageFormatFromPixelFormat(format);
        direct != QImage::Format_Invalid) {
        if (!holdsRows(mapped, 0, size.height(), size.width() * QImage::toPixelFormat(direct).bitsPerPixel() / 8))
            return QImage();
        return QImage(mapped.bits(0), size.width(), size.height(), mapped.bytesPerLine(0), direct).copy();
    }
    bool swapChroma = false;
    const std::optional<AVPixelFormat> source = ffmpegFormat(format, swapChroma);
    if (!source || !takePlanes(mapped, *source, swapChroma))
        return QImage();
    m_scaler.reset(sws_getCachedContext(m_scaler.release(), size.width(), size.height(), *source, size.width(),
                                        size.height(), AV_PIX_FMT_RGB32, SWS_POINT, nullptr, nullptr, nullptr));
    if (!m_scaler)
        return QImage();
    const QVideoFrameFormat surface = mapped.surfaceFormat();
    const int fullRange = surface.colorRange() == QVideoFrameFormat::ColorRange_Full ? 1 : 0;
    const int *coefficients = sws_getCoefficients(colourSpace(surface.colorSpace()));
    sws_setColorspaceDetails(m_scaler.get(), coefficients, fullRange, sws_getCoefficients(SWS_CS_DEFAULT), 1, 0,
                             1 << 16, 1 << 16);
    return ffmpeg::scaledImage(m_scaler.get(), *m_planes, size);
}

bool FrameConverter::takePlanes(const QVideoFrame &mapped, AVPixelFormat format, bool swapChroma)
{
    const QSize size = mapped.size();
    if (!m_planes || m_planes->width != size.width() || m_planes->height != size.height() || m_planes->format != format)
        m_planes = ffmpeg::allocatedFrame(size, format);
    const int planeCount = av_pix_fmt_count_planes(format);
    if (!m_planes || mapped.planeCount() != planeCount)
        return false;
    int rowBytes[4] = {};
    av_image_fill_linesizes(rowBytes, format, size.width());
    const AVPixFmtDescriptor *layout = av_pix_fmt_desc_get(format);
    const uint8_t *planes[4] = {};
    int strides[4] = {};
    for (int plane = 0; plane < planeCount; ++plane) {
        const int rows = plane == 0 ? size.height() : AV_CEIL_RSHIFT(size.height(), layout->log2_chroma_h);
        if (!holdsRows(mapped, plane, rows, rowBytes[plane]))
            return false;
        planes[plane] = mapped.bits(plane);
        strides[plane] = mapped.bytesPerLine(plane);
    }
    if (swapChroma) {
        std::swap(planes[1], planes[2]);
        std::swap(strides[1], strides[2]);
    }
    av_image_copy(m_planes->data, m_planes->linesize, planes, strides, format, size.width(), size.height());
    return true;
}

} // namespace stashwick
