// Times the library window over a library of 10,000 and of 100,000 items, off screen: the
// first painted grid from building the window, each keystroke of a search, each change of
// the sort order, and every frame of a scroll through the whole grid a page at a time. Prints
// the times and the worst frame. Item counts may be given as arguments.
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

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Frames {
    std::vector<double> times;
    void add(double ms) { times.push_back(ms); }
    double worst() const { return times.empty() ? 0 : *std::max_element(times.begin(), times.end()); }
    double mean() const
    {
        double sum = 0;
        for (double t : times)
            sum += t;
        return times.empty() ? 0 : sum / times.size();
    }
};

// One frame: whatever the events bring (posters that arrived), then a full paint of the grid.
double frame(QWidget &viewport)
{
    const auto start = Clock::now();
    QCoreApplication::processEvents();
    viewport.repaint();
    return millisecondsSince(start);
}

void benchmark(int itemCount)
{
    QTemporaryDir dir;
    const QString root = dir.filePath("library");
    LibrarySnapshot library;
    library.items = test::manyItems(itemCount);
    LibrarySnapshot withPosters;
    withPosters.items = library.items.mid(0, kPosters);
    test::writeLibrary(root, withPosters, {}, true);
    test::writeLibrary(root, library, {}, false);

    PreferencesStore preferences(dir.filePath("preferences.json"));
    preferences.setNumber(AppModel::kTermsAcceptedKey, 1);
    AppModel model({}, preferences, AppModel::Places{root, dir.filePath("shared")});
    SaveFolder saveFolder(preferences, [](const QString &) {});
    Presentation presentation;
    model.loadLibrary();
    while (!model.isLibraryLoaded() && !model.libraryUnavailable())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);

    const auto openStart = Clock::now();
    LibraryWindow window({model, saveFolder, presentation, preferences, {}}, {});
    window.resize(1100, 720);
    window.show();
    TileListView &view = window.grid().tileView();
    view.viewport()->repaint();
    const double firstGrid = millisecondsSince(openStart);

    Frames typing;
    auto *search = window.findChild<QLineEdit *>("gridSearch");
    QString typed;
    for (const QChar character : QStringLiteral("maker12")) {
        typed += character;
        const auto start = Clock::now();
        search->setText(typed);
        view.viewport()->repaint();
        typing.add(millisecondsSince(start));
    }
    const qsizetype matches = window.grid().visibleItems().size();
    search->clear();

    Frames sorting;
    for (const char *order : {"oldest", "largest", "creator", "newest"}) {
        const auto start = Clock::now();
        window.grid().setSortRaw(QString::fromLatin1(order));
        view.viewport()->repaint();
        sorting.add(millisecondsSince(start));
    }

    Frames scrolling;
    QScrollBar *bar = view.verticalScrollBar();
    bar->setValue(0);
    const auto scrollStart = Clock::now();
    // A page a frame: every frame brings a screenful of tiles never drawn before.
    const int step = std::max(1, view.viewport()->height());
    for (int value = 0; value <= bar->maximum(); value += step) {
        bar->setValue(value);
        scrolling.add(frame(*view.viewport()));
    }
    const double scrollTotal = millisecondsSince(scrollStart);
    window.posters().waitForDecodes();

    std::printf("%d items\n", itemCount);
    std::printf("  first painted grid        %8.1f ms\n", firstGrid);
    std::printf("  search keystroke          mean %6.1f ms, worst %6.1f ms (%lld matches for \"maker12\")\n",
                typing.mean(), typing.worst(), static_cast<long long>(matches));
    std::printf("  sort change               mean %6.1f ms, worst %6.1f ms\n", sorting.mean(), sorting.worst());
    std::printf("  scroll, %zu frames         mean %6.2f ms, worst %6.2f ms, whole grid %.0f ms\n",
                scrolling.times.size(), scrolling.mean(), scrolling.worst(), scrollTotal);
    std::printf("  worst frame of all        %8.2f ms\n",
                std::max({typing.worst(), sorting.worst(), scrolling.worst()}));
    std::fflush(stdout);

    const bench::Report report("library_window");
    const std::string items = ", " + std::to_string(itemCount) + " items";
    report.row({"first painted grid" + items, bench::summarize({firstGrid}), "ms"});
    report.row({"search keystroke" + items, bench::summarize(typing.times), "ms"});
    report.row({"sort change" + items, bench::summarize(sorting.times), "ms"});
    report.row({"scroll frame" + items, bench::summarize(scrolling.times), "ms"});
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
    for (int argument = 1; argument < argc; ++argument)
        counts << QString::fromLocal8Bit(argv[argument]).toInt();
    if (counts.isEmpty())
        counts = {10000, 100000};
    for (const int count : counts)
        benchmark(count);
    QThreadPool::globalInstance()->waitForDone();
    return 0;
}
