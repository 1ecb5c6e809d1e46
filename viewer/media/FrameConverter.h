// Turns a player's video frames into images on the CPU. QVideoFrame::toImage() would set up
// an OpenGL converter on a desktop with OpenGL, which on a software renderer holds the GUI
// thread for seconds at the first frame; the multimedia backend waits for that thread with
// each frame and ends the stream when it waits too long. Formats not handled here still go
// through toImage().
#pragma once

#include "pipeline/FFmpeg.h"

#include <QImage>
#include <QVideoFrame>

namespace stashwick {

class FrameConverter {
public:
    // The frame as shown: turned and mirrored as it says. A null image when it cannot be read.
    QImage image(const QVideoFrame &frame);

private:
    QImage convert(QVideoFrame &mapped);
    // Copies the mapped frame's planes into m_planes, in FFmpeg's layout; false when the
    // frame does not hold the planes its format and size call for.
    bool takePlanes(const QVideoFrame &mapped, AVPixelFormat format, bool swapChroma);

    // Kept from frame to frame while their size and format stay the same.
    ffmpeg::Scaler m_scaler;
    // The frame's planes as the scaler reads them: a backend maps its planes packed tight,
    // with no room for the blocks the scaler reads past the end of a row.
    ffmpeg::Frame m_planes;
};

} // namespace stashwick
