/*
 * Checks that reserved locales are written to the preferences file in the order they were first
 * reserved, without duplicates, so that a second store opened on the same file reads them back.
 */
#include "tests/support/TempDir.h"
#include "viewer/speech/ModelReservations.h"
#include "viewer/speech/Transcriber.h"

#include <gtest/gtest.h>

using namespace stashwick;
using namespace stashwick::test;

namespace {

TEST(ModelReservations, KeepTheOrderOfReservingAndOutliveTheProcess)
{
    TempDir dir;
    const QString file = dir.filePath("preferences.json");
    {
        PreferencesStore preferences(file);
        ModelReservations reservations(preferences, 2);
        reservations.reserve("en-US");
        reservations.reserve("de-DE");
        reservations.reserve("en-US");
        EXPECT_EQ(reservations.locales(), (QStringList{"en-US", "de-DE"}));
        // fr-FR was never reserved, so releasing it must change nothing; releasing en-US then
        // leaves de-DE alone for the reopened store.
        reservations.release("fr-FR");
        reservations.release("en-US");
    }
    PreferencesStore reopened(file);
    EXPECT_EQ(ModelReservations(reopened, 2).locales(), QStringList{"de-DE"});
}

TEST(ModelReservations, StartEmpty)
{
    TempDir dir;
    PreferencesStore preferences(dir.filePath("preferences.json"));
    EXPECT_TRUE(ModelReservations(preferences, 4).locales().isEmpty());
}

} // namespace
