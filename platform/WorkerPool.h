// The threads our blocking work runs on (page reads, downloads, file copies, covers, the
// mascot's frames), apart from Qt's global pool. Qt's painting splits some images across the
// global pool and waits for it, so a window stopped painting for as long as a save's work
// held every thread of that pool: both of them on a two-core machine.
#pragma once

#include <functional>

class QThreadPool;

namespace stashwick {

QThreadPool *workerPool();

// Runs `work` on the calling thread at the idle priority, where it gets a processor only while
// nothing else wants one, and then gives the thread its own priority back. Such work is never
// waited for at quit: a computer whose processors are all busy would give it none for minutes.
// Once abandonIdleWork() has run, `abandoned` answers true and the thread has its own priority
// back, so that the work returns at its next look; work that has not begun is not begun.
void runWhileIdle(const std::function<void(const std::function<bool()> &abandoned)> &work);

// Abandons the work that runs while idle; run as the application quits (before its pool
// waits for its work) and never undone.
void abandonIdleWork();

} // namespace stashwick
