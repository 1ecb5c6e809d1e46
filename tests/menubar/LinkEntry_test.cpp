// The sheet's first screen and the file import: what goes to the model, and when.
#include "menubar/FileImport.h"
#include "menubar/LinkEntry.h"
#include "pipeline/LocalImport.h"
#include "tests/support/FakeClipboard.h"
#include "tests/support/FakeFileChooser.h"
#include "tests/support/model/ModelFixture.h"

#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace stashwick::test {
namespace {

const char *kLink = "https://www.tiktok.com/@maker/video/7300000000000000001";

// Only spaces and tabs count as blank. A line break between spaces already enables the button, and
// so does text that is no link, such as "x": judging the text is left to the model.
TEST(LinkEntryRules, ContinueNeedsMoreThanSpacesAndTabs)
{
    const struct {
        QString link;
        bool enabled;
    } cases[] = {
        {"", false}, {"   ", false}, {" \t \t", false}, {" \n ", true}, {"x", true}, {"  https://a.example  ", true},
    };
    for (const auto &test : cases)
        EXPECT_EQ(LinkEntry::canContinue(test.link), test.enabled) << test.link.toStdString();
}

class LinkEntryTest : public ModelTest {
protected:
    // A number that cannot be mistaken for the model's starting value of -1, so seeing 41 in the
    // model proves that this clipboard's count was handed over.
    LinkEntryTest() { clipboard.count = 41; }

    // Widgets are found by object name. findChild returns null for an unknown name, so the names
    // used in these tests must match the ones the entry sets.
    QLineEdit &field() { return *entry.findChild<QLineEdit *>(QStringLiteral("link-field")); }
    QPushButton &button(const char *name) { return *entry.findChild<QPushButton *>(QString::fromLatin1(name)); }
    // Two levels of absence: a null pointer means the model is not in the entering state, while a
    // pointer to an empty optional means it is, with no message to show. Call it again after each
    // step, since the state may have been replaced.
    const std::optional<QString> *enteringMessage() const
    {
        const auto *entering = model->saveState().get<SaveState::Entering>();
        return entering ? &entering->message : nullptr;
    }

    FakeClipboard clipboard;
    FakeFileChooser chooser;
    // Declared last because it is built from the clipboard and the chooser: members are
    // constructed in this order and destroyed in reverse. The model is dereferenced here too, so
    // the base fixture must have created it by the end of its constructor.
    LinkEntry entry{*model, clipboard, chooser};
};

TEST_F(LinkEntryTest, ContinueHandsTheTypedTextToTheModelAfterMarkingTheClipboardHandled)
{
    load();
    model->beginEntering();
    EXPECT_EQ(field().text(), "");
    EXPECT_FALSE(button("continueButton").isEnabled());
    QTest::keyClicks(&field(), kLink);
    // Clicking a disabled button does nothing in Qt, so the test stops here rather than fail
    // confusingly further down.
    ASSERT_TRUE(button("continueButton").isEnabled());
    button("continueButton").click();
    EXPECT_EQ(model->handledClipboardChange(), 41);
    EXPECT_TRUE(model->saveState().is<SaveState::Resolving>());
    // The state changes during the click, but the inspection may start later; its input can be
    // read only once it has been counted.
    waitUntil([&] { return inspects.count() == 1; }, "the inspection");
    EXPECT_EQ(inspects.input(0).identity(), SourceLink::fromText(kLink).identity());
    // The field keeps its text across the attempt's states.
    EXPECT_EQ(entry.link(), kLink);
}

TEST_F(LinkEntryTest, ReturnSubmitsEvenBlankTextAndTheModelAnswersWithItsSentence)
{
    load();
    model->beginEntering();
    QTest::keyClicks(&field(), "   ");
    EXPECT_FALSE(button("continueButton").isEnabled());
    // Return does not depend on the button being enabled, so three spaces reach the model and come
    // back as a message.
    QTest::keyClick(&field(), Qt::Key_Return);
    ASSERT_NE(enteringMessage(), nullptr);
    EXPECT_EQ(*enteringMessage(), "That doesn't look like a link.");
    // The clipboard is marked handled even though the text was refused.
    EXPECT_EQ(model->handledClipboardChange(), 41);
}

TEST_F(LinkEntryTest, PasteSubmitsTheClipboardText)
{
    load();
    model->beginEntering();
    // Closes the sheet so that the later check can show that pasting opens it again.
    model->setSaveSheetPresented(false);
    // Nothing on the clipboard: nothing happens.
    entry.findChild<QToolButton *>(QStringLiteral("pasteButton"))->click();
    EXPECT_TRUE(model->saveState().is<SaveState::Entering>());
    // An empty clipboard is not marked as handled either; the value is still the initial one.
    EXPECT_EQ(model->handledClipboardChange(), -1);

    clipboard.text = QStringLiteral("no link here");
    entry.findChild<QToolButton *>(QStringLiteral("pasteButton"))->click();
    EXPECT_TRUE(model->isSaveSheetPresented());
    EXPECT_EQ(model->handledClipboardChange(), 41);
    ASSERT_NE(enteringMessage(), nullptr);
    EXPECT_EQ(*enteringMessage(), "No link on your clipboard. Copy a link, or type it here.");

    // Pasting works from the entering state that the refused text left behind, with no reset in
    // between.
    clipboard.text = QString::fromLatin1(kLink);
    entry.findChild<QToolButton *>(QStringLiteral("pasteButton"))->click();
    EXPECT_TRUE(model->saveState().is<SaveState::Resolving>());
    // The field is never filled from the clipboard.
    EXPECT_EQ(field().text(), "");
}

TEST_F(LinkEntryTest, AddFileImportsACopyAndLeavesTheChosenFileAlone)
{
    load();
    // Cancelled: nothing happens.
    button("addFileButton").click();
    // The chooser was shown and gave no file, which counts as cancelling.
    EXPECT_EQ(chooser.showings, 1);
    EXPECT_TRUE(model->saveState().is<SaveState::Idle>());

    const QString chosen = dir.write("holiday.mp4", QByteArray(4096, 'm'));
    chooser.answer = chosen;
    EXPECT_TRUE(entry.addFile());
    EXPECT_TRUE(model->saveState().is<SaveState::Importing>());
    waitUntil([&] { return imports.count() == 1; }, "the import");
    const QFileInfo staged(imports.input(0).stagedFile);
    EXPECT_EQ(staged.fileName(), "holiday.mp4");
    // Going up two levels shows that the copy lies in a folder of its own inside the staging
    // folder, as in staging/x/holiday.mp4, which lets it keep the chosen file's name.
    EXPECT_EQ(QFileInfo(staged.absolutePath()).absolutePath(), QFileInfo(stagingFolder()).absoluteFilePath());
    EXPECT_EQ(staged.size(), 4096);
    QFile original(chosen);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    // The chosen file still has its full contents, so it was copied and not moved.
    EXPECT_EQ(original.readAll(), QByteArray(4096, 'm'));
}

TEST_F(LinkEntryTest, ATooLargeFileFailsWithTheModelsSentenceAndABusyModelRefuses)
{
    load();
    const QString chosen = dir.filePath("huge.mov");
    QFile huge(chosen);
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    // Sets the size to one byte over the limit without writing any content.
    ASSERT_TRUE(huge.resize(SavePipeline::kLargestImport + 1));
    huge.close();
    chooser.answer = chosen;
    // True means only that an import was started. The size failure arrives afterwards through the
    // save state, hence the wait.
    ASSERT_TRUE(chooseFileToImport(*model, chooser));
    waitFor<SaveState::Failed>("failed");
    EXPECT_EQ(model->saveState().get<SaveState::Failed>()->message, "This is too large to save.");
    // A failed import has no link to try again with.
    EXPECT_FALSE(model->saveState().get<SaveState::Failed>()->retry);
    EXPECT_EQ(QFileInfo(chosen).size(), SavePipeline::kLargestImport + 1);
    // Nothing may be left in staging after the refusal, while the chosen file keeps its size.
    EXPECT_TRUE(stagingEntries().isEmpty());

    quickSaveToDownload(link(kLink));
    // The chooser still has an answer ready, so this refusal comes from the save under way and not
    // from a cancelled choice. That save carries on untouched.
    EXPECT_FALSE(chooseFileToImport(*model, chooser));
    EXPECT_TRUE(model->saveState().is<SaveState::Saving>());
}

} // namespace
} // namespace stashwick::test
