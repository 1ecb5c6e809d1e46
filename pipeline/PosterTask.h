// The poster download that runs beside a media download, and its time-limited wait: a save
// takes the poster when it is ready in time and never fails for want of one.
#pragma once

#include "net/ResolvedMedia.h"
#include "platform/Cancellation.h"

#include <QByteArray>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace stashwick::SavePipeline {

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

} // namespace stashwick::SavePipeline
