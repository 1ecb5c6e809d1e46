#include "shell/ShortcutRecorder.h"

#include <QKeyEvent>

#include <utility>

namespace stashwick {

ShortcutRecorder::ShortcutRecorder(const QKeySequence &shortcut, QWidget *parent)
    : QKeySequenceEdit(shortcut, parent), m_kept(shortcut)
{
    connect(this, &QKeySequenceEdit::editingFinished, this, &ShortcutRecorder::finish);
}

void ShortcutRecorder::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Losing the focus ends the recording, as leaving by a click elsewhere does.
        clearFocus();
        return;
    }
    m_pressed = true;
    QKeySequenceEdit::keyPressEvent(event);
}

void ShortcutRecorder::finish()
{
    const QKeySequence typed = keySequence();
    const bool pressed = std::exchange(m_pressed, false);
    // Keys that made no whole combination (a modifier alone) leave the shortcut as it was; an
    // empty field without a key pressed was emptied with the clear button.
    if (typed.isEmpty() && pressed) {
        setKeySequence(m_kept);
        return;
    }
    // One combination only: the field would otherwise take up to four in a row.
    const QKeySequence shortcut = typed.isEmpty() ? QKeySequence() : QKeySequence(typed[0]);
    setKeySequence(shortcut);
    if (shortcut == m_kept)
        return;
    m_kept = shortcut;
    emit chosen(shortcut);
}

} // namespace stashwick
