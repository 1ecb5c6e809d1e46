// One cover fetch per prepared save, shared by every cover shown for it. The panel makes
// its rows anew on each change of the save state (every progress step of a download), and
// each new cover asks for its picture again: on their own, those asks would each start a
// download and cancel the one before, so that a quick save might never show its cover.
// Here the fetch runs on a thread of its own under its own token, which only a fetch for
// another save (or the end of this object) cancels; a cover that goes away only stops
// waiting.
#pragma once

#include "views/PreviewCover.h"

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace stashwick {

class SharedCoverFetch {
public:
    explicit SharedCoverFetch(PreviewCover::Preview preview);
    // Cancels the fetches still running and waits for their threads.
    ~SharedCoverFetch();
    SharedCoverFetch(const SharedCoverFetch &) = delete;
    SharedCoverFetch &operator=(const SharedCoverFetch &) = delete;

    // Waits for the picture of the prepared save (starting its fetch unless it is the one
    // already fetched), or returns none as soon as `token` is cancelled.
    std::optional<QByteArray> picture(const SavePipeline::Prepared &prepared, const CancellationToken &token);
    // The covers' preview over this object, which must outlive them.
    PreviewCover::Preview preview();

private:
    struct Fetch;

    // The fetch for the prepared save, started unless it runs already; none once `token`,
    // the asking cover's, is cancelled.
    std::shared_ptr<Fetch> fetchFor(const SavePipeline::Prepared &prepared, const CancellationToken &token);
    void joinFinished();

    const PreviewCover::Preview m_preview;
    std::mutex m_mutex;
    std::shared_ptr<Fetch> m_current;
    std::vector<std::pair<std::shared_ptr<Fetch>, std::thread>> m_threads;
};

} // namespace stashwick
