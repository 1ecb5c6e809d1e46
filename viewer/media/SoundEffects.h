// Short sound files played through the desktop's audio output.
#pragma once

#include <QHash>
#include <QString>
#include <memory>

class QSoundEffect;

namespace stashwick {

class SoundEffects {
public:
    SoundEffects();
    ~SoundEffects();

    // Starts the file and returns at once; a file that cannot be played is silent.
    void play(const QString &soundFile);

private:
    // One loaded effect per file, kept so that later plays start at once.
    QHash<QString, std::shared_ptr<QSoundEffect>> m_effects;
};

} // namespace stashwick
