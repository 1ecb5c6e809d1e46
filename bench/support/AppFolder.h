// The program's folder as an earlier session left it, for the benchmarks that start it.
#pragma once

#include <QString>

namespace stashwick::bench {

// The terms accepted and a library of `items` saved items (none: no library file).
void prepareAppFolder(const QString &appFolder, int items);

} // namespace stashwick::bench
