// One resolved item of an Instagram story: the link it came from, whether it is a photo or
// a video, and the address and file name of its media.
#pragma once

#include "web/InstagramStoryLink.h"
#include "web/WebUrl.h"

#include <QString>
#include <optional>

namespace stashwick {

struct ResolvedLinkStory {
    enum class Kind { Photo, Video };

    InstagramStoryLink source;
    Kind kind;
    WebUrl mediaURL;
    QString filename;

    // "public.jpeg" for a photo, "public.mpeg-4" for a video.
    QString contentType() const;

    // "photo" or "video", exactly; nothing for any other text.
    static std::optional<Kind> kindFromRawValue(const QString &text);
    static QString rawValue(Kind kind);
};

} // namespace stashwick
