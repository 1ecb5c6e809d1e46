// The alert sound of the display the application runs on, and short sound files played
// through the desktop's audio output by the player it is given.
#pragma once

#include "platform/SystemSound.h"

#include <functional>

namespace stashwick {

class DesktopSound : public SystemSound {
public:
    // Starts a sound file and returns at once.
    using PlayFile = std::function<void(const QString &soundFile)>;

    explicit DesktopSound(PlayFile playFile);

    void beep() override;
    void play(const QString &soundFile) override;

private:
    PlayFile m_playFile;
};

} // namespace stashwick
