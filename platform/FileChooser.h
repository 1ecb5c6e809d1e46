// The desktop's file chooser, as the program uses it: asking for one video or sound file to
// import.
#pragma once

#include <QString>
#include <optional>

namespace stashwick {

class FileChooser {
public:
    virtual ~FileChooser() = default;
    // Runs until the user answers; offers only video and sound files, one choice and no
    // folders. None when the user cancels.
    virtual std::optional<QString> chooseMediaFile() = 0;
};

} // namespace stashwick
