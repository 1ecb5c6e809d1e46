// PocketSphinx, with SphinxBase beneath it and the linear-algebra libraries beneath that, is
// opened at the first recognizer rather than linked (platform/ForwardedLibrary.h): most runs
// never transcribe anything.
#pragma once

#include "platform/ForwardedLibrary.h"

namespace stashwick::PocketSphinxLibrary {

// The engine opens it before any call (forwarding::openingError) and does without it when it
// cannot; the program's calls into PocketSphinx go to the library at this file.
inline constexpr forwarding::LateLibrary kLibrary{.file = "libpocketsphinx.so.3", .what = "PocketSphinx"};

} // namespace stashwick::PocketSphinxLibrary
