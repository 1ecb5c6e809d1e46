// Pictures drawn by FFmpeg's scaler. Its fast converters work on whole blocks of pixels: they
// read and write up to a block past the end of a row, the last row's included, and a picture
// whose width is not a whole number of blocks relies on that room. A tightly packed QImage, or
// a frame mapped from another library, has none: the converter writes past the image into the
// heap. So both ends of a conversion lie in frames laid out the way FFmpeg lays out its own.
#pragma once

#include "pipeline/FFmpeg.h"

#include <QImage>
#include <QSize>

namespace stashwick::ffmpeg {

// Every plane's rows are a whole number of this many bytes long, as FFmpeg makes its own frames
// on the widest processors; whatever the processor here, so that the rows of a 32-bit picture
// hold whole blocks of 16 pixels.
constexpr int kRowAlignment = 64;

// A frame of `size` and `format` with room for the scaler's blocks, and below an odd height a
// row to spare, for a converter that takes rows in twos; null when it cannot be allocated or the
// size is none.
Frame allocatedFrame(QSize size, AVPixelFormat format);

// An RGB32 picture of `size` laid out as allocatedFrame() lays out its frames, for the scaler to
// draw into; null when it cannot be allocated.
QImage scalerImage(QSize size);

// The RGB32 picture of `size` that `scaler` draws from `source`, a frame FFmpeg allocated (a
// decoder's or an allocatedFrame()); null when the scaler fails.
QImage scaledImage(SwsContext *scaler, const AVFrame &source, QSize size);

// The size a picture of `size` samples is shown at when each sample is `sampleAspect` as wide as
// it is high: wider for wide samples, taller for narrow ones. A shape that is unknown or
// beyond any a camera or a site makes (more than 16 to 1) leaves the size as it is.
QSize displaySize(QSize size, AVRational sampleAspect);

} // namespace stashwick::ffmpeg
