// Streams a 1 GiB file from a loopback HTTPS server with the streaming downloader and with
// the curl program, three times each, and prints both medians, their ratio and the
// downloader's peak memory. The server runs in a child process so that the memory
// figures are the downloader's alone.
#include "net/HttpTestRouting.h"
#include "net/MediaSniffer.h"
#include "net/WebVideoDownloader.h"
#include "tests/support/LoopbackHttpsServer.h"
#include "tests/support/TestCertificateAuthority.h"

#include <httplib.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <vector>

namespace {

using namespace stashwick;

constexpr std::int64_t kFileBytes = std::int64_t(1) << 30;
constexpr int kRuns = 3;
const QString kHost = QStringLiteral("media.example.com");

// Serves /big.mp4 (1 GiB with an MPEG-4 head) until stdin closes.
int serve()
{
    test::LoopbackHttpsServer server;
    auto chunk = std::make_shared<std::string>(std::size_t(1) << 20, 'm');
    chunk->replace(0, 12,
                   std::string("\0\0\0\x18"
                               "ftypisom",
                               12));
    server.routes().Get("/big.mp4", [chunk](const httplib::Request &, httplib::Response &response) {
        response.set_content_provider(std::size_t(kFileBytes), "video/mp4",
                                      [chunk](std::size_t offset, std::size_t length, httplib::DataSink &sink) {
                                          const std::size_t start = offset % chunk->size();
                                          const std::size_t size = std::min(length, chunk->size() - start);
                                          return sink.write(chunk->data() + start, size);
                                      });
    });
    server.start();
    std::cout << server.port() << ' ' << test::testCertificates().authorityFile.toStdString() << std::endl;
    std::getchar(); // returns when the parent closes the pipe
    return 0;
}

std::int64_t peakResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 1 && QByteArray(argv[1]) == "--serve")
        return serve();

    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--serve")});
    if (!child.waitForReadyRead(60'000)) {
        std::cerr << "the server did not start\n";
        return 1;
    }
    const QStringList announced = QString::fromUtf8(child.readLine()).trimmed().split(u' ');
    const int port = announced.value(0).toInt();
    const QString authority = announced.value(1);

    auto routing = std::make_shared<HttpTestRouting>();
    routing->routes = {{kHost, 443, port}};
    routing->certificateAuthorityFile = authority;
    HttpTestRouting::install(routing);

    QTemporaryDir temp(QDir::currentPath() + QStringLiteral("/download_bench-XXXXXX"));
    const QString path = temp.filePath(QStringLiteral("big.mp4"));
    const WebUrl address = *WebUrl::parse(QStringLiteral("https://%1/big.mp4").arg(kHost));
    const ResolvedLinkVideo video(address, {}, QStringLiteral("big.mp4"),
                                  QString::fromLatin1(MediaSniffer::kMpeg4Movie), std::nullopt, std::nullopt,
                                  std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                  std::nullopt, std::nullopt);

    const std::int64_t baselineKiB = peakResidentKiB();
    std::vector<double> ours, theirs;
    std::int64_t ourPeakKiB = 0;
    for (int run = 0; run < kRuns; ++run) {
        QFile::remove(path);
        resetPeak();
        QElapsedTimer timer;
        timer.start();
        std::int64_t lastTotal = 0;
        WebVideoDownloader().download(
            video, path, 2 * kFileBytes, [&](std::int64_t total, std::optional<std::int64_t>) { lastTotal = total; },
            CancellationToken());
        ours.push_back(timer.nsecsElapsed() / 1e9);
        ourPeakKiB = std::max(ourPeakKiB, peakResidentKiB());
        if (lastTotal != kFileBytes || QFileInfo(path).size() != kFileBytes) {
            std::cerr << "the downloader wrote " << QFileInfo(path).size() << " bytes\n";
            return 1;
        }

        QFile::remove(path);
        QProcess curl;
        timer.restart();
        curl.start(QStringLiteral("curl"),
                   {QStringLiteral("-sS"), QStringLiteral("-o"), path, QStringLiteral("--cacert"), authority,
                    QStringLiteral("--connect-to"), QStringLiteral("%1:443:127.0.0.1:%2").arg(kHost).arg(port),
                    address.toString()});
        if (!curl.waitForFinished(600'000) || curl.exitCode() != 0 || QFileInfo(path).size() != kFileBytes) {
            std::cerr << "curl failed: " << curl.readAllStandardError().toStdString() << "\n";
            return 1;
        }
        theirs.push_back(timer.nsecsElapsed() / 1e9);
    }
    HttpTestRouting::install(nullptr);
    child.closeWriteChannel();
    child.waitForFinished(10'000);

    const double mib = double(kFileBytes) / (1 << 20);
    std::printf("file: %lld bytes over loopback HTTPS, %d runs each\n", static_cast<long long>(kFileBytes), kRuns);
    std::printf("downloader median: %.3f s (%.0f MiB/s)\n", median(ours), mib / median(ours));
    std::printf("curl program median: %.3f s (%.0f MiB/s)\n", median(theirs), mib / median(theirs));
    std::printf("throughput ratio downloader/curl: %.3f (goal >= 0.95)\n", median(theirs) / median(ours));
    std::printf("downloader peak resident memory: %lld KiB during a download (%lld KiB before the first)\n",
                static_cast<long long>(ourPeakKiB), static_cast<long long>(baselineKiB));
    return 0;
}
