// Turns a player's video frames into pictures on the CPU, in one pass of FFmpeg's scaler to the
// size they are shown at. QVideoFrame::toImage() would set up an OpenGL converter on a desktop
// with OpenGL, which on a software renderer holds its thread for seconds at the first frame,
// and would give a picture at the frame's own size, to be scaled again where it is drawn.
// Formats not handled here still go through toImage().
#pragma once

#include "pipeline/FFmpeg.h"
#include "viewer/media/PictureTraits.h"

#include <QImage>
#include <QVideoFrame>

namespace stashwick {

class FrameConverter {
public:
    // The frame as shown: in the shape its samples make, turned and mirrored as it says, and
    // fitted inside `box` (at its own size with none). Its colours are read as `traits` say
    // where the file says them, else as the frame says. A null image when it cannot be read.
    QImage image(const QVideoFrame &frame, QSize box = {}, const PictureTraits &traits = {});

private:
    QImage convert(QVideoFrame &mapped, QSize target, const PictureTraits &traits);
    // Copies the mapped frame's planes into m_planes, in FFmpeg's layout; false when the
    // frame does not hold the planes its format and size call for.
    bool takePlanes(const QVideoFrame &mapped, AVPixelFormat format, bool swapChroma);
    // The same for a frame of packed A, Y, U and V bytes, which FFmpeg has no layout for: into
    // three full planes.
    bool takePackedYuv(const QVideoFrame &mapped);

    // Kept from frame to frame while their sizes and formats stay the same.
    ffmpeg::Scaler m_scaler;
    // The frame's planes as the scaler reads them: a backend maps its planes packed tight,
    // with no room for the blocks the scaler reads past the end of a row.
    ffmpeg::Frame m_planes;
};

} // namespace stashwick
