// Small operations the download stages share: the poster
// task that runs beside a media download and its time-limited wait, and the byte-count relay.
#pragma once

#include "net/ResolvedMedia.h"
#include "platform/Cancellation.h"

#include <QByteArray>
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace stashwick {
class EstimatedProgress;
}

namespace stashwick::SavePipeline {

// Bytes received so far and the expected total when the server announced one.
using TransferCallback = std::function<void(std::int64_t received, std::optional<std::int64_t> expected)>;
// Downloads an image address and makes a JPEG thumbnail of it (none when it cannot).
using CoverFetch = std::function<std::optional<QByteArray>(const WebUrl &, const CancellationToken &)>;

constexpr std::chrono::milliseconds kPosterWait{2000};

// A poster download running on Qt's thread pool beside the media download. It never
// fails: every failure gives none. Dropping the task cancels it.
class PosterTask {
public:
    using Work = std::function<std::optional<QByteArray>(const CancellationToken &)>;
    static PosterTask start(Work work);

    PosterTask(PosterTask &&) noexcept = default;
    PosterTask &operator=(PosterTask &&) = delete;
    ~PosterTask();

    void cancel() const;

private:
    friend std::optional<QByteArray> awaitPoster(PosterTask &task, std::chrono::milliseconds limit);
    struct State;
    explicit PosterTask(std::shared_ptr<State> state);
    std::shared_ptr<State> m_state;
};

// The video's poster through `cover`, or none when the video has no poster address or
// anything goes wrong, cancellation included.
std::optional<QByteArray> fetchPoster(const ResolvedLinkVideo &video, const CoverFetch &cover,
                                      const CancellationToken &token);

// Waits on the monotonic clock at most `limit` for the poster, returns it (or none when it
// is late) and cancels the task either way.
std::optional<QByteArray> awaitPoster(PosterTask &task, std::chrono::milliseconds limit = kPosterWait);

// Advances the estimate with received ÷ max(expected, 1), at most 1, when the total is
// known, then hands the counts on to `transfer` unchanged, outside the estimate's lock.
void relayTransfer(std::int64_t received, std::optional<std::int64_t> expected, EstimatedProgress &progress,
                   const TransferCallback &transfer);

} // namespace stashwick::SavePipeline
