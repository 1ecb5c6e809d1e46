// What the desktop tells over D-Bus that the workspace passes on: the screens sleeping and
// waking (logind's PrepareForSleep, the screen saver's ActiveChanged) and the desktop's
// animation setting (the settings portal's org.gnome.desktop.interface enable-animations,
// read once and then followed). Without those services nothing is reported and motion stays on.
#pragma once

#include <QDBusVariant>
#include <QObject>

#include <functional>

namespace stashwick {

class DesktopSignals : public QObject {
    Q_OBJECT

public:
    DesktopSignals();

    bool reducesMotion() const { return m_reducesMotion; }
    void setScreenHandler(std::function<void(bool asleep)> handler) { m_screenHandler = std::move(handler); }

private slots:
    void prepareForSleep(bool sleeping);
    void screenSaverActive(bool active);
    void settingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    void readAnimationSetting();
    void takeAnimationSetting(const QVariant &value);

    std::function<void(bool)> m_screenHandler;
    bool m_reducesMotion = false;
};

} // namespace stashwick
