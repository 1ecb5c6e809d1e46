// PocketSphinx, with SphinxBase beneath it and the linear-algebra libraries beneath that, is
// opened at the first recognizer rather than linked (platform/ForwardedLibrary.h): most runs
// never transcribe anything.
#pragma once

#include <QString>
#include <optional>

namespace stashwick::PocketSphinxLibrary {

// The file the program opens.
inline constexpr char kFile[] = "libpocketsphinx.so.3";

// Opens the library at `file` (any thread) and keeps it open: why it cannot be opened, or
// nothing. The program's calls into PocketSphinx go to the library at kFile.
std::optional<QString> openingError(const char *file = kFile);

} // namespace stashwick::PocketSphinxLibrary
