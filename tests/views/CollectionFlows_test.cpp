// The collection flows over a real model and library: creating, renaming and deleting a
// collection through their dialogs, adding items through the menu, and the sentences a
// failing library puts into the error alert.
#include "tests/core/LibraryTestSupport.h"
#include "tests/support/model/ModelFixture.h"
#include "tests/support/model/ModelStore.h"
#include "views/CollectionDeleteDialog.h"
#include "views/CollectionFlows.h"
#include "views/CollectionMenu.h"
#include "views/CollectionNameAlert.h"
#include "views/EditFailures.h"
#include "views/LibraryErrorAlert.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

namespace stashwick::test {
namespace {

// The sentence for a write that fails, in contrast to a library still opening or a damaged file,
// which have sentences of their own.
const QString kGeneralSentence = QStringLiteral("Couldn't update your library. Check free space and try again.");

class CollectionFlowsTest : public ModelTest {
protected:
    // The base class has made the model by the time this runs, so it can be dereferenced here. It
    // isn't loaded yet: a test calls load() when it wants the library open.
    CollectionFlowsTest() : flows(*model, *model, presentation, &host) {}

    static void type(CollectionNameAlert &alert, const QString &name)
    {
        alert.findChild<QLineEdit *>(QStringLiteral("collectionName"))->setText(name);
    }
    static QString field(CollectionNameAlert &alert)
    {
        return alert.findChild<QLineEdit *>(QStringLiteral("collectionName"))->text();
    }
    static void press(QWidget &dialog, const char *name)
    {
        auto *button = dialog.findChild<QPushButton *>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        // click() does nothing on a disabled button, so without this check the test would fail
        // later, in a wait that says nothing of the cause. Both ASSERTs end press() and not the
        // calling test.
        ASSERT_TRUE(button->isEnabled()) << name;
        button->click();
    }
    ItemCollection makeCollection(const QString &name)
    {
        EXPECT_FALSE(finish(model->createCollection(name, {})));
        // Taking the last one relies on new collections being added at the end.
        return model->library().collections.last();
    }
    // Makes the next write of the library file fail as on a full disk.
    static void breakLibraryWrites(std::optional<FailingWrites> &failing) { failing.emplace(); }
    QStringList collectionNames() const
    {
        QStringList names;
        for (const ItemCollection &collection : model->library().collections)
            names << collection.name;
        return names;
    }

    // Members are built in this order and destroyed in reverse. `flows` takes the presentation and
    // the host, so it has to stay below both of them.
    QWidget host;
    Presentation presentation;
    CollectionFlows flows;
};

TEST_F(CollectionFlowsTest, NewCollectionStartsEmptyAndIsAddedAtTheEndWithoutBeingSelected)
{
    load();
    // One collection is there beforehand so that the order can show the new one landing at the
    // end.
    makeCollection(QStringLiteral("Trips"));
    presentation.setNamingCollection(true);
    ASSERT_TRUE(flows.newCollectionAlert().isVisible());
    type(flows.newCollectionAlert(), QStringLiteral("left from a cancelled showing"));
    press(flows.newCollectionAlert(), "collectionNameCancel");
    EXPECT_FALSE(presentation.isNamingCollection());

    presentation.setNamingCollection(true);
    EXPECT_EQ(field(flows.newCollectionAlert()), "");
    // The outer spaces are trimmed before storing, so "Pets" is expected below.
    type(flows.newCollectionAlert(), QStringLiteral("  Pets  "));
    press(flows.newCollectionAlert(), "collectionNameConfirm");
    EXPECT_FALSE(presentation.isNamingCollection());
    // Confirming closes the alert at once, while the collection arrives later through the model,
    // so the list has to be waited for.
    waitUntil([&] { return model->library().collections.size() == 2; }, "the new collection");
    EXPECT_EQ(collectionNames(), QStringList({"Trips", "Pets"}));
    EXPECT_EQ(presentation.section(), LibrarySection::items(LibraryFilter::All));
    EXPECT_FALSE(flows.errorMessage().isSet());
}

TEST_F(CollectionFlowsTest, RenameActsOnTheCollectionItWasConfirmedFor)
{
    load();
    const ItemCollection trips = makeCollection(QStringLiteral("Trips"));
    makeCollection(QStringLiteral("Pets"));
    flows.renaming().set(trips);
    EXPECT_EQ(field(flows.renameAlert()), "Trips");
    type(flows.renameAlert(), QStringLiteral(" Journeys "));
    press(flows.renameAlert(), "collectionNameConfirm");
    // Closing the alert cleared the state the rename was asked from.
    EXPECT_FALSE(flows.renaming().isSet());
    waitUntil([&] { return collectionNames().first() == "Journeys"; }, "the rename");
    EXPECT_EQ(collectionNames(), QStringList({"Journeys", "Pets"}));

    // Confirming the shown name unchanged stores it again.
    flows.renaming().set(model->library().collections.first());
    press(flows.renameAlert(), "collectionNameConfirm");
    // Nothing visible changes here, so there is no condition to wait for; letting the workers
    // finish gives a wrong result or an error the time to appear.
    finishWorkers();
    EXPECT_EQ(collectionNames(), QStringList({"Journeys", "Pets"}));
    EXPECT_FALSE(flows.errorMessage().isSet());
}

TEST_F(CollectionFlowsTest, RenamingACollectionDeletedMeanwhileIsSilent)
{
    load();
    const ItemCollection trips = makeCollection(QStringLiteral("Trips"));
    flows.renaming().set(trips);
    // The collection goes while the alert is up, and `renaming` still holds its copy. Confirming
    // then asks for a rename of an id the library no longer has, which is passed over without an
    // alert, unlike adding items to a deleted collection.
    EXPECT_FALSE(finish(model->deleteCollection(trips.id)));
    type(flows.renameAlert(), QStringLiteral("Journeys"));
    press(flows.renameAlert(), "collectionNameConfirm");
    finishWorkers();
    EXPECT_TRUE(model->library().collections.isEmpty());
    EXPECT_FALSE(flows.errorMessage().isSet());
    EXPECT_FALSE(flows.errorAlert().isVisible());
}

TEST_F(CollectionFlowsTest, DeletingTheShownCollectionGoesBackToAllItems)
{
    load();
    const ItemCollection trips = makeCollection(QStringLiteral("Trips"));
    const ItemCollection pets = makeCollection(QStringLiteral("Pets"));
    presentation.setSection(LibrarySection::collection(trips.id));

    // Cancelling changes nothing.
    flows.deleting().set(trips);
    ASSERT_TRUE(flows.deleteDialog().isVisible());
    press(flows.deleteDialog(), "collectionDeleteCancel");
    EXPECT_FALSE(flows.deleting().isSet());
    // A deletion started by mistake would run in the background, so the list is compared after the
    // workers are done.
    finishWorkers();
    EXPECT_EQ(collectionNames(), QStringList({"Trips", "Pets"}));

    // Another collection: the section stays.
    flows.deleting().set(pets);
    press(flows.deleteDialog(), "collectionDeleteConfirm");
    EXPECT_FALSE(flows.deleting().isSet());
    waitUntil([&] { return collectionNames() == QStringList({"Trips"}); }, "the deletion");
    EXPECT_EQ(presentation.section(), LibrarySection::collection(trips.id));

    flows.deleting().set(trips);
    press(flows.deleteDialog(), "collectionDeleteConfirm");
    // The section has to change along with the library: left alone, it would name a collection
    // that no longer exists.
    waitUntil([&] { return presentation.section() == LibrarySection::items(LibraryFilter::All); }, "all items");
    EXPECT_TRUE(model->library().collections.isEmpty());
}

TEST_F(CollectionFlowsTest, AnEditBeforeTheLoadOrAFailingLibraryShowsItsSentence)
{
    // Before the library has loaded there is no store to edit, and the edit says so rather
    // than blaming the disk.
    const QString stillOpening = QStringLiteral("Your library is still opening. Try again in a moment.");
    presentation.setNamingCollection(true);
    type(flows.newCollectionAlert(), QStringLiteral("Trips"));
    press(flows.newCollectionAlert(), "collectionNameConfirm");
    waitUntil([&] { return flows.errorMessage().isSet(); }, "the error");
    EXPECT_EQ(flows.errorMessage().value(), stillOpening);
    EXPECT_TRUE(flows.errorAlert().isVisible());
    EXPECT_EQ(flows.errorAlert().findChild<QLabel *>(QStringLiteral("libraryErrorMessage"))->text(), stillOpening);
    // Cleared so that the next wait for an error can't be met by this old one.
    flows.errorMessage().clear();

    // A write that fails keeps the library as it was and leaves the section alone.
    load();
    const ItemCollection trips = makeCollection(QStringLiteral("Trips"));
    presentation.setSection(LibrarySection::collection(trips.id));
    // Empty at first, so that "Trips" is created with writes working; the failure begins with
    // breakLibraryWrites() and ends with the reset() below, once the error has arrived.
    std::optional<FailingWrites> failing;
    breakLibraryWrites(failing);
    flows.deleting().set(trips);
    press(flows.deleteDialog(), "collectionDeleteConfirm");
    waitUntil([&] { return flows.errorMessage().isSet(); }, "the error");
    failing.reset();
    EXPECT_EQ(flows.errorMessage().value(), kGeneralSentence);
    EXPECT_EQ(collectionNames(), QStringList({"Trips"}));
    EXPECT_EQ(presentation.section(), LibrarySection::collection(trips.id));
    // Writing back is offered for a damaged file, not for a failed write.
    EXPECT_FALSE(flows.errorAlert().findChild<QPushButton *>(QStringLiteral("libraryWriteBack"))->isVisible());
}

// Another program damaged the library file: the alert says so, offers to write the library
// back, and its button does.
TEST_F(CollectionFlowsTest, TheAlertOffersToWriteBackALibraryFileDamagedElsewhere)
{
    load();
    const ItemCollection trips = makeCollection(QStringLiteral("Trips"));
    // Taken before the file is damaged, this is what the file must hold again after the
    // write-back. "Trips" is in it, so the deletion that met the damage must not have taken
    // effect.
    const LibrarySnapshot shown = model->library();
    // Cutting the file to five bytes leaves it incomplete while the model still holds the whole
    // library in memory.
    ASSERT_TRUE(QFile::resize(libraryRoot() + "/library.json", 5));
    flows.deleting().set(trips);
    press(flows.deleteDialog(), "collectionDeleteConfirm");
    waitUntil([&] { return flows.errorMessage().isSet(); }, "the error");
    EXPECT_EQ(flows.errorMessage().value(),
              "Another program damaged your library file, so Stashwick didn't change it.");
    QDialog &alert = flows.errorAlert();
    EXPECT_EQ(alert.findChild<QLabel *>(QStringLiteral("alertTitle"))->text(), "Couldn't update library");
    EXPECT_TRUE(alert.findChild<QLabel *>(QStringLiteral("libraryWriteBackOffer"))->isVisible());

    press(alert, "libraryWriteBack");
    EXPECT_FALSE(alert.isVisible());
    // The alert closes when the button is pressed, before the file is known to be written, so
    // reading it has to wait until the model withdraws its offer.
    waitUntil([&] { return !model->offersLibraryWriteBack(); }, "the write-back");
    EXPECT_EQ(LibrarySnapshot::fromFileContents(readAll(libraryRoot() + "/library.json")), shown);
    EXPECT_FALSE(flows.errorMessage().isSet());
    EXPECT_FALSE(alert.findChild<QPushButton *>(QStringLiteral("libraryWriteBack"))->isVisible());
}

class CollectionMenuTest : public ModelTest {
protected:
    // Entries are found by object name: a collection's is its id without braces, and the one for a
    // new collection is "newCollection".
    QAction *entry(const QString &objectName) const { return menu->findChild<QAction *>(objectName); }

    QWidget owner;
    OptionalState<QSet<QUuid>> naming;
    OptionalState<QString> errorMessage;
    // Declared last, so the menu is destroyed before the states and the owner it was given.
    std::unique_ptr<CollectionMenu> menu =
        std::make_unique<CollectionMenu>(*model, *model, naming, errorMessage, &owner);
};

TEST_F(CollectionMenuTest, ChoosingACollectionAddsTheItemsAndNewCollectionAsksTheOwner)
{
    load();
    const SavedItem item = saveThrough(link("https://www.tiktok.com/@maker/video/7300000000000000001"));
    EXPECT_FALSE(finish(model->createCollection(QStringLiteral("Trips"), {})));
    const QUuid trips = model->library().collections.first().id;
    menu->setItemIDs({item.id});
    EXPECT_EQ(menu->title(), "Add to Collection");

    QAction *tripsEntry = entry(trips.toString(QUuid::WithoutBraces));
    ASSERT_NE(tripsEntry, nullptr);
    EXPECT_EQ(tripsEntry->text(), "Trips");
    tripsEntry->trigger();
    waitUntil([&] { return model->library().collections.first().itemIDs == QSet<QUuid>{item.id}; }, "membership");
    // Adding a member again changes nothing and raises nothing.
    entry(trips.toString(QUuid::WithoutBraces))->trigger();
    // The entry was looked up anew rather than through tripsEntry, which a menu rebuilt after the
    // change would leave dangling.
    finishWorkers();
    EXPECT_EQ(model->library().collections.first().itemIDs, QSet<QUuid>{item.id});
    EXPECT_FALSE(errorMessage.isSet());

    // This creates nothing by itself: it puts the menu's items into `naming`, from which the owner
    // can ask for a name.
    entry(QStringLiteral("newCollection"))->trigger();
    EXPECT_EQ(naming.value(), QSet<QUuid>{item.id});
}

TEST_F(CollectionMenuTest, AddingToACollectionDeletedMeanwhileReportsTheError)
{
    load();
    EXPECT_FALSE(finish(model->createCollection(QStringLiteral("Trips"), {})));
    const QUuid trips = model->library().collections.first().id;
    menu->setItemIDs({QUuid::createUuid()});
    QAction *tripsEntry = entry(trips.toString(QUuid::WithoutBraces));
    ASSERT_NE(tripsEntry, nullptr);
    // Another window deleted it; this menu has not seen the refresh yet.
    auto store = ModelStore::of(*model);
    // Going to the store directly leaves the model's copy of the library as it was until it
    // refreshes, so the menu still has the entry. Triggering it with no event loop in between
    // keeps tripsEntry valid.
    store->deleteCollection(trips);
    tripsEntry->trigger();
    waitUntil([&] { return errorMessage.isSet(); }, "the error");
    EXPECT_EQ(errorMessage.value(),
              "That item or collection is no longer in your library. Another program may have removed it.");
}

} // namespace
} // namespace stashwick::test
