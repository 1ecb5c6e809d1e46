// The alert "Couldn't update library" that every view editing the library attaches once,
// bound to its own optional message: up exactly while the message is set (an empty text
// too), showing that sentence verbatim; "OK" or closing it clears the message, so the same
// failure can be reported again. While the model offers to write the library back over a
// file another program damaged or removed, the alert says so and offers the button; a
// write-back that fails is reported in the same alert.
#pragma once

#include "model/LibraryModel.h"
#include "model/LibraryWrites.h"
#include "views/OptionalState.h"

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

namespace stashwick {

class LibraryErrorAlert : public QDialog {
    Q_OBJECT

public:
    // Offers nothing.
    LibraryErrorAlert(OptionalState<QString> &message, QWidget *parent);
    // Offers the write-back while the model does, and asks `writes` (the same model's) for it.
    LibraryErrorAlert(OptionalState<QString> &message, QWidget *parent, LibraryModel &model, LibraryWrites &writes);

    static QString title();
    // What the alert's body reads for a message; none reads as an empty text.
    static QString body(const std::optional<QString> &message);

private:
    LibraryErrorAlert(OptionalState<QString> &message, QWidget *parent, LibraryModel *model, LibraryWrites *writes);
    void showWriteBackOffer();

    LibraryModel *m_model;
    LibraryWrites *m_writes;
    QLabel *m_body;
    QLabel *m_offer;
    QPushButton *m_writeBack;
};

} // namespace stashwick
