// The threads our blocking work runs on (page reads, downloads, file copies, covers, the
// mascot's frames), apart from Qt's global pool. Qt's painting splits some images across the
// global pool and waits for it, so a window stopped painting for as long as a save's work
// held every thread of that pool: both of them on a two-core machine.
#pragma once

class QThreadPool;

namespace stashwick {

QThreadPool *workerPool();

} // namespace stashwick
