// Times the library window over a library of 10,000 and of 100,000 items, off screen: the
// first painted grid from building the window; the window settling, as a user's first
// keystroke finds it, while it makes its search and sort keys between events (every pass of
// the event loop until then is a frame, and the time to settle is printed); each keystroke
// of a search, each change of the sort order, and every frame of a scroll through the whole
// grid a page at a time. Each sample builds a new window (its tile and poster caches start
// empty); one warm-up sample runs first and is not counted. Prints the median and the
// minimum of each measure and the worst frame of all. Item counts may be given as
// arguments; `--samples N` sets the sample count.
#include "bench/support/Report.h"
#include "library/ItemGridView.h"
#include "library/LibraryWindow.h"
#include "library/PosterCache.h"
#include "library/TileListView.h"
#include "shell/views/ShellStyle.h"
#include "tests/library/LibrarySeed.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace stashwick;

namespace {

// Posters are written for the first items only: writing 100,000 pictures would take longer
// than the rest of the benchmark, and the grid decodes them off the GUI thread either way.
constexpr int kPosters = 2000;
constexpr int kDefaultSamples = 5;

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The timings of one measure over all counted samples.
struct Timings {
    std::vector<double> times;

    void add(double ms) { times.push_back(ms); }
    void add(const Timings &other) { times.insert(times.end(), other.times.begin(), other.times.end()); }
    double median() const
    {
        if (times.empty())
            return 0;
        std::vector<double> sorted = times;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
    }
    double min() const { return times.empty() ? 0 : *std::min_element(times.begin(), times.end()); }
    double worst() const { return times.empty() ? 0 : *std::max_element(times.begin(), times.end()); }
};

struct Sample {
    double firstGrid = 0;
    Timings settleFrames;
    double settle = 0;
    Timings keystrokes;
    Timings sortChanges;
    Timings scrollFrames;
    double scrollPass = 0;
    qsizetype matches = 0;
};

// One frame: whatever the events bring (posters that arrived), then a full paint of the grid.
double frame(QWidget &viewport)
{
    const auto start = Clock::now();
    QCoreApplication::processEvents();
    viewport.repaint();
    return millisecondsSince(start);
}

struct World {
    QTemporaryDir dir;
    PreferencesStore preferences{dir.filePath("preferences.json")};
    std::unique_ptr<AppModel> model;
    std::unique_ptr<SaveFolder> saveFolder;
    Presentation presentation;

    explicit World(int itemCount)
    {
        const QString root = dir.filePath("library");
        LibrarySnapshot library;
        library.items = test::manyItems(itemCount);
        LibrarySnapshot withPosters;
        withPosters.items = library.items.mid(0, kPosters);
        test::writeLibrary(root, withPosters, {}, true);
        test::writeLibrary(root, library, {}, false);
        preferences.setNumber(AppModel::kTermsAcceptedKey, 1);
        model = std::make_unique<AppModel>(SavePipeline::Operations{}, preferences,
                                           AppModel::Places{root, dir.filePath("shared")});
        saveFolder = std::make_unique<SaveFolder>(preferences, [](const QString &) {});
        model->loadLibrary();
        while (!model->isLibraryLoaded() && !model->libraryUnavailable())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
};

Sample runSample(World &world)
{
    Sample sample;
    world.preferences.setString(ItemGridView::kSortKey, QStringLiteral("newest"));
    const auto openStart = Clock::now();
    LibraryWindow window({*world.model, *world.saveFolder, world.presentation, world.preferences, {}}, {});
    window.resize(1100, 720);
    window.show();
    TileListView &view = window.grid().tileView();
    view.viewport()->repaint();
    sample.firstGrid = millisecondsSince(openStart);

    const auto settleStart = Clock::now();
    while (!window.grid().keysReady())
        sample.settleFrames.add(frame(*view.viewport()));
    sample.settle = millisecondsSince(settleStart);

    auto *search = window.findChild<QLineEdit *>("gridSearch");
    QString typed;
    for (const QChar character : QStringLiteral("maker12")) {
        typed += character;
        const auto start = Clock::now();
        search->setText(typed);
        view.viewport()->repaint();
        sample.keystrokes.add(millisecondsSince(start));
    }
    sample.matches = window.grid().visibleRows().size();
    search->clear();

    for (const char *order : {"oldest", "largest", "creator", "newest"}) {
        const auto start = Clock::now();
        window.grid().setSortRaw(QString::fromLatin1(order));
        view.viewport()->repaint();
        sample.sortChanges.add(millisecondsSince(start));
    }

    QScrollBar *bar = view.verticalScrollBar();
    bar->setValue(0);
    const auto scrollStart = Clock::now();
    // A page a frame: every frame brings a screenful of tiles never drawn before.
    const int step = std::max(1, view.viewport()->height());
    for (int value = 0; value <= bar->maximum(); value += step) {
        bar->setValue(value);
        sample.scrollFrames.add(frame(*view.viewport()));
    }
    sample.scrollPass = millisecondsSince(scrollStart);
    window.posters().waitForDecodes();
    QCoreApplication::processEvents();
    return sample;
}

void benchmark(int itemCount, int samples)
{
    World world(itemCount);
    runSample(world); // warm-up: fonts, glyph caches, the first allocations
    Timings firstGrid, settleFrames, settles, keystrokes, sortChanges, scrollFrames, scrollPasses;
    qsizetype matches = 0;
    std::size_t framesPerPass = 0;
    for (int run = 0; run < samples; ++run) {
        const Sample sample = runSample(world);
        firstGrid.add(sample.firstGrid);
        settleFrames.add(sample.settleFrames);
        settles.add(sample.settle);
        keystrokes.add(sample.keystrokes);
        sortChanges.add(sample.sortChanges);
        scrollFrames.add(sample.scrollFrames);
        scrollPasses.add(sample.scrollPass);
        matches = sample.matches;
        framesPerPass = sample.scrollFrames.times.size();
    }

    std::printf("%d items, %d samples after a warm-up (times in ms)\n", itemCount, samples);
    std::printf("  %-32s %10s %10s %10s\n", "", "median", "min", "worst");
    const auto row = [](const char *name, const Timings &timings) {
        std::printf("  %-32s %10.2f %10.2f %10.2f\n", name, timings.median(), timings.min(), timings.worst());
    };
    row("first painted grid", firstGrid);
    row("settling frame (keys made)", settleFrames);
    row("settled after", settles);
    row("search keystroke", keystrokes);
    row("sort change", sortChanges);
    row("scroll frame", scrollFrames);
    row("whole scroll pass", scrollPasses);
    std::printf("  (%lld matches for \"maker12\"; %zu frames a pass)\n", static_cast<long long>(matches),
                framesPerPass);
    const double worstFrame =
        std::max({settleFrames.worst(), keystrokes.worst(), sortChanges.worst(), scrollFrames.worst()});
    std::printf("  worst frame of all (settling, keystrokes, sort changes, scroll) %.2f ms\n", worstFrame);
    std::fflush(stdout);

    const bench::Report report("library_window");
    const std::string items = ", " + std::to_string(itemCount) + " items";
    report.row({"first painted grid" + items, bench::summarize(firstGrid.times), "ms", {}, {}, "under 300 ms"});
    report.row({"search keystroke" + items, bench::summarize(keystrokes.times), "ms"});
    report.row({"sort change" + items, bench::summarize(sortChanges.times), "ms"});
    report.row({"scroll frame" + items, bench::summarize(scrollFrames.times), "ms"});
    report.row({"settled after" + items, bench::summarize(settles.times), "ms"});
    report.row({"worst frame" + items, bench::summarize({worstFrame}), "ms", {}, {}, "under 16 ms"});
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QApplication app(argc, argv);
    ShellStyle::applyDarkAppearance();
    // Item counts from the command line; 10,000 and 100,000 by default.
    QList<int> counts;
    int samples = kDefaultSamples;
    for (int argument = 1; argument < argc; ++argument) {
        const QString text = QString::fromLocal8Bit(argv[argument]);
        if (text == QLatin1String("--samples") && argument + 1 < argc)
            samples = std::max(1, QString::fromLocal8Bit(argv[++argument]).toInt());
        else
            counts << text.toInt();
    }
    if (counts.isEmpty())
        counts = {10000, 100000};
    for (const int count : counts)
        benchmark(count, samples);
    QThreadPool::globalInstance()->waitForDone();
    return 0;
}
