// The entry of the web-view module, the one symbol it exports to the program that loads it.
#include "pipeline/WebViewModule.h"
#include "pipeline/webview/ShortFormSoundCapture.h"
#include "pipeline/webview/WebViewPageFetcher.h"

#include <QQuickWindow>

extern "C" Q_DECL_EXPORT void stashwick_webViewParts(stashwick::SavePipeline::WebViewParts &parts,
                                                     std::shared_ptr<const stashwick::HttpTestRouting> routing)
{
    using namespace stashwick;
    if (routing)
        HttpTestRouting::install(std::move(routing));
    // What the web engine asks for when it is linked into the program before the application
    // object exists: its pages drawn through OpenGL.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    parts.webViewFetcher = [](double timeoutSeconds) -> std::unique_ptr<WebPageFetching> {
        return std::make_unique<WebViewPageFetcher>(timeoutSeconds);
    };
    parts.soundCapture = SavePipeline::captureSound;
}
