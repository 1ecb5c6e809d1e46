// Ties a dialog to the state that presents it: the dialog is up exactly while the state says
// so, and a dialog the user closes (a button, Escape, the window's close) clears that state.
#pragma once

#include "views/OptionalState.h"

#include <QDialog>
#include <functional>

namespace stashwick {

struct DialogBinding {
    std::function<bool()> presented;
    // Sets the state back to "not presented" after the dialog closed itself.
    std::function<void()> dismiss;
    // Runs each time the dialog is about to appear (it resets a name field, say).
    std::function<void()> aboutToShow;
};

// `changed` is the state's change signal on `source`.
template <typename Source, typename Signal>
void bindDialog(QDialog &dialog, Source *source, Signal changed, DialogBinding binding)
{
    const auto follow = [&dialog, binding] {
        if (binding.presented() && !dialog.isVisible()) {
            if (binding.aboutToShow)
                binding.aboutToShow();
            dialog.open();
        } else if (!binding.presented() && dialog.isVisible()) {
            // hide() closes without finishing, so the state is not written back.
            dialog.hide();
        }
    };
    QObject::connect(source, changed, &dialog, follow);
    QObject::connect(&dialog, &QDialog::finished, &dialog, [binding] { binding.dismiss(); });
    follow();
}

template <typename T> void bindDialog(QDialog &dialog, OptionalState<T> &state, std::function<void()> aboutToShow = {})
{
    bindDialog(dialog, &state, &StateSignals::changed,
               {[&state] { return state.isSet(); }, [&state] { state.clear(); }, std::move(aboutToShow)});
}

} // namespace stashwick
