#include "shell/QuitEnd.h"

#include "platform/WorkerPool.h"

#include <QThreadPool>

#include <cstdio>
#include <cstdlib>

namespace stashwick {

void endWhenBackgroundWorkEnds(std::chrono::steady_clock::time_point deadline, int status)
{
    for (QThreadPool *pool : {workerPool(), QThreadPool::globalInstance()}) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (pool && !pool->waitForDone(int(std::max<std::chrono::milliseconds::rep>(left.count(), 0)))) {
            std::fflush(nullptr);
            // Only the clean-ups registered for such an end run: no destructor of an object the
            // cancelled work may still be using.
            std::quick_exit(status);
        }
    }
}

} // namespace stashwick
