// The program's folder as an earlier session left it, for the benchmarks that start it.
#pragma once

#include <QString>

namespace stashwick::bench {

// The terms accepted and a library of `items` saved items (none: no library file).
void prepareAppFolder(const QString &appFolder, int items);

// Points HOME and the user's XDG folders at new folders under `home`, for the programs
// started from here on: a fresh program, with no history and no copy already running.
void useFreshHome(const QString &home);

} // namespace stashwick::bench
