// Catches the LinkVideoError that an action throws, so that tables of cases can compare it.
#pragma once

#include "net/LinkVideoError.h"

#include <functional>
#include <optional>

namespace stashwick {

// The error the action threw, or nothing when it succeeded; other exceptions pass.
inline std::optional<LinkVideoError> errorOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const LinkVideoError &error) {
        return error;
    }
    return std::nullopt;
}

} // namespace stashwick
