// Prints the resident memory of this process, and of the web engine's helper processes,
// before and after the first web-view fetch of a loopback page: the cost of bringing
// Chromium in on first use.
#include "net/HttpTestRouting.h"
#include "pipeline/webview/WebViewPageFetcher.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <cstdio>
#include <httplib.h>
#include <thread>

namespace {

// Kilobytes from a /proc status file's "VmRSS:" line, or 0.
long residentKilobytes(const QString &statusPath)
{
    QFile status(statusPath);
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

// The summed resident memory of this process's direct children (the web engine's helpers).
long childrenKilobytes()
{
    const QByteArray self = QByteArray::number(QCoreApplication::applicationPid());
    long total = 0;
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1] == self)
            total += residentKilobytes(QStringLiteral("/proc/%1/status").arg(pid));
    }
    return total;
}

void report(const char *when)
{
    std::printf("%-28s this process %7ld KiB, web engine helpers %7ld KiB\n", when,
                residentKilobytes(QStringLiteral("/proc/self/status")), childrenKilobytes());
}

} // namespace

int main(int argc, char **argv)
{
    httplib::Server server;
    server.Get("/", [](const httplib::Request &, httplib::Response &response) {
        response.set_content("<html><body><p>loopback page</p><script>document.title = 'ready';</script></body></html>",
                             "text/html");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&server] { server.listen_after_bind(); });
    while (!server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    // Benchmark-only set-up: headless, sandbox off (runs as root here), the page's host
    // routed to the loopback server, by the web views' proxy and by the engine's resolver.
    auto routing = std::make_shared<stashwick::HttpTestRouting>();
    routing->routes.append({QStringLiteral("www.example.com"), 80, port});
    stashwick::HttpTestRouting::install(routing);
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu --host-resolver-rules=\"MAP www.example.com "
                                          "127.0.0.1:" + QByteArray::number(port) + "\"");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QGuiApplication app(argc, argv);

    report("before the first fetch:");
    const stashwick::FetchedWebPage page =
        stashwick::WebViewPageFetcher(20).fetch(*stashwick::WebUrl::parse(QStringLiteral("http://www.example.com/")), {},
                                                stashwick::CancellationToken());
    report("after the first fetch:");
    stashwick::WebViewPageFetcher(20).fetch(page.finalURL, {}, stashwick::CancellationToken());
    report("after a second fetch:");
    std::printf("page: %lld characters\n", static_cast<long long>(page.html.size()));

    server.stop();
    serving.join();
    return 0;
}
