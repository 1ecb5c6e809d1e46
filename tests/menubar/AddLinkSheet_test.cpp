// The sheet over a real model with fake pipeline stages: saving a link from typing it to
// adding the saved item to a new collection, importing a file, the failed state, what
// opening the sheet does, and a failing library under the sheet's alerts.
#include "menubar/AddLinkSheet.h"
#include "tests/support/FakeClipboard.h"
#include "tests/support/FakeFileChooser.h"
#include "tests/support/FakeScheduler.h"
#include "tests/support/FakeSound.h"
#include "tests/support/ScriptedRandom.h"
#include "tests/support/model/ModelFixture.h"
#include "tests/support/widgets/ScreenshotCheck.h"
#include "views/CollectionNameAlert.h"
#include "views/LibraryErrorAlert.h"
#include "views/Palette.h"
#include "views/ProgressBar.h"
#include "views/ShellStyle.h"

#include "net/LinkVideoError.h"
#include "tests/support/TestItems.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

namespace stashwick::test {
namespace {

const char *kLink = "https://www.tiktok.com/@maker/video/7300000000000000001";

class AddLinkSheetTest : public ModelTest {
protected:
    AddLinkSheetTest()
    {
        ShellStyle::applyDarkAppearance();
        clipboard.count = 7;
        scheduler.advance(100);
    }

    template <typename Widget = QPushButton> Widget &find(const char *name)
    {
        auto *found = sheet.findChild<Widget *>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return *found;
    }
    QString title() { return find<QLabel>("sheetTitle").text(); }
    QString closeTitle() { return find("closeButton").text(); }
    // The colour a button is filled with, read beside its edge.
    QColor shade(const char *name)
    {
        QPushButton &button = find(name);
        return button.grab().toImage().pixelColor(3, button.height() / 2);
    }
    bool shown(const char *name) { return find<QWidget>(name).isVisible(); }
    void click(const char *name)
    {
        QPushButton &button = find(name);
        ASSERT_TRUE(button.isVisible()) << name;
        ASSERT_TRUE(button.isEnabled()) << name;
        button.click();
    }
    void typeLinkAndContinue()
    {
        QTest::keyClicks(&find<QLineEdit>("link-field"), kLink);
        click("continueButton");
    }
    // Answers the inspection of that index with a video of two qualities and waits for "ready".
    SavePipeline::Prepared resolveVideo(int index)
    {
        waitUntil([&] { return inspects.count() > index; }, "the inspection");
        SavePipeline::Prepared prepared =
            video(inspects.input(index), {720, 1080}, QStringLiteral("Sunset over the bay\nsecond line"));
        std::get<ResolvedLinkVideo>(prepared.media).creator = QStringLiteral("maker");
        inspects.succeed(index, prepared);
        waitFor<SaveState::Ready>("ready");
        return prepared;
    }
    QAction *menuEntry(const QString &name) { return find("addToCollectionButton").menu()->findChild<QAction *>(name); }
    void screenshot(const char *name, const QStringList &texts)
    {
        // Lays out what the last state change resized.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const QImage picture = saveScreenshot(sheet, QString::fromLatin1(name));
        expectContent(picture, sheet, texts);
        EXPECT_EQ(picture.width(), 460 * picture.devicePixelRatio());
    }

    FakeClipboard clipboard;
    FakeFileChooser chooser;
    FakeScheduler scheduler;
    // The first reaction left, every time.
    ScriptedRandom random{{1}};
    FakeSound sound;
    SaveFolder saveFolder{preferences, [](const QString &) {}, dir.filePath("Downloads")};
    AddLinkSheet sheet{
        {*model, *model, saveFolder, clipboard, chooser, scheduler, random, sound,
         ResourceLocator(STASHWICK_RESOURCE_DIR), [] { return false; },
         [](const SavePipeline::Prepared &, const CancellationToken &) { return std::optional<QByteArray>(); }}};
};

TEST_F(AddLinkSheetTest, ALinkIsTypedPreviewedSavedAndPutIntoANewCollection)
{
    load();
    sheet.show();
    EXPECT_EQ(title(), "Save from a link");
    EXPECT_EQ(closeTitle(), "Done");
    EXPECT_TRUE(model->saveState().is<SaveState::Entering>());
    EXPECT_TRUE(model->isSaveSheetPresented());
    EXPECT_EQ(find<QLineEdit>("link-field").text(), "");
    screenshot("sheet-empty", {"Save from a link", "Continue", "Add File\u2026", "Done"});

    typeLinkAndContinue();
    EXPECT_EQ(title(), "Finding media\u2026");
    EXPECT_EQ(closeTitle(), "Close");
    EXPECT_TRUE(shown("mascotStage"));
    EXPECT_FALSE(shown("link-field"));
    EXPECT_EQ(sheet.walkStart(), 100);
    ASSERT_NE(sheet.stage(), nullptr);
    EXPECT_EQ(sheet.stage()->clip(), TibbitClip::Walk);
    EXPECT_EQ(sheet.stage()->walkStart(), 100);

    resolveVideo(0);
    EXPECT_EQ(title(), "Save");
    EXPECT_EQ(closeTitle(), "Done");
    EXPECT_TRUE(shown("formatPicker"));
    EXPECT_TRUE(find("formatVideo").isChecked());
    EXPECT_EQ(shade("formatVideo"), Palette::accent()) << "the chosen format stands out";
    EXPECT_EQ(shade("formatAudio"), Palette::fill());
    EXPECT_FALSE(shown("alreadySavedNote"));
    EXPECT_FALSE(shown("mascotStage"));
    EXPECT_EQ(sheet.stage(), nullptr);
    EXPECT_EQ(find<QLabel>("previewCaption").text(), "Sunset over the bay\nsecond line");
    screenshot("sheet-preview-video", {"Save", "Video", "Audio only", "Sunset over the bay"});
    click("formatAudio");
    EXPECT_EQ(model->format(), SavePipeline::Format::Audio);
    EXPECT_EQ(shade("formatAudio"), Palette::accent());
    click("formatVideo");
    EXPECT_EQ(model->format(), SavePipeline::Format::Video);

    scheduler.advance(5);
    click("saveButton");
    EXPECT_EQ(title(), "Saving\u2026");
    EXPECT_EQ(closeTitle(), "Close");
    EXPECT_EQ(sheet.walkStart(), 105);
    ASSERT_NE(sheet.stage(), nullptr);
    EXPECT_EQ(sheet.stage()->walkStart(), 105);
    waitUntil([&] { return sheet.stage()->hasFrames(); }, "the walk's frames");
    scheduler.advance(3);
    EXPECT_TRUE(find<ProgressBar>("saveProgress").isIndeterminate());
    EXPECT_FALSE(shown("savingPercent"));
    waitUntil([&] { return downloads.count() == 1; }, "the download");
    downloads.input(0).progress(0.5);
    waitUntil([&] { return find<QLabel>("savingPercent").isVisible(); }, "the percentage");
    EXPECT_EQ(find<QLabel>("savingPercent").text(), "50%");
    EXPECT_TRUE(find("cancelButton").isEnabled());
    screenshot("sheet-saving", {"Saving\u2026", "50%", "Cancel", "Close"});

    downloads.succeed(0, staged(downloads.input(0).prepared));
    waitFor<SaveState::Saved>("saved");
    const SavedItem item = model->saveState().get<SaveState::Saved>()->item;
    EXPECT_EQ(title(), "Saved");
    EXPECT_EQ(closeTitle(), "Done");
    EXPECT_TRUE(shown("savedRow"));
    EXPECT_TRUE(shown("mascotStage"));
    ASSERT_NE(sheet.stage(), nullptr);
    EXPECT_EQ(sheet.stage()->clip(), TibbitClip::Save);
    waitUntil([&] { return sheet.stage()->hasFrames(); }, "the save clip's frames");
    scheduler.advance(1.2);
    screenshot("sheet-saved", {"Saved", "Show in Folder", "Add to Collection", "Done", "Saved to your Library"});

    menuEntry(QStringLiteral("newCollection"))->trigger();
    EXPECT_EQ(sheet.naming().value(), QSet<QUuid>{item.id});
    CollectionNameAlert &alert = sheet.newCollectionAlert();
    ASSERT_TRUE(alert.isVisible());
    alert.findChild<QLineEdit *>(QStringLiteral("collectionName"))->setText(QStringLiteral("Sunsets"));
    screenshot("sheet-new-collection-alert", {"Saved"});
    expectContent(saveScreenshot(alert, QStringLiteral("sheet-new-collection-alert-only")), alert,
                  {"New Collection", "Create", "Cancel", "Use a name with 1\u201380 characters."});
    alert.findChild<QPushButton *>(QStringLiteral("collectionNameConfirm"))->click();
    // Closing the alert cleared the request; the collection still gets the item.
    EXPECT_FALSE(sheet.naming().isSet());
    waitUntil([&] { return model->library().collections.size() == 1; }, "the new collection");
    EXPECT_EQ(model->library().collections.first().name, "Sunsets");
    EXPECT_EQ(model->library().collections.first().itemIDs, QSet<QUuid>{item.id});
    // The menu now offers the new collection.
    EXPECT_NE(menuEntry(model->library().collections.first().id.toString(QUuid::WithoutBraces)), nullptr);
    EXPECT_FALSE(sheet.errorMessage().isSet());
}

TEST_F(AddLinkSheetTest, TheAlreadySavedNoteFollowsTheFormat)
{
    load();
    saveThrough(link(kLink));
    sheet.show();
    EXPECT_TRUE(model->saveState().is<SaveState::Entering>());
    typeLinkAndContinue();
    resolveVideo(1);
    EXPECT_TRUE(shown("alreadySavedNote"));
    click("formatAudio");
    EXPECT_FALSE(shown("alreadySavedNote"));
    click("formatVideo");
    EXPECT_TRUE(shown("alreadySavedNote"));
}

TEST_F(AddLinkSheetTest, AFailedSaveShowsItsMessageAndTryAgain)
{
    load();
    sheet.show();
    typeLinkAndContinue();
    waitUntil([&] { return inspects.count() == 1; }, "the inspection");
    inspects.fail(0, LinkVideoError::network());
    waitFor<SaveState::Failed>("failed");
    EXPECT_EQ(title(), "Couldn't save");
    EXPECT_EQ(find<QLabel>("failedMessage").text(), model->saveState().get<SaveState::Failed>()->message);
    EXPECT_TRUE(shown("mascotStage"));
    ASSERT_NE(sheet.stage(), nullptr);
    EXPECT_EQ(sheet.stage()->clip(), TibbitClip::Failure);
    waitUntil([&] { return sheet.stage()->hasFrames(); }, "the failure clip's frames");
    scheduler.advance(3);
    ASSERT_TRUE(shown("tryAgainButton"));
    screenshot("sheet-failed", {"Couldn't save", "Try Again", "Done"});
    click("tryAgainButton");
    EXPECT_EQ(title(), "Finding media\u2026");
    waitUntil([&] { return inspects.count() == 2; }, "the second inspection");
}

TEST_F(AddLinkSheetTest, ALocalFileIsImportedFromTheSheet)
{
    load();
    sheet.show();
    chooser.answer = dir.write("clip.mp4", QByteArray(512, 'c'));
    click("addFileButton");
    EXPECT_EQ(title(), "Adding\u2026");
    EXPECT_EQ(sheet.windowTitle(), "Adding\u2026") << "an import is titled by what it does, as the heading is";
    EXPECT_EQ(closeTitle(), "Close");
    waitUntil([&] { return imports.count() == 1; }, "the import");
    const ImportCall call = imports.input(0);
    const QUuid id = QUuid::createUuid();
    const QString media = call.root + "/" + uuidText(id) + ".mp4";
    ASSERT_TRUE(QFile::copy(call.stagedFile, media));
    QDir(QFileInfo(call.stagedFile).absolutePath()).removeRecursively();
    const SavedItem item = savedItem({.id = id,
                                      .caption = QStringLiteral("clip"),
                                      .width = 2,
                                      .height = 2,
                                      .byteCount = 512,
                                      .createdAt = TimePoint::now()});
    imports.succeed(0, {item, media, std::nullopt, std::nullopt});
    waitFor<SaveState::Saved>("saved");
    EXPECT_EQ(title(), "Saved");
    EXPECT_EQ(find<QLabel>("savedTitle").text(), "clip");
}

TEST_F(AddLinkSheetTest, OpeningTheSheetAlignsTheAttempt)
{
    load();
    // After a finished save: a fresh, empty entry.
    saveThrough(link(kLink));
    sheet.show();
    EXPECT_TRUE(model->saveState().is<SaveState::Entering>());
    EXPECT_EQ(title(), "Save from a link");
    sheet.hide();
    model->dismissSaveSheet();

    // A tray save still resolving, which the model shows: followed as it is. Its inspection is
    // taken in before the next link's, so that the calls are numbered in the order they came.
    ASSERT_TRUE(model->quickSave(link(kLink)));
    waitUntil([&] { return inspects.count() > 1; }, "the tray save's inspection");
    sheet.show();
    EXPECT_TRUE(model->saveState().is<SaveState::Resolving>());
    EXPECT_EQ(title(), "Finding media\u2026");
    EXPECT_EQ(closeTitle(), "Close");
    EXPECT_EQ(sheet.walkStart(), 100);
    sheet.hide();

    // A ready attempt the model is not showing: replaced by a new entry.
    model->beginEntering();
    model->submit(QString::fromLatin1(kLink));
    resolveVideo(2);
    model->setSaveSheetPresented(false);
    sheet.show();
    EXPECT_TRUE(model->saveState().is<SaveState::Entering>());
}

TEST_F(AddLinkSheetTest, AFailingLibraryShowsTheAlertsSentence)
{
    load();
    sheet.show();
    const SavedItem item = saveThrough(link(kLink));
    (void)item;
    QDir root(libraryRoot());
    ASSERT_TRUE(root.remove(QStringLiteral("library.json")));
    ASSERT_TRUE(root.mkpath(QStringLiteral("library.json/blocked")));
    menuEntry(QStringLiteral("newCollection"))->trigger();
    sheet.newCollectionAlert().findChild<QLineEdit *>(QStringLiteral("collectionName"))->setText("Sunsets");
    sheet.newCollectionAlert().findChild<QPushButton *>(QStringLiteral("collectionNameConfirm"))->click();
    waitUntil([&] { return sheet.errorMessage().isSet(); }, "the error");
    auto *alert = sheet.findChild<LibraryErrorAlert *>();
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(alert->findChild<QLabel *>(QStringLiteral("libraryErrorMessage"))->text(),
              "Another program damaged your library file, so Stashwick didn't change it.");
    EXPECT_TRUE(model->library().collections.isEmpty());
}

} // namespace
} // namespace stashwick::test
