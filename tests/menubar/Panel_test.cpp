// Qt's shared picture cache tells how much it holds only where this is named first.
#define Q_TEST_QPIXMAPCACHE
#include <QPixmapCache>

#include "menubar/MenuBarIcon.h"
#include "menubar/MenuBarPanel.h"
#include "menubar/MenuBarTibbit.h"
#include "menubar/SheetRules.h"
#include "menubar/TibbitSheet.h"

#include "core/LibraryLock.h"
#include "model/MenuBarSave.h"
#include "model/SaveFolder.h"
#include "net/LinkVideoError.h"
#include "platform/ResourceLocator.h"
#include "platform/WorkerPool.h"
#include "tests/support/FakeClipboard.h"
#include "tests/support/FakeScheduler.h"
#include "tests/support/FakeWorkspace.h"
#include "tests/support/OpenedFiles.h"
#include "tests/support/ScriptedRandom.h"
#include "tests/support/model/ModelFixture.h"
#include "tests/support/widgets/ScreenshotCheck.h"
#include "tests/support/widgets/WaitUntil.h"
#include "views/Presentation.h"
#include "views/ProgressBar.h"
#include "views/ShellStyle.h"
#include "views/SummaryLines.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <future>
#include <gtest/gtest.h>
#include <set>

namespace stashwick {
namespace {

const char *const kLink = "https://www.tiktok.com/@maker/video/7301234567890123456";

// The panel over the real model with fake pipeline stages, a fake clipboard and scheduler,
// and the mascot drawing from the sheets the build made.
class PanelTest : public test::ModelTest {
protected:
    PanelTest()
        : menuBar(clipboard, preferences,
                  {[this] { return model->hasAgreedToTerms(); }, [this] { return model->isLibraryLoaded(); },
                   [this] { return model->saveState().isBusy(); },
                   [this](const SourceLink &link) { return model->quickSave(link); }}),
          saveFolder(
              preferences, [this](const QString &path) { revealed << path; }, dir.filePath("Downloads")),
          tibbit(scheduler, random, MenuBarTibbit::sheetLoader(ResourceLocator(STASHWICK_RESOURCE_DIR)), {})
    {
        QDir().mkpath(dir.filePath("Downloads"));
        // The application's own look, as the screenshots should show it.
        ShellStyle::applyDarkAppearance();
        makePanel(PanelKind::StandingWindow);
    }
    ~PanelTest() override { panel.reset(); }

    void makePanel(PanelKind kind)
    {
        PanelActions actions;
        actions.openLibrary = [this] { ++libraryOpened; };
        actions.openSettings = [this] { ++settingsOpened; };
        actions.makeAgreementCard = [](QWidget *parent) -> QWidget * { return new QLabel("Terms", parent); };
        actions.preview = [this](const SavePipeline::Prepared &, const CancellationToken &) {
            ++coverFetches;
            return std::optional<QByteArray>();
        };
        panel.reset();
        panel = std::make_unique<MenuBarPanel>(
            PanelServices{*model, menuBar, saveFolder, presentation, tibbit, scheduler, clipboard}, actions, kind);
    }

    void agreeAndLoad()
    {
        model->agreeToTerms();
        load();
        settle();
    }
    void copy(const QString &text)
    {
        clipboard.text = text;
        ++clipboard.count;
    }
    // The window from a tray click, given the focus, showing that the copied text is no link.
    void openTransientWindowOnANotice()
    {
        makePanel(PanelKind::TransientWindow);
        agreeAndLoad();
        copy(QStringLiteral("just words"));
        panel->show();
        panel->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(panel.get()));
        ASSERT_TRUE(test::waitUntil([&] { return menuBar.notice() == MenuBarSave::Notice::NotALink; }));
    }
    // Lets the panel rebuild after the model's latest change.
    static void settle() { QCoreApplication::processEvents(); }
    template <typename T = QWidget> T *find(const char *name) const
    {
        settle();
        return panel->findChild<T *>(QString::fromLatin1(name));
    }
    QStringList texts() const
    {
        settle();
        QStringList all;
        for (const QLabel *label : panel->findChildren<QLabel *>())
            if (!label->text().isEmpty())
                all << label->text();
        return all;
    }
    void click(const char *name)
    {
        auto *button = find<QAbstractButton>(name);
        ASSERT_TRUE(button) << name;
        ASSERT_TRUE(button->isEnabled()) << name;
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
    }
    void shot(const char *name, const QStringList &expected)
    {
        settle();
        panel->adjustSize();
        const QImage picture = test::saveScreenshot(*panel, QString::fromLatin1(name));
        EXPECT_EQ(picture.width(), 340 * int(picture.devicePixelRatio()));
        test::expectContent(picture, *panel, expected);
    }
    // Opens the panel with a copied link and answers its inspection: the save downloads.
    SavePipeline::Prepared openAndResolve()
    {
        copy(QString::fromLatin1(kLink));
        panel->opened();
        waitUntil([&] { return inspects.count() == 1; }, "the inspection");
        const SavePipeline::Prepared prepared = video(link(kLink), {720});
        inspects.succeed(0, prepared);
        waitUntil([&] { return downloads.count() == 1; }, "the download");
        return prepared;
    }

    test::FakeClipboard clipboard;
    test::FakeScheduler scheduler;
    test::ScriptedRandom random{{1}};
    MenuBarSave menuBar;
    SaveFolder saveFolder;
    Presentation presentation;
    MenuBarTibbit tibbit;
    QStringList revealed;
    int libraryOpened = 0;
    int settingsOpened = 0;
    // Covers are fetched on worker threads.
    std::atomic<int> coverFetches = 0;
    std::unique_ptr<MenuBarPanel> panel;
};

TEST_F(PanelTest, IsExactly340WideAndShowsTheTermsFirst)
{
    settle();
    EXPECT_EQ(panel->width(), 340);
    EXPECT_TRUE(texts().contains("Terms"));
    agreeAndLoad();
    EXPECT_TRUE(find("idleCard"));
    EXPECT_FALSE(find("recentHeading")->isVisibleTo(panel.get())) << "an empty library has no recent rows";
    EXPECT_EQ(panel->width(), 340);
}

// A library that does not open: the panel says so, says which way it failed, and shows each
// sentence whole at the panel's width.
TEST_F(PanelTest, ALibraryThatDoesNotOpenSaysWhyInSentencesShownWhole)
{
    const struct {
        const char *name;
        QByteArray file;
        QString reason;
    } cases[] = {
        {"panel-library-newer", R"({"version":2,"items":[],"collections":[]})",
         "Its library file was written by a newer version of Stashwick."},
        {"panel-library-damaged", R"({"version":1,"items":[)", "Its library file is damaged."},
    };
    for (const auto &c : cases) {
        QDir(libraryRoot()).removeRecursively();
        QDir().mkpath(libraryRoot());
        QFile file(libraryRoot() + "/library.json");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.file);
        file.close();
        panel.reset();
        model = std::make_unique<AppModel>(operations(), preferences, places());
        // On screen while the library loads, as the window and as the tray's popup.
        makePanel(std::string(c.name) == "panel-library-newer" ? PanelKind::StandingWindow : PanelKind::Popup);
        panel->show();
        settle();
        agreeAndLoad();
        ASSERT_TRUE(model->libraryUnavailable()) << c.name;

        const auto *title = find<QLabel>("libraryErrorTitle");
        const auto *reason = find<QLabel>("libraryErrorReason");
        const auto *description = find<QLabel>("libraryErrorText");
        ASSERT_TRUE(title && reason && description) << c.name;
        EXPECT_EQ(title->text(), "Stashwick can't open its library");
        EXPECT_EQ(reason->text(), c.reason);
        EXPECT_TRUE(description->text().startsWith("Your saved files haven't been changed."));
        for (const QLabel *label : {title, reason, description}) {
            EXPECT_GE(label->height(), label->heightForWidth(label->width()))
                << c.name << ": cut off: " << label->text().toStdString();
        }
        shot(c.name, {"Stashwick can't open its library", c.reason});
        panel->hide();
    }
}

// Another copy took the library over: the panel says where it runs, and sends no one to
// support, since nothing is lost.
TEST_F(PanelTest, ACopyThatTookTheLibraryOverIsNamedWithNoCallForHelp)
{
    leaseAsOnAShare();
    agreeAndLoad();
    letACopyOnDeskTakeOver();
    ASSERT_TRUE(finish(model->createCollection("After", {})));
    ASSERT_TRUE(model->libraryUnavailable());
    panel->show();
    settle();
    const auto *reason = find<QLabel>("libraryErrorReason");
    ASSERT_TRUE(reason);
    EXPECT_TRUE(reason->text().contains("\u201cdesk\u201d took over")) << reason->text().toStdString();
    EXPECT_FALSE(find<QLabel>("libraryErrorText"));
}

// Another copy of the program holds the library: the panel says that the load waits for it,
// and shows the cards once it lets go.
TEST_F(PanelTest, WhileAnotherCopyHoldsTheLibraryThePanelSaysItWaits)
{
    QDir().mkpath(libraryRoot());
    std::optional<LibraryLock::Held> anotherCopysTurn(LibraryLock(libraryRoot()).hold());
    model->agreeToTerms();
    panel->show();
    model->loadLibrary();
    waitUntil([&] { return model->isWaitingForLibrary(); }, "the wait for the other copy");
    EXPECT_TRUE(find("loadingIndicator"));
    shot("panel-library-waiting", {"Waiting for your library", "Another copy of Stashwick is using your library."});

    anotherCopysTurn.reset();
    waitUntil([&] { return model->isLibraryLoaded(); }, "the load once the other copy let go");
    EXPECT_FALSE(find("libraryWaitTitle"));
    EXPECT_FALSE(find("loadingIndicator"));
}

TEST_F(PanelTest, OpeningSavesTheCopiedLinkThroughToSaved)
{
    agreeAndLoad();
    copy(QString::fromLatin1(kLink));
    panel->opened();
    waitUntil([&] { return inspects.count() == 1; }, "the inspection");
    ASSERT_TRUE(find("attemptCard"));
    EXPECT_TRUE(texts().contains("Finding media…"));
    shot("panel-preparing", {"Stashwick", "Finding media…", "Open Stashwick"});

    const SavePipeline::Prepared prepared = video(link(kLink), {720});
    inspects.succeed(0, prepared);
    waitUntil([&] { return downloads.count() == 1; }, "the download");
    waitFor<SaveState::Saving>("saving");
    const test::DownloadCall call = downloads.input(0);
    call.transfer(2400000, 6000000);
    call.progress(0.4);
    waitUntil(
        [&] {
            const auto *saving = model->saveState().get<SaveState::Saving>();
            return saving && saving->fraction;
        },
        "the progress");
    EXPECT_TRUE(find("cancelButton"));
    EXPECT_TRUE(find("transferLine"));
    EXPECT_TRUE(texts().contains("40%"));
    shot("panel-saving", {"Saving…", "40%", "Cancel", "@maker"});

    downloads.succeed(0, staged(prepared));
    waitFor<SaveState::Saved>("saved");
    EXPECT_TRUE(texts().contains("Saved to your Library"));
    shot("panel-saved", {"Saved to your Library", "Show in Folder", "Open", "Done"});

    const SavedItem item = model->saveState().get<SaveState::Saved>()->item;
    click("openButton");
    EXPECT_EQ(presentation.viewer(), (ViewerRoute{{item.id}, 0, std::nullopt}));
    EXPECT_EQ(libraryOpened, 1);

    click("showInFolderButton");
    waitUntil([&] { return !revealed.isEmpty(); }, "the reveal");
    EXPECT_TRUE(revealed.first().startsWith(dir.filePath("Downloads")));

    click("doneButton");
    EXPECT_TRUE(model->saveState().is<SaveState::Idle>());
    EXPECT_TRUE(find("idleCard"));
    EXPECT_TRUE(find("recentRow"));
}

TEST_F(PanelTest, AFailureShowsItsSentenceAndTryAgainSavesByItself)
{
    agreeAndLoad();
    copy(QString::fromLatin1(kLink));
    panel->opened();
    waitUntil([&] { return inspects.count() == 1; }, "the inspection");
    inspects.fail(0, LinkVideoError::network());
    waitFor<SaveState::Failed>("failed");
    const QString sentence = model->saveState().get<SaveState::Failed>()->message;
    EXPECT_TRUE(texts().contains(sentence));
    shot("panel-failed", {sentence, "Try Again", "Done"});

    click("tryAgainButton");
    waitUntil([&] { return inspects.count() == 2; }, "the second inspection");
    inspects.succeed(1, video(link(kLink)));
    waitUntil([&] { return downloads.count() == 1; }, "the download without a press of Save");
}

TEST_F(PanelTest, CancelMidTransferReturnsToReadyWithNothingStaged)
{
    agreeAndLoad();
    const SavePipeline::Prepared prepared = openAndResolve();
    waitFor<SaveState::Saving>("saving");
    downloads.input(0).transfer(1000, 5000);
    click("cancelButton");
    ASSERT_TRUE(model->saveState().is<SaveState::Ready>());
    EXPECT_TRUE(downloads.wasCancelled(0));
    EXPECT_TRUE(find("saveButton"));

    // The download that finishes anyway leaves nothing behind in the staging folder.
    const SavePipeline::Downloaded late = staged(prepared);
    downloads.succeed(0, late);
    waitUntil([&] { return !QFileInfo::exists(late.file); }, "the late download's removal");
    EXPECT_TRUE(stagingEntries().isEmpty());
    EXPECT_TRUE(model->saveState().is<SaveState::Ready>());
}

// A keyboard user on "Cancel" stays there while the download reports its progress, and the
// prepared post's cover is fetched once for the attempt, through a cancel and a second save.
TEST_F(PanelTest, CancelKeepsItsFocusThroughProgressAndTheCoverIsFetchedOnce)
{
    agreeAndLoad();
    panel->show();
    panel->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel.get()));
    openAndResolve();
    waitFor<SaveState::Saving>("saving");
    const test::DownloadCall call = downloads.input(0);
    call.transfer(1000, 100000);
    const QPointer<QPushButton> cancel = find<QPushButton>("cancelButton");
    ASSERT_TRUE(cancel);
    cancel->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(cancel->hasFocus());

    for (int step = 1; step <= 100; ++step) {
        call.transfer(step * 1000, 100000);
        call.progress(step / 100.0);
        const QString shown = percentText(step / 100.0);
        waitUntil(
            [&] {
                const auto *percent = find<QLabel>("percent");
                return percent && percent->text() == shown;
            },
            "the percentage");
        ASSERT_TRUE(cancel) << "deleted at report " << step;
        ASSERT_EQ(find<QPushButton>("cancelButton"), cancel.data()) << "report " << step;
        ASSERT_TRUE(cancel->hasFocus()) << "report " << step;
        EXPECT_TRUE(find<QLabel>("transferProgress")->text().startsWith(byteCountText(step * 1000) + " of "))
            << "the transfer line reads the meter with each report";
    }
    EXPECT_EQ(find<ProgressBar>("progressBar")->fraction(), 1.0);

    QTest::keyClick(cancel, Qt::Key_Space);
    ASSERT_TRUE(model->saveState().is<SaveState::Ready>());
    click("saveButton");
    waitUntil([&] { return downloads.count() == 2; }, "the second download");
    downloads.input(1).progress(0.5);
    waitUntil([&] { return texts().contains(percentText(0.5)); }, "the second save's percentage");
    waitUntil([&] { return coverFetches > 0; }, "the cover");
    EXPECT_EQ(coverFetches, 1);
}

TEST_F(PanelTest, ClosingEndsOnlyAFinishedAttempt)
{
    agreeAndLoad();
    openAndResolve();
    waitFor<SaveState::Saving>("saving");
    panel->closed();
    EXPECT_TRUE(model->saveState().is<SaveState::Saving>());

    downloads.succeed(0, staged(video(link(kLink))));
    waitFor<SaveState::Saved>("saved");
    presentation.setLinkSheetPresented(true);
    panel->closed();
    EXPECT_TRUE(model->saveState().is<SaveState::Saved>()) << "the link sheet keeps it";
    presentation.setLinkSheetPresented(false);
    panel->closed();
    EXPECT_TRUE(model->saveState().is<SaveState::Idle>());
}

// A popup never becomes the active window (Qt sends it no activation change): opening it
// from the tray icon must still read the copied link, and closing it end a failed attempt.
TEST_F(PanelTest, ThePopupOpensWithItsShowingAndClosesWithItsHiding)
{
    makePanel(PanelKind::Popup);
    agreeAndLoad();
    copy(QString::fromLatin1(kLink));
    panel->show();
    waitUntil([&] { return inspects.count() == 1; }, "the inspection the popup's opening starts");
    inspects.fail(0, LinkVideoError::network());
    waitFor<SaveState::Failed>("failed");
    EXPECT_TRUE(find("attemptCard"));

    panel->hide();
    EXPECT_TRUE(model->saveState().is<SaveState::Idle>()) << "hiding the popup ends the failed attempt";
    copy(QStringLiteral("just words"));
    panel->show();
    waitUntil([&] { return menuBar.notice() == MenuBarSave::Notice::NotALink; }, "the second opening's read");
    EXPECT_TRUE(find("idleCard"));
    panel->hide();
    EXPECT_EQ(menuBar.notice(), MenuBarSave::Notice::None);
}

// On Wayland what was copied in another program reaches a window only once it has the focus:
// the panel a tray click brings up reads then, or after a while all the same when the desktop
// keeps the focus from it. Escape closes it.
TEST_F(PanelTest, TheWindowFromATrayClickReadsOnceItHasTheFocus)
{
    makePanel(PanelKind::TransientWindow);
    agreeAndLoad();
    const struct {
        const char *name;
        std::function<void()> focus;
    } ways[] = {
        {"given the focus", [&] { panel->activateWindow(); }},
        {"kept from the focus", [&] { scheduler.advance(MenuBarPanel::kFocusWait); }},
    };
    int attempts = 0;
    for (const auto &way : ways) {
        SCOPED_TRACE(way.name);
        copy(QStringLiteral("words copied elsewhere %1").arg(attempts));
        panel->setAttribute(Qt::WA_ShowWithoutActivating);
        panel->show();
        settle();
        scheduler.advance(MenuBarPanel::kFocusWait / 2);
        EXPECT_EQ(clipboard.textReads, attempts) << "nothing is read before the focus";
        way.focus();
        ++attempts;
        EXPECT_TRUE(test::waitUntil([&] { return clipboard.textReads == attempts; }));
        EXPECT_EQ(menuBar.notice(), MenuBarSave::Notice::NotALink);
        QTest::keyClick(panel.get(), Qt::Key_Escape);
        EXPECT_FALSE(panel->isVisible());
    }
}

// The window from a tray click goes away when the user clicks or switches to another window,
// and takes its notices with it.
TEST_F(PanelTest, TheWindowFromATrayClickClosesWhenAnotherWindowTakesTheFocus)
{
    QWidget elsewhere;
    elsewhere.show();
    ASSERT_NO_FATAL_FAILURE(openTransientWindowOnANotice());

    elsewhere.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
    EXPECT_TRUE(test::waitUntil([&] { return !panel->isVisible(); }));
    EXPECT_EQ(menuBar.notice(), MenuBarSave::Notice::None);
}

// Without a tray the panel window stays on screen, and becoming the active window is no
// request: the program brings it forward itself, and a person switches windows past it. Only
// a click in it or a key reads what was copied; a button does what it says and no more.
TEST_F(PanelTest, TheStandingWindowReadsAtAClickOrKeyInItNotAtItsActivation)
{
    agreeAndLoad();
    QWidget elsewhere;
    elsewhere.show();
    panel->show();
    const struct {
        const char *name;
        std::function<void()> act;
        bool reads;
    } acts[] = {
        {"switched to", [] {}, false},
        {"a click in it", [&] { QTest::mouseClick(find("productName"), Qt::LeftButton); }, true},
        {"a right click", [&] { QTest::mouseClick(find("productName"), Qt::RightButton); }, false},
        {"a click on Settings", [&] { QTest::mouseClick(find("settingsButton"), Qt::LeftButton); }, false},
        {"a key", [&] { QTest::keyClick(panel.get(), Qt::Key_Space); }, true},
        {"Tab", [&] { QTest::keyClick(panel.get(), Qt::Key_Tab); }, false},
        {"Alt alone", [&] { QTest::keyClick(panel.get(), Qt::Key_Alt); }, false},
    };
    int copies = 0;
    for (const auto &act : acts) {
        SCOPED_TRACE(act.name);
        elsewhere.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
        copy(QStringLiteral("words copied elsewhere %1").arg(++copies));
        const int readsBefore = clipboard.textReads;
        panel->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(panel.get()));
        act.act();
        // The read is queued behind the act: a call queued after it runs once it had its turn.
        bool turnTaken = false;
        QTimer::singleShot(0, panel.get(), [&] { turnTaken = true; });
        waitUntil([&] { return turnTaken; }, "the queued calls");
        EXPECT_EQ(clipboard.textReads - readsBefore, act.reads ? 1 : 0);
        if (act.reads) {
            QTest::keyClick(panel.get(), Qt::Key_Space);
            settle();
            EXPECT_EQ(clipboard.textReads - readsBefore, 1) << "once until it is left";
        }
    }
    EXPECT_EQ(settingsOpened, 1);
}

// Quitting destroys the panel while it may be the active window: Qt hides the window on the
// way, and what the panel does on losing the activation must not run on what is left of it.
TEST_F(PanelTest, DestroyingTheActivePanelRunsNoClosingSteps)
{
    ASSERT_NO_FATAL_FAILURE(openTransientWindowOnANotice());

    panel.reset();
    EXPECT_EQ(menuBar.notice(), MenuBarSave::Notice::NotALink) << "the closing steps ran";
}

TEST_F(PanelTest, NoticesShowAboveTheCardAndClosingClearsThem)
{
    agreeAndLoad();
    copy(QStringLiteral("just words"));
    panel->pasteFromClipboard();
    EXPECT_EQ(menuBar.notice(), MenuBarSave::Notice::NotALink);
    EXPECT_TRUE(texts().contains("That doesn't look like a link."));
    EXPECT_TRUE(find("idleCard"));
    panel->closed();
    EXPECT_EQ(menuBar.notice(), MenuBarSave::Notice::None);
    EXPECT_FALSE(texts().contains("That doesn't look like a link."));
}

TEST_F(PanelTest, IdleWithRecentItemsOpensTheViewerOverTheWholeLibrary)
{
    agreeAndLoad();
    for (int i = 0; i < 5; ++i)
        saveThrough(link(QStringLiteral("https://www.tiktok.com/@maker/video/73012345678901234%1").arg(i).toUtf8()));
    model->dismissSaveSheet();
    settle();
    const QList<QAbstractButton *> rows = panel->findChildren<QAbstractButton *>("recentRow");
    ASSERT_EQ(rows.size(), 4);
    shot("panel-idle", {"Recently Saved", "Open Stashwick"});
    QTest::mouseClick(rows[2], Qt::LeftButton);
    ASSERT_TRUE(presentation.viewer());
    EXPECT_EQ(presentation.viewer()->index, 2);
    EXPECT_EQ(presentation.viewer()->itemIDs.size(), 5);
    EXPECT_EQ(libraryOpened, 1);
}

// A keyboard user on a recent save stays on it while the library changes around it: the
// rows of items still among the four are kept, and with them the focus.
TEST_F(PanelTest, ARecentRowKeepsItsFocusAsTheLibraryChanges)
{
    agreeAndLoad();
    QList<SavedItem> saved;
    for (int i = 0; i < 6; ++i) {
        saved.prepend(saveThrough(
            link(QStringLiteral("https://www.tiktok.com/@maker/video/73012345678901234%1").arg(i).toUtf8())));
        model->dismissSaveSheet();
    }
    panel->show();
    panel->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel.get()));
    settle();
    const QList<QAbstractButton *> rows = panel->findChildren<QAbstractButton *>("recentRow");
    ASSERT_EQ(rows.size(), 4);
    const QPointer<QAbstractButton> focused = rows[1];
    focused->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(focused->hasFocus());

    const struct {
        const char *name;
        std::function<void()> change;
        int rowsAfter;
    } changes[] = {
        {"a choice of format", [&] { model->setFormat(SavePipeline::Format::Audio); }, 4},
        {"a new collection",
         [&] { ASSERT_FALSE(finish(model->createCollection(QStringLiteral("Trips"), {saved[5].id}))); }, 4},
        {"the oldest item deleted", [&] { ASSERT_FALSE(finish(model->deleteItems({saved[5].id}))); }, 4},
        {"the newest item deleted", [&] { ASSERT_FALSE(finish(model->deleteItems({saved[0].id}))); }, 4},
        {"two more deleted",
         [&] {
             ASSERT_FALSE(finish(model->deleteItems({saved[3].id, saved[4].id})));
         },
         2},
    };
    for (const auto &change : changes) {
        SCOPED_TRACE(change.name);
        const LibrarySnapshot before = model->library();
        const SavePipeline::Format formatBefore = model->format();
        change.change();
        waitUntil([&] { return model->library() != before || model->format() != formatBefore; }, "the change");
        settle();
        EXPECT_EQ(panel->findChildren<QAbstractButton *>("recentRow").size(), change.rowsAfter);
        ASSERT_TRUE(focused) << "the focused row was made anew";
        EXPECT_TRUE(focused->hasFocus());
    }
    QTest::keyClick(focused, Qt::Key_Space);
    ASSERT_TRUE(presentation.viewer());
    EXPECT_EQ(presentation.viewer()->itemIDs, (QList<QUuid>{saved[1].id, saved[2].id}));
    EXPECT_EQ(presentation.viewer()->index, 0);
}

TEST_F(PanelTest, OpeningNudgesTheMascot)
{
    agreeAndLoad();
    tibbit.load();
    ASSERT_TRUE(test::waitUntil([&] { return tibbit.isLoaded(); }));
    scheduler.advance(1);
    panel->opened();
    EXPECT_TRUE(tibbit.hasRun());
    const QImage before = tibbit.image();
    scheduler.advance(0.5);
    // The attention clip's frames are read when it starts.
    EXPECT_TRUE(test::waitUntil([&] { return before.cacheKey() != tibbit.image().cacheKey(); })) << "attention plays";
}

class IconTest : public test::ModelTest {
protected:
    // Each frame of each clip a picture of its own, filled with a colour that names it.
    static MenuBarTibbit::FrameLoader labelledFrames(QSize size = {4, 4})
    {
        return [size](TibbitClip clip, ClipFrames wanted, const std::function<void(MenuBarTibbit::Frames)> &arrived) {
            std::vector<QImage> frames;
            for (int i = 0; i < (wanted == ClipFrames::FirstOnly ? 1 : tibbit::frameCount(clip)); ++i) {
                frames.emplace_back(size, QImage::Format_ARGB32);
                frames.back().fill(labelOf({clip, i}));
                frames.back().setDevicePixelRatio(2);
            }
            arrived(frames);
        };
    }
    static QRgb labelOf(MenuBarTibbit::Frame frame) { return qRgb(int(frame.first) * 16, frame.second, 255); }
    // The frame the icon shows, read back from its colour.
    static MenuBarTibbit::Frame frameOf(const QIcon &icon)
    {
        const QRgb colour = icon.pixmap(QSize(16, 16), 1.0).toImage().pixel(8, 8);
        return {TibbitClip(qRed(colour) / 16), qGreen(colour)};
    }

    test::FakeScheduler scheduler;
    test::ScriptedRandom random{{1}};
    test::FakeWorkspace workspace;
    MenuBarTibbit tibbit{scheduler, random, MenuBarTibbit::sheetLoader(ResourceLocator(STASHWICK_RESOURCE_DIR)),
                         [this] { return workspace.reducedMotion; }};
};

TEST_F(IconTest, FollowsTheSaveStateCapsItsRateAndStopsWhileTheScreensSleep)
{
    MenuBarIcon icon(*model, tibbit, workspace, scheduler);
    EXPECT_TRUE(tibbit.image().isNull());
    EXPECT_FALSE(icon.icon().isNull()) << "the placeholder symbol";
    int changes = 0;
    QObject::connect(&icon, &MenuBarIcon::iconChanged, [&] { ++changes; });
    int frames = 0;
    QObject::connect(&tibbit, &MenuBarTibbit::imageChanged, [&] { ++frames; });
    icon.shown();
    ASSERT_TRUE(test::waitUntil([&] { return tibbit.isLoaded(); }));

    load();
    const qint64 idlePose = tibbit.image().cacheKey();
    ASSERT_TRUE(model->quickSave(link(kLink)));
    // The thinking clip shows once its frames are read.
    ASSERT_TRUE(test::waitUntil([&] { return tibbit.image().cacheKey() != idlePose; }));
    changes = 0;
    frames = 0;
    scheduler.advance(2);
    EXPECT_EQ(tibbit.mood(), MenuBarTibbit::Mood::Finding);
    // The thinking clip runs at the mascot's fastest rate; the host gets the cap's share of it.
    EXPECT_GE(frames, 50);
    EXPECT_LE(changes, 2 * MenuBarIcon::kMaxIconChangesPerSecond + 1);
    EXPECT_GE(changes, 2 * MenuBarIcon::kMaxIconChangesPerSecond - 2);

    workspace.setScreensAsleep(true);
    EXPECT_FALSE(tibbit.hasRun());
    // The frame the mascot stopped on may still be on its way to the host; then nothing.
    scheduler.advance(1);
    changes = 0;
    scheduler.advance(5);
    EXPECT_EQ(changes, 0);
    workspace.setScreensAsleep(false);
    EXPECT_TRUE(tibbit.hasRun());
    workspace.setScreensAsleep(false);
    EXPECT_TRUE(tibbit.hasRun());
}

// An idle mascot plays a clip every few seconds, fidgets, stretches and sleeps, and each icon
// change makes the tray host redraw its bar: at rest the mascot draws only its poses, the
// first frame of each clip, and nothing in between; a save animates it again.
TEST_F(IconTest, AtRestTheTrayShowsOnlyTheMascotsPoses)
{
    // Reading a clip unpacks all its frames: at rest only a clip's first frame is read, and a
    // pose the mascot goes back to is not read again.
    std::map<TibbitClip, int> reads;
    std::map<TibbitClip, int> wholeReads;
    MenuBarTibbit resting(
        scheduler, random,
        [&, read = labelledFrames()](TibbitClip clip, ClipFrames wanted,
                                     const std::function<void(MenuBarTibbit::Frames)> &arrived) {
            ++reads[clip];
            wholeReads[clip] += wanted == ClipFrames::All;
            read(clip, wanted, arrived);
        },
        [] { return false; });
    MenuBarIcon icon(*model, resting, workspace, scheduler);
    std::vector<MenuBarTibbit::Frame> sent;
    QObject::connect(&icon, &MenuBarIcon::iconChanged, [&] { sent.push_back(frameOf(icon.icon())); });
    int frames = 0;
    QObject::connect(&resting, &MenuBarTibbit::imageChanged, [&] { ++frames; });
    icon.shown();
    ASSERT_TRUE(resting.isLoaded());
    scheduler.advance(300);
    ASSERT_TRUE(resting.isAsleep());

    std::set<TibbitClip> clips;
    for (const auto &[clip, index] : sent) {
        EXPECT_EQ(index, 0) << "frame " << index << " of clip " << int(clip);
        clips.insert(clip);
    }
    // It still fidgets and stretches, and the tray sees each once.
    EXPECT_TRUE(clips.contains(TibbitClip::FootTap));
    EXPECT_TRUE(clips.contains(TibbitClip::Stretch));
    EXPECT_LE(sent.size(), 20u);
    EXPECT_EQ(frames, int(sent.size())) << "a frame drawn at rest that the tray does not show";
    for (const auto &[clip, count] : reads)
        EXPECT_EQ(count, 1) << "clip " << int(clip) << " read again";
    // The idle clip is the first pose, read whole as the mascot loads.
    wholeReads.erase(TibbitClip::Idle);
    for (const auto &[clip, count] : wholeReads)
        EXPECT_EQ(count, 0) << "clip " << int(clip) << " read whole at rest";

    sent.clear();
    resting.setMood(MenuBarTibbit::Mood::Saving);
    scheduler.advance(2);
    EXPECT_GE(sent.size(), std::size_t(2 * MenuBarIcon::kMaxIconChangesPerSecond - 2)) << "a save walks";
}

// Tray hosts draw the icon in slots of their own size from the picture nearest to it: the
// mascot's frame fills each square the icon offers, centred, whatever the host picks.
TEST_F(IconTest, TheFrameFillsTheIconAtEverySizeAHostDraws)
{
    // A frame the size of the tray's, drawn edge to edge.
    MenuBarTibbit opaque(scheduler, random, labelledFrames({42, 41}), [] { return false; });
    MenuBarIcon icon(*model, opaque, workspace, scheduler);
    icon.shown();
    ASSERT_TRUE(opaque.isLoaded());
    for (const int side : {16, 20, 22, 24, 32, 48, 64}) {
        SCOPED_TRACE(side);
        const QImage picture = icon.icon().pixmap(QSize(side, side), 1.0).toImage();
        ASSERT_EQ(picture.size(), QSize(side, side));
        QRect drawn;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                if (qAlpha(picture.pixel(x, y)) > 0)
                    drawn |= QRect(x, y, 1, 1);
        EXPECT_GE(drawn.width(), side - 1);
        EXPECT_GE(drawn.height(), side - 2);
        EXPECT_LE(std::abs(drawn.center().y() - (side - 1) / 2), 1) << "centred";
    }
}

// A frame that looks like the one on show is not sent again: each change costs the host.
TEST_F(IconTest, AFrameLikeTheOneOnShowIsNotSentAgain)
{
    MenuBarTibbit same(
        scheduler, random,
        [](TibbitClip clip, ClipFrames wanted, const std::function<void(MenuBarTibbit::Frames)> &arrived) {
            // Every frame of every clip looks alike, each a picture of its own.
            std::vector<QImage> frames;
            for (int i = 0; i < (wanted == ClipFrames::FirstOnly ? 1 : tibbit::frameCount(clip)); ++i) {
                frames.emplace_back(4, 4, QImage::Format_ARGB32);
                frames.back().fill(Qt::red);
            }
            arrived(frames);
        },
        [] { return false; });
    MenuBarIcon icon(*model, same, workspace, scheduler);
    icon.shown();
    ASSERT_TRUE(same.isLoaded());
    int changes = 0;
    QObject::connect(&icon, &MenuBarIcon::iconChanged, [&] { ++changes; });
    same.setMood(MenuBarTibbit::Mood::Saving);
    scheduler.advance(3);
    same.setMood(MenuBarTibbit::Mood::Finding);
    scheduler.advance(3);
    EXPECT_EQ(changes, 0);
}

// Qt's shared picture cache, once it holds anything, wakes the program every half minute to
// let go of what nobody uses: a tray drawing the mascot's poses, one now and then, put the
// pictures of each pose in it, and the idle program woke for them. The icon keeps its own, each
// size drawn once.
TEST_F(IconTest, TheTrayDrawsTheIconWithoutQtsSharedPictureCache)
{
    QImage frame(84, 82, QImage::Format_ARGB32);
    frame.fill(Qt::red);
    frame.setDevicePixelRatio(2);
    const QIcon icon = MenuBarIcon::iconOfFrame(frame);
    QPixmapCache::clear();
    // As the X tray's icon window paints it and as a StatusNotifierItem's pictures are drawn.
    for (const int side : {16, 22, 24, 32, 48}) {
        QImage slot(side, side, QImage::Format_ARGB32_Premultiplied);
        slot.fill(Qt::transparent);
        QPainter painter(&slot);
        icon.paint(&painter, slot.rect());
        painter.end();
        EXPECT_EQ(slot.pixel(side / 2, side / 2), QColor(Qt::red).rgba()) << side;
    }
    const QPixmap first = icon.pixmap(QSize(22, 22), 1.0);
    EXPECT_EQ(QPixmapCache::totalUsed(), 0);
    EXPECT_EQ(icon.pixmap(QSize(22, 22), 1.0).cacheKey(), first.cacheKey()) << "a size drawn again";
}

// A resting mascot goes back and forth between a few poses: a pose shown again is sent as the
// icon made for it before, whose pictures the host's side of Qt has already drawn.
TEST_F(IconTest, APoseShownAgainIsSentAsTheIconMadeForIt)
{
    MenuBarTibbit resting(scheduler, random, labelledFrames(), [] { return false; });
    MenuBarIcon icon(*model, resting, workspace, scheduler);
    std::map<MenuBarTibbit::Frame, int> sent;
    std::map<MenuBarTibbit::Frame, std::set<qint64>> iconsSent;
    QObject::connect(&icon, &MenuBarIcon::iconChanged, [&] {
        ++sent[frameOf(icon.icon())];
        iconsSent[frameOf(icon.icon())].insert(icon.icon().cacheKey());
    });
    icon.shown();
    ASSERT_TRUE(resting.isLoaded());
    scheduler.advance(300);
    const MenuBarTibbit::Frame idle{TibbitClip::Idle, 0};
    ASSERT_GE(sent[idle], 2) << "back to the idle pose after a fidget";
    EXPECT_EQ(iconsSent[idle].size(), 1u);
}

TEST_F(IconTest, FramesComingFasterThanTheCapAreHeldToIt)
{
    MenuBarTibbit quick(scheduler, random, labelledFrames(), [] { return false; });
    MenuBarIcon icon(*model, quick, workspace, scheduler);
    icon.shown();
    ASSERT_TRUE(quick.isLoaded());
    int changes = 0;
    QObject::connect(&icon, &MenuBarIcon::iconChanged, [&] { ++changes; });
    // The mood switching 120 times a second: each switch shows another clip's first frame.
    for (int step = 0; step < 240; ++step) {
        quick.setMood(step % 2 == 0 ? MenuBarTibbit::Mood::Saving : MenuBarTibbit::Mood::Finding);
        scheduler.advance(1.0 / 120);
    }
    EXPECT_LE(changes, 2 * MenuBarIcon::kMaxIconChangesPerSecond + 1);
    EXPECT_GE(changes, 2 * MenuBarIcon::kMaxIconChangesPerSecond - 2) << "held to the cap, not below it";
}

// A clip read before comes from what the loader kept, on the spot: no worker thread wakes for
// it, to linger and then end while the program is idle. Its first frame alone, a pose, is the
// same picture each time, so that the icon made for it is found again.
TEST(SheetLoader, AClipReadBeforeArrivesAtOnce)
{
    const MenuBarTibbit::FrameLoader load = MenuBarTibbit::sheetLoader(ResourceLocator(STASHWICK_RESOURCE_DIR));
    std::optional<MenuBarTibbit::Frames> pose;
    load(TibbitClip::FootTap, ClipFrames::FirstOnly, [&pose](MenuBarTibbit::Frames frames) { pose = frames; });
    EXPECT_FALSE(pose) << "a sheet not read yet is read off the GUI thread";
    ASSERT_TRUE(test::waitUntil([&pose] { return pose.has_value(); }));
    ASSERT_TRUE(*pose);
    ASSERT_EQ((*pose)->size(), 1u);

    std::optional<MenuBarTibbit::Frames> whole;
    load(TibbitClip::FootTap, ClipFrames::All, [&whole](MenuBarTibbit::Frames frames) { whole = frames; });
    ASSERT_TRUE(whole) << "a clip read before came later";
    ASSERT_TRUE(*whole);
    ASSERT_EQ((*whole)->size(), std::size_t(tibbit::frameCount(TibbitClip::FootTap)));
    EXPECT_EQ((*whole)->front(), (*pose)->front());

    std::optional<MenuBarTibbit::Frames> poseAgain;
    load(TibbitClip::FootTap, ClipFrames::FirstOnly,
         [&poseAgain](MenuBarTibbit::Frames frames) { poseAgain = frames; });
    ASSERT_TRUE(poseAgain) << "a pose read before came later";
    ASSERT_TRUE(*poseAgain);
    ASSERT_EQ((*poseAgain)->size(), 1u);
    EXPECT_EQ((*poseAgain)->front().cacheKey(), (*pose)->front().cacheKey());
}

// The program quits soon after it starts, before the reading ahead of the other sheets has
// begun: that reading never begins, so that the quit waits for no sheet beyond the first pose's.
TEST(SheetLoader, AReadAheadNotBegunWhenTheLoaderEndsNeverBegins)
{
    QTemporaryDir resources;
    for (const QFileInfo &sheet : QDir(STASHWICK_RESOURCE_DIR).entryInfoList({"tibbit-*.png"}, QDir::Files))
        ASSERT_TRUE(QFile::copy(sheet.filePath(), resources.filePath(sheet.fileName())));
    const test::OpenedFiles opened(resources.path());
    ASSERT_TRUE(opened.isWatching());

    // Every worker busy until the loader has ended, as on a computer with much to do at start.
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    for (int thread = 0; thread < workerPool()->maxThreadCount(); ++thread)
        workerPool()->start([released] { released.wait(); });
    std::optional<MenuBarTibbit::Frames> pose;
    {
        const MenuBarTibbit::FrameLoader load = MenuBarTibbit::sheetLoader(ResourceLocator(resources.path()));
        load(TibbitClip::Idle, ClipFrames::FirstOnly, [&pose](MenuBarTibbit::Frames frames) { pose = frames; });
    }
    release.set_value();
    workerPool()->waitForDone();
    ASSERT_TRUE(test::waitUntil([&pose] { return pose.has_value(); }));

    EXPECT_EQ(opened.names(), std::set<QString>{tibbit::sheetFileName(TibbitClip::Idle)});
}

TEST(MascotContactSheet, ShowsSampledFramesOfEveryClip)
{
    constexpr int kSamples = 16;
    const QSize cell(72, 78);
    QImage sheet(cell.width() * kSamples, cell.height() * int(tibbit::kAllClips.size()), QImage::Format_ARGB32);
    sheet.fill(QColor(0x1C, 0x1C, 0x1E));
    QPainter painter(&sheet);
    const ResourceLocator resources(STASHWICK_RESOURCE_DIR);
    for (std::size_t row = 0; row < tibbit::kAllClips.size(); ++row) {
        const TibbitClip clip = tibbit::kAllClips[row];
        const std::vector<QImage> frames = TibbitFrames::load(clip, resources);
        for (int i = 0; i < kSamples; ++i) {
            const QImage &frame = frames[std::size_t(i * (int(frames.size()) - 1) / (kSamples - 1))];
            painter.drawImage(QRect(QPoint(i * cell.width(), int(row) * cell.height()), cell), frame);
        }
    }
    painter.end();
    QLabel view;
    view.setPixmap(QPixmap::fromImage(sheet));
    view.setFixedSize(sheet.size());
    const QImage picture = test::saveScreenshot(view, QStringLiteral("mascot-contact-sheet"));
    EXPECT_EQ(picture.size(), sheet.size());
    test::expectContent(picture, view, {});
}

} // namespace
} // namespace stashwick
