// The media module's entry: the program finds it by name (kMediaModuleEntry) once it loads
// the module.
#include "viewer/MediaModule.h"
#include "viewer/media/MediaPlayer.h"
#include "viewer/media/SoundEffects.h"

extern "C" Q_DECL_EXPORT void stashwick_mediaParts(stashwick::MediaParts &parts)
{
    // The effects live as long as the parts that hold them: the program keeps those until
    // it ends.
    auto effects = std::make_shared<stashwick::SoundEffects>();
    parts.makePlayer = stashwick::MediaPlayer::factory();
    parts.playSound = [effects](const QString &soundFile) { effects->play(soundFile); };
}
