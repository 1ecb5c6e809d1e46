// What tests of the real player on the real Qt Multimedia backend share.
#pragma once

#include "tests/support/widgets/WaitUntil.h"

#include <gtest/gtest.h>

// Skips the test, saying why, when the backend cannot open the player's file here.
#define SKIP_WITHOUT_BACKEND(player)                                                                                   \
    if (!stashwick::test::waitUntil(                                                                                   \
            [&] { return (player).duration().has_value() || !(player).errorText().isEmpty(); }) ||                     \
        !(player).errorText().isEmpty())                                                                               \
    GTEST_SKIP() << "the multimedia backend cannot load a video here: " << (player).errorText().toStdString()
