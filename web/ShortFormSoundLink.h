// A link to a sound page of the short-form video service, in its canonical form: the page
// address that the sound-page capture loads and the numeric id of the sound.
#pragma once

#include "web/WebUrl.h"

#include <QString>
#include <optional>

namespace stashwick {

class ShortFormSoundLink {
public:
    // Nothing when the address is not a sound page on the service's domain or a host
    // under it.
    static std::optional<ShortFormSoundLink> from(const WebUrl &address);

    const WebUrl &url() const { return m_url; }
    const QString &id() const { return m_id; }

    friend bool operator==(const ShortFormSoundLink &, const ShortFormSoundLink &) = default;

private:
    ShortFormSoundLink(WebUrl url, QString id);

    WebUrl m_url;
    QString m_id;
};

} // namespace stashwick
