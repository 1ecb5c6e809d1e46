// The mascot's art, drawn rather than stored: every frame of every clip is a pure function of
// the clip and the frame index, made of painter paths only (no fonts, no files), so each
// build draws the same sheets. The tap sound is synthesised the same way.
#pragma once

#include "menubar/TibbitClip.h"

#include <QByteArray>
#include <QImage>

class QPainter;

namespace stashwick::tibbit {

// Draws one frame into a 96 x 104 cell whose top-left corner is the painter's origin.
void drawFrame(QPainter &painter, TibbitClip clip, int frame);
// The clip's whole sheet at its own scale and exact size, empty cells transparent.
QImage renderSheet(TibbitClip clip);
// A short, soft "boop" as a 16-bit mono PCM WAV file.
QByteArray tapSoundWav();

} // namespace stashwick::tibbit
