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
    frame->height = size.height();
    frame->format = format;
    if (av_frame_get_buffer(frame.get(), kRowAlignment) < 0)
        return nullptr;
    return frame;
}

QImage scaledImage(SwsContext *scaler, const AVFrame &source, QSize size)
{
    Frame target = allocatedFrame(size, AV_PIX_FMT_RGB32);
    if (!target ||
        sws_scale(scaler, source.data, source.linesize, 0, source.height, target->data, target->linesize) <= 0)
        return QImage();
    // The picture shows the frame's pixels in place; the frame goes with the picture's last copy.
    AVFrame *pixels = target.release();
    return QImage(
        pixels->data[0], size.width(), size.height(), pixels->linesize[0], QImage::Format_RGB32,
        [](void *frame) { FrameFree()(static_cast<AVFrame *>(frame)); }, pixels);
}

} // namespace stashwick::ffmpeg
