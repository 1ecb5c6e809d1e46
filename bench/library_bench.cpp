// Times opening a library of 10,000 and of 100,000 items and committing one item into
// each, against reading and parsing the same library file with the JSON library alone.
#include "core/AtomicFile.h"
#include "core/LibraryStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace stashwick;

namespace {

constexpr int kRuns = 5;

SavedItem benchItem(int index)
{
    const QString post = QString::number(7300000000000000000LL + index);
    const QString maker = "@maker" + QString::number(index % 500);
    const SourceLink source =
        SourceLink::fromJson(JsonReader(QJsonObject{{"url", "https://www.example.com/" + maker + "/video/" + post},
                                                    {"identity", "video:" + post},
                                                    {"creatorHint", maker}}));
    SavedItem item(QUuid::createUuid(), source, index % 7 == 0 ? MediaKind::Audio : MediaKind::Video,
                   "Maker " + QString::number(index % 500),
                   "A caption of a typical length with a few #tags and a line break\nand a second line " + post,
                   15.25 + index % 60, 1080, 1920, 4000000 + index, {}, TimePoint{780000000.0 + index});
    item.likes = index * 3;
    item.views = index * 40;
    return item;
}

// The median of kRuns timings of `action`, in milliseconds.
template <typename Action> double medianMilliseconds(Action action)
{
    std::vector<double> times;
    for (int run = 0; run < kRuns; ++run) {
        const auto start = std::chrono::steady_clock::now();
        action();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void benchmark(int itemCount)
{
    QTemporaryDir dir;
    const QString root = dir.filePath("Stashwick");
    LibrarySnapshot library;
    for (int index = 0; index < itemCount; ++index)
        library.items.append(benchItem(index));
    {
        LibraryStore(root, TimePoint::now);
    }
    writeFileAtomically(root + "/library.json", library.toJson());
    const qint64 fileBytes = QFile(root + "/library.json").size();

    volatile qsizetype sink = 0;
    const double parse = medianMilliseconds([&] {
        sink = QJsonDocument::fromJson(readFileCapped(root + "/library.json", qint64(1) << 30)).object().size();
    });
    const double open = medianMilliseconds([&] { sink = LibraryStore(root, TimePoint::now).snapshot().items.size(); });

    LibraryStore store(root, TimePoint::now);
    int next = itemCount;
    const double commit = medianMilliseconds([&] {
        const SavedItem item = benchItem(next++);
        const QString staged = store.stagingDirectory() + "/" + uuidText(item.id) + ".download";
        QFile file(staged);
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray(64, 'm'));
        file.close();
        store.save(item, staged, QByteArray(16, 'j'), std::nullopt);
    });

    const double encode = medianMilliseconds([&] { sink = library.toJson().size(); });
    const QByteArray bytes = library.toJson();
    const double write = medianMilliseconds([&] { writeFileAtomically(dir.filePath("x.json"), bytes); });
    const double decode = medianMilliseconds([&] { sink = LibrarySnapshot::fromFileContents(bytes).items.size(); });
    std::printf("%7d items, %6.1f MB file: read+parse %8.1f ms | open %8.1f ms (x%.2f) | commit one %8.1f ms "
                "(x%.2f)\n",
                itemCount, double(fileBytes) / 1e6, parse, open, open / parse, commit, commit / parse);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::printf("median of %d runs; ratios are to reading and parsing the file with QJsonDocument alone\n", kRuns);
    benchmark(10000);
    benchmark(100000);
    return 0;
}
