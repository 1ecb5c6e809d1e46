// The script that takes WebRTC's interfaces away from every frame of a web view's page.
#pragma once

#include <QWebEngineScript>

namespace stashwick {

// Runs in the page's own world at the creation of each document that the engine injects into.
QWebEngineScript withoutPeerConnections();

} // namespace stashwick
