#include "views/SharedCoverFetch.h"

#include <condition_variable>

namespace stashwick {

struct SharedCoverFetch::Fetch {
    QString identity;
    CancellationToken token;
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::optional<QByteArray> picture;
};

SharedCoverFetch::SharedCoverFetch(PreviewCover::Preview preview) : m_preview(std::move(preview)) {}

SharedCoverFetch::~SharedCoverFetch()
{
    for (auto &[fetch, thread] : m_threads) {
        fetch->token.cancel();
        thread.join();
    }
}

std::optional<QByteArray> SharedCoverFetch::picture(const SavePipeline::Prepared &prepared,
                                                    const CancellationToken &token)
{
    const std::shared_ptr<Fetch> fetch = fetchFor(prepared, token);
    if (!fetch)
        return std::nullopt;
    // Registered before the lock is taken: a token already cancelled runs it at once.
    const CancellationToken::Registration wake = token.onCancel([fetch] {
        const std::lock_guard lock(fetch->mutex);
        fetch->finished.notify_all();
    });
    std::unique_lock lock(fetch->mutex);
    fetch->finished.wait(lock, [&] { return fetch->done || token.isCancelled(); });
    if (!fetch->done)
        return std::nullopt;
    return fetch->picture;
}

PreviewCover::Preview SharedCoverFetch::preview()
{
    return [this](const SavePipeline::Prepared &prepared, const CancellationToken &token) {
        return picture(prepared, token);
    };
}

std::shared_ptr<SharedCoverFetch::Fetch> SharedCoverFetch::fetchFor(const SavePipeline::Prepared &prepared,
                                                                    const CancellationToken &token)
{
    const std::lock_guard lock(m_mutex);
    // A cover's token is cancelled before the cover that replaces it asks: a superseded ask
    // that runs late, seen here under the lock, must not cancel the fetch the new one waits on.
    if (token.isCancelled())
        return nullptr;
    if (m_current && m_current->identity == prepared.source.identity())
        return m_current;
    if (m_current)
        m_current->token.cancel();
    joinFinished();
    auto fetch = std::make_shared<Fetch>();
    fetch->identity = prepared.source.identity();
    std::thread thread([fetch, preview = m_preview, prepared] {
        std::optional<QByteArray> picture;
        try {
            picture = preview(prepared, fetch->token);
        } catch (...) {
            // A cover that cannot be had leaves the plain fill.
        }
        const std::lock_guard done(fetch->mutex);
        fetch->picture = std::move(picture);
        fetch->done = true;
        fetch->finished.notify_all();
    });
    m_threads.emplace_back(fetch, std::move(thread));
    m_current = fetch;
    return fetch;
}

void SharedCoverFetch::joinFinished()
{
    std::erase_if(m_threads, [](auto &entry) {
        bool done = false;
        {
            const std::lock_guard lock(entry.first->mutex);
            done = entry.first->done;
        }
        if (done)
            entry.second.join();
        return done;
    });
}

} // namespace stashwick
