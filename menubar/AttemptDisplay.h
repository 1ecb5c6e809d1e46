// What the save attempt shows in one state, as plain values that the panel's attempt card and
// the save sheet both draw. Each keeps its widgets while the step stays the same; a new value
// within a step only moves the bar, the percentage and the transfer line.
#pragma once

#include "core/SavedItem.h"
#include "core/SourceLink.h"
#include "model/SaveState.h"

#include <QString>

#include <optional>
#include <vector>

namespace stashwick {

enum class AttemptStep { None, Finding, Adding, Ready, Saving, Committing, Saved, Failed };

// The panel card's rows.
enum class AttemptRow {
    Finding,  // spinner with "Finding media…"
    Adding,   // spinner with "Adding…"
    Prepared, // the prepared post
    SaveButton,
    Progress,      // the progress bar
    Transfer,      // the transfer line
    SavingRow,     // "Saving…", the percentage, "Cancel"
    Saved,         // the saved item in full
    SavedButtons,  // "Show in Folder", "Open", "Done"
    Failure,       // the message with its warning symbol
    FailedButtons, // "Try Again" when there is a link to retry, "Done"
};

struct AttemptDisplay {
    AttemptStep step = AttemptStep::None;
    // The panel card's rows, top to bottom.
    std::vector<AttemptRow> rows;
    // What the attempt is doing, in a few words: the sheet's title and the spinner's text.
    QString title;
    // The post being prepared, saved or committed; its cover is fetched once per post.
    std::optional<SavePipeline::Prepared> prepared;
    // The bar's fraction: none before the first progress report draws a running bar.
    std::optional<double> fraction;
    // The fraction as a whole percentage, once a download has reported one.
    std::optional<QString> percent;
    // "Cancel" stops a download; a commit cannot be stopped.
    bool canCancel = false;
    std::optional<SavedItem> saved;
    std::optional<QString> failure;
    // The link "Try Again" saves anew; none hides the button.
    std::optional<SourceLink> retry;
};

// `hasMeter` says whether the model has a transfer meter for the download.
AttemptDisplay attemptDisplay(const SaveState &state, bool hasMeter);

} // namespace stashwick
