// stashwick: the application. Everything is put together by composeApplication(); this file
// only adds the live save pipeline, whose web views this program loads from their module, and
// the covers it fetches for prepared saves.
#include "pipeline/DownloadServices.h"
#include "pipeline/LinkPreviews.h"
#include "pipeline/LiveOperations.h"
#include "pipeline/WebViewModule.h"
#include "platform/PreferencesStore.h"
#include "platform/desktop/QuitSignals.h"
#include "shell/Application.h"
#include "shell/QuitEnd.h"
#include "shell/ResolverServiceSetting.h"

#include <QApplication>

#include <chrono>

using namespace stashwick;

namespace {

// How long a quit waits for cancelled work to end, from the moment its event loop returns:
// a quit is over within a second even on a processor that other programs keep busy.
constexpr std::chrono::milliseconds kBackgroundWorkAtQuit{400};

// The resolver service is used only at the address the preferences name. Without one its
// routes report it unavailable, and a failed download ends with its own error instead of
// falling back to it.
SavePipeline::Operations livePipeline()
{
    const std::optional<WebUrl> service = resolverServiceBase(PreferencesStore(PreferencesStore::standardFilePath()));
    const SavePipeline::WebViewParts webViews =
        SavePipeline::webViewModuleParts(SavePipeline::webViewModulePath(QCoreApplication::applicationDirPath()));
    const SavePipeline::Operations::Inspect inspect =
        SavePipeline::liveInspect(service, webViews.webViewFetcher, webViews.soundCapture);
    return SavePipeline::liveOperations(
        inspect,
        SavePipeline::liveDownloadServices(inspect, SavePipeline::liveServer(service), SavePipeline::downloadCover));
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Stashwick"));
    QApplication::setApplicationVersion(QStringLiteral(STASHWICK_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("stashwick"));
    // exit() rather than quit(), which is ignored until the application's loop runs: a
    // refusal's alert before it must end on a signal as well.
    const QuitSignals quitSignals([] { QCoreApplication::exit(0); });
    Environment environment = Environment::ofThisUser(livePipeline());
    environment.preview = SavePipeline::previewImage;
    auto application = composeApplication(std::move(environment));
    switch (application->finishLaunching(QApplication::arguments())) {
    case Application::Launch::HandedOver: return 0;
    case Application::Launch::Refused:
    case Application::Launch::OutOfReach: return 1;
    case Application::Launch::Running: break;
    }
    const int status = QApplication::exec();
    const auto deadline = std::chrono::steady_clock::now() + kBackgroundWorkAtQuit;
    // Its objects cancel the work they started as they go.
    application.reset();
    endWhenBackgroundWorkEnds(deadline, status);
    return status;
}
