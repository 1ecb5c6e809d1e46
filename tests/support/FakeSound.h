// A sound layer that counts beeps and records the files it was asked to play.
#pragma once

#include "platform/SystemSound.h"

#include <QStringList>

namespace stashwick::test {

class FakeSound : public SystemSound {
public:
    void beep() override { ++beeps; }
    void play(const QString &soundFile) override { played << soundFile; }

    int beeps = 0;
    QStringList played;
};

} // namespace stashwick::test
