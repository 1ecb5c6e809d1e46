// A link to an Instagram audio page, in its canonical form: the address that the audio
// route resolves and the numeric id of the audio.
#pragma once

#include "web/WebUrl.h"

#include <QString>
#include <optional>

namespace stashwick {

class InstagramAudioLink {
public:
    // Nothing when the address is not an audio page on one of the service's web hosts.
    static std::optional<InstagramAudioLink> from(const WebUrl &address);

    const WebUrl &url() const { return m_url; }
    const QString &id() const { return m_id; }

    friend bool operator==(const InstagramAudioLink &, const InstagramAudioLink &) = default;

private:
    InstagramAudioLink(WebUrl url, QString id);

    WebUrl m_url;
    QString m_id;
};

} // namespace stashwick
