// The sound page of a ShortFormSoundLink as the sound-page capture meets it: the browser-like
// fields it is loaded and downloaded with, which captured reply belongs to the link, and what
// sound that reply describes.
#pragma once

#include "net/ResolvedMedia.h"
#include "web/ShortFormSoundLink.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace stashwick {

class ShortFormSoundPage {
public:
    explicit ShortFormSoundPage(ShortFormSoundLink link) : m_link(std::move(link)) {}

    const ShortFormSoundLink &link() const { return m_link; }

    // The browser-like fields of the sound-page capture: its web view's user agent, and the
    // download header fields of the resolved sound.
    static const HeaderMap &downloadHeaders();
    // The reply body of a captured sound-detail request for this sound (the message is the
    // JSON text {"url": ..., "body": ...} that the page script posts), or nothing.
    std::optional<QByteArray> reply(const QString &captureMessage) const;
    // The sound described by a sound-detail reply; throws LinkVideoError.
    ResolvedLinkAudio audio(const QByteArray &musicDetail) const;

private:
    ShortFormSoundLink m_link;
};

} // namespace stashwick
