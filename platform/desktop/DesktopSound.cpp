/*
 * Beeps through Qt and passes sound files to the callable given at construction, which must not be
 * empty.
 */
#include "platform/desktop/DesktopSound.h"

#include <QApplication>

namespace stashwick {

DesktopSound::DesktopSound(PlayFile playFile) : m_playFile(std::move(playFile)) {}

void DesktopSound::beep()
{
    QApplication::beep();
}

void DesktopSound::play(const QString &soundFile)
{
    m_playFile(soundFile);
}

} // namespace stashwick
