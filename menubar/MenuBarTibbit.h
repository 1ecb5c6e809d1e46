// The mascot of the tray icon. For now it only holds the mood it starts in; its frames and
// their animation along the save's state come with the tray panel.
#pragma once

#include <QObject>

namespace stashwick {

class MenuBarTibbit : public QObject {
    Q_OBJECT

public:
    enum class Mood { Resting };

    using QObject::QObject;

    Mood mood() const { return m_mood; }

private:
    Mood m_mood = Mood::Resting;
};

} // namespace stashwick
