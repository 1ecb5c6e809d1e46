// A link to a sound page of the short-form video service, in its canonical form: the page
// address that the sound-page capture loads and the numeric id of the sound.
#pragma once

#include "links/ResolvedMedia.h"
#include "links/WebUrl.h"

#include <QByteArray>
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

    // The browser-like fields of the sound-page capture: its web view's user agent, and the
    // download header fields of the resolved sound.
    static const HeaderMap &downloadHeaders();
    // The reply body of a captured sound-detail request for this sound (the message is the
    // JSON text {"url": ..., "body": ...} that the page script posts), or nothing.
    std::optional<QByteArray> reply(const QString &captureMessage) const;
    // The sound described by a sound-detail reply; throws LinkVideoError.
    ResolvedLinkAudio audio(const QByteArray &musicDetail) const;

    friend bool operator==(const ShortFormSoundLink &, const ShortFormSoundLink &) = default;

private:
    ShortFormSoundLink(WebUrl url, QString id);

    WebUrl m_url;
    QString m_id;
};

} // namespace stashwick
