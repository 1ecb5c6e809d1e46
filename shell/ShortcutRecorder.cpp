#include "shell/ShortcutRecorder.h"

#include <QKeyEvent>

namespace stashwick {

void ShortcutRecorder::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Losing the focus ends the recording with what was typed before, as leaving by a
        // click elsewhere does.
        clearFocus();
        return;
    }
    QKeySequenceEdit::keyPressEvent(event);
}

} // namespace stashwick
