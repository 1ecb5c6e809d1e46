#include "platform/WorkerPool.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <mutex>

namespace stashwick {

QThreadPool *workerPool()
{
    static std::mutex mutex;
    static QPointer<QThreadPool> pool;
    std::lock_guard lock(mutex);
    if (!pool) {
        // It ends, waiting for its work, with the application object: its work may still use
        // Qt, whose own pools and statics are gone once main has returned.
        pool = new QThreadPool(QCoreApplication::instance());
        // Its work mostly waits on the network or the disk: more threads than cores.
        pool->setMaxThreadCount(std::max(4, QThread::idealThreadCount()));
    }
    return pool.data();
}

} // namespace stashwick
