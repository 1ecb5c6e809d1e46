// The memory that one web-view fetch of a loopback page costs: this program run again with
// --child, once fetching the page and once only starting and quitting, each measured as the
// peak proportional share of its whole process tree while it runs. The web engine's helpers
// (the browser's zygote and the renderer below it) live only during the fetch and are
// grandchildren of the fetching process, so they count only when sampled then.
#include "bench/support/ProcessRun.h"
#include "bench/support/Report.h"
#include "net/HttpTestRouting.h"
#include "pipeline/webview/WebViewPageFetcher.h"

#include <QGuiApplication>
#include <QTimer>
#include <cstdio>
#include <httplib.h>
#include <stdexcept>
#include <thread>

using namespace stashwick::bench;

namespace {

// The child: a GUI application as the save pipeline has it, fetching the page once when
// given the loopback server's port, or only running its event loop a moment when not.
int child(int argc, char **argv, int port)
{
    // Benchmark-only set-up: headless, sandbox off (runs as root here), the page's host
    // routed to the loopback server, by the web views' proxy and by the engine's resolver.
    auto routing = std::make_shared<stashwick::HttpTestRouting>();
    routing->routes.append({QStringLiteral("www.example.com"), 80, port});
    stashwick::HttpTestRouting::install(routing);
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu --host-resolver-rules=\"MAP www.example.com "
                                          "127.0.0.1:" +
                                              QByteArray::number(port) + "\"");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QGuiApplication app(argc, argv);
    if (port == 0) {
        // Long enough for the sampler to see the process settled, which a fetch always is.
        QTimer::singleShot(300, &app, &QCoreApplication::quit);
        return app.exec();
    }
    const stashwick::FetchedWebPage page = stashwick::WebViewPageFetcher(20).fetch(
        *stashwick::WebUrl::parse(QStringLiteral("http://www.example.com/")), {}, stashwick::CancellationToken());
    return page.html.contains(QStringLiteral("loopback page")) ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && std::string(argv[1]) == "--child" && std::string(argv[2]) == "fetch")
        return child(argc, argv, std::atoi(argv[3]));
    if (argc == 3 && std::string(argv[1]) == "--child" && std::string(argv[2]) == "idle")
        return child(argc, argv, 0);

    httplib::Server server;
    server.Get("/", [](const httplib::Request &, httplib::Response &response) {
        response.set_content("<html><body><p>loopback page</p><script>document.title = 'ready';</script></body></html>",
                             "text/html");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&server] { server.listen_after_bind(); });
    while (!server.is_running())
        std::this_thread::yield();

    const std::string self = thisProgram();
    const auto timeAndMemory = [](const std::vector<std::string> &argv) {
        const ProcessResult result = runChecked(argv);
        return std::vector<double>{result.milliseconds, mebibytes(result.peakBytes)};
    };
    int status = 0;
    try {
        const auto summaries = runInterleaved(std::vector<MultiFigureContestant>{
            {"fetch",
             [&] {
                 return timeAndMemory({self, "--child", "fetch", std::to_string(port)});
             }},
            {"idle",
             [&] {
                 return timeAndMemory({self, "--child", "idle"});
             }},
        });
        const Report report("webview_memory");
        report.row({"one web-view fetch, peak PSS of process tree", summaries[0][1], "MiB"});
        report.row({"same process without a fetch, peak PSS", summaries[1][1], "MiB"});
        report.row({"one web-view fetch, process start to exit", summaries[0][0], "ms"});
    } catch (const std::exception &error) {
        std::fprintf(stderr, "webview_memory_bench: %s\n", error.what());
        status = 1;
    }
    server.stop();
    serving.join();
    return status;
}
