// What each window folder can reach through the model interface it is handed, checked when
// this compiles: the tray's views cannot take anything away from the library, and no
// window gets the writable store.
#include "model/HistoryModel.h"

#include <QSet>
#include <QUuid>

namespace stashwick::test {
namespace {

template <typename Door>
concept TakesAway = requires(Door &door, QUuid id)
{
    door.deleteItems(QSet<QUuid>());
    door.deleteCollection(id);
};

template <typename Door>
concept HandsOutTheStore = requires(const Door &door)
{
    door.libraryStore();
};

static_assert(!TakesAway<SaveAttemptModel>, "the tray's views only add to the library");
static_assert(!TakesAway<LibraryModel>, "the shared views reach deletions only through LibraryEditing");
static_assert(TakesAway<HistoryModel>, "the library window hands the deletions to its panes");
static_assert(!HandsOutTheStore<HistoryModel>, "the windows see where files are, not the store");

} // namespace
} // namespace stashwick::test
