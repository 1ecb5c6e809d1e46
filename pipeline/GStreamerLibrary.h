// GStreamer, opened at the first question about the player's decoders rather than linked
// (platform/ForwardedLibrary.h): the player's backend loads it for itself, and only a save
// asks it anything.
#pragma once

#include "platform/ForwardedLibrary.h"

namespace stashwick::GStreamerLibrary {

// Opened before any call (forwarding::openingError); the player's decoders are judged by
// FFmpeg's where it cannot be.
inline constexpr forwarding::LateLibrary kLibrary{.file = "libgstreamer-1.0.so.0", .what = "GStreamer"};

} // namespace stashwick::GStreamerLibrary
