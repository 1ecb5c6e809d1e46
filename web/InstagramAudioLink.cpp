/*
 * Recognises addresses whose path is exactly reels, audio and a numeric id, and rebuilds them on
 * one fixed host.
 */
#include "web/InstagramAudioLink.h"

#include "web/LinkPieces.h"
#include "web/ServiceHosts.h"

namespace stashwick {

InstagramAudioLink::InstagramAudioLink(WebUrl url, QString id) : m_url(std::move(url)), m_id(std::move(id)) {}

std::optional<InstagramAudioLink> InstagramAudioLink::from(const WebUrl &address)
{
    const auto webPieces = PhotoService::webPathPieces(address);
    if (!webPieces)
        return std::nullopt;
    const QStringList &pieces = *webPieces;
    if (pieces.size() != 3 || pieces[0] != u"reels" || pieces[1] != u"audio" || !isNumericId(pieces[2]))
        return std::nullopt;
    // Only the id is carried over from the input, so its own host and any query or fragment are
    // left behind.
    const auto url = WebUrl::parse(QStringLiteral("https://") + ServiceHosts::kInstagramWww.toString() +
                                   QStringLiteral("/reels/audio/") + pieces[2] + u'/');
    return InstagramAudioLink(*url, pieces[2]);
}

} // namespace stashwick
