#include "platform/desktop/DesktopSound.h"

#include <QApplication>
#include <QSoundEffect>
#include <QUrl>

namespace stashwick {

DesktopSound::DesktopSound() = default;
DesktopSound::~DesktopSound() = default;

void DesktopSound::beep()
{
    QApplication::beep();
}

void DesktopSound::play(const QString &soundFile)
{
    std::shared_ptr<QSoundEffect> &effect = m_effects[soundFile];
    if (!effect) {
        effect = std::make_shared<QSoundEffect>();
        effect->setSource(QUrl::fromLocalFile(soundFile));
    }
    // A file still loading plays once it is ready; one that fails to load stays silent.
    effect->play();
}

} // namespace stashwick
