// Takes the links the share command hands over to the running program. A finished attempt
// held for a look (saved or failed, with the panel closed) would keep a shared link in the
// inbox, out of sight, until someone opened the panel and pressed Done: the shared link goes
// first, and the finished attempt, already in the library and the history, gives way. An
// attempt still running is let finish; one the user is working on in the library window's
// "Save from a link" sheet keeps the link waiting until the sheet is done.
#pragma once

#include <QObject>

namespace stashwick {

class AppModel;
class Presentation;

class SharedLinkIntake : public QObject {
    Q_OBJECT

public:
    SharedLinkIntake(AppModel &model, Presentation &presentation, QObject *parent = nullptr);

    // The share command put a link into the inbox.
    void linkShared();

private:
    void takeOnceFinished();

    AppModel &m_model;
    Presentation &m_presentation;
    // A shared link waits for the running attempt to end.
    bool m_waiting = false;
};

} // namespace stashwick
