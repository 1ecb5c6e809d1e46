// A key combination that works in every program. Not every desktop allows one: an X11 display
// lets a program grab the keys, a Wayland session only binds one through the desktop portal,
// and only where the portal offers global shortcuts. Where the desktop takes its time to bind
// (the portal may ask the user first), the status follows its answer.
#pragma once

#include <QKeySequence>
#include <QObject>
#include <functional>

namespace stashwick {

class GlobalShortcut : public QObject {
    Q_OBJECT

public:
    // What became of the combination last asked for.
    enum class State {
        Off,     // none asked for, or cleared
        Waiting, // asked for; the desktop has not answered yet
        Bound,   // the desktop reports each use
        Failed,  // the desktop did not bind it; `problem` says why
    };
    struct Status {
        State state = State::Off;
        QString problem;
        // The combination as the desktop describes it, where the desktop chose it.
        QString boundAs;
        friend bool operator==(const Status &, const Status &) = default;
    };

    // Called for a use, with the activation token the desktop gave with it (empty for none): a
    // window the use brings up comes forward with it on a desktop that asks for one.
    using Handler = std::function<void(const QString &activationToken)>;

    using QObject::QObject;
    ~GlobalShortcut() override = default;

    // Whether this desktop lets the program have a combination at all.
    virtual bool isAvailable() const = 0;
    // Replaces any earlier combination; false when it cannot be had at once (taken by another
    // program, or a key this desktop does not have). An empty sequence only releases. The
    // status tells what became of it, also later.
    virtual bool setShortcut(const QKeySequence &combination) = 0;
    // Called once each time the user lets go of the combination, however long it was held.
    virtual void setHandler(Handler handler) = 0;

    Status status() const { return m_status; }

signals:
    void statusChanged();

protected:
    void setStatus(const Status &status)
    {
        if (status == m_status)
            return;
        m_status = status;
        emit statusChanged();
    }

private:
    Status m_status;
};

} // namespace stashwick
