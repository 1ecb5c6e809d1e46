// The save pipeline's stages live in this namespace; each stage is a blocking function
// that runs on a worker thread and takes a CancellationToken.
#pragma once

namespace stashwick::SavePipeline {
} // namespace stashwick::SavePipeline
