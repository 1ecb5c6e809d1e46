#include "platform/desktop/DesktopSound.h"

#include <QApplication>

namespace stashwick {

void DesktopSound::beep()
{
    QApplication::beep();
}

} // namespace stashwick
