// What the "Save from a link" sheet shows and does, by the state of the save attempt: its
// title, its close button, what opening it does to the attempt, the save button's title,
// the "Already in your Library" note and when the walking mascot sets off.
#pragma once

#include "core/SavedItem.h"
#include "menubar/TibbitClip.h"
#include "model/SaveState.h"

#include <QList>
#include <QString>
#include <optional>

namespace stashwick {

QString sheetTitle(const SaveState &state);
// "Close" while the attempt is busy, "Done" otherwise.
QString closeButtonTitle(const SaveState &state);

// What showing the sheet does to the model's attempt.
enum class SheetOpening {
    // A finished or absent attempt: end it, then wait for a link.
    DismissThenEnter,
    // The model already shows its attempt in the sheet: follow it as it is.
    Follow,
    // An attempt the model is not showing: replace it by a new entry.
    Enter,
};
SheetOpening sheetOpening(const SaveState &state, bool isSaveSheetPresented);

// "Save %lld photos", "Save %lld videos" or "Save %lld photos & videos", by the post's members.
QString photoPostSaveTitle(qsizetype total, qsizetype videos);
QString saveButtonTitle(const SavePipeline::Prepared &prepared);

// The library already holds this post saved as the kind the chosen format would make.
bool isAlreadySaved(const QList<SavedItem> &items, const SavePipeline::Prepared &prepared, SavePipeline::Format format);

// The clip the mascot's stage plays in this state; none where the state shows no mascot.
std::optional<TibbitClip> stageClip(const SaveState &state);

// The download's fraction as a whole percentage in the user's locale ("42%").
QString percentText(double fraction);

// When the walking mascot set off: reset each time the attempt turns busy, and on showing
// the sheet with a busy attempt; kept when it stops being busy.
class WalkStart {
public:
    void sheetShown(bool busy, double now);
    void busyChanged(bool busy, double now);
    const std::optional<double> &value() const { return m_start; }

private:
    std::optional<double> m_start;
    bool m_busy = false;
};

} // namespace stashwick
