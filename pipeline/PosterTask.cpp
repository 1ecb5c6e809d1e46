/*
 * Runs a poster job on the worker pool and lets a caller collect its result within a time limit.
 * The job and the task object each hold the shared state, so either may end first. The job
 * publishes its result under the mutex and signals it; the token carries cancellation the other
 * way.
 */
#include "pipeline/PosterTask.h"

#include "platform/WorkerPool.h"

#include <QtConcurrent/QtConcurrent>
#include <condition_variable>
#include <mutex>

namespace stashwick::SavePipeline {

struct PosterTask::State {
    CancellationToken token;
    std::mutex mutex;
    std::condition_variable done;
    // The outer optional says the job has finished, the inner one whether it has a poster. A
    // failed job therefore stores an empty inner value, and the waiter wakes at once instead of
    // using up its limit.
    std::optional<std::optional<QByteArray>> result;
};

PosterTask::PosterTask(std::shared_ptr<State> state) : m_state(std::move(state)) {}

PosterTask PosterTask::start(Work work)
{
    auto state = std::make_shared<State>();
    (void)QtConcurrent::run(workerPool(), [state, work = std::move(work)] {
        std::optional<QByteArray> poster;
        try {
            poster = work(state->token);
        } catch (...) {
            poster.reset(); // a poster never fails a save
        }
        {
            // Storing under the mutex keeps a waiter from testing the result, missing the
            // notification and then sleeping.
            std::lock_guard guard(state->mutex);
            state->result = std::move(poster);
        }
        state->done.notify_all();
    });
    return PosterTask(std::move(state));
}

PosterTask::~PosterTask()
{
    cancel();
}

void PosterTask::cancel() const
{
    // The state is null after a move, so destroying the moved-from task does not cancel the job
    // its successor holds.
    if (m_state)
        m_state->token.cancel();
}

std::optional<QByteArray> fetchPoster(const ResolvedLinkVideo &video, const CoverFetch &cover,
                                      const CancellationToken &token)
{
    if (!video.posterURL)
        return std::nullopt;
    try {
        return cover(*video.posterURL, token);
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<QByteArray> awaitPoster(PosterTask &task, std::chrono::milliseconds limit)
{
    std::optional<QByteArray> poster;
    if (task.m_state) {
        std::unique_lock guard(task.m_state->mutex);
        // condition_variable::wait_for measures on the steady clock.
        if (task.m_state->done.wait_for(guard, limit, [&] { return task.m_state->result.has_value(); }))
            poster = *task.m_state->result;
    }
    task.cancel();
    return poster;
}

} // namespace stashwick::SavePipeline
