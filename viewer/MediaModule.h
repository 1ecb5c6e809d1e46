// The players and the program's sound files play through Qt Multimedia, which lives in a
// module of its own (viewer/media/module/) loaded when the first player or sound starts: with
// the sound server's and the codecs' libraries it links, loading it at every start would hold
// up the tray icon of the many runs that never play anything.
#pragma once

#include "viewer/Player.h"

#include <functional>

namespace stashwick {

// What the module hands the program.
struct MediaParts {
    PlayerFactory makePlayer;
    // Starts a short sound file and returns at once; a file that cannot be played is silent.
    std::function<void(const QString &soundFile)> playSound;
};

// The module's one exported function, by this name: it fills in the parts.
using MediaModuleEntry = void (*)(MediaParts &parts);
inline constexpr char kMediaModuleEntry[] = "stashwick_mediaParts";

// The module's place for the program in `programFolder`.
QString mediaModulePath(const QString &programFolder);

// Parts that load the module at `path` at their first use (on the GUI thread, where players
// and sounds start) and keep it for the life of the process. While the module cannot be
// loaded, each player stays still with an error text that says why, and sounds are silent.
MediaParts mediaModuleParts(QString path);

} // namespace stashwick
