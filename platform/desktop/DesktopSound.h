// The alert sound of the display the application runs on, and short sound files played
// through the desktop's audio output.
#pragma once

#include "platform/SystemSound.h"

#include <QHash>
#include <memory>

class QSoundEffect;

namespace stashwick {

class DesktopSound : public SystemSound {
public:
    DesktopSound();
    ~DesktopSound() override;

    void beep() override;
    void play(const QString &soundFile) override;

private:
    // One loaded effect per file, kept so that later plays start at once.
    QHash<QString, std::shared_ptr<QSoundEffect>> m_effects;
};

} // namespace stashwick
