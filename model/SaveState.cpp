/*
 * Finds the prepared save in whichever state carries one, null otherwise; the pointer aims into
 * `value`, so replacing the state invalidates it.
 */
#include "model/SaveState.h"

namespace stashwick {

const SavePipeline::Prepared *SaveState::prepared() const
{
    if (const auto *ready = get<Ready>())
        return &ready->prepared;
    if (const auto *saving = get<Saving>())
        return &saving->prepared;
    if (const auto *committing = get<Committing>())
        return &committing->prepared;
    return nullptr;
}

} // namespace stashwick
