// A link to one item of an Instagram story, in its canonical form: the address that the
// story route resolves and the numeric id that names the story item.
#pragma once

#include "web/WebUrl.h"

#include <QString>
#include <optional>

namespace stashwick {

class InstagramStoryLink {
public:
    // Nothing when the address is not a story item on one of the service's web hosts.
    static std::optional<InstagramStoryLink> from(const WebUrl &address);

    // A looser test: whether the address points into the stories area of any of the
    // service's hosts, whatever its scheme, credentials or port.
    static bool isStoryUrl(const WebUrl &address);

    const WebUrl &url() const { return m_url; }
    const QString &username() const { return m_username; } // lowercased
    const QString &id() const { return m_id; }

    friend bool operator==(const InstagramStoryLink &, const InstagramStoryLink &) = default;

private:
    InstagramStoryLink(WebUrl url, QString username, QString id);

    WebUrl m_url;
    QString m_username;
    QString m_id;
};

} // namespace stashwick
