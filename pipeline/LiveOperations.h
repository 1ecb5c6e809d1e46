// The one Operations value the application builds at start-up: the live download and
// import stages around the inspection it is given.
#pragma once

#include "pipeline/DownloadServices.h"
#include "pipeline/SavePipeline.h"

namespace stashwick::SavePipeline {

// `inspect` as given; `download` runs the orchestration over `services`; `importFile`
// runs the import of a staged local file.
Operations liveOperations(Operations::Inspect inspect, DownloadServices services);

} // namespace stashwick::SavePipeline
