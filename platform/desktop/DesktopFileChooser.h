// The file chooser as a modal Qt file dialog over the active window.
#pragma once

#include "platform/FileChooser.h"

#include <QStringList>

namespace stashwick {

class DesktopFileChooser : public FileChooser {
public:
    std::optional<QString> chooseMediaFile() override;

    // The name patterns of every video and audio type the desktop knows ("*.mp4", "*.m4a", ...).
    static QStringList mediaPatterns();
    // Where the chooser opens: the user's videos folder, or the home folder when there is none.
    static QString startFolder();
};

} // namespace stashwick
