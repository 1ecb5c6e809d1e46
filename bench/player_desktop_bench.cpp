// The viewer's player as a person at an X desktop meets it, beside a plain Qt widget player
// (QMediaPlayer with a QVideoWidget): each plays a clip whose frames show their numbers, in a
// program of its own pinned to two processors, on an Xvfb desktop of the benchmark's own with
// openbox; with --busy one of the two processors is kept busy by a loop. Everything is read
// from outside, through the X server, as a person sees it: how long after its window the first
// picture is on screen and which frame it is, how many frames a second reach the screen, and
// how long after Escape, pressed through the X server 4 s into playback, the picture leaves
// the screen (both programs close their player on Escape; ours takes the picture off the
// screen before its player closes, as the viewer does). Ours shows a poster until its first
// frame, as the viewer does with the one the library keeps: a frame of the clip a second in,
// 600 pixels wide, without its number; the first picture of any kind on screen is timed apart
// from the first frame.
// `--seconds N` picks the clips' length (at least 6).
#include "bench/support/ProcessRun.h"
#include "bench/support/Report.h"
#include "bench/support/Samples.h"
#include "bench/support/TrayDesktop.h"
#include "bench/support/WindowWatch.h"
#include "tests/support/FrameNumbers.h"
#include "tests/support/MediaFixtures.h"
#include "viewer/OffScreen.h"
#include "viewer/PlayerView.h"
#include "viewer/SoundOutputNotice.h"
#include "viewer/VideoSurface.h"
#include "viewer/media/MediaPlayer.h"

#include <QApplication>
#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QProcess>
#include <QShortcut>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoWidget>
#include <QWindow>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <sched.h>
#include <set>
#include <stdexcept>
#include <thread>

using namespace stashwick;
using namespace stashwick::bench;
using test::frameNumberAlong;
using test::numberRow;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr QSize kWindow(1280, 720);
// What a window shows where its player was: a colour no frame of the clips has.
const QColor kClosed(255, 0, 255);
constexpr auto kKeyAfter = 4s;
// Frames are counted from here to the key: the first half second is the start's.
constexpr auto kCountFrom = 500ms;
constexpr auto kGuard = 60s;

// The picture's place when it fills `area` in the shape of `clip`, centred.
QRect fitted(QSize clip, QRect area)
{
    const QSize size = clip.scaled(area.size(), Qt::KeepAspectRatio);
    return QRect(area.center() - QPoint(size.width() / 2, size.height() / 2), size);
}

// The child: a window on the magenta of kClosed; once it is on screen it prints where the
// picture is, in the screen's pixels. Escape closes the player as the viewer's Back does.
class Window {
public:
    Window()
    {
        m_window.setWindowTitle(QStringLiteral("Player"));
        QPalette palette;
        palette.setColor(QPalette::Window, kClosed);
        m_window.setPalette(palette);
        m_window.setAutoFillBackground(true);
        m_window.resize(kWindow);
        new QVBoxLayout(&m_window);
        m_window.layout()->setContentsMargins(0, 0, 0, 0);
    }

    QWidget &widget() { return m_window; }

    void onEscape(std::function<void()> close)
    {
        auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), &m_window);
        QObject::connect(escape, &QShortcut::activated, &m_window, std::move(close));
    }

    // Shows the window and prints the place of the picture of `clip` in `area` once it is on
    // screen, and again whenever it moves (a notice shown below the picture moves it).
    void show(QSize clip, const std::function<QWidget *()> &area)
    {
        m_window.show();
        auto *poll = new QTimer(&m_window);
        QObject::connect(poll, &QTimer::timeout, &m_window, [this, clip, area] {
            QWidget *shown = area();
            if (!shown || !m_window.windowHandle() || !m_window.windowHandle()->isExposed())
                return;
            const QRect picture = fitted(clip, shown->rect());
            const QRect placed(shown->mapToGlobal(picture.topLeft()), picture.size());
            if (placed == m_placed)
                return;
            m_placed = placed;
            std::printf("picture %d %d %d %d\n", placed.x(), placed.y(), placed.width(), placed.height());
            std::fflush(stdout);
        });
        poll->start(10);
    }

private:
    QWidget m_window;
    QRect m_placed;
};

int playOurs(const QString &file, QSize clip, const QString &poster)
{
    Window window;
    auto player = std::make_unique<MediaPlayer>(file);
    auto *view = new PlayerView(*player, false, SoundOutputNotice::ofThisRun());
    view->surface()->showStill(QImage(poster));
    window.widget().layout()->addWidget(view);
    window.onEscape([&] {
        takeOffScreen(*view);
        delete std::exchange(view, nullptr);
        player.reset();
    });
    player->play();
    window.show(clip, [&] { return view ? static_cast<QWidget *>(view->surface()) : nullptr; });
    return qApp->exec();
}

int playPlain(const QString &file, QSize clip)
{
    Window window;
    auto player = std::make_unique<QMediaPlayer>();
    QAudioOutput sound;
    auto *video = new QVideoWidget;
    window.widget().layout()->addWidget(video);
    player->setAudioOutput(&sound);
    player->setVideoOutput(video);
    window.onEscape([&] {
        player.reset();
        delete std::exchange(video, nullptr);
    });
    player->setSource(QUrl::fromLocalFile(file));
    player->play();
    window.show(clip, [&] { return static_cast<QWidget *>(video); });
    return qApp->exec();
}

// The X server as the benchmark reads it: rows of the screen and keys typed into it.
class Screen {
public:
    explicit Screen(const std::string &display) : m_connection(xcb_connect(display.c_str(), nullptr))
    {
        if (xcb_connection_has_error(m_connection))
            throw std::runtime_error("cannot reach the X display " + display);
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        m_escape = keycodeOf(0xff1b);
    }
    ~Screen() { xcb_disconnect(m_connection); }

    // The pixels of `width` from (x, y) on, as a picture one row high.
    QImage row(int x, int y, int width)
    {
        xcb_get_image_reply_t *reply =
            xcb_get_image_reply(m_connection,
                                xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, std::int16_t(x),
                                              std::int16_t(y), std::uint16_t(width), 1, ~0u),
                                nullptr);
        if (!reply)
            return {};
        QImage pixels(width, 1, QImage::Format_RGB32);
        if (xcb_get_image_data_length(reply) >= width * 4)
            std::memcpy(pixels.bits(), xcb_get_image_data(reply), size_t(width) * 4);
        std::free(reply);
        return pixels;
    }

    // Presses and lets go of Escape, as a keyboard does.
    void pressEscape()
    {
        xcb_test_fake_input(m_connection, XCB_KEY_PRESS, m_escape, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(m_connection, XCB_KEY_RELEASE, m_escape, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(m_connection);
    }

private:
    xcb_keycode_t keycodeOf(xcb_keysym_t symbol)
    {
        const xcb_setup_t *setup = xcb_get_setup(m_connection);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        xcb_get_keyboard_mapping_reply_t *mapping = xcb_get_keyboard_mapping_reply(
            m_connection, xcb_get_keyboard_mapping(m_connection, setup->min_keycode, std::uint8_t(count)), nullptr);
        if (!mapping)
            throw std::runtime_error("the X server gave no keyboard mapping");
        const xcb_keysym_t *symbols = xcb_get_keyboard_mapping_keysyms(mapping);
        xcb_keycode_t found = 0;
        for (int i = 0; i < count * mapping->keysyms_per_keycode && !found; ++i) {
            if (symbols[i] == symbol)
                found = xcb_keycode_t(setup->min_keycode + i / mapping->keysyms_per_keycode);
        }
        std::free(mapping);
        if (!found)
            throw std::runtime_error("the X server's keyboard has no Escape");
        return found;
    }

    xcb_connection_t *m_connection;
    xcb_window_t m_root = 0;
    xcb_keycode_t m_escape = 0;
};

// Two processors of those this benchmark may use: the last two.
std::pair<int, int> twoProcessors()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof(allowed), &allowed) != 0)
        throw std::runtime_error("cannot read the processors this benchmark may use");
    std::vector<int> processors;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &allowed))
            processors.push_back(cpu);
    }
    if (processors.size() < 2)
        throw std::runtime_error("the benchmark needs two processors");
    return {processors[processors.size() - 2], processors.back()};
}

struct Desktop {
    XServer server{1920, 1080};
    std::vector<std::string> environment;
    std::optional<LaunchedProgram> manager;
    std::optional<LaunchedProgram> busy;
    QTemporaryDir runtime;
};

// What one run saw.
struct Seen {
    // A still or a frame.
    double anyPictureMs = -1;
    double firstPictureMs = 0;
    int firstNumber = 0;
    double framesPerSecond = 0;
    int backwards = 0;
    double keyToScreenMs = 0;
};

double millisecondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The place of the picture on screen, as the child says it, newest last.
class PicturePlace {
public:
    explicit PicturePlace(QProcess &child) : m_child(child) {}

    // The place said last, reading what the child said since; waits up to `wait` for a first.
    QRect read(std::chrono::milliseconds wait = 0ms)
    {
        const Clock::time_point until = Clock::now() + wait;
        while (m_place.isEmpty() && !m_child.canReadLine() && Clock::now() < until)
            m_child.waitForReadyRead(100);
        while (m_child.canReadLine()) {
            int x = 0, y = 0, width = 0, height = 0;
            if (std::sscanf(m_child.readLine().constData(), "picture %d %d %d %d", &x, &y, &width, &height) == 4)
                m_place = QRect(x, y, width, height);
        }
        return m_place;
    }

private:
    QProcess &m_child;
    QRect m_place;
};

// Reads the frame number row of the picture until `done` says so (true) or the guard passes
// (false).
template <typename Done> bool watch(Screen &screen, PicturePlace &place, Done done)
{
    const Clock::time_point guard = Clock::now() + kGuard;
    while (Clock::now() < guard) {
        const QRect picture = place.read();
        const QImage row = screen.row(picture.x(), picture.y() + numberRow(picture.height()), picture.width());
        if (done(row, Clock::now()))
            return true;
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

// Where `file`'s poster is made: a frame a second in, 600 pixels wide, without the strip of
// its number, as the library keeps a poster beside a video.
QString posterOf(const QString &file, QSize clip, const QTemporaryDir &folder)
{
    const QString poster = folder.filePath(QFileInfo(file).completeBaseName() + ".jpg");
    const QString crop =
        QStringLiteral("crop=iw:ih-%1:0:%1,scale=600:-2").arg(test::MediaFixtures::numberStripHeight(clip.height()));
    if (!QFileInfo::exists(poster) &&
        QProcess::execute(QStringLiteral("ffmpeg"), {"-v", "error", "-nostdin", "-y", "-ss", "1", "-i", file,
                                                     "-frames:v", "1", "-vf", crop, poster}) != 0)
        throw std::runtime_error("ffmpeg could not make a poster of " + file.toStdString());
    return poster;
}

// What one run saw; nothing when no frame reached the screen. A player may start without
// a picture for good (the plain one now and then does: its video output gives up on a main
// thread that kept it waiting over a second, or it loads the clip and no frame follows): that
// is a finding of its own, not the end of the benchmark.
std::optional<Seen> runOnce(Desktop &desktop, const std::string &side, const QString &file, QSize clip,
                            const std::pair<int, int> &processors)
{
    QProcess child;
    QProcessEnvironment environment;
    for (const std::string &variable : desktop.environment) {
        const auto equals = variable.find('=');
        environment.insert(QString::fromStdString(variable.substr(0, equals)),
                           QString::fromStdString(variable.substr(equals + 1)));
    }
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QString cores = QStringLiteral("%1,%2").arg(processors.first).arg(processors.second);
    child.start(QStringLiteral("taskset"),
                {"-c", cores, QString::fromStdString(thisProgram()), "--child", QString::fromStdString(side), file,
                 QString::number(clip.width()), QString::number(clip.height()), posterOf(file, clip, desktop.runtime)});
    PicturePlace place(child);
    if (place.read(kGuard).isEmpty())
        throw std::runtime_error(side + " showed no window");
    const Clock::time_point shown = Clock::now();
    Screen screen(desktop.server.display());
    Seen seen;
    Clock::time_point first;
    std::set<int> counted;
    int last = -1;
    const bool played = watch(screen, place, [&](const QImage &row, Clock::time_point now) {
        const std::optional<int> number = row.isNull() ? std::nullopt : frameNumberAlong(row, 0);
        const QColor middle = row.isNull() ? QColor(Qt::black) : QColor(row.pixel(row.width() / 2, 0));
        if (seen.anyPictureMs < 0 && (number || (qGray(middle.rgb()) > 16 && middle != kClosed)))
            seen.anyPictureMs = millisecondsBetween(shown, now);
        if (!number)
            return false;
        if (last < 0) {
            first = now;
            seen.firstPictureMs = millisecondsBetween(shown, now);
            seen.firstNumber = *number;
        }
        if (*number < last)
            ++seen.backwards;
        last = *number;
        if (now >= first + kCountFrom)
            counted.insert(*number);
        return now >= first + kKeyAfter;
    });
    const auto end = [&child] {
        child.kill();
        child.waitForFinished();
    };
    if (!played) {
        end();
        if (last >= 0)
            throw std::runtime_error(side + "'s picture left the screen while it played");
        return std::nullopt;
    }
    seen.framesPerSecond = counted.size() / std::chrono::duration<double>(kKeyAfter - kCountFrom).count();
    const Clock::time_point pressed = Clock::now();
    screen.pressEscape();
    const bool gone = watch(screen, place, [&](const QImage &row, Clock::time_point now) {
        if (row.isNull() || QColor(row.pixel(row.width() / 2, 0)) != kClosed)
            return false;
        seen.keyToScreenMs = millisecondsBetween(pressed, now);
        return true;
    });
    end();
    if (!gone)
        throw std::runtime_error(side + "'s picture stayed on screen after Escape");
    return seen;
}

struct Clip {
    const char *name;
    QSize size;
    int fps;
};

} // namespace

int measure(bool busy, int seconds);

int main(int argc, char **argv)
{
    if (argc == 7 && std::string(argv[1]) == "--child") {
        QApplication app(argc, argv);
        const QString file = QString::fromLocal8Bit(argv[3]);
        const QSize clip(std::atoi(argv[4]), std::atoi(argv[5]));
        return std::string(argv[2]) == "ours" ? playOurs(file, clip, QString::fromLocal8Bit(argv[6]))
                                              : playPlain(file, clip);
    }
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const bool busy = arguments.contains("--busy");
    const qsizetype secondsAt = arguments.indexOf("--seconds");
    const int seconds = secondsAt > 0 && secondsAt + 1 < arguments.size() ? arguments[secondsAt + 1].toInt() : 8;
    if (seconds < 6) {
        std::fprintf(stderr, "usage: player_desktop_bench [--busy] [--seconds N], N at least 6\n");
        return 2;
    }
    if (!XServer::isAvailable() || !programExists("openbox") || !programExists("taskset")) {
        std::printf("Xvfb, openbox or taskset is missing: the player is not measured at the desktop\n");
        return 0;
    }
    // Caught here, so that the desktop and the programs on it are ended on the way out.
    try {
        return measure(busy, seconds);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "player_desktop_bench: %s\n", error.what());
        return 1;
    }
}

int measure(bool busy, int seconds)
{
    const std::pair<int, int> processors = twoProcessors();
    Desktop desktop;
    desktop.environment = {"DISPLAY=" + desktop.server.display(), "QT_QPA_PLATFORM=xcb", "LANG=C.UTF-8",
                           "HOME=" + desktop.runtime.path().toStdString(),
                           "XDG_RUNTIME_DIR=" + desktop.runtime.path().toStdString(),
                           // No sound server, as on a plain desktop without sound.
                           "PULSE_SERVER=unix:" + desktop.runtime.filePath("no-sound-server").toStdString(),
                           "PATH=" + qEnvironmentVariable("PATH").toStdString()};
    desktop.manager.emplace(std::vector<std::string>{"openbox", "--sm-disable"}, desktop.environment);
    WindowWatch windows(desktop.server.display());
    const Clock::time_point guard = Clock::now() + kGuard;
    while (!windows.hasWindowManager() && Clock::now() < guard)
        std::this_thread::sleep_for(10ms);
    if (busy) {
        desktop.busy.emplace(std::vector<std::string>{"taskset", "-c", std::to_string(processors.first), "sh", "-c",
                                                      "while :; do :; done"},
                             desktop.environment);
    }
    std::printf("on processors %d and %d%s; %d s clips, H.264 with AAC sound, a %dx%d window on a 1920x1080 "
                "Xvfb with openbox, no sound server\n",
                processors.first, processors.second, busy ? ", the first kept busy by a loop" : ", at rest", seconds,
                kWindow.width(), kWindow.height());

    const Clip clips[] = {{"1080p60", {1920, 1080}, 60}, {"2160p60", {3840, 2160}, 60}};
    const Report report(busy ? "player at the desktop, two processors, one busy"
                             : "player at the desktop, two processors at rest");
    const std::string peer = "plain QMediaPlayer + QVideoWidget";
    for (const Clip &clip : clips) {
        const QString file = test::MediaFixtures::numberedVideo(clip.size, clip.fps, seconds);
        const auto play = [&](const char *side) {
            const std::optional<Seen> run = runOnce(desktop, side, file, clip.size, processors);
            if (!run) {
                std::printf("%s %s: no frame on screen within %lld s of the window; the run is left out of the "
                            "figures\n",
                            clip.name, side, static_cast<long long>(kGuard.count()));
                return std::vector<double>{};
            }
            const Seen &seen = *run;
            std::printf("%s %s: a picture %.0f ms, first frame %.0f ms (frame %d), %.1f frames a second on screen, "
                        "%d steps back, Escape to screen %.0f ms\n",
                        clip.name, side, seen.anyPictureMs, seen.firstPictureMs, seen.firstNumber, seen.framesPerSecond,
                        seen.backwards, seen.keyToScreenMs);
            return std::vector<double>{seen.keyToScreenMs, seen.framesPerSecond, seen.firstPictureMs,
                                       double(seen.firstNumber), seen.anyPictureMs};
        };
        const auto summaries =
            runInterleaved(std::vector<MultiFigureContestant>{{"ours", [&] { return play("ours"); }},
                                                              {"plain", [&] { return play("plain"); }}},
                           InterleavedOptions{0, 3});
        // A side none of whose runs put a frame on screen has no figures: n=0 in every row.
        const auto figure = [&](std::size_t side, std::size_t index) {
            return index < summaries[side].size() ? summaries[side][index] : Summary{};
        };
        const auto row = [&](const std::string &what, std::size_t index, const char *unit, const char *goal) {
            report.row({clip.name + (", " + what), figure(0, index), unit, figure(1, index), peer, goal});
        };
        row("Escape to the picture gone", 0, "ms", "<= 100 ms");
        row("frames on screen a second", 1, "fps", "as many");
        row("a picture (still or frame) after the window", 4, "ms", "<= 500 ms");
        row("first frame after the window", 2, "ms", "");
        row("number of the first frame shown", 3, "", "0");
    }
    return 0;
}
