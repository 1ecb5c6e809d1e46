// A file chooser that answers with the file a test chose, or cancels, and counts its showings.
#pragma once

#include "platform/FileChooser.h"

namespace stashwick::test {

class FakeFileChooser : public FileChooser {
public:
    std::optional<QString> chooseMediaFile() override
    {
        ++showings;
        return answer;
    }

    std::optional<QString> answer;
    int showings = 0;
};

} // namespace stashwick::test
