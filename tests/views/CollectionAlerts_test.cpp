// The library error alert and the collection name alert on their own: when they are up,
// what they show, what their buttons write back and when "Create" can be pressed.
#include "tests/support/widgets/ScreenshotCheck.h"
#include "views/CollectionMenu.h"
#include "views/CollectionNameAlert.h"
#include "views/DialogPresentation.h"
#include "views/LibraryErrorAlert.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace stashwick::test {
namespace {

// ASSERT needs a void function, so a missing button is reported by EXPECT, with its name, before
// the caller dereferences the null result.
QPushButton *button(const QWidget &dialog, const char *name)
{
    auto *found = dialog.findChild<QPushButton *>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

QString shownMessage(const LibraryErrorAlert &alert)
{
    return alert.findChild<QLabel *>(QStringLiteral("libraryErrorMessage"))->text();
}

TEST(LibraryErrorAlert, UpExactlyWhileTheMessageIsSetAndClearedByItsButton)
{
    QWidget owner;
    OptionalState<QString> message;
    // The alert follows `message` directly: the checks come straight after set() and clear() with
    // no event loop between, so it has to react within those calls. As a dialog it is a window of
    // its own and can be visible though the owner is never shown.
    LibraryErrorAlert alert(message, &owner);
    EXPECT_FALSE(alert.isVisible());

    // An empty text is still a message.
    message.set(QString());
    EXPECT_TRUE(alert.isVisible());
    EXPECT_EQ(shownMessage(alert), "");
    message.set(QStringLiteral("Couldn't update your library. Check free space and try again."));
    EXPECT_EQ(shownMessage(alert), "Couldn't update your library. Check free space and try again.");
    EXPECT_EQ(alert.findChild<QLabel *>(QStringLiteral("alertTitle"))->text(), "Couldn't update library");

    button(alert, "libraryErrorOK")->click();
    EXPECT_FALSE(message.isSet());
    EXPECT_FALSE(alert.isVisible());

    // The same failure again shows again; Escape clears it as "OK" does.
    message.set(QStringLiteral("Use a name with 1\u201380 characters."));
    EXPECT_TRUE(alert.isVisible());
    QTest::keyClick(&alert, Qt::Key_Escape);
    EXPECT_FALSE(message.isSet());

    // The owner clearing its message takes the alert down.
    message.set(QStringLiteral("again"));
    message.clear();
    EXPECT_FALSE(alert.isVisible());
}

TEST(LibraryErrorAlert, TwoOwnersKeepTheirOwnMessages)
{
    QWidget first;
    QWidget second;
    OptionalState<QString> firstMessage;
    OptionalState<QString> secondMessage;
    LibraryErrorAlert firstAlert(firstMessage, &first);
    LibraryErrorAlert secondAlert(secondMessage, &second);
    firstMessage.set(QStringLiteral("one"));
    secondMessage.set(QStringLiteral("two"));
    // Pressing "OK" on one alert has to reach its own state alone; a message shared by both would
    // take the second alert down too.
    button(firstAlert, "libraryErrorOK")->click();
    EXPECT_FALSE(firstMessage.isSet());
    EXPECT_EQ(secondMessage.value(), "two");
    EXPECT_TRUE(secondAlert.isVisible());
    EXPECT_EQ(shownMessage(secondAlert), "two");
}

TEST(CollectionNameAlert, CreateIsEnabledOnlyForOneToEightyCharactersAfterTrimming)
{
    // The length counts after trimming: two spaces, 80 letters, a space and a line break make 84
    // characters and pass, while 81 letters between two spaces fail. Whitespace alone trims to
    // nothing and fails like an empty name.
    const struct {
        QString name;
        bool enabled;
    } cases[] = {
        {"", false},
        {"   ", false},
        {" \n\t \n", false},
        {QString(80, 'x'), true},
        {"  " + QString(80, 'x') + " \n", true},
        {QString(81, 'x'), false},
        {" " + QString(81, 'x') + " ", false},
        {" Trips ", true},
        {"T", true},
    };
    QWidget owner;
    CollectionNameAlert alert({"New Collection", "Create", {}, {}, {}}, &owner);
    alert.resetName();
    auto *field = alert.findChild<QLineEdit *>(QStringLiteral("collectionName"));
    for (const auto &test : cases) {
        // The rule is asked directly and then through the button, so the two can't drift apart.
        EXPECT_EQ(CollectionNameAlert::canConfirm(test.name), test.enabled) << test.name.toStdString();
        // setText() emits textChanged but not textEdited, so a button wired to the latter would
        // keep its old state.
        field->setText(test.name);
        EXPECT_EQ(button(alert, "collectionNameConfirm")->isEnabled(), test.enabled) << test.name.toStdString();
    }
}

TEST(CollectionNameAlert, EachShowingStartsFromTheInitialNameAndShowsTheRule)
{
    QWidget owner;
    OptionalState<QString> renaming;
    // The initial name is a function reading `renaming` when called, not a text fixed here, so one
    // alert can serve one collection after another.
    CollectionNameAlert alert({"Rename Collection", "Rename", [&] { return renaming.value().value_or(""); }, {}, {}},
                              &owner);
    // resetName() runs as part of showing, when `renaming` already holds the new name; without it
    // the field would keep what was typed last.
    bindDialog(alert, renaming, [&] { alert.resetName(); });
    auto *field = alert.findChild<QLineEdit *>(QStringLiteral("collectionName"));

    renaming.set(QStringLiteral("Trips"));
    EXPECT_TRUE(alert.isVisible());
    EXPECT_EQ(field->text(), "Trips");
    EXPECT_TRUE(button(alert, "collectionNameConfirm")->isEnabled());
    EXPECT_EQ(alert.findChild<QLabel *>(QStringLiteral("collectionNameRule"))->text(),
              "Use a name with 1\u201380 characters.");
    field->setText(QStringLiteral("typed, then cancelled"));
    const QImage picture = saveScreenshot(alert, QStringLiteral("collection-name-alert"));
    expectContent(picture, alert, {"Rename Collection", "Use a name with 1\u201380 characters.", "Rename", "Cancel"});
    button(alert, "collectionNameCancel")->click();
    EXPECT_FALSE(renaming.isSet());
    EXPECT_FALSE(alert.isVisible());

    // This showing follows a cancelled one that left other text in the field, so it proves that
    // the name is read afresh.
    renaming.set(QStringLiteral("Pets"));
    EXPECT_EQ(field->text(), "Pets");
}

TEST(CollectionMenu, EntriesAreTheCollectionsInOrderThenASeparatorThenNewCollection)
{
    using Kind = CollectionMenuEntry::Kind;
    const QUuid trips = QUuid::createUuid();
    const QUuid pets = QUuid::createUuid();
    const CollectionMenuEntry newCollection{Kind::NewCollection, {}, "New Collection\u2026"};
    // No collections means no separator either, just the one entry. Names go through as they are,
    // with the outer spaces and the ampersand of " Pets & more " kept.
    const struct {
        QList<ItemCollection> collections;
        QList<CollectionMenuEntry> entries;
    } cases[] = {
        {{}, {newCollection}},
        {{{trips, "Trips", {}, {}}}, {{Kind::Collection, trips, "Trips"}, {Kind::Separator, {}, {}}, newCollection}},
        {{{pets, " Pets & more ", {}, {}}, {trips, "Trips", {}, {}}},
         {{Kind::Collection, pets, " Pets & more "},
          {Kind::Collection, trips, "Trips"},
          {Kind::Separator, {}, {}},
          newCollection}},
    };
    for (const auto &test : cases)
        EXPECT_EQ(CollectionMenu::entries(test.collections), test.entries) << test.collections.size();
}

} // namespace
} // namespace stashwick::test
