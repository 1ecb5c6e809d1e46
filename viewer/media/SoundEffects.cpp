#include "viewer/media/SoundEffects.h"

#include <QSoundEffect>
#include <QUrl>

namespace stashwick {

SoundEffects::SoundEffects() = default;
SoundEffects::~SoundEffects() = default;

void SoundEffects::play(const QString &soundFile)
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
