// Times finding the oldest entry of a share inbox of 10,000 and of 100,000 entries, as the
// application does after its library loads, after every dismissed attempt and whenever the
// share command calls: once with names that carry their time, as the share command writes
// them, and once with names that do not, as another version wrote them. The peer is reading
// and decoding every entry, which is what finding it cost before. Entry counts may be given
// as arguments.
#include "bench/support/Report.h"
#include "core/ShareInbox.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <vector>

using namespace stashwick;
using namespace stashwick::bench;

namespace {

enum class Names { CarryTheirTime, CarryNoTime };

void fillInbox(const QString &root, int count, Names names)
{
    QDir().mkpath(ShareInbox::inboxFolder(root));
    const SourceLink link =
        SourceLink::fromUrl(*WebUrl::parse("https://www.example.com/@maker/video/7300000000000000001"));
    for (int index = 0; index < count; ++index) {
        const TimePoint createdAt{780000000.0 + index};
        const QUuid id = names == Names::CarryTheirTime ? ShareInbox::timeOrderedId(createdAt) : QUuid::createUuid();
        QFile file(QDir(ShareInbox::inboxFolder(root)).filePath(uuidText(id) + ".json"));
        if (!file.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write the inbox");
        file.write(QJsonDocument(ShareInbox::Entry{id, link, createdAt}.toJson()).toJson(QJsonDocument::Compact));
    }
}

// What finding the oldest entry took before: every entry read and decoded, then sorted.
qsizetype readEveryEntry(const QString &root)
{
    const QDir folder(ShareInbox::inboxFolder(root));
    std::vector<ShareInbox::Entry> entries;
    for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden, QDir::Unsorted)) {
        QFile file(folder.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            if (auto entry = ShareInbox::decodeEntry(file.readAll()))
                entries.push_back(std::move(*entry));
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto &a, const auto &b) { return a.createdAt < b.createdAt; });
    return qsizetype(entries.size());
}

template <typename Action> double milliseconds(Action action)
{
    const auto start = std::chrono::steady_clock::now();
    action();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void benchmark(int count, Names names)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    fillInbox(root, count, names);
    volatile bool found = false;
    const auto summaries = runInterleaved(std::vector<Contestant>{
        {"oldest", [&] { return milliseconds([&] { found = ShareInbox::oldest(root).has_value(); }); }},
        {"every entry", [&] { return milliseconds([&] { found = readEveryEntry(root) > 0; }); }},
    });
    const std::string what = std::to_string(count) + " entries, names " +
                             (names == Names::CarryTheirTime ? "with" : "without") + " their time";
    Report("inbox").row({"find the oldest of " + what, summaries[0], "ms", summaries[1], "read every entry", ""});
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QList<int> counts;
    for (int argument = 1; argument < argc; ++argument)
        counts << QByteArray(argv[argument]).toInt();
    if (counts.isEmpty())
        counts = {10000, 100000};
    try {
        for (const int count : counts) {
            benchmark(count, Names::CarryTheirTime);
            benchmark(count, Names::CarryNoTime);
        }
    } catch (const std::exception &error) {
        std::fprintf(stderr, "inbox_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
