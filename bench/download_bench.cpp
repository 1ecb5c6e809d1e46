// Streams a 1 GiB file from a loopback HTTPS server with the streaming downloader and with
// the curl program, each as a process of its own (ours is this program again, with
// --child), into the current folder, which should be on a disk. Ours ends with its file on
// the disk, as a save leaves it; curl leaves it in the page cache, so it is also compared
// with curl followed by a flush of its file (fdatasync, timed by this program, which pays
// no process start for it). Reports wall times, processor times of the process trees and
// each process's peak proportional share of memory. `--mebibytes N` picks another size.
#include "bench/support/FileFlush.h"
#include "bench/support/ProcessRun.h"
#include "bench/support/Report.h"
#include "net/HttpTestRouting.h"
#include "net/MediaSniffer.h"
#include "net/WebVideoDownloader.h"
#include "pipeline/StageFiles.h"
#include "tests/support/LoopbackHttpsServer.h"
#include "tests/support/TestCertificateAuthority.h"

#include <httplib.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <stdexcept>

using namespace stashwick;
using namespace stashwick::bench;

namespace {

const QString kHost = QStringLiteral("media.example.com");

QString address()
{
    return QStringLiteral("https://%1/big.mp4").arg(kHost);
}

// The child: one download of `bytes` into `path`, flushed to the disk, as a save makes it.
int download(int port, const QString &authority, const QString &path, std::int64_t bytes)
{
    auto routing = std::make_shared<HttpTestRouting>();
    routing->routes = {{kHost, 443, port}};
    routing->certificateAuthorityFile = authority;
    HttpTestRouting::install(routing);
    const ResolvedLinkVideo video(*WebUrl::parse(address()), {}, QStringLiteral("big.mp4"),
                                  QString::fromLatin1(MediaSniffer::kMpeg4Movie), std::nullopt, std::nullopt,
                                  std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                  std::nullopt, std::nullopt);
    std::int64_t lastTotal = 0;
    WebVideoDownloader().download(
        video, path, 2 * bytes, [&](std::int64_t total, std::optional<std::int64_t>) { lastTotal = total; },
        CancellationToken());
    SavePipeline::flushDownload(path);
    return lastTotal == bytes ? 0 : 1;
}

// Serves /big.mp4: `bytes` with an MPEG-4 head.
void serve(test::LoopbackHttpsServer &server, std::int64_t bytes)
{
    auto chunk = std::make_shared<std::string>(std::size_t(1) << 20, 'm');
    chunk->replace(0, 12,
                   std::string("\0\0\0\x18"
                               "ftypisom",
                               12));
    server.routes().Get("/big.mp4", [chunk, bytes](const httplib::Request &, httplib::Response &response) {
        response.set_content_provider(std::size_t(bytes), "video/mp4",
                                      [chunk](std::size_t offset, std::size_t length, httplib::DataSink &sink) {
                                          const std::size_t start = offset % chunk->size();
                                          const std::size_t size = std::min(length, chunk->size() - start);
                                          return sink.write(chunk->data() + start, size);
                                      });
    });
    server.start();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() == 7 && arguments[1] == "--child" && arguments[2] == "download")
        return download(arguments[3].toInt(), arguments[4], arguments[5], arguments[6].toLongLong());
    const std::int64_t mebibytesToFetch =
        arguments.size() == 3 && arguments[1] == "--mebibytes" ? arguments[2].toLongLong() : 1024;
    if (mebibytesToFetch <= 0) {
        std::fprintf(stderr, "usage: download_bench [--mebibytes N]\n");
        return 2;
    }
    const std::int64_t bytes = mebibytesToFetch << 20;

    test::LoopbackHttpsServer server;
    serve(server, bytes);
    const std::string authority = test::testCertificates().authorityFile.toStdString();
    const std::string port = std::to_string(server.port());
    QTemporaryDir temp(QDir::currentPath() + QStringLiteral("/download_bench-XXXXXX"));
    const QString path = temp.filePath(QStringLiteral("big.mp4"));

    // Every run starts without the file and must leave all of it. Figures: wall time, the
    // same with the file flushed after the program, processor time (likewise), peak memory.
    const auto measured = [&](const std::vector<std::string> &argv) {
        const ProcessResult result = runChecked(argv);
        const qint64 written = QFileInfo(path).size();
        const FlushCost flush = flushFiles({path.toStdString()});
        QFile::remove(path);
        if (written != bytes)
            throw std::runtime_error(argv[0] + " wrote " + std::to_string(written) + " bytes");
        return std::vector<double>{result.milliseconds, result.milliseconds + flush.milliseconds, result.cpuSeconds,
                                   result.cpuSeconds + flush.cpuSeconds, mebibytes(result.peakBytes)};
    };
    const std::vector<std::string> ours = {thisProgram(), "--child",          "download",           port,
                                           authority,     path.toStdString(), std::to_string(bytes)};
    const std::vector<std::string> curl = {"curl",
                                           "-sS",
                                           "-o",
                                           path.toStdString(),
                                           "--cacert",
                                           authority,
                                           "--connect-to",
                                           kHost.toStdString() + ":443:127.0.0.1:" + port,
                                           address().toStdString()};
    std::printf("file: %lld bytes over loopback HTTPS into %s\n", static_cast<long long>(bytes),
                describeFolder(temp.path().toStdString()).c_str());
    try {
        const auto summaries = runInterleaved(std::vector<MultiFigureContestant>{
            {"ours", [&] { return measured(ours); }},
            {"curl", [&] { return measured(curl); }},
        });
        const auto &our = summaries[0], &peer = summaries[1];
        const Report report("download");
        const std::string size = std::to_string(mebibytesToFetch) + " MiB over HTTPS to disk";
        // Ours is durable when it ends, so a fair peer flushes too; its flush after ours
        // finds nothing left to write.
        report.row({size + ", process", our[0], "ms", peer[0], "curl"});
        report.row({size + ", process", our[0], "ms", peer[1], "curl + fdatasync", "ratio <= 1.05"});
        report.row({size + ", processor time", our[2], "s", peer[2], "curl"});
        report.row({size + ", processor time", our[2], "s", peer[3], "curl + fdatasync"});
        report.row({size + ", peak PSS", our[4], "MiB", peer[4], "curl"});
    } catch (const std::exception &error) {
        std::fprintf(stderr, "download_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
