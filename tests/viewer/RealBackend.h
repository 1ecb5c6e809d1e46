// What tests of the real player on the real Qt Multimedia backend share.
#pragma once

#include "tests/support/widgets/WaitUntil.h"
#include "viewer/Player.h"

#include <gtest/gtest.h>

namespace stashwick::test {

// Whether the backend has loaded the player's file; says why not when it cannot. A test that
// cannot load its video fails: the program it tests cannot play it either.
inline testing::AssertionResult loadsMedia(const Player &player)
{
    if (!waitUntil([&] { return player.duration().has_value() || !player.errorText().isEmpty(); }))
        return testing::AssertionFailure() << "the multimedia backend did not load the video in time";
    if (!player.errorText().isEmpty())
        return testing::AssertionFailure()
               << "the multimedia backend cannot load the video: " << player.errorText().toStdString();
    return testing::AssertionSuccess();
}

} // namespace stashwick::test
