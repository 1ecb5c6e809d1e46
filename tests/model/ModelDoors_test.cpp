// What each window folder can reach through the model interface it is handed, checked when
// this compiles: the tray's views write nothing to the library, and the save sheet is handed
// only the writes that add.
#include "model/AppModel.h"
#include "model/HistoryModel.h"
#include "model/LibraryWrites.h"

#include <QSet>
#include <QUuid>
#include <array>

namespace stashwick::test {
namespace {

// Each library edit on its own: a door is checked for every one of them.
template <typename Door>
concept CreatesCollections = requires(Door &door)
{
    door.createCollection(QString(), QSet<QUuid>());
};
template <typename Door>
concept AddsMembers = requires(Door &door, QUuid id)
{
    door.addToCollection(QSet<QUuid>(), id);
};
template <typename Door>
concept SavesTranscripts = requires(Door &door, QUuid id)
{
    door.saveTranscript(Transcript(), id);
};
template <typename Door>
concept WritesLibraryBack = requires(Door &door)
{
    door.writeLibraryBack();
};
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

// Which of the four writes that add, and which of the four edits that take away, a door
// offers: one flag an edit, so a door with only some of a group differs from both answers.
struct Reach {
    std::array<bool, 4> writes;
    std::array<bool, 4> takesAway;

    friend constexpr bool operator==(const Reach &, const Reach &) = default;
};

template <typename Door> constexpr Reach reachOf()
{
    return {{CreatesCollections<Door>, AddsMembers<Door>, SavesTranscripts<Door>, WritesLibraryBack<Door>},
            {DeletesItems<Door>, RenamesCollections<Door>, DeletesCollections<Door>, TakesMembersOut<Door>}};
}

constexpr std::array kNone{false, false, false, false};
constexpr std::array kAll{true, true, true, true};

static_assert(reachOf<LibraryModel>() == Reach{kNone, kNone},
              "the shared views reach the edits through their own doors");
static_assert(reachOf<SaveAttemptModel>() == Reach{kNone, kNone}, "the tray's views write nothing to the library");
static_assert(reachOf<LibraryWrites>() == Reach{kAll, kNone}, "the save sheet's door adds and takes nothing away");
static_assert(reachOf<LibraryEditing>() == Reach{kAll, kAll},
              "the viewer and the library's panes are handed every edit");
static_assert(reachOf<HistoryModel>() == Reach{kAll, kAll}, "the library window hands every edit to its panes");
static_assert(reachOf<AppModel>() == Reach{kAll, kAll}, "the model makes every edit");

// The doors do not even name the store (ModelDoorsStore_test.cpp); the model keeps its own
// accessor to itself.
template <typename Model>
concept HandsOutTheStore = requires(const Model &model)
{
    model.libraryStoreToEdit();
};
static_assert(!HandsOutTheStore<AppModel>, "only the tests reach the store behind the model");

} // namespace
} // namespace stashwick::test
