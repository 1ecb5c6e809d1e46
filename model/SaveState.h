// The save attempt on show, one state at a time: what the save sheet, the menu-bar panel
// and the mascot follow.
#pragma once

#include "core/SavedItem.h"
#include "core/SourceLink.h"
#include "pipeline/SavePipeline.h"

#include <QString>
#include <optional>
#include <variant>

namespace stashwick {

struct SaveState {
    // No attempt on show.
    struct Idle {};
    // The save sheet waits for a link; the message says why the last text was refused.
    struct Entering {
        std::optional<QString> message;
    };
    // The link is being resolved.
    struct Resolving {};
    // Resolved; waits for the user or the automatic save.
    struct Ready {
        SavePipeline::Prepared prepared;
    };
    // Downloading; no fraction before the first progress report.
    struct Saving {
        SavePipeline::Prepared prepared;
        std::optional<double> fraction;
    };
    // The download is being moved into the library; nothing may interrupt it.
    struct Committing {
        SavePipeline::Prepared prepared;
    };
    // The item is in the library, new or already there.
    struct Saved {
        SavedItem item;
    };
    // One sentence for the user, and the link to try again when there is one.
    struct Failed {
        QString message;
        std::optional<SourceLink> retry;
    };
    // A local file is being imported.
    struct Importing {};

    using Storage = std::variant<Idle, Entering, Resolving, Ready, Saving, Committing, Saved, Failed, Importing>;
    Storage value;

    template <typename T> bool is() const { return std::holds_alternative<T>(value); }
    template <typename T> const T *get() const { return std::get_if<T>(&value); }

    // A busy attempt refuses a new one; only a new link or entry may interrupt it.
    bool isBusy() const { return is<Saving>() || is<Committing>() || is<Resolving>() || is<Importing>(); }
    // The prepared save of a ready, saving or committing attempt.
    const SavePipeline::Prepared *prepared() const;
};

} // namespace stashwick
