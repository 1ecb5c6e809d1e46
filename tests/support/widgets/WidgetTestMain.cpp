// The main() of the widget suites: a widgets application on the off-screen platform, pinned to
// US English so that sizes and durations read the same everywhere.
#include <QApplication>
#include <QLocale>
#include <gtest/gtest.h>

namespace {

// The suites run where no sound server is, so the multimedia backend's automatic sound output
// tries a JACK client before it settles on none. The JACK library starts a thread as it opens and
// frees that thread's state when the thread has not begun within a second, though it still runs
// later: on the busy processors the player's tests make, that killed the test program now and
// then (a bus error in the library's thread as a video loaded). No suite plays through JACK, so
// its sink is left out of the automatic choice.
void leaveJackOutOfTheSoundOutput()
{
    QByteArray ranks = qgetenv("GST_PLUGIN_FEATURE_RANK");
    if (!ranks.isEmpty())
        ranks += ',';
    qputenv("GST_PLUGIN_FEATURE_RANK", ranks + "jackaudiosink:NONE");
}

} // namespace

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    leaveJackOutOfTheSoundOutput();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
