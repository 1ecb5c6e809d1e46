// Waiting on the event loop without spinning it: a benchmark's own busy loop would be counted
// in the CPU and idle figures it takes of its process.
#pragma once

#include <functional>

namespace stashwick::bench {

// Runs events, asleep between them, for `milliseconds`.
void runEventsFor(int milliseconds);

// Runs events until `condition` holds or `guardMilliseconds` pass; returns the condition.
bool waitFor(const std::function<bool()> &condition, int guardMilliseconds);

} // namespace stashwick::bench
