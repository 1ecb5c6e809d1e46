/*
 * Binds the given inspection, the download over its services and the local import into one set of
 * callable stages.
 */
#include "pipeline/LiveOperations.h"

#include "pipeline/DownloadOrchestration.h"
#include "pipeline/LocalImport.h"

namespace stashwick::SavePipeline {

Operations liveOperations(Operations::Inspect inspect, DownloadServices services)
{
    Operations operations;
    operations.inspect = std::move(inspect);
    operations.download = downloadOperation(std::move(services));
    // A lambda, since importFile() has a fourth parameter whose default a function pointer would
    // lose.
    operations.importFile = [](const QString &stagedFile, const QString &root, const CancellationToken &token) {
        return importFile(stagedFile, root, token);
    };
    return operations;
}

} // namespace stashwick::SavePipeline
