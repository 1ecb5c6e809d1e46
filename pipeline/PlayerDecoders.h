// Which pictures the player can show. A saved video the player cannot decode would play as a
// black picture under a running clock, so a save refuses it instead; what counts is the
// player's own backend, whose decoders are not the ones the save itself reads with.
#pragma once

#include "pipeline/FFmpeg.h"

namespace stashwick::SavePipeline {

// The decoders Qt Multimedia plays through: GStreamer's registry where GStreamer is installed
// (its backend here), else FFmpeg's.
enum class PlayerBackend { GStreamer, FFmpeg };

PlayerBackend playerBackend();

// Whether `backend` has a video decoder for pictures of `codec`. A codec GStreamer is not named
// here for is one its demuxer hands on under a name we cannot ask about: not decoded.
bool decodesPictures(PlayerBackend backend, AVCodecID codec);

} // namespace stashwick::SavePipeline
