/*
 * Drives one ItemGridModel through a series of row sets and checks it after each. visibleRows
 * turns a library, scope, order and search into rows, setRows installs them, and the count and
 * display texts are read back. The model and the key cache live across the steps, so each step
 * tests the change from the one before and their order matters. What ModelFaults gathered on the
 * way is compared with an empty list at the end.
 */
#include "library/GridRules.h"
#include "library/ItemGridModel.h"
#include "library/ItemKeyCache.h"
#include "library/TileText.h"

#include "tests/library/LibrarySeed.h"
#include "tests/library/ModelFaults.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

namespace stashwick::test {
namespace {

// The grid's model through the changes a window makes of it: a library that grows and
// shrinks, searches that narrow it to some rows or none, another order, another filter.
TEST(ItemGridModel, KeepsToQtsModelRulesThroughEveryChangeOfRows)
{
    const LibrarySnapshot none;
    const LibrarySnapshot many{.items = manyItems(12)};
    const LibrarySnapshot few{.items = many.items.mid(0, 3)};
    struct Step {
        const char *name;
        // Held by reference, so the snapshots above must outlive the steps.
        const LibrarySnapshot &library;
        GridScope scope;
        QString sort;
        QString search;
    };
    const Step steps[] = {
        {"empty library", none, GridScope{}, "newest", ""},
        {"loaded", many, GridScope{}, "newest", ""},
        {"another order", many, GridScope{}, "largest", ""},
        {"photos only", many, GridScope::library(LibraryFilter::Photos), "newest", ""},
        {"a search that matches nothing", many, GridScope{}, "newest", "no such words at all"},
        {"items removed", few, GridScope{}, "oldest", ""},
        {"the same rows again", few, GridScope{}, "oldest", ""},
        {"emptied", none, GridScope{}, "newest", ""},
    };

    ModelFaults faults;
    ItemGridModel model;
    // Watching starts before the first setRows, so that the change from a fresh model counts too.
    faults.watch(&model);
    ItemKeyCache keys;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        model.setRows(visibleRows(step.scope, step.library, step.sort, step.search, keys));
        ASSERT_EQ(model.rowCount(), model.rows().size());
        for (int row = 0; row < model.rowCount(); ++row)
            EXPECT_EQ(model.data(model.index(row), Qt::DisplayRole).toString(), tileTitle(model.item(row)).text);
        // Rows run from 0 to rowCount() - 1, so this index is one past the end; in an empty model
        // it is row 0.
        EXPECT_FALSE(model.data(model.index(model.rowCount()), Qt::DisplayRole).isValid());
    }
    EXPECT_EQ(faults.found(), QStringList());
}

} // namespace
} // namespace stashwick::test
