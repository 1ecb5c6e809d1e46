// The viewer says once in a run, not for every item, that media plays without sound because
// the computer has no sound output: the first player view that plays silently shows it.
#pragma once

#include <QCoreApplication>
#include <QString>
#include <utility>

namespace stashwick {

class SoundOutputNotice {
    Q_DECLARE_TR_FUNCTIONS(SoundOutputNotice)

public:
    static QString text() { return tr("No sound output was found: playing without sound."); }

    // The one of this program run.
    static SoundOutputNotice &ofThisRun()
    {
        static SoundOutputNotice notice;
        return notice;
    }

    // True the first time only: that caller says it.
    bool take() { return !std::exchange(m_said, true); }

private:
    bool m_said = false;
};

} // namespace stashwick
