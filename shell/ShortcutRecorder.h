// The field that records the save shortcut. Escape is how people leave a field: here it leaves
// the recording and keeps the combination the field shows, rather than being recorded itself
// (Escape is no shortcut another program lets go of).
#pragma once

#include <QKeySequenceEdit>

namespace stashwick {

class ShortcutRecorder : public QKeySequenceEdit {
    Q_OBJECT

public:
    using QKeySequenceEdit::QKeySequenceEdit;

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

} // namespace stashwick
