// The alert "Couldn't update library" that every view editing the library attaches once,
// bound to its own optional message: up exactly while the message is set (an empty text
// too), showing that sentence verbatim; "OK" or closing it clears the message, so the same
// failure can be reported again.
#pragma once

#include "views/OptionalState.h"

#include <QDialog>
#include <QString>

class QLabel;

namespace stashwick {

class LibraryErrorAlert : public QDialog {
    Q_OBJECT

public:
    LibraryErrorAlert(OptionalState<QString> &message, QWidget *parent);

    static QString title();
    // What the alert's body reads for a message; none reads as an empty text.
    static QString body(const std::optional<QString> &message);

private:
    QLabel *m_body;
};

} // namespace stashwick
