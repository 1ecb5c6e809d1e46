#include "pipeline/WebViewModule.h"

#include "net/LinkVideoError.h"
#include "pipeline/GuiThreadCall.h"
#include "platform/ProgramModules.h"

#include <QCoreApplication>
#include <QOpenGLContext>

QT_BEGIN_NAMESPACE
// QtGui's hook for the graphics context that all others share, which the web engine sets the
// same way when it starts after the application object.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);
QT_END_NAMESPACE

namespace stashwick::SavePipeline {

namespace {

QOpenGLContext *sharedContext = nullptr;

void dropSharedContext()
{
    qt_gl_set_global_share_context(nullptr);
    delete std::exchange(sharedContext, nullptr);
}

// The web engine draws through a graphics context shared with the application's. Asked for
// before the application object exists (Qt::AA_ShareOpenGLContexts), that context would load
// the graphics drivers at every start; made here, only runs that load a web view pay for it.
void shareGraphicsContexts()
{
    if (QOpenGLContext::globalShareContext())
        return;
    sharedContext = new QOpenGLContext;
    sharedContext->create();
    qt_gl_set_global_share_context(sharedContext);
    qAddPostRoutine(dropSharedContext);
}

using Module = ProgramModule<WebViewParts, std::shared_ptr<const HttpTestRouting>>;
static_assert(std::is_same_v<Module::Entry, WebViewModuleEntry>);

// GUI thread only.
const WebViewParts &load(Module &module)
{
    shareGraphicsContexts();
    const WebViewParts *parts = module.parts(HttpTestRouting::installed());
    if (!parts)
        throw LinkVideoError::parseFailed(
            QStringLiteral("The web-view module could not be loaded: %1").arg(module.error()));
    return *parts;
}

// The loading is over before anything could cancel it: there is nothing left to stop.
class ModuleLoad : public QObject {
public:
    void fail(std::exception_ptr) {}
};

// Any thread. Throws LinkVideoError, or CancelledError when cancelled while it waits.
WebViewParts partsOf(const std::shared_ptr<Module> &module, const CancellationToken &cancel)
{
    return GuiThreadCall::run<WebViewParts, ModuleLoad>(
        [module](GuiThreadCall::Completion<WebViewParts> done) {
            try {
                done(load(*module));
            } catch (const LinkVideoError &) {
                done(std::current_exception());
            }
            return new ModuleLoad;
        },
        cancel);
}

// Loads the module only when a page is fetched: making a fetcher costs nothing.
class ModuleFetcher : public WebPageFetching {
public:
    ModuleFetcher(std::shared_ptr<Module> module, double timeoutSeconds)
        : m_module(std::move(module)), m_timeoutSeconds(timeoutSeconds)
    {
    }

    FetchedWebPage fetch(const WebUrl &url, const HeaderMap &headers, const CancellationToken &cancel) const override
    {
        return partsOf(m_module, cancel).webViewFetcher(m_timeoutSeconds)->fetch(url, headers, cancel);
    }

private:
    std::shared_ptr<Module> m_module;
    double m_timeoutSeconds;
};

} // namespace

QString webViewModulePath(const QString &programFolder)
{
    return programModulePath(programFolder, QStringLiteral("stashwick-webview.so"));
}

WebViewParts webViewModuleParts(QString path)
{
    auto module = std::make_shared<Module>(std::move(path), kWebViewModuleEntry);
    return WebViewParts{
        [module](double timeoutSeconds) { return std::make_unique<ModuleFetcher>(module, timeoutSeconds); },
        [module](const ShortFormSoundLink &link, const CancellationToken &cancel) {
            return partsOf(module, cancel).soundCapture(link, cancel);
        }};
}

} // namespace stashwick::SavePipeline
