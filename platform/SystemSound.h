// The desktop's alert sound, played when a key press does nothing.
#pragma once

namespace stashwick {

class SystemSound {
public:
    virtual ~SystemSound() = default;
    virtual void beep() = 0;
};

} // namespace stashwick
