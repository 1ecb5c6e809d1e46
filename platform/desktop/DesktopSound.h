// The alert sound of the display the application runs on.
#pragma once

#include "platform/SystemSound.h"

namespace stashwick {

class DesktopSound : public SystemSound {
public:
    void beep() override;
};

} // namespace stashwick
