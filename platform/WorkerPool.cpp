#include "platform/WorkerPool.h"

#include <pthread.h>
#include <sched.h>

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <list>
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
        // Quitting waits for the pool's work, but never for work that runs while idle.
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, pool, abandonIdleWork);
        // Its work mostly waits on the network or the disk: more threads than cores.
        pool->setMaxThreadCount(std::max(4, QThread::idealThreadCount()));
    }
    return pool.data();
}

namespace {

// The threads that run work while idle, with the priority each is to get back.
struct IdleThread {
    pthread_t thread;
    int policy;
    sched_param own;
};

struct IdleWork {
    std::mutex mutex;
    std::list<IdleThread> threads;
    std::atomic<bool> abandoned = false;
};

IdleWork &idleWork()
{
    static IdleWork work;
    return work;
}

} // namespace

void runWhileIdle(const std::function<void(const std::function<bool()> &abandoned)> &work)
{
    IdleWork &idle = idleWork();
    const auto abandoned = [&idle] { return idle.abandoned.load(); };
    std::list<IdleThread>::iterator registered;
    bool lowered = false;
    {
        const std::lock_guard lock(idle.mutex);
        if (abandoned())
            return;
        IdleThread self{pthread_self(), SCHED_OTHER, {}};
        const sched_param idlePriority{};
        lowered = pthread_getschedparam(self.thread, &self.policy, &self.own) == 0 &&
                  pthread_setschedparam(self.thread, SCHED_IDLE, &idlePriority) == 0;
        registered = idle.threads.insert(idle.threads.end(), self);
    }
    work(abandoned);
    const std::lock_guard lock(idle.mutex);
    if (lowered && !abandoned())
        pthread_setschedparam(registered->thread, registered->policy, &registered->own);
    idle.threads.erase(registered);
}

void abandonIdleWork()
{
    IdleWork &idle = idleWork();
    const std::lock_guard lock(idle.mutex);
    if (idle.abandoned)
        return;
    // Priority first, word second: work that hears it is abandoned already has a processor
    // to stop on.
    for (const IdleThread &thread : idle.threads)
        pthread_setschedparam(thread.thread, thread.policy, &thread.own);
    idle.abandoned = true;
}

} // namespace stashwick
