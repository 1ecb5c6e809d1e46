#include "bench/support/RunningProgram.h"

#include "bench/support/AppFolder.h"
#include "bench/support/EventWaits.h"
#include "pipeline/LinkPreviews.h"
#include "platform/AppFolders.h"
#include "platform/WorkerPool.h"

#include <QApplication>

namespace stashwick::bench {

std::unique_ptr<Application> startRunningProgram(SavePipeline::Operations pipeline)
{
    constexpr int kGuardMs = 600'000; // only a hang reaches it
    QApplication::setApplicationName(QStringLiteral("Stashwick"));
    prepareAppFolder(appFolder(), 0);
    Environment environment = Environment::ofThisUser(std::move(pipeline));
    environment.preview = SavePipeline::previewImage;
    auto application = composeApplication(std::move(environment));
    if (application->finishLaunching({QStringLiteral("stashwick")}) != Application::Launch::Running)
        return nullptr;
    const AppModel &model = application->services().model();
    if (!waitFor([&] { return model.isLibraryLoaded(); }, kGuardMs))
        return nullptr;
    // The mascot's sheets are read ahead in the background once the program is up: on a
    // busy machine that reading would otherwise land inside the first save's figure.
    if (!workerPool()->waitForDone(kGuardMs))
        return nullptr;
    runEventsFor(500);
    return application;
}

} // namespace stashwick::bench
