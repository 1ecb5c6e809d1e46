/*
 * Allocates padded frames, wraps them as QImages without copying, and lets the scaler draw into
 * them. scaledImage() gets its target from scalerImage(), which builds on allocatedFrame(); a
 * failure at any stage comes out as a null picture.
 */
#include "pipeline/FrameImage.h"

namespace stashwick::ffmpeg {

Frame allocatedFrame(QSize size, AVPixelFormat format)
{
    if (size.isEmpty())
        return nullptr;
    Frame frame(av_frame_alloc());
    if (!frame)
        return nullptr;
    frame->width = size.width();
    // A height of 7 allocates 8 rows; the true height is restored once the buffer exists.
    frame->height = size.height() + size.height() % 2;
    frame->format = format;
    if (av_frame_get_buffer(frame.get(), kRowAlignment) < 0)
        return nullptr;
    frame->height = size.height();
    return frame;
}

QImage scalerImage(QSize size)
{
    Frame target = allocatedFrame(size, AV_PIX_FMT_RGB32);
    if (!target)
        return QImage();
    // The picture shows the frame's pixels in place; the frame goes with the picture's last copy.
    AVFrame *pixels = target.release();
    return QImage(
        pixels->data[0], size.width(), size.height(), pixels->linesize[0], QImage::Format_RGB32,
        [](void *frame) { FrameFree()(static_cast<AVFrame *>(frame)); }, pixels);
}

QImage scaledImage(SwsContext *scaler, const AVFrame &source, QSize size)
{
    QImage image = scalerImage(size);
    // A null image gives a null row pointer here, and the check below stops before the scaler sees
    // it.
    uint8_t *const rows[4] = {image.bits()};
    const int strides[4] = {int(image.bytesPerLine())};
    if (image.isNull() || sws_scale(scaler, source.data, source.linesize, 0, source.height, rows, strides) <= 0)
        return QImage();
    return image;
}

// Only ever enlarges one side: 720×576 at 16:15 becomes 768×576, and 720×480 at 8:9 becomes
// 720×540.
QSize displaySize(QSize size, AVRational sampleAspect)
{
    if (sampleAspect.num <= 0 || sampleAspect.den <= 0)
        return size;
    const double aspect = av_q2d(sampleAspect);
    constexpr double kWidest = 16;
    if (aspect == 1 || aspect > kWidest || aspect < 1 / kWidest)
        return size;
    if (aspect > 1)
        return QSize(qMax(1, qRound(size.width() * aspect)), size.height());
    return QSize(size.width(), qMax(1, qRound(size.height() / aspect)));
}

} // namespace stashwick::ffmpeg
