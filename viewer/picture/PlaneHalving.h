// Halves a plane of 8-bit samples each way, each sample of the result the rounded mean of the
// two by two it stands for. A frame drawn at half its size or less is halved so first: FFmpeg's
// scaler filters rows through taps padded to four for its vector code, and from a 1080p frame to
// a picture half as wide that filter alone cost more than decoding the frame. Halving is what
// averaging areas does at that ratio, in a fraction of the time.
#pragma once

#include "viewer/picture/SamplePlane.h"

namespace stashwick {

// The size of `size` halved: an odd side's last sample stands for itself alone.
QSize halvedSize(QSize size);

// Writes `from` halved into the rows at `to`, `toStride` bytes apart.
void halvePlane(const SamplePlane &from, uint8_t *to, int toStride);

} // namespace stashwick
