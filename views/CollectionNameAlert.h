// The one alert in which a collection name is typed, for a new collection or a new name. Its
// confirm button is enabled only for a name the library accepts (1 to 80 characters after
// trimming); the alert shows that rule all the time, not only after a failure.
//
// Confirming calls `save` with the name as typed before the alert closes, so the owner reads
// the collection or items it acts on while its state still holds them (closing clears that
// state); `save` must take them at once and return the running edit. A failed edit reaches
// `failed` as one sentence for the owner's library error alert.
#pragma once

#include <QCoroTask>
#include <QDialog>
#include <QString>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace stashwick {

class CollectionNameAlert : public QDialog {
    Q_OBJECT

public:
    using Save = std::function<QCoro::Task<>(const QString &name)>;
    using Failed = std::function<void(const QString &message)>;

    struct Setup {
        QString title;
        QString confirm;
        // The name put into the field each time the alert appears.
        std::function<QString()> initial;
        Save save;
        Failed failed;
    };

    CollectionNameAlert(Setup setup, QWidget *parent);

    static QString ruleMessage();
    // Whether the confirm button takes this name.
    static bool canConfirm(const QString &name);

    // Fills the field with the initial name; the presenting state calls it on each showing.
    void resetName();

private:
    void confirm();

    const Setup m_setup;
    QLineEdit *m_name;
    QPushButton *m_confirm;
};

} // namespace stashwick
