// The subtitles panel, the language and transcript sheets, and the screenshots of the
// viewer's screens, over a seeded library.
#include "platform/PreferencesStore.h"
#include "tests/support/FakeClipboard.h"
#include "tests/support/widgets/ScreenshotCheck.h"
#include "tests/support/widgets/WaitUntil.h"
#include "tests/viewer/ViewerFixture.h"
#include "viewer/ItemDetails.h"
#include "viewer/ItemViewer.h"
#include "viewer/LanguageSheet.h"
#include "viewer/PlaybackPreferences.h"
#include "viewer/SubtitlesPanel.h"
#include "viewer/TranscriptSheet.h"
#include "views/ShellStyle.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <gtest/gtest.h>

namespace stashwick::test {
namespace {

// Seeds two items so that a test can send a job or a message for the one the panel does not show
// and check that it is ignored.
class PanelsTest : public ViewerTest {
protected:
    void SetUp() override
    {
        seed({item, other});
        open();
    }
    std::unique_ptr<SubtitlesPanel> panel()
    {
        return std::make_unique<SubtitlesPanel>(*model, subtitles, preferences, item);
    }
    // Lists the object names of the buttons a user would see. isVisibleTo() asks whether a button
    // would show once the widget does, so this also works on a panel that was never shown, while
    // hidden buttons are left out.
    static QStringList buttons(const QWidget &widget)
    {
        QStringList names;
        for (const QPushButton *button : widget.findChildren<QPushButton *>()) {
            if (button->isVisibleTo(&widget))
                names << button->objectName();
        }
        return names;
    }

    // The caption is German on purpose: the language sheet has to pick de-DE from this text.
    SavedItem item =
        video("maker", QStringLiteral("Der Hund läuft jeden Morgen mit uns durch den Park und freut sich"));
    SavedItem other = video("other");
};

TEST_F(PanelsTest, SubtitlesPanelFollowsTheStoresJobTranscriptAndMessage)
{
    auto shown = panel();
    EXPECT_EQ(subtitles.loads, QList<QUuid>{item.id});
    EXPECT_EQ(buttons(*shown), QStringList{"createSubtitlesButton"});

    subtitles.setJob(SubtitleJob{other.id, SubtitleJob::Phase::Transcribing, 0.3});
    EXPECT_EQ(shown->branch(), SubtitlesBranch::Create) << "another item's job";

    // The transcript comes before the job, so the panel holds both and the running job has to win.
    // Once the job is cancelled the transcript must come back, with a button to create again in
    // place of the first one.
    subtitles.setTranscript(item.id, Transcript{"en-US", {{0, 1, "Hi"}}});
    subtitles.setJob(SubtitleJob{item.id, SubtitleJob::Phase::PreparingModel, 0.25});
    QCoreApplication::processEvents();
    EXPECT_EQ(shown->branch(), SubtitlesBranch::Job);
    EXPECT_EQ(shown->findChild<QLabel *>("subtitlePhase")->text(), "Preparing language model…");
    EXPECT_EQ(buttons(*shown), QStringList{"cancelSubtitlesButton"});
    shown->findChild<QPushButton *>("cancelSubtitlesButton")->click();
    EXPECT_EQ(subtitles.cancels, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(shown->branch(), SubtitlesBranch::Transcript);
    EXPECT_EQ(buttons(*shown), QStringList({"viewTranscriptButton", "createAgainButton"}));

    subtitles.setMessage(SubtitleMessage{other.id, "Couldn't create subtitles"});
    QCoreApplication::processEvents();
    // The pass of the event loop comes first so that a label added late would be found too;
    // otherwise its absence would prove little.
    EXPECT_FALSE(shown->findChild<QLabel *>("subtitleMessage")) << "another item's message";
    subtitles.setMessage(SubtitleMessage{item.id, "No speech found in this video"});
    QCoreApplication::processEvents();
    EXPECT_EQ(shown->findChild<QLabel *>("subtitleMessage")->text(), "No speech found in this video");
}

// Rows made while the panel is on screen show with the change, not a pass of the event loop
// later: in between, the panel would have no rows at all.
TEST_F(PanelsTest, RowsMadeWhileOnScreenShowAtOnce)
{
    auto shown = panel();
    shown->show();
    // The panel has to be really visible before the transcript arrives: Qt keeps a child added to
    // a visible parent hidden until it is shown, whereas children of a parent not yet shown appear
    // along with it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shown.get()));
    subtitles.setTranscript(item.id, Transcript{"en-US", {{0, 1, "Hi"}}});
    // No events are processed before this check, and buttons() skips hidden ones, so rows that
    // wait for a later pass would fail here.
    EXPECT_EQ(buttons(*shown), QStringList({"viewTranscriptButton", "createAgainButton"}));
}

TEST_F(PanelsTest, WithoutTranscriptionAStoredTranscriptCanStillBeReadAndSwitched)
{
    // Switched off before the panel is made, so it starts with nothing to offer. A stored
    // transcript then brings only the view button, as creating again would need transcription.
    subtitles.available = false;
    auto shown = panel();
    EXPECT_EQ(shown->branch(), SubtitlesBranch::Nothing);
    subtitles.setTranscript(item.id, Transcript{"en-US", {{0, 1, "Hi"}}});
    QCoreApplication::processEvents();
    EXPECT_EQ(buttons(*shown), QStringList{"viewTranscriptButton"});

    auto *toggle = shown->findChild<QCheckBox *>("showSubtitlesSwitch");
    ASSERT_TRUE(toggle);
    EXPECT_TRUE(toggle->isChecked()) << "on unless switched off";
    toggle->click();
    // Until the click no choice was stored and the switch showed its default; the click must write
    // an explicit false.
    EXPECT_EQ(preferences.boolean(kShowSubtitlesKey), false);
}

TEST_F(PanelsTest, LanguageSheetPreselectsTheCaptionsLanguageAndHandsItOver)
{
    QStringList created;
    LanguageSheet sheet(item.caption, subtitles.locales, [&](const QString &locale) { created << locale; });
    EXPECT_EQ(sheet.selected(), "de-DE") << "the caption is German";
    auto *picker = sheet.findChild<QComboBox *>("languagePicker");
    // A placeholder row would make it four.
    EXPECT_EQ(picker->count(), 3) << "no \"Choose\" once a language is chosen";
    sheet.findChild<QPushButton *>("createSubtitlesButton")->click();
    EXPECT_EQ(created, QStringList{"de-DE"});
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
}

TEST_F(PanelsTest, LanguageSheetWithNothingToPreselectWaitsForAChoice)
{
    QStringList created;
    LanguageSheet sheet(std::nullopt, {"ja-JP", "ko-KR"}, [&](const QString &locale) { created << locale; });
    auto *picker = sheet.findChild<QComboBox *>("languagePicker");
    auto *create = sheet.findChild<QPushButton *>("createSubtitlesButton");
    EXPECT_EQ(picker->itemText(0), "Choose");
    EXPECT_FALSE(sheet.selected());
    EXPECT_FALSE(create->isEnabled());
    picker->setCurrentIndex(2);
    // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the user,
    // so the test emits it by hand. The placeholder at row 0 then goes, and the chosen entry moves
    // from row 2 to row 1.
    emit picker->activated(2);
    EXPECT_TRUE(create->isEnabled());
    EXPECT_EQ(picker->findText("Choose"), -1);
    // A language is chosen and the button enabled by now, so the empty list shows that neither
    // choosing nor closing calls the callback.
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_TRUE(created.isEmpty()) << "Escape starts nothing";
}

TEST_F(PanelsTest, TranscriptSheetShowsThePlainTextAndCopiesItAsHandled)
{
    FakeClipboard clipboard;
    // The writer holds a reference to the local clipboard, so nothing may copy through the model
    // after this test body ends.
    model->setClipboardWriter([&clipboard](const QString &text) { return clipboard.setString(text); });
    const Transcript transcript{"en-US", {{0, 1, "One"}, {1, 2, "two"}, {2, 3, "three."}}};
    TranscriptSheet sheet(*model, transcript);
    // The three segments are joined by single spaces, without their times.
    EXPECT_EQ(sheet.findChild<QLabel *>("transcriptText")->text(), "One two three.");
    auto *scroll = sheet.findChild<QScrollArea *>("transcriptScroll");
    EXPECT_EQ(scroll->minimumHeight(), 200);
    EXPECT_EQ(scroll->maximumHeight(), 420);
    auto *copy = sheet.findChild<QPushButton *>("copyTranscriptButton");
    copy->click();
    EXPECT_EQ(clipboard.text, "One two three.");
    // The model must record the change made by its own copy as already handled.
    EXPECT_EQ(model->handledClipboardChange(), clipboard.count);
    EXPECT_EQ(copy->text(), "Copied");
    copy->click();
    EXPECT_EQ(copy->text(), "Copied");
}

// Seeds and opens nothing in SetUp, unlike PanelsTest: each test does so itself, before it builds
// a widget.
class ScreenshotsTest : public ViewerTest {
protected:
    // The windows are drawn in the dark scheme the application sets at start.
    void SetUp() override { ShellStyle::applyDarkAppearance(); }

    // Routes to a list holding just this item, at index 0, before the viewer is built from the
    // context. The fixed size keeps the screenshot's dimensions the same from run to run.
    std::unique_ptr<ItemViewer> viewer(const SavedItem &shown)
    {
        route({shown}, 0);
        auto widget = std::make_unique<ItemViewer>(context());
        widget->setFixedSize(1000, 620);
        widget->show();
        return widget;
    }
};

TEST_F(ScreenshotsTest, CarouselSoundAndDetails)
{
    SavedItem post = photos("travels", {"1.jpg", "2.jpg", "3.jpg"}, true);
    SavedItem song = sound("singer");
    SavedItem clip = video("maker", QStringLiteral("A walk by the sea at dawn #sea"));
    // The counts are set before seeding so that the library and the copy given to the details
    // agree. They cover the short forms: 12400 shows as 12K, 318 stays as it is, and 1250000 shows
    // as 1.2M, not 1.3M.
    clip.likes = 12400;
    clip.comments = 318;
    clip.views = 1250000;
    seed({post, song, clip});
    open();

    auto carousel = viewer(post);
    expectContent(saveScreenshot(*carousel, "viewer-carousel"), *carousel, {"@travels", "1 / 3", "Photos by travels"});

    auto sounds = viewer(song);
    expectContent(saveScreenshot(*sounds, "viewer-sound"), *sounds, {"@singer", "Audio", "Show in Folder"});

    // Set before the details are built, so that their subtitles part offers View Transcript.
    subtitles.setTranscript(clip.id, Transcript{"en-US", {{0, 4, "Good morning"}}});
    OptionalState<QSet<QUuid>> naming;
    OptionalState<QString> errorMessage;
    auto details = std::make_unique<ItemDetails>(context(), clip, QUuid::createUuid(), naming, errorMessage);
    details->setFixedSize(300, 620);
    details->show();
    expectContent(saveScreenshot(*details, "viewer-details"), *details,
                  {"@maker", "A walk by the sea", "12K", "318", "1.2M", "Copy Link", "Remove from Collection",
                   "Delete…", "Subtitles", "View Transcript"});
}

TEST_F(ScreenshotsTest, LanguageAndTranscriptSheets)
{
    // No items are seeded: both sheets are built from the values given here, and only the
    // transcript sheet takes the model.
    open();
    LanguageSheet language(QStringLiteral("A caption in plain English about the morning walk by the sea"),
                           {"en-US", "en-GB", "de-DE", "fr-FR"}, [](const QString &) {});
    language.show();
    expectContent(saveScreenshot(language, "viewer-language-sheet"), language,
                  {"Create Subtitles", "Spoken Language", "installed speech model"});

    // Sixty words, word0 to word59, make a long text; the first segment takes word0 to word29 and
    // the second the rest.
    QStringList words;
    for (int i = 0; i < 60; ++i)
        words << QStringLiteral("word%1").arg(i);
    Transcript transcript{"en-US", {{0, 1, words.mid(0, 30).join(' ')}, {1, 2, words.mid(30).join(' ')}}};
    TranscriptSheet sheet(*model, transcript);
    sheet.show();
    expectContent(saveScreenshot(sheet, "viewer-transcript-sheet"), sheet, {"Transcript", "word0", "Copy", "Done"});
}

} // namespace
} // namespace stashwick::test
