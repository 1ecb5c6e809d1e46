// CLD2 is opened at the first guess rather than linked (platform/ForwardedLibrary.h): most runs
// guess no language.
#pragma once

#include <QString>
#include <optional>

namespace stashwick::Cld2Library {

// The file of CLD2's code the program opens, after the one of its larger tables.
inline constexpr char kFile[] = "libcld2.so.0";

// Opens CLD2's tables and its code at `file` (any thread) and keeps them open: why they cannot
// be opened, or nothing. The program's calls into CLD2 go to the code at kFile.
std::optional<QString> openingError(const char *file = kFile);

} // namespace stashwick::Cld2Library
