// Turns a player's video frames into pictures on the CPU, at the size they are shown at: a frame
// shown at half its size or less is halved before it, one shown larger stretched, and the rest of
// the way is one pass of FFmpeg's scaler. Where the processor has the vectors for YuvToRgb,
// frames of subsampled 8-bit colours leave here as their planes at that size instead, for the
// view to turn into pixels as it draws them (VideoPicture), in two thirds of the scaler's time.
// QVideoFrame::toImage() would set up an OpenGL converter on a desktop with OpenGL, which on a
// software renderer holds its thread for seconds at the first frame, and would give a picture
// at the frame's own size, to be scaled again where it is drawn. Formats not handled here still
// go through toImage().
#pragma once

#include "pipeline/FFmpeg.h"
#include "viewer/picture/PictureTraits.h"
#include "viewer/picture/PlaneStretching.h"
#include "viewer/picture/VideoPicture.h"

#include <QImage>
#include <QVideoFrame>
#include <array>
#include <functional>
#include <vector>

namespace stashwick {

class FrameConverter {
public:
    // How frames of subsampled 8-bit colours become pixels: a row at a time where they are drawn
    // (YuvToRgb, VideoPicture), or here through FFmpeg's scaler; the pictures agree within a few
    // levels.
    enum class Way { Rows, Scaler };
    // Rows where the processor has YuvToRgb's vectors, which make them the quicker way.
    static Way quickerWay();

    explicit FrameConverter(Way way = quickerWay()) : m_way(way) {}

    // The frame as shown: in the shape its samples make, turned and mirrored as it says, and
    // fitted inside `box` (at its own size with none). Its colours are read as `traits` say
    // where the file says them, else as the frame says. A null picture when it cannot be read.
    // Colours turned into pixels a row at a time travel as planes, unless the frame is turned.
    VideoPicture picture(const QVideoFrame &frame, QSize box = {}, const PictureTraits &traits = {});

private:
    // Where each plane's first row is and how far apart its rows are, in FFmpeg's order.
    struct Planes {
        const uint8_t *rows[4] = {};
        int strides[4] = {};
    };

    VideoPicture convert(QVideoFrame &mapped, QSize target, const PictureTraits &traits, bool asPlanes);
    // The mapped frame's planes; false when the frame does not hold the planes its format and
    // size call for.
    static bool mappedPlanes(const QVideoFrame &mapped, AVPixelFormat format, bool swapChroma, Planes &planes);
    // The first row the scaler may read in place: the rows from there on are copied into
    // m_tail first.
    static int firstCopiedRow(const Planes &planes, AVPixelFormat format, QSize size);
    // Copies the rows of `planes` from `first` on into m_tail, in FFmpeg's layout.
    bool copyTail(const Planes &planes, AVPixelFormat format, QSize size, int first);
    // The same for a frame of packed A, Y, U and V bytes, which FFmpeg has no layout for: all its
    // rows, into three full planes.
    bool takePackedYuv(const QVideoFrame &mapped);
    // Halves `planes` of `size` while the picture at `target` is at most half as large each way,
    // into m_halves; `planes` and `size` become those of the last half.
    bool halveWhileLarger(Planes &planes, AVPixelFormat format, QSize &size, QSize target);
    // Stretches `planes` of `size` to `target` into m_stretched; `planes` and `size` become its.
    bool stretch(Planes &planes, AVPixelFormat format, QSize &size, QSize target);
    // Sets `scaler` up to turn frames of `from` in `source` into ones of `to` in `target`.
    static bool prepare(ffmpeg::Scaler &scaler, QSize from, AVPixelFormat source, QSize to, AVPixelFormat target);
    // Makes `frame` one of `size` in `format`, kept from before where it is one already.
    static bool keepFrame(ffmpeg::Frame &frame, QSize size, AVPixelFormat format);
    // Passes the frame's rows through m_scaler into `rows`: those above `first` from `planes`,
    // the rest from m_tail.
    bool scaleFrame(const Planes &planes, int first, int height, uint8_t *const rows[4], const int strides[4]);
    // The picture of the frame at `target`: through m_scaler alone, or in two passes through
    // m_resized and m_colours.
    QImage draw(const Planes &planes, int first, int height, QSize target, bool twoPasses);
    // How a frame's colours are read: as `traits` say where the file says them, else as the frame
    // says.
    static ffmpeg::SampleColours coloursOf(const QVideoFrame &mapped, const PictureTraits &traits);
    // The picture of `planes`, in `source` and `size`, at `target`, on processors where YuvToRgb is
    // quick: resized by m_scaler into m_resized, in `resized`, where it is not at that size and
    // in that layout, then turned into pixels a row at a time.
    VideoPicture drawInRows(Planes planes, int first, AVPixelFormat source, QSize size, QSize target,
                            AVPixelFormat resized, const ffmpeg::SampleColours &colours, bool asPlanes);
    // The same for planes of 8-bit luma and colours at half its width, stretched to `target` a
    // row at a time on the way.
    VideoPicture drawStretched(const Planes &planes, AVPixelFormat format, QSize size, QSize target,
                               const ffmpeg::SampleColours &colours, bool asPlanes);
    // A row of luma and the rows of colours at half its width that go with it.
    struct ColourRows {
        const uint8_t *luma;
        const uint8_t *blue;
        const uint8_t *red;
    };
    // The picture at `target` from the rows `rowsOf` gives for each of its rows, the rows of
    // colours each serving 1 << `chromaShift` rows: their planes `asPlanes`, else pixels turned
    // from them.
    VideoPicture turnRows(QSize target, const ffmpeg::SampleColours &colours, int chromaShift, bool asPlanes,
                          const std::function<ColourRows(int y)> &rowsOf);
    // A picture of `size` in `format` to draw into that no one else holds.
    QImage &freePicture(QSize size, QImage::Format format = QImage::Format_RGB32);

    const Way m_way;
    // Kept from frame to frame while their sizes and formats stay the same: the scaler of the
    // frame, and for a frame resized before its colours are converted, the frame resized and
    // the converter of its colours.
    ffmpeg::Scaler m_scaler;
    ffmpeg::Frame m_resized;
    ffmpeg::Scaler m_colours;
    // The frame's last rows as the scaler reads them. The scaler reads whole blocks, up to one
    // past the end of a row: in place, that falls on the next row, but past the last row of a
    // backend's tightly packed planes lies memory that is not the frame's.
    ffmpeg::Frame m_tail;
    // A large frame halved, and halved again from there.
    std::array<ffmpeg::Frame, 2> m_halves;
    // A frame drawn larger, stretched, and how its luma and its chroma planes are stretched.
    ffmpeg::Frame m_stretched;
    std::array<PlaneStretch, 2> m_stretches;
    // A row of each plane of a frame stretched on its way to a picture.
    std::vector<uint8_t> m_stretchedRows;
    // The pictures drawn last, drawn into again once no one holds them rather than a new one
    // allocated for every frame.
    std::array<QImage, 3> m_pictures;
    size_t m_nextPicture = 0;
};

} // namespace stashwick
