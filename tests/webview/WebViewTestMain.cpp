// The web-view suite's main(): Chromium runs headless here with its sandbox off, with the
// suite's hosts routed to the loopback server and its certificate trusted. Only this test
// program sets these; the product never does.
#include "net/HttpTestRouting.h"
#include "tests/support/RoutedDomains.h"
#include "tests/webview/LoopbackPages.h"
#include "tests/webview/WebViewTesting.h"

#include <QApplication>
#include <cstring>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    if (argc == 2 && std::strcmp(argv[1], stashwick::test::kProxyAtExitArgument) == 0)
        return stashwick::test::proxyAtExit(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    const int port = stashwick::test::pages().port();
    // The proxy's routing is what lets the suite's hosts reach the loopback server.
    auto routing = std::make_shared<stashwick::HttpTestRouting>();
    // The suite's pages live on the routed domains and on these names under them.
    for (const QString &host : stashwick::test::routedHosts({"www", "m", "other", "news"}))
        routing->routes.append({host, 443, port});
    stashwick::HttpTestRouting::install(routing);
    // The engine looks up no name itself, and this program answers no name lookup
    // (NameLookups.h): a connection that passed the proxy by would reach nothing.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
            "--no-sandbox --disable-gpu --ignore-certificate-errors-spki-list=" + stashwick::test::pages().keyHash());
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
