// Work the program does for later, such as reading ahead what it may show, which should not
// hold up what it does now.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

namespace stashwick {

// A piece of such work, shared by what wants it done and the thread doing it: a copy is the
// same piece. It runs as a batch job, which the threads a person is waiting on overtake
// whenever they wake, and it is never waited for past its next look: abandon(), which its owner
// calls as it ends, tells the work to stop there, and a run that has not begun does not begin.
class BackgroundWork {
public:
    using Work = std::function<void(const std::function<bool()> &abandoned)>;

    BackgroundWork();

    // Runs `work` on the calling thread as a batch job, then gives the thread its own policy back.
    void run(const Work &work) const;
    void abandon() const;

private:
    std::shared_ptr<std::atomic<bool>> m_abandoned;
};

} // namespace stashwick
