// Times the library window over a library of 10,000 and of 100,000 items on an X server of
// its own (Xvfb), the window mapped and painted as a user sees it. Every time runs to the
// moment the X server has the new pixels: the first painted grid from building the window
// until the server shows the first tile; each keystroke of a search and each change of the
// sort order from the input until the new list is painted; every frame of a scroll through
// the whole grid, a page a frame, from the scroll until that page is painted (once), with the
// GUI thread's own processor time in that frame beside it. While the window makes its search
// and sort keys between events, every pass of the event loop is a frame too (and the time to
// settle is printed). The two libraries take turns, each sample building a new window (its
// tile and poster caches start empty), after one warm-up sample each that is not counted.
// Prints the median, the minimum and the worst of each measure. Item counts may be given as
// arguments; `--samples N` sets the sample count.
#include "bench/support/Report.h"
#include "bench/support/TrayDesktop.h"
#include "library/ItemGridView.h"
#include "library/LibraryWindow.h"
#include "library/PosterCache.h"
#include "library/TileListView.h"
#include "model/AppModel.h"
#include "platform/WorkerPool.h"
#include "tests/library/LibrarySeed.h"
#include "tests/support/widgets/PaintCounter.h"
#include "views/ShellStyle.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QSet>
#include <QTemporaryDir>
#include <QThreadPool>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <time.h>
#include <vector>

using namespace stashwick;
using test::PaintCounter;

namespace {

// Posters are written for the first items only: writing 100,000 pictures would take longer
// than the rest of the benchmark, and the grid decodes them off the GUI thread either way.
constexpr int kPosters = 2000;
constexpr int kDefaultSamples = 5;
// Room for the window wherever it lands without a window manager.
constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 1000;
// What the X server shows of the first tile to count as painted: a tile has its poster (or
// placeholder) on the grid's background with smoothed corners, an unpainted window one colour.
constexpr int kTileColours = 3;
constexpr std::chrono::seconds kPatience{20};

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The processor time the GUI thread has used: a frame that took long on the clock but little
// of this waited (on the X server, on worker threads, or for a processor on a busy machine).
double threadMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The timings of one measure over all counted samples.
struct Timings {
    std::vector<double> times;

    void add(double ms) { times.push_back(ms); }
    void add(const Timings &other) { times.insert(times.end(), other.times.begin(), other.times.end()); }
    double median() const { return bench::summarize(times).median; }
    double min() const { return times.empty() ? 0 : *std::min_element(times.begin(), times.end()); }
    double worst() const { return times.empty() ? 0 : *std::max_element(times.begin(), times.end()); }
};

struct Sample {
    Timings firstGrid;
    Timings settleFrames;
    Timings settles;
    Timings keystrokes;
    Timings sortChanges;
    Timings scrollFrames;
    Timings scrollFrameWork; // the GUI thread's processor time in each scroll frame
    Timings scrollPasses;
    Timings paintsPerScrollFrame;
    qsizetype matches = 0;

    void add(const Sample &other)
    {
        for (auto [mine, theirs] : {std::pair{&firstGrid, &other.firstGrid},
                                    {&settleFrames, &other.settleFrames},
                                    {&settles, &other.settles},
                                    {&keystrokes, &other.keystrokes},
                                    {&sortChanges, &other.sortChanges},
                                    {&scrollFrames, &other.scrollFrames},
                                    {&scrollFrameWork, &other.scrollFrameWork},
                                    {&scrollPasses, &other.scrollPasses},
                                    {&paintsPerScrollFrame, &other.paintsPerScrollFrame}})
            mine->add(*theirs);
        matches = other.matches;
    }
};

xcb_connection_t *xConnection()
{
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

// Waits until the X server has carried out every request the program sent before: what was
// painted is on the screen.
void syncWithServer()
{
    xcb_connection_t *connection = xConnection();
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

// How many colours (up to `enough`) the X server shows in the rectangle of the window.
int coloursShown(const QWidget &window, const QRect &rect, int enough)
{
    xcb_connection_t *connection = xConnection();
    xcb_get_image_reply_t *reply = xcb_get_image_reply(
        connection,
        xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, xcb_drawable_t(window.winId()), std::int16_t(rect.x()),
                      std::int16_t(rect.y()), std::uint16_t(rect.width()), std::uint16_t(rect.height()), ~0u),
        nullptr);
    if (!reply)
        return 0;
    const auto *pixels = reinterpret_cast<const std::uint32_t *>(xcb_get_image_data(reply));
    const int count = xcb_get_image_data_length(reply) / 4;
    QSet<std::uint32_t> colours;
    for (int index = 0; index < count && colours.size() < enough; ++index)
        colours.insert(pixels[index] & 0xFFFFFFu);
    std::free(reply);
    return int(colours.size());
}

// Runs the event loop until `done`; a benchmark that waits forever measures nothing.
template <typename Condition> void runUntil(const Condition &done, const char *what)
{
    const auto deadline = Clock::now() + kPatience;
    while (!done()) {
        if (Clock::now() > deadline)
            throw std::runtime_error(std::string("the window never ") + what);
        QCoreApplication::processEvents();
    }
}

struct World {
    int itemCount;
    QTemporaryDir dir;
    PreferencesStore preferences{dir.filePath("preferences.json")};
    std::unique_ptr<AppModel> model;
    std::unique_ptr<SaveFolder> saveFolder;
    Presentation presentation;
    Sample counted;

    explicit World(int count) : itemCount(count)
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

// The time from `change` until the grid's new list is painted and on the screen.
template <typename Change> double untilRepainted(ItemGridView &grid, const PaintCounter &paints, const Change &change)
{
    int resets = 0;
    int paintsAtReset = 0;
    const QMetaObject::Connection watch =
        QObject::connect(grid.tileView().model(), &QAbstractItemModel::modelReset, [&] {
            ++resets;
            paintsAtReset = paints.count;
        });
    const auto start = Clock::now();
    change();
    runUntil([&] { return resets > 0 && paints.count > paintsAtReset; }, "painted the new list");
    syncWithServer();
    const double time = millisecondsSince(start);
    QObject::disconnect(watch);
    return time;
}

void type(QWidget &field, QChar character)
{
    const Qt::Key key = character.isDigit() ? Qt::Key(Qt::Key_0 + character.digitValue())
                                            : Qt::Key(Qt::Key_A + (character.toLower().unicode() - 'a'));
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(character));
    QCoreApplication::sendEvent(&field, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(character));
    QCoreApplication::sendEvent(&field, &release);
}

Sample runSample(World &world)
{
    Sample sample;
    world.preferences.setString(ItemGridView::kSortKey, QStringLiteral("newest"));
    PaintCounter paints;
    const auto openStart = Clock::now();
    LibraryWindow window({*world.model, *world.saveFolder, world.presentation, world.preferences, {}}, {});
    window.resize(1100, 720);
    ItemGridView &grid = window.grid();
    TileListView &view = grid.tileView();
    view.viewport()->installEventFilter(&paints);
    window.show();
    runUntil(
        [&] {
            const QRect firstTile(view.viewport()->mapTo(&window, QPoint()), QSize(120, 120));
            return window.isVisible() && coloursShown(window, firstTile, kTileColours) >= kTileColours;
        },
        "showed its first tile");
    sample.firstGrid.add(millisecondsSince(openStart));

    const auto settleStart = Clock::now();
    while (!grid.keysReady()) {
        const auto start = Clock::now();
        QCoreApplication::processEvents();
        syncWithServer();
        sample.settleFrames.add(millisecondsSince(start));
    }
    sample.settles.add(millisecondsSince(settleStart));

    auto *search = window.findChild<QLineEdit *>("gridSearch");
    search->setFocus();
    for (const QChar character : QStringLiteral("maker12"))
        sample.keystrokes.add(untilRepainted(grid, paints, [&] { type(*search, character); }));
    sample.matches = grid.visibleRows().size();
    untilRepainted(grid, paints, [&] { search->clear(); });

    for (const char *order : {"oldest", "largest", "creator", "newest"})
        sample.sortChanges.add(untilRepainted(grid, paints, [&] { grid.setSortRaw(QString::fromLatin1(order)); }));

    QScrollBar *bar = view.verticalScrollBar();
    const auto scrollStart = Clock::now();
    // A page a frame: every frame brings a screenful of tiles never drawn before.
    const int step = std::max(1, view.viewport()->height());
    for (int value = step; value <= bar->maximum(); value += step) {
        const int before = paints.count;
        const double work = threadMilliseconds();
        const auto start = Clock::now();
        bar->setValue(value);
        runUntil([&] { return paints.count > before; }, "painted the scrolled grid");
        syncWithServer();
        sample.scrollFrames.add(millisecondsSince(start));
        sample.scrollFrameWork.add(threadMilliseconds() - work);
        sample.paintsPerScrollFrame.add(paints.count - before);
    }
    sample.scrollPasses.add(millisecondsSince(scrollStart));
    window.posters().waitForDecodes();
    QCoreApplication::processEvents();
    return sample;
}

void report(const World &world, int samples)
{
    const Sample &all = world.counted;
    std::printf("%d items, %d samples after a warm-up (times in ms, to the pixels on the X server)\n", world.itemCount,
                samples);
    std::printf("  %-32s %10s %10s %10s\n", "", "median", "min", "worst");
    const auto row = [](const char *name, const Timings &timings) {
        std::printf("  %-32s %10.2f %10.2f %10.2f\n", name, timings.median(), timings.min(), timings.worst());
    };
    row("first painted grid", all.firstGrid);
    row("settling frame (keys made)", all.settleFrames);
    row("settled after", all.settles);
    row("search keystroke", all.keystrokes);
    row("sort change", all.sortChanges);
    row("scroll frame", all.scrollFrames);
    row("  its GUI thread time", all.scrollFrameWork);
    row("whole scroll pass", all.scrollPasses);
    const auto over = [](const Timings &timings, double limit) {
        return std::count_if(timings.times.cbegin(), timings.times.cend(), [&](double time) { return time > limit; });
    };
    std::printf("  (%lld matches for \"maker12\"; %zu frames a pass; paints a scroll frame: at most %.0f)\n",
                static_cast<long long>(all.matches), all.scrollFrames.times.size() / std::size_t(samples),
                all.paintsPerScrollFrame.worst());
    std::printf("  scroll frames over 33 ms: %lld of %zu, of which the GUI thread worked over 33 ms: %lld\n",
                static_cast<long long>(over(all.scrollFrames, 33)), all.scrollFrames.times.size(),
                static_cast<long long>(over(all.scrollFrameWork, 33)));
    const double worstFrame =
        std::max({all.settleFrames.worst(), all.keystrokes.worst(), all.sortChanges.worst(), all.scrollFrames.worst()});
    std::printf("  worst frame of all (settling, keystrokes, sort changes, scroll) %.2f ms\n", worstFrame);
    std::fflush(stdout);

    const bench::Report table("library_window");
    const std::string items = ", " + std::to_string(world.itemCount) + " items";
    const auto worst = [](const Timings &timings) { return bench::summarize({timings.worst()}); };
    table.row({"first painted grid" + items,
               bench::summarize(all.firstGrid.times),
               "ms",
               {},
               {},
               world.itemCount <= 10000 ? "under 100 ms" : ""});
    table.row({"search keystroke" + items, bench::summarize(all.keystrokes.times), "ms", {}, {}, "under 16 ms"});
    table.row({"worst search keystroke" + items, worst(all.keystrokes), "ms", {}, {}, "under 50 ms"});
    table.row({"sort change" + items, bench::summarize(all.sortChanges.times), "ms"});
    table.row({"scroll frame" + items, bench::summarize(all.scrollFrames.times), "ms"});
    table.row({"worst scroll frame" + items, worst(all.scrollFrames), "ms", {}, {}, "under 33 ms"});
    table.row({"worst scroll frame, GUI thread time" + items, worst(all.scrollFrameWork), "ms"});
    table.row({"settled after" + items, bench::summarize(all.settles.times), "ms"});
    table.row({"worst frame" + items, bench::summarize({worstFrame}), "ms"});
}

int run(int argc, char **argv)
{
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
    std::vector<std::unique_ptr<World>> worlds;
    for (const int count : counts) {
        worlds.push_back(std::make_unique<World>(count));
        runSample(*worlds.back()); // warm-up: fonts, glyph caches, the first allocations
    }
    // The libraries take turns, each round starting with the next, so that a slow spell of the
    // machine falls on all of them alike.
    for (int round = 0; round < samples; ++round)
        for (std::size_t step = 0; step < worlds.size(); ++step) {
            World &world = *worlds[(step + std::size_t(round)) % worlds.size()];
            world.counted.add(runSample(world));
        }
    for (const auto &world : worlds)
        report(*world, samples);
    workerPool()->waitForDone();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (!bench::XServer::isAvailable()) {
        std::printf("Xvfb is missing (package xvfb): the library window is not measured\n");
        return 0;
    }
    try {
        // What a user sees is what an X server shows, not an offscreen picture.
        const bench::XServer server(kScreenWidth, kScreenHeight);
        qputenv("DISPLAY", QByteArray::fromStdString(server.display()));
        qputenv("QT_QPA_PLATFORM", "xcb");
        return run(argc, argv);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "library_window_bench: %s\n", error.what());
        return 1;
    }
}
