// The web views live in a module of their own, loaded when the first page needs one: the web
// engine it links is large, and loading and relocating it at every start would hold up the
// tray icon of the many runs that never load a page in a web view.
#pragma once

#include "net/HttpTestRouting.h"
#include "pipeline/Inspection.h"

#include <QString>

namespace stashwick::SavePipeline {

// What the module hands the program: the inspect stage's web-view parts.
struct WebViewParts {
    InspectServices::FetcherFactory webViewFetcher;
    InspectServices::SoundCapture soundCapture;
};

// The module's one exported function, by this name: it fills in the parts. The module has its
// own copy of the HTTP layer, which takes the program's test routing (none in the product).
using WebViewModuleEntry = void (*)(WebViewParts &parts, std::shared_ptr<const HttpTestRouting> routing);
inline constexpr char kWebViewModuleEntry[] = "stashwick_webViewParts";

// Where the build puts the module and where it is installed, for the program in `programFolder`:
// lib/stashwick beside its bin folder.
QString webViewModulePath(const QString &programFolder);

// Parts that load the module at `path` on the GUI thread at their first fetch or capture
// (called from any thread) and keep it for the life of the process. A module that cannot be
// loaded is tried once (ProgramModule): each fetch or capture fails with a parse failure that
// says why.
WebViewParts webViewModuleParts(QString path);

} // namespace stashwick::SavePipeline
