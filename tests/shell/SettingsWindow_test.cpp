#include "shell/DebugSettings.h"
#include "shell/SettingsWindow.h"
#include "tests/core/LibraryTestSupport.h"
#include "tests/shell/ShellFixture.h"
#include "tests/support/widgets/ScreenshotCheck.h"
#include "views/LegalPages.h"

#include <QCheckBox>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QUrlQuery>

namespace stashwick::test {
namespace {

AboutFacts knownFacts()
{
    return {QStringLiteral("0.1"),   std::nullopt,           QStringLiteral("Test Box"), QStringLiteral("6.1.0"),
            QStringLiteral("en_US"), QStringLiteral("en-US")};
}

class SettingsTest : public ShellTest {
protected:
    SettingsWindow &open(std::optional<QString> chosen = std::nullopt)
    {
        Application &app = compose();
        m_window = std::make_unique<SettingsWindow>(
            app.services(), *workspace, AutostartEntry(dir.filePath("bin/stash wick"), dir.filePath("autostart")),
            [chosen](const QString &) { return chosen; }, knownFacts());
        m_window->show();
        return *m_window;
    }
    template <typename T> T *find(const QString &name) const
    {
        T *child = m_window->findChild<T *>(name);
        EXPECT_NE(child, nullptr) << name.toStdString();
        return child;
    }
    bool shown(const QString &name) const { return find<QWidget>(name)->isVisibleTo(m_window.get()); }
    PreferencesStore &defaults() { return application->services().defaults(); }

    std::unique_ptr<SettingsWindow> m_window;
};

TEST_F(SettingsTest, PlaybackSwitchesStartFromTheirDefaultsAndWriteAtOnce)
{
    open();
    const struct {
        const char *key;
        bool shownOn;
    } cases[] = {{"player.autoReplay", true}, {"player.playNext", false}, {"player.showSubtitles", true}};
    for (const auto &test : cases) {
        auto *toggle = find<QCheckBox>(test.key);
        EXPECT_EQ(toggle->isChecked(), test.shownOn) << test.key;
        EXPECT_FALSE(defaults().contains(test.key)) << test.key;
        toggle->click();
        EXPECT_EQ(defaults().boolean(test.key), !test.shownOn) << test.key;
    }
}

TEST_F(SettingsTest, UseDownloadsShowsOnlyForAChosenFolder)
{
    dir.write("Chosen/.keep", "");
    open(dir.filePath("Chosen"));
    SaveFolder &saveFolder = application->services().saveFolder();
    EXPECT_FALSE(shown("useDownloads"));
    EXPECT_EQ(find<QLabel>("saveFolderName")->text(), "Downloads");

    find<QPushButton>("chooseFolder")->click();
    EXPECT_TRUE(saveFolder.isCustom());
    EXPECT_TRUE(shown("useDownloads"));
    EXPECT_EQ(find<QLabel>("saveFolderName")->text(), "Chosen");

    find<QPushButton>("useDownloads")->click();
    EXPECT_FALSE(defaults().contains(SaveFolder::kFolderKey));
    EXPECT_FALSE(shown("useDownloads"));
    EXPECT_EQ(find<QLabel>("saveFolderName")->text(), "Downloads");
}

TEST_F(SettingsTest, OpenAtLoginFollowsTheAutostartEntry)
{
    open();
    auto *toggle = find<QCheckBox>("opensAtLogin");
    EXPECT_FALSE(toggle->isChecked());
    toggle->click();
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_TRUE(QFile::exists(dir.filePath("autostart/stashwick.desktop")));
    toggle->click();
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_FALSE(QFile::exists(dir.filePath("autostart/stashwick.desktop")));

    // A folder that cannot be written leaves the switch off, with no message.
    QFile::remove(dir.filePath("autostart"));
    QDir(dir.filePath("autostart")).removeRecursively();
    dir.write("autostart", "a file where the folder should be");
    toggle->click();
    EXPECT_FALSE(toggle->isChecked());
}

TEST_F(SettingsTest, LibraryRowAppearsOnceLoadedAndFollowsTheLibrary)
{
    acceptTermsBeforeLaunch();
    SettingsWindow &window = open();
    EXPECT_FALSE(shown("libraryCount"));
    application->finishLaunching({"stashwick"});
    ASSERT_TRUE(waitUntil([&] { return application->services().model().isLibraryLoaded(); }));
    EXPECT_TRUE(shown("libraryCount"));
    EXPECT_EQ(find<QLabel>("libraryCount")->text(), "0 items");
    EXPECT_EQ(find<QLabel>("librarySize")->text(), "\u00B7 0 bytes");

    LibrarySnapshot library;
    library.items = {makeItem("a:1", MediaKind::Video, 1'500'000), makeItem("a:2", MediaKind::Audio, 500'000)};
    EXPECT_EQ(libraryCountText(library), "2 items");
    EXPECT_EQ(librarySizeText(library), "\u00B7 2.0 MB");
    (void)window;
}

TEST_F(SettingsTest, ContactSupportOpensAMailOrSaysMailIsNotSetUp)
{
    open();
    find<QPushButton>("contactSupport")->click();
    ASSERT_EQ(workspace->opened.size(), 1);
    const QUrl mail = workspace->opened[0];
    EXPECT_EQ(mail.scheme(), "mailto");
    EXPECT_EQ(QUrlQuery(mail).queryItemValue("body", QUrl::FullyDecoded), diagnostics(knownFacts()));
    EXPECT_EQ(m_window->findChild<QMessageBox *>("mailNotSetUp"), nullptr);

    workspace->acceptsMail = false;
    find<QPushButton>("contactSupport")->click();
    auto *alert = m_window->findChild<QMessageBox *>("mailNotSetUp");
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->windowTitle(), "Mail Not Set Up");
    EXPECT_EQ(alert->text(), mailNotSetUpMessage(kSupportAddress));
    alert->button(QMessageBox::Ok)->click();
    EXPECT_TRUE(waitUntil([&] { return m_window->findChild<QMessageBox *>("mailNotSetUp") == nullptr; }));

    find<QPushButton>("privacy")->click();
    find<QPushButton>("terms")->click();
    EXPECT_EQ(workspace->opened.mid(2), (QList{legalPageUrl(true), legalPageUrl(false)}));
    EXPECT_EQ(find<QLabel>("versionText")->text(), "0.1 (?)");
}

TEST_F(SettingsTest, ShortcutRowRecordsOrSaysItIsNotAvailable)
{
    open();
    auto *recorder = find<QKeySequenceEdit>("shortcutRecorder");
    EXPECT_EQ(recorder->keySequence(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S));
    recorder->setKeySequence(QKeySequence(QStringLiteral("Ctrl+Shift+L, Ctrl+K")));
    emit recorder->editingFinished();
    EXPECT_EQ(recorder->keySequence(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L));
    EXPECT_EQ(application->services().saveShortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L));

    recorder->clear();
    emit recorder->editingFinished();
    EXPECT_TRUE(application->services().saveShortcut().isEmpty()) << "a cleared shortcut stays cleared";

    m_window.reset();
    shortcut->available = false;
    SettingsWindow window(application->services(), *workspace, AutostartEntry("/usr/bin/stashwick", dir.path()), {},
                          knownFacts());
    EXPECT_EQ(window.findChild<QKeySequenceEdit *>("shortcutRecorder"), nullptr);
    ASSERT_NE(window.findChild<QLabel *>("shortcutUnavailable"), nullptr);
}

// The recorder keeps the shortcut it had unless a whole new combination was pressed: a
// modifier pressed alone, and then Escape, a click elsewhere, the recording's pause or closing
// the window, changes nothing. Escape is not recorded itself; a second one, outside the field,
// closes the window.
TEST_F(SettingsTest, TheShortcutRecorderKeepsTheShortcutUnlessANewOneWasPressed)
{
    enum class Leave { Escape, ClickAway, Pause, CloseWindow };
    using Keys = std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>>; // pressed in order, let go in reverse
    const auto ctrlAlt = [](Qt::Key key) {
        return Keys{{Qt::Key_Control, Qt::ControlModifier},
                    {Qt::Key_Alt, Qt::ControlModifier | Qt::AltModifier},
                    {key, Qt::ControlModifier | Qt::AltModifier}};
    };
    const struct {
        const char *name;
        Keys keys;
        Leave leave;
        std::optional<QKeySequence> chosen; // none: the shortcut set before stays
    } cases[] = {
        {"Escape alone", {}, Leave::Escape, std::nullopt},
        {"a whole combination, then Escape", ctrlAlt(Qt::Key_D), Leave::Escape,
         QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_D)},
        {"Ctrl, then Escape", {{Qt::Key_Control, Qt::ControlModifier}}, Leave::Escape, std::nullopt},
        {"Shift, then Escape", {{Qt::Key_Shift, Qt::ShiftModifier}}, Leave::Escape, std::nullopt},
        {"Ctrl+Alt, then Escape",
         {{Qt::Key_Control, Qt::ControlModifier}, {Qt::Key_Alt, Qt::ControlModifier | Qt::AltModifier}},
         Leave::Escape,
         std::nullopt},
        {"Ctrl, then a click elsewhere", {{Qt::Key_Control, Qt::ControlModifier}}, Leave::ClickAway, std::nullopt},
        {"Ctrl, then the recording's pause", {{Qt::Key_Control, Qt::ControlModifier}}, Leave::Pause, std::nullopt},
        {"Ctrl, then closing the window", {{Qt::Key_Control, Qt::ControlModifier}}, Leave::CloseWindow, std::nullopt},
        {"a whole combination, then closing the window", ctrlAlt(Qt::Key_E), Leave::CloseWindow,
         QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_E)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        open();
        m_window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
        const QKeySequence kept = c.chosen.value_or(AppServices::defaultSaveShortcut());
        auto *recorder = find<QKeySequenceEdit>("shortcutRecorder");
        QSignalSpy finished(recorder, &QKeySequenceEdit::editingFinished);
        recorder->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(recorder->hasFocus());
        for (const auto &[key, modifiers] : c.keys)
            QTest::keyPress(recorder, key, modifiers);
        for (auto key = c.keys.rbegin(); key != c.keys.rend(); ++key)
            QTest::keyRelease(recorder, key->first,
                              std::next(key) == c.keys.rend() ? Qt::NoModifier : std::next(key)->second);
        switch (c.leave) {
        case Leave::Escape:
            QTest::keyClick(recorder, Qt::Key_Escape);
            EXPECT_FALSE(recorder->hasFocus());
            EXPECT_TRUE(m_window->isVisible()) << "the first Escape only leaves the field";
            break;
        case Leave::ClickAway: find<QWidget>("player.autoReplay")->setFocus(Qt::MouseFocusReason); break;
        case Leave::Pause: ASSERT_TRUE(waitUntil([&] { return finished.count() > 0; })); break;
        case Leave::CloseWindow: m_window->close(); break;
        }
        EXPECT_EQ(recorder->keySequence(), kept);
        EXPECT_EQ(application->services().saveShortcut(), kept);
        if (c.leave == Leave::Escape) {
            QTest::keyClick(m_window.get(), Qt::Key_Escape);
            EXPECT_FALSE(m_window->isVisible());
        }

        // Settings opened again show the shortcut that is kept.
        m_window.reset();
        SettingsWindow again(application->services(), *workspace, AutostartEntry("/usr/bin/stashwick", dir.path()), {},
                             knownFacts());
        EXPECT_EQ(again.findChild<QKeySequenceEdit *>("shortcutRecorder")->keySequence(), kept);
        application->services().setSaveShortcut(AppServices::defaultSaveShortcut());
        application.reset();
    }
}

TEST_F(SettingsTest, ShowAgreementAgainWithdrawsTheAcceptanceAndOnlyDebugBuildsOfferIt)
{
    acceptTermsBeforeLaunch();
    SettingsWindow &window = open();
    EXPECT_EQ(window.findChild<QTabWidget *>()->count(), SettingsWindow::kDebugTab ? 3 : 2);
    application->finishLaunching({"stashwick"});
    AppModel &model = application->services().model();
    ASSERT_TRUE(model.hasAgreedToTerms());
    int changes = 0;
    QObject::connect(&model, &AppModel::hasAgreedToTermsChanged, [&] { ++changes; });

    DebugSettings debug(model);
    debug.findChild<QPushButton *>("showAgreementAgain")->click();
    EXPECT_FALSE(model.hasAgreedToTerms());
    EXPECT_FALSE(application->services().defaults().number(AppModel::kTermsAcceptedKey).has_value());
    EXPECT_TRUE(application->services().isStarted());
    debug.showAgreementAgain();
    EXPECT_EQ(changes, 1) << "observers hear of it only when the terms were accepted";

    model.agreeToTerms();
    EXPECT_TRUE(model.hasAgreedToTerms());
    EXPECT_GT(application->services().defaults().number(AppModel::kTermsAcceptedKey).value_or(0), 0);
}

TEST_F(SettingsTest, Screenshot)
{
    acceptTermsBeforeLaunch();
    SettingsWindow &window = open();
    application->finishLaunching({"stashwick"});
    ASSERT_TRUE(waitUntil([&] { return application->services().model().isLibraryLoaded(); }));
    const QImage picture = saveScreenshot(window, "settings-general");
    EXPECT_EQ(picture.width(), SettingsWindow::kWidth);
    expectContent(picture, window,
                  {"Save Folder", "Choose…", "Auto Replay", "Play Next", "Show Subtitles", "Open at Login",
                   "A copy of every save lands here.", "Press this shortcut in any app to save the link you copied."});
}

} // namespace
} // namespace stashwick::test
