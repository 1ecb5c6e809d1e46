// What each window folder can reach through the model interface it is handed, checked when
// this compiles: the tray's views write nothing to the library, the save sheet is handed
// only the writes that add, and no window gets the writable store.
#include "model/AppModel.h"
#include "model/HistoryModel.h"
#include "model/LibraryWrites.h"

#include <QSet>
#include <QUuid>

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

template <typename Door>
concept HandsOutTheStore = requires(const Door &door)
{
    door.libraryStore();
};

// Which edits a door offers, one flag an edit.
struct Reach {
    bool createCollection = false;
    bool addToCollection = false;
    bool saveTranscript = false;
    bool writeLibraryBack = false;
    bool deleteItems = false;
    bool renameCollection = false;
    bool deleteCollection = false;
    bool removeFromCollection = false;

    friend constexpr bool operator==(const Reach &, const Reach &) = default;
};

template <typename Door> constexpr Reach reachOf()
{
    return {CreatesCollections<Door>, AddsMembers<Door>,        SavesTranscripts<Door>,   WritesLibraryBack<Door>,
            DeletesItems<Door>,       RenamesCollections<Door>, DeletesCollections<Door>, TakesMembersOut<Door>};
}

constexpr Reach kNothing{};
constexpr Reach kWrites{true, true, true, true, false, false, false, false};
constexpr Reach kEveryEdit{true, true, true, true, true, true, true, true};

static_assert(reachOf<LibraryModel>() == kNothing, "the shared views reach the edits only through their own doors");
static_assert(reachOf<SaveAttemptModel>() == kNothing, "the tray's views write nothing to the library");
static_assert(reachOf<LibraryWrites>() == kWrites, "the save sheet's door adds to the library and takes nothing away");
static_assert(reachOf<LibraryEditing>() == kEveryEdit, "the viewer and the library's panes are handed every edit");
static_assert(reachOf<HistoryModel>() == kEveryEdit, "the library window hands every edit to its panes");
static_assert(reachOf<AppModel>() == kEveryEdit, "the model makes every edit");

static_assert(!HandsOutTheStore<HistoryModel>, "the windows see where files are, not the store");

} // namespace
} // namespace stashwick::test
