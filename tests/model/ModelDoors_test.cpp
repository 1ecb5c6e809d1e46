// What each window folder can reach through the model interface it is handed, checked when
// this compiles: the tray's views cannot take anything away from the library, and no
// window gets the writable store.
#include "model/HistoryModel.h"

#include <QSet>
#include <QUuid>

namespace stashwick::test {
namespace {

// Each edit that takes away or renames on its own: a door that offers any one of them fails.
template <typename Door>
concept DeletesItems = requires(Door &door)
{
    door.deleteItems(QSet<QUuid>());
};
template <typename Door>
concept RenamesCollections = requires(Door &door, QUuid id)
{
    door.renameCollection(id, QString());
};
template <typename Door>
concept DeletesCollections = requires(Door &door, QUuid id)
{
    door.deleteCollection(id);
};
template <typename Door>
concept TakesMembersOut = requires(Door &door, QUuid id)
{
    door.removeFromCollection(QSet<QUuid>(), id);
};
template <typename Door>
concept TakesAnythingAway =
    DeletesItems<Door> || RenamesCollections<Door> || DeletesCollections<Door> || TakesMembersOut<Door>;
template <typename Door>
concept TakesEverythingAway =
    DeletesItems<Door> && RenamesCollections<Door> && DeletesCollections<Door> && TakesMembersOut<Door>;

template <typename Door>
concept HandsOutTheStore = requires(const Door &door)
{
    door.libraryStore();
};

static_assert(!TakesAnythingAway<SaveAttemptModel>, "the tray's views only add to the library");
static_assert(!TakesAnythingAway<LibraryModel>, "the shared views reach deletions only through LibraryEditing");
static_assert(TakesEverythingAway<LibraryEditing>, "every edit that takes away is LibraryEditing's");
static_assert(TakesEverythingAway<HistoryModel>, "the library window hands the deletions to its panes");
static_assert(!HandsOutTheStore<HistoryModel>, "the windows see where files are, not the store");

} // namespace
} // namespace stashwick::test
