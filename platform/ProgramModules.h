// The program's modules: the parts with large libraries of their own (the web engine, Qt
// Multimedia), loaded when first needed rather than with the program, so that the many runs
// that never need them do not map and relocate those libraries before the tray icon shows.
#pragma once

#include <QString>

namespace stashwick {

// Where the build puts the module `fileName` and where it is installed, for the program in
// `programFolder`: lib/stashwick beside its bin folder.
QString programModulePath(const QString &programFolder, const QString &fileName);

} // namespace stashwick
