// The program as main() puts it together, started over the folders the environment names and
// left to rest once its library has loaded: what a link shared from another program meets.
#pragma once

#include "pipeline/SavePipeline.h"
#include "shell/Application.h"

#include <memory>

namespace stashwick::bench {

// The program with `pipeline` as its save operations, running and at rest; null when it
// did not start or its library did not load.
std::unique_ptr<Application> startRunningProgram(SavePipeline::Operations pipeline);

} // namespace stashwick::bench
