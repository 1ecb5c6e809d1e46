// CLD2 is opened at the first guess rather than linked (platform/ForwardedLibrary.h): most runs
// guess no language.
#pragma once

#include "platform/ForwardedLibrary.h"

namespace stashwick::Cld2Library {

// CLD2's larger tables come in a library of their own whose definitions replace the small
// tables in the code's library: it is opened first, and its symbols are seen by the code.
inline constexpr forwarding::LateLibrary kTables{.file = "libcld2_full.so.0", .what = "CLD2's tables", .global = true};
// The recogniser opens it before any call (forwarding::openingError) and does without it when
// it cannot; the program's calls into CLD2 go to the code at this file.
inline constexpr forwarding::LateLibrary kLibrary{.file = "libcld2.so.0", .what = "CLD2", .first = &kTables};

} // namespace stashwick::Cld2Library
