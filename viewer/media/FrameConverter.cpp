#include "viewer/media/FrameConverter.h"

#include "pipeline/FrameImage.h"
#include "viewer/picture/PlaneHalving.h"

#include <QTransform>
#include <atomic>
#include <cstring>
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
    case QVideoFrameFormat::Format_AYUV: return AV_PIX_FMT_YUV444P; // unpacked by takePackedYuv()
    default: return std::nullopt;
    }
}

// The planar layout of 8-bit samples, with the colours subsampled as in `format`, that FFmpeg
// turns into a picture in one quick step; none where it has no such step for that subsampling.
std::optional<AVPixelFormat> resizedFormat(AVPixelFormat format)
{
    const AVPixFmtDescriptor *layout = av_pix_fmt_desc_get(format);
    if (layout->log2_chroma_w != 1 || (layout->flags & AV_PIX_FMT_FLAG_RGB))
        return std::nullopt;
    switch (layout->log2_chroma_h) {
    case 0: return AV_PIX_FMT_YUV422P;
    case 1: return AV_PIX_FMT_YUV420P;
    default: return std::nullopt;
    }
}

// FFmpeg's scaler filters the rows of a frame with AVX2 gathers unless it knows the processor
// to gather slowly: the FFmpeg 5 of Debian 12 knows no AMD one so, later ones only those before
// the one measured here. On it the gathers made the filter slower than the SSSE3 one on rows in
// cache, and nearly twice as slow on the rows of a frame fresh from the decoder, whose cache
// misses they wait on one at a time. FFmpeg reads the flag only to choose between code that
// gathers and code that does not.
void filterWithoutGathers()
{
#if defined(__x86_64__) || defined(__i386__)
    static const bool once = [] {
        av_force_cpu_flags(av_get_cpu_flags() | AV_CPU_FLAG_SLOW_GATHER);
        return true;
    }();
    Q_UNUSED(once);
#endif
}

// What the backend's frame says of its colours, in FFmpeg's terms; unspecified where it says
// nothing FFmpeg has a name for.
AVColorSpace matrixOf(QVideoFrameFormat::ColorSpace space)
{
    switch (space) {
    case QVideoFrameFormat::ColorSpace_BT601: return AVCOL_SPC_BT470BG;
    case QVideoFrameFormat::ColorSpace_BT709: return AVCOL_SPC_BT709;
    case QVideoFrameFormat::ColorSpace_BT2020: return AVCOL_SPC_BT2020_NCL;
    default: return AVCOL_SPC_UNSPECIFIED;
    }
}

std::optional<bool> fullRangeOf(QVideoFrameFormat::ColorRange range)
{
    if (range == QVideoFrameFormat::ColorRange_Unknown)
        return std::nullopt;
    return range == QVideoFrameFormat::ColorRange_Full;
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

// Whether the frame is shown turned or mirrored.
bool turns(const QVideoFrame &frame)
{
    return turnBeforeMirror(frame) != 0 || frame.mirrored();
}

QImage shown(QImage image, const QVideoFrame &frame)
{
    if (!turns(frame))
        return image;
    const int angle = turnBeforeMirror(frame);
    // Qt applies the last operation given first: the turn, then the mirror.
    QTransform turn;
    if (frame.mirrored())
        turn.scale(-1, 1);
    turn.rotate(angle);
    return image.transformed(turn);
}

// The size to draw the frame at before it is turned: in the shape its samples make, fitted
// inside `box` as the box stands after the turn.
QSize targetSize(const QVideoFrame &frame, QSize box, AVRational sampleAspect)
{
    const bool quarterTurn = turnBeforeMirror(frame) % 180 != 0;
    QSize size = ffmpeg::displaySize(frame.size(), sampleAspect);
    if (box.isEmpty())
        return size;
    if (quarterTurn)
        box.transpose();
    return size.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

// The row of `plane` that holds the samples of the frame's row `row`.
int rowOf(AVPixelFormat format, int plane, int row)
{
    const bool chroma = plane == 1 || plane == 2;
    return chroma ? row >> av_pix_fmt_desc_get(format)->log2_chroma_h : row;
}

// Whether frames in `format` can be halved plane by plane: planes of one 8-bit sample each.
bool halvable(AVPixelFormat format)
{
    const AVPixFmtDescriptor *layout = av_pix_fmt_desc_get(format);
    if (!(layout->flags & AV_PIX_FMT_FLAG_PLANAR) || (layout->flags & AV_PIX_FMT_FLAG_RGB))
        return false;
    for (int component = 0; component < layout->nb_components; ++component) {
        if (layout->comp[component].depth != 8 || layout->comp[component].step != 1)
            return false;
    }
    return true;
}

// The size of `plane` in a frame of `size`.
QSize planeSize(AVPixelFormat format, int plane, QSize size)
{
    if (plane != 1 && plane != 2)
        return size;
    const AVPixFmtDescriptor *layout = av_pix_fmt_desc_get(format);
    const auto shrunk = [](int side, int shift) { return (side + (1 << shift) - 1) >> shift; };
    return QSize(shrunk(size.width(), layout->log2_chroma_w), shrunk(size.height(), layout->log2_chroma_h));
}

// The rows FFmpeg's scaler converts the colours of a picture of `height` rows in: an even number.
// Its quick converter of subsampled colours takes two rows at a time, a row of colours for both,
// as YuvToRgb does, and is not taken for an odd height. The scaler's general way then spreads the
// rows of colours evenly over all the picture's rows instead of giving each two, so that towards
// the middle a row takes the colours of the row below its own (up to 56 levels off on a steep
// gradient). The row below an odd height is one to spare in every frame and picture we allocate
// (ffmpeg::allocatedFrame).
int colourRows(int height)
{
    return height + height % 2;
}

// Whether the picture is at most half the frame's size each way.
bool halfOrLess(QSize target, QSize size)
{
    return target.width() * 2 <= size.width() && target.height() * 2 <= size.height();
}

// Whether the mapped plane holds `rows` rows of `rowBytes` each where its row length says.
bool holdsRows(const QVideoFrame &mapped, int plane, int rows, int rowBytes)
{
    return planeHoldsRows(mapped.bytesPerLine(plane), mapped.mappedBytes(plane), rows, rowBytes);
}

} // namespace

FrameConverter::Way FrameConverter::quickerWay()
{
    return YuvToRgb::quick() ? Way::Rows : Way::Scaler;
}

VideoPicture FrameConverter::picture(const QVideoFrame &frame, QSize box, const PictureTraits &traits)
{
    if (!frame.isValid())
        return {};
    const QSize target = targetSize(frame, box, traits.sampleAspect);
    QVideoFrame mapped(frame);
    bool swapChroma = false;
    const QVideoFrameFormat::PixelFormat format = frame.pixelFormat();
    const bool handled = QVideoFrameFormat::imageFormatFromPixelFormat(format) != QImage::Format_Invalid ||
                         ffmpegFormat(format, swapChroma);
    if (!handled || !mapped.map(QVideoFrame::ReadOnly)) {
        QImage image = frame.toImage();
        if (!image.isNull() && image.size() != target)
            image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        return image;
    }
    // A frame that does not hold the rows its size calls for is refused, never read past. A frame
    // to be turned is turned as pixels; any other picture may travel as planes.
    VideoPicture picture = convert(mapped, target, traits, !turns(frame));
    mapped.unmap();
    return picture.isNull() || picture.hasPlanes() ? picture : VideoPicture(shown(picture.toImage(), frame));
}

VideoPicture FrameConverter::convert(QVideoFrame &mapped, QSize target, const PictureTraits &traits, bool asPlanes)
{
    const QVideoFrameFormat::PixelFormat format = mapped.pixelFormat();
    QSize size = mapped.size();
    if (const QImage::Format direct = QVideoFrameFormat::imageFormatFromPixelFormat(format);
        direct != QImage::Format_Invalid) {
        if (!holdsRows(mapped, 0, size.height(), size.width() * QImage::toPixelFormat(direct).bitsPerPixel() / 8))
            return QImage();
        const QImage frame(mapped.bits(0), size.width(), size.height(), mapped.bytesPerLine(0), direct);
        return target == size ? frame.copy() : frame.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    bool swapChroma = false;
    const std::optional<AVPixelFormat> source = ffmpegFormat(format, swapChroma);
    if (!source)
        return QImage();
    Planes planes;
    int first = 0;
    if (format == QVideoFrameFormat::Format_AYUV) {
        if (!takePackedYuv(mapped))
            return QImage();
    } else {
        if (!mappedPlanes(mapped, *source, swapChroma, planes))
            return QImage();
        // Halved or stretched into frames of FFmpeg's own, which the scaler may read past rows'
        // ends, leaving it only the colours to convert.
        if (halvable(*source) && halfOrLess(target, size)) {
            if (!halveWhileLarger(planes, *source, size, target))
                return QImage();
            first = size.height();
        } else if (halvable(*source) && stretches(size, target)) {
            if (resizedFormat(*source) == *source && m_way == Way::Rows)
                return drawStretched(planes, *source, size, target, coloursOf(mapped, traits), asPlanes);
            if (!stretch(planes, *source, size, target))
                return QImage();
            first = size.height();
        } else {
            first = firstCopiedRow(planes, *source, size);
            if (!copyTail(planes, *source, size, first))
                return QImage();
        }
    }
    // Resized first with its colours as they are, then only converted: FFmpeg converts planes of
    // subsampled colours at their own size to a picture several times as fast as it fills each
    // pixel of a resized one, and resizes planes faster than it does pixels. A picture of an odd
    // height goes through a frame of our own too, for the row to spare below it (colourRows()).
    const std::optional<AVPixelFormat> resized = resizedFormat(*source);
    const bool twoPasses = resized && (target != size || *resized != *source || target.height() % 2 != 0);
    const ffmpeg::SampleColours colours = coloursOf(mapped, traits);
    if (resized && m_way == Way::Rows)
        return drawInRows(planes, first, *source, size, target, *resized, colours, asPlanes);
    const QSize converted(target.width(), colourRows(target.height()));
    if (!prepare(m_scaler, size, *source, target, twoPasses ? *resized : AV_PIX_FMT_RGB32) ||
        (twoPasses && (!prepare(m_colours, converted, *resized, converted, AV_PIX_FMT_RGB32) ||
                       !keepFrame(m_resized, target, *resized))))
        return QImage();
    ffmpeg::describeSource(twoPasses ? m_colours.get() : m_scaler.get(), colours);
    return draw(planes, first, size.height(), target, twoPasses);
}

ffmpeg::SampleColours FrameConverter::coloursOf(const QVideoFrame &mapped, const PictureTraits &traits)
{
    const QVideoFrameFormat surface = mapped.surfaceFormat();
    return ffmpeg::sampleColours(traits.fullRange ? traits.fullRange : fullRangeOf(surface.colorRange()),
                                 traits.matrix != AVCOL_SPC_UNSPECIFIED ? traits.matrix
                                                                        : matrixOf(surface.colorSpace()));
}

VideoPicture FrameConverter::drawStretched(const Planes &planes, AVPixelFormat format, QSize size, QSize target,
                                           const ffmpeg::SampleColours &colours, bool asPlanes)
{
    const int chromaShift = av_pix_fmt_desc_get(format)->log2_chroma_h;
    const QSize chroma = planeSize(format, 1, target);
    m_stretches[0].prepare(size, target);
    m_stretches[1].prepare(planeSize(format, 1, size), chroma);
    // A row of each plane at a time, handed on while it is in the cache: into pixels, or into the
    // planes a picture travels as.
    m_stretchedRows.resize(size_t(target.width() + 2 * chroma.width()));
    uint8_t *const luma = m_stretchedRows.data();
    uint8_t *const blue = luma + target.width();
    uint8_t *const red = blue + chroma.width();
    int chromaRow = -1;
    return turnRows(target, colours, chromaShift, asPlanes, [&](int y) {
        m_stretches[0].stretchRow({planes.rows[0], planes.strides[0], size}, y, luma);
        if (y >> chromaShift != chromaRow) {
            chromaRow = y >> chromaShift;
            const QSize from = planeSize(format, 1, size);
            m_stretches[1].stretchRow({planes.rows[1], planes.strides[1], from}, chromaRow, blue);
            m_stretches[1].stretchRow({planes.rows[2], planes.strides[2], from}, chromaRow, red);
        }
        return ColourRows{luma, blue, red};
    });
}

VideoPicture FrameConverter::drawInRows(Planes planes, int first, AVPixelFormat source, QSize size, QSize target,
                                        AVPixelFormat resized, const ffmpeg::SampleColours &colours, bool asPlanes)
{
    if (target != size || resized != source) {
        if (!prepare(m_scaler, size, source, target, resized) || !keepFrame(m_resized, target, resized) ||
            !scaleFrame(planes, first, size.height(), m_resized->data, m_resized->linesize))
            return QImage();
        std::copy_n(m_resized->data, 4, planes.rows);
        std::copy_n(m_resized->linesize, 4, planes.strides);
    }
    const int chromaShift = av_pix_fmt_desc_get(resized)->log2_chroma_h;
    const auto row = [&](int plane, int index) {
        return planes.rows[plane] + qsizetype(index) * planes.strides[plane];
    };
    return turnRows(target, colours, chromaShift, asPlanes, [&](int y) {
        return ColourRows{row(0, y), row(1, y >> chromaShift), row(2, y >> chromaShift)};
    });
}

VideoPicture FrameConverter::turnRows(QSize target, const ffmpeg::SampleColours &colours, int chromaShift,
                                      bool asPlanes, const std::function<ColourRows(int y)> &rowsOf)
{
    const YuvToRgb conversion(colours);
    if (asPlanes) {
        // The luma rows, then each row of colours: blue, then red from the middle on.
        const int half = (target.width() + 1) / 2;
        const int colourRows = (target.height() + (1 << chromaShift) - 1) >> chromaShift;
        QImage &planes = freePicture(QSize(2 * half, target.height() + colourRows), QImage::Format_Grayscale8);
        if (planes.isNull())
            return {};
        for (int y = 0; y < target.height(); ++y) {
            const ColourRows rows = rowsOf(y);
            std::memcpy(planes.scanLine(y), rows.luma, size_t(target.width()));
            if (y % (1 << chromaShift) == 0) {
                uchar *const colourRow = planes.scanLine(target.height() + (y >> chromaShift));
                std::memcpy(colourRow, rows.blue, size_t(half));
                std::memcpy(colourRow + half, rows.red, size_t(half));
            }
        }
        return VideoPicture(planes, target, chromaShift, conversion);
    }
    QImage &picture = freePicture(target);
    if (picture.isNull())
        return {};
    for (int y = 0; y < target.height(); ++y) {
        const ColourRows rows = rowsOf(y);
        conversion.convert(rows.luma, rows.blue, rows.red, target.width(),
                           reinterpret_cast<uint32_t *>(picture.scanLine(y)));
    }
    return picture;
}

QImage FrameConverter::draw(const Planes &planes, int first, int height, QSize target, bool twoPasses)
{
    QImage &picture = freePicture(target);
    if (picture.isNull())
        return QImage();
    // Written through the kept copy while it is the only one: through another, Qt would copy it.
    uint8_t *const rows[4] = {picture.bits()};
    const int strides[4] = {int(picture.bytesPerLine())};
    if (!twoPasses)
        return scaleFrame(planes, first, height, rows, strides) ? picture : QImage();
    if (!scaleFrame(planes, first, height, m_resized->data, m_resized->linesize) ||
        sws_scale(m_colours.get(), m_resized->data, m_resized->linesize, 0, colourRows(target.height()), rows,
                  strides) <= 0)
        return QImage();
    return picture;
}

bool FrameConverter::mappedPlanes(const QVideoFrame &mapped, AVPixelFormat format, bool swapChroma, Planes &planes)
{
    const QSize size = mapped.size();
    const int planeCount = av_pix_fmt_count_planes(format);
    int rowBytes[4] = {};
    if (mapped.planeCount() != planeCount || av_image_fill_linesizes(rowBytes, format, size.width()) < 0)
        return false;
    for (int plane = 0; plane < planeCount; ++plane) {
        if (!holdsRows(mapped, plane, rowOf(format, plane, size.height() - 1) + 1, rowBytes[plane]))
            return false;
        planes.rows[plane] = mapped.bits(plane);
        planes.strides[plane] = mapped.bytesPerLine(plane);
    }
    if (swapChroma) {
        std::swap(planes.rows[1], planes.rows[2]);
        std::swap(planes.strides[1], planes.strides[2]);
    }
    return true;
}

int FrameConverter::firstCopiedRow(const Planes &planes, AVPixelFormat format, QSize size)
{
    // Rows shorter than a block could have a read run past the row after them too.
    for (int plane = 0; plane < 4 && planes.rows[plane]; ++plane) {
        if (planes.strides[plane] < ffmpeg::kRowAlignment)
            return 0;
    }
    // The scaler takes the rows in slices, each starting where a row of the chroma planes does.
    const int chromaRows = 1 << av_pix_fmt_desc_get(format)->log2_chroma_h;
    return (size.height() - 1) / chromaRows * chromaRows;
}

bool FrameConverter::copyTail(const Planes &planes, AVPixelFormat format, QSize size, int first)
{
    const QSize tail(size.width(), size.height() - first);
    if (!keepFrame(m_tail, tail, format))
        return false;
    const uint8_t *from[4] = {};
    for (int plane = 0; plane < 4 && planes.rows[plane]; ++plane)
        from[plane] = planes.rows[plane] + qsizetype(rowOf(format, plane, first)) * planes.strides[plane];
    av_image_copy(m_tail->data, m_tail->linesize, from, planes.strides, format, tail.width(), tail.height());
    return true;
}

bool FrameConverter::halveWhileLarger(Planes &planes, AVPixelFormat format, QSize &size, QSize target)
{
    for (size_t step = 0; halfOrLess(target, size); ++step) {
        // The halves take turns: each is halved from the one before.
        ffmpeg::Frame &halved = m_halves[step % m_halves.size()];
        if (!keepFrame(halved, halvedSize(size), format))
            return false;
        for (int plane = 0; plane < av_pix_fmt_count_planes(format); ++plane) {
            halvePlane({planes.rows[plane], planes.strides[plane], planeSize(format, plane, size)}, halved->data[plane],
                       halved->linesize[plane]);
            planes.rows[plane] = halved->data[plane];
            planes.strides[plane] = halved->linesize[plane];
        }
        size = halvedSize(size);
    }
    return true;
}

bool FrameConverter::stretch(Planes &planes, AVPixelFormat format, QSize &size, QSize target)
{
    if (!keepFrame(m_stretched, target, format))
        return false;
    for (int plane = 0; plane < av_pix_fmt_count_planes(format); ++plane) {
        const QSize from = planeSize(format, plane, size);
        const QSize to = planeSize(format, plane, target);
        // A subsampled chroma plane may keep its size where the frame grows by a sample.
        PlaneStretch &stretch = m_stretches[plane == 0 ? 0 : 1];
        stretch.prepare(from, to);
        stretch.stretch({planes.rows[plane], planes.strides[plane], from}, m_stretched->data[plane],
                        m_stretched->linesize[plane]);
        planes.rows[plane] = m_stretched->data[plane];
        planes.strides[plane] = m_stretched->linesize[plane];
    }
    size = target;
    return true;
}

bool FrameConverter::prepare(ffmpeg::Scaler &scaler, QSize from, AVPixelFormat source, QSize to, AVPixelFormat target)
{
    // A pass at the frame's own size only converts. One to a smaller size averages areas, which
    // keeps the fine lines of a large frame drawn small, as a bilinear filter does, for less (a
    // 4K frame drawn a quarter as wide in two thirds of the time). One to a larger size, for
    // frames not stretched before, is bilinear: in two thirds of the time of averaging areas, and
    // smoother than FFmpeg's quick bilinear filter, which was slower still.
    const bool larger = to.width() >= from.width() && to.height() >= from.height();
    const int filter = from == to ? SWS_POINT : larger ? SWS_BILINEAR : SWS_AREA;
    filterWithoutGathers();
    scaler.reset(sws_getCachedContext(scaler.release(), from.width(), from.height(), source, to.width(), to.height(),
                                      target, filter, nullptr, nullptr, nullptr));
    return scaler != nullptr;
}

bool FrameConverter::keepFrame(ffmpeg::Frame &frame, QSize size, AVPixelFormat format)
{
    if (!frame || frame->width != size.width() || frame->height != size.height() || frame->format != format)
        frame = ffmpeg::allocatedFrame(size, format);
    return frame != nullptr;
}

bool FrameConverter::scaleFrame(const Planes &planes, int first, int height, uint8_t *const rows[4],
                                const int strides[4])
{
    const int above = first > 0 ? sws_scale(m_scaler.get(), planes.rows, planes.strides, 0, first, rows, strides) : 0;
    const int below =
        first < height ? sws_scale(m_scaler.get(), m_tail->data, m_tail->linesize, first, height - first, rows, strides)
                       : 0;
    return above >= 0 && below >= 0 && above + below > 0;
}

QImage &FrameConverter::freePicture(QSize size, QImage::Format format)
{
    for (QImage &picture : m_pictures) {
        if (picture.size() == size && picture.format() == format && picture.isDetached()) {
            // The last other holder let it go on another thread, after its last look at it.
            std::atomic_thread_fence(std::memory_order_acquire);
            return picture;
        }
    }
    QImage &picture = m_pictures[m_nextPicture++ % m_pictures.size()];
    // Pixels are drawn by FFmpeg's scaler too, which wants its rows aligned for its vectors.
    picture = format == QImage::Format_RGB32 ? ffmpeg::scalerImage(size) : QImage(size, format);
    return picture;
}

bool FrameConverter::takePackedYuv(const QVideoFrame &mapped)
{
    const QSize size = mapped.size();
    if (!keepFrame(m_tail, size, AV_PIX_FMT_YUV444P) || mapped.planeCount() != 1 ||
        !holdsRows(mapped, 0, size.height(), 4 * size.width()))
        return false;
    for (int y = 0; y < size.height(); ++y) {
        const uchar *pixel = mapped.bits(0) + qsizetype(y) * mapped.bytesPerLine(0);
        uint8_t *rows[3] = {m_tail->data[0] + qsizetype(y) * m_tail->linesize[0],
                            m_tail->data[1] + qsizetype(y) * m_tail->linesize[1],
                            m_tail->data[2] + qsizetype(y) * m_tail->linesize[2]};
        for (int x = 0; x < size.width(); ++x, pixel += 4) {
            rows[0][x] = pixel[1];
            rows[1][x] = pixel[2];
            rows[2][x] = pixel[3];
        }
    }
    return true;
}

} // namespace stashwick
