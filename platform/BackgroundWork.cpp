#include "platform/BackgroundWork.h"

#include <pthread.h>
#include <sched.h>

#include <QThread>
#include <QThreadPool>
#include <atomic>

namespace stashwick {

BackgroundWork::BackgroundWork() : m_abandoned(std::make_shared<std::atomic<bool>>(false)) {}

void BackgroundWork::run(const Work &work) const
{
    const auto abandoned = [flag = m_abandoned] { return flag->load(); };
    if (abandoned())
        return;
    // Not the idle policy, which would keep the work from a processor for as long as others
    // keep it busy: a program that is no administrator's can never leave that policy, so the
    // pool's next work would run idle too, and quitting would wait for it. A batch job is only
    // passed over, and any thread may leave that policy again.
    const pthread_t self = pthread_self();
    int ownPolicy = SCHED_OTHER;
    sched_param own{};
    const sched_param batch{};
    const bool lowered =
        pthread_getschedparam(self, &ownPolicy, &own) == 0 && pthread_setschedparam(self, SCHED_BATCH, &batch) == 0;
    // A thread inherits the policy of the thread that starts it, and Qt starts the threads of
    // its global pool, which the window's painting waits for, from whichever thread first
    // splits large image work across it. The pool is gone once the application object ends.
    if (QThreadPool *qtPool = QThreadPool::globalInstance(); lowered && qtPool)
        qtPool->setThreadPriority(QThread::NormalPriority);
    work(abandoned);
    if (lowered)
        pthread_setschedparam(self, ownPolicy, &own);
}

void BackgroundWork::abandon() const
{
    *m_abandoned = true;
}

} // namespace stashwick
