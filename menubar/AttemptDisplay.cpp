/*
 * Maps the save state to the values that the views draw, without touching a widget or the model.
 * stepDisplay() picks the step and its rows, handing the download case to savingDisplay(), and
 * attemptDisplay() adds the title for whichever state it was.
 */
#include "menubar/AttemptDisplay.h"

#include "menubar/SheetRules.h"

namespace stashwick {

namespace {

using R = AttemptRow;

AttemptDisplay savingDisplay(const SaveState::Saving &saving, bool hasMeter)
{
    std::vector<AttemptRow> rows{R::Prepared, R::Progress, R::SavingRow};
    // A photo set's members come one by one: a byte count of the whole would mislead.
    if (hasMeter && !saving.prepared.photos())
        rows.insert(rows.end() - 1, R::Transfer);
    return {.step = AttemptStep::Saving,
            .rows = std::move(rows),
            .prepared = saving.prepared,
            .fraction = saving.fraction,
            .percent = saving.fraction ? std::optional(percentText(*saving.fraction)) : std::nullopt,
            .canCancel = true};
}

AttemptDisplay stepDisplay(const SaveState &state, bool hasMeter)
{
    if (state.is<SaveState::Resolving>())
        return {.step = AttemptStep::Finding, .rows = {R::Finding}};
    if (state.is<SaveState::Importing>())
        return {.step = AttemptStep::Adding, .rows = {R::Adding}};
    if (const auto *ready = state.get<SaveState::Ready>())
        return {.step = AttemptStep::Ready, .rows = {R::Prepared, R::SaveButton}, .prepared = ready->prepared};
    if (const auto *saving = state.get<SaveState::Saving>())
        return savingDisplay(*saving, hasMeter);
    // The bar stays full during the commit. With no SavingRow listed and canCancel left false, the
    // percentage and "Cancel" disappear.
    if (const auto *committing = state.get<SaveState::Committing>())
        return {.step = AttemptStep::Committing,
                .rows = {R::Prepared, R::Progress},
                .prepared = committing->prepared,
                .fraction = 1.0};
    if (const auto *saved = state.get<SaveState::Saved>())
        return {.step = AttemptStep::Saved, .rows = {R::Saved, R::SavedButtons}, .saved = saved->item};
    if (const auto *failed = state.get<SaveState::Failed>())
        return {.step = AttemptStep::Failed,
                .rows = {R::Failure, R::FailedButtons},
                .failure = failed->message,
                .retry = failed->retry};
    // A state not matched above gives step None and no rows, which leaves the panel's card empty.
    return {};
}

} // namespace

AttemptDisplay attemptDisplay(const SaveState &state, bool hasMeter)
{
    AttemptDisplay shown = stepDisplay(state, hasMeter);
    shown.title = sheetTitle(state);
    return shown;
}

} // namespace stashwick
