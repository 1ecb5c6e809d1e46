/*
 * Plays the tap sound through the system, looking its file up on the first call.
 */
#include "menubar/TapSound.h"

#include "menubar/TibbitSheet.h"

#include <QFileInfo>

namespace stashwick {

TapSound::TapSound(SystemSound &sound, ResourceLocator resources) : m_sound(sound), m_resources(std::move(resources)) {}

void TapSound::play()
{
    if (!m_file) {
        const QString path = m_resources.path(tibbit::kTapSoundFileName);
        // An empty text records a failed lookup, so later clicks do not search again.
        m_file = QFileInfo(path).isFile() ? path : QString();
    }
    if (!m_file->isEmpty())
        m_sound.play(*m_file);
}

} // namespace stashwick
