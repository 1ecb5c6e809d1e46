// The field that records the save shortcut. It keeps the shortcut it has until a whole new
// combination is pressed, or until the clear button takes it away: a person who presses only
// a modifier and then thinks better of it (Escape, a click elsewhere, closing the window: each
// ends the recording as the field loses the focus) finds the shortcut they had. Escape leaves the recording rather than
// being recorded itself (Escape is no shortcut another program lets go of).
#pragma once

#include <QKeySequenceEdit>

namespace stashwick {

class ShortcutRecorder : public QKeySequenceEdit {
    Q_OBJECT

public:
    explicit ShortcutRecorder(const QKeySequence &shortcut, QWidget *parent = nullptr);

signals:
    // The user chose a shortcut: one new combination, or none with the clear button.
    void chosen(const QKeySequence &shortcut);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void finish();

    QKeySequence m_kept;
    // Keys were pressed since the recording began; the field then shows what they make so far.
    bool m_pressed = false;
};

} // namespace stashwick
