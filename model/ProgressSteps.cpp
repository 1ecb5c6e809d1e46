#include "model/ProgressSteps.h"

#include <memory>
#include <mutex>

namespace stashwick {
namespace {

bool isSmallRise(const std::optional<double> &last, const std::optional<double> &fraction)
{
    return last && fraction && *fraction < 1 && *fraction >= *last && *fraction - *last < kVisibleProgressStep;
}

} // namespace

SavePipeline::ProgressCallback inVisibleSteps(SavePipeline::ProgressCallback next)
{
    struct Passed {
        std::mutex lock;
        std::optional<double> last;
    };
    auto passed = std::make_shared<Passed>();
    return [passed, next = std::move(next)](std::optional<double> fraction) {
        // Held while passing on, so that two reporting threads pass their values in one order.
        std::lock_guard guard(passed->lock);
        if (isSmallRise(passed->last, fraction))
            return;
        passed->last = fraction;
        next(fraction);
    };
}

} // namespace stashwick
