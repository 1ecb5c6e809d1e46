// The end of a quit, once the event loop has returned and the program's objects are gone.
// What still runs on the worker threads then was cancelled with them (a download, a copy into
// the save folder, a transcription, reading ahead) or ends unseen: nothing is left to show or
// report what it does, and every file it writes is either written whole under a temporary
// name or left where a later start's clean-up finds it. So a quit waits for it only until a
// deadline, rather than for a slow disk or a processor that other programs keep busy.
#pragma once

#include <chrono>

namespace stashwick {

// Returns once the worker threads are idle; ends the process at once with `status` when they
// are not by `deadline`.
void endWhenBackgroundWorkEnds(std::chrono::steady_clock::time_point deadline, int status);

} // namespace stashwick
