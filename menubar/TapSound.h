// The click of the sheet's mascot: "tibbit-tap.wav" among the program's resources, looked
// up once at the first click; when it is missing, clicks stay silent.
#pragma once

#include "platform/ResourceLocator.h"
#include "platform/SystemSound.h"

#include <optional>

namespace stashwick {

class TapSound {
public:
    TapSound(SystemSound &sound, ResourceLocator resources);

    void play();

private:
    SystemSound &m_sound;
    const ResourceLocator m_resources;
    // Set at the first play: the file, or an empty text when there is none.
    std::optional<QString> m_file;
};

} // namespace stashwick
