// The desktop's alert sound, played when a key press does nothing, and short sounds of the
// program's own.
#pragma once

#include <QString>

namespace stashwick {

class SystemSound {
public:
    virtual ~SystemSound() = default;
    virtual void beep() = 0;
    // Starts a short sound file and returns at once; a file that cannot be played is silent.
    virtual void play(const QString &soundFile) = 0;
};

} // namespace stashwick
