// The live inspect stage with its web-view parts: the page fetcher of a page's last try and
// the sound-page capture, which only this library can make.
#pragma once

#include "pipeline/Inspection.h"

namespace stashwick::SavePipeline {

// `serviceBase` is the resolver service's base address setting, none when it is not set.
Operations::Inspect liveInspectWithWebViews(std::optional<WebUrl> serviceBase);

} // namespace stashwick::SavePipeline
