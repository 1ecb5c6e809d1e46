// The web engine's way out: a SOCKS5 proxy of ours on 127.0.0.1, the engine's only proxy,
// through which every connection of every web view passes. The engine's request gate judges
// names only; the proxy resolves each name itself and connects only to addresses that the
// HTTP layer's connect-time check allows, so a public name whose answer is a private address
// reaches nothing, sub-resources, script fetches and their redirects included. Loopback
// destinations go through it too; the engine sends no WebRTC UDP of its own and looks up no
// name itself.
#pragma once

#include <QtGlobal>
#include <optional>

namespace stashwick::WebViewProxy {

// Starts the proxy on a thread of its own, once per application object, and points the
// engine's flags at it. Call on the GUI thread before the web engine
// starts. Returns the port it listens on, or nothing when it could not start.
std::optional<quint16> install();

} // namespace stashwick::WebViewProxy
