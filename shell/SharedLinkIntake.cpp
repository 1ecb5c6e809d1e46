/*
 * Keeps one waiting flag, raised by linkShared and lowered by the first pass that finds the save
 * state not busy, so several links shared during one attempt lead to a single pass.
 */
#include "shell/SharedLinkIntake.h"

#include "model/AppModel.h"
#include "views/Presentation.h"

namespace stashwick {

SharedLinkIntake::SharedLinkIntake(AppModel &model, Presentation &presentation, QObject *parent)
    : QObject(parent), m_model(model), m_presentation(presentation)
{
    // After the change is over: an attempt is not ended inside its own step.
    connect(&m_model, &AppModel::saveStateChanged, this, &SharedLinkIntake::takeOnceFinished, Qt::QueuedConnection);
}

void SharedLinkIntake::linkShared()
{
    m_waiting = true;
    takeOnceFinished();
}

void SharedLinkIntake::takeOnceFinished()
{
    const SaveState &state = m_model.saveState();
    if (!m_waiting || state.isBusy())
        return;
    // Lowered before the model is called, so a state change from that call finds nothing waiting.
    m_waiting = false;
    const bool finished = state.is<SaveState::Saved>() || state.is<SaveState::Failed>();
    if (finished && m_model.isSaveSheetPresented() && !m_presentation.isLinkSheetPresented())
        m_model.giveWayToSharedLink();
    else
        m_model.checkShareInbox();
}

} // namespace stashwick
