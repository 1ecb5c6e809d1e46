#include "web/ShortFormSoundLink.h"

#include "web/LinkPieces.h"
#include "web/ServiceHosts.h"

namespace stashwick {

ShortFormSoundLink::ShortFormSoundLink(WebUrl url, QString id) : m_url(std::move(url)), m_id(std::move(id)) {}

std::optional<ShortFormSoundLink> ShortFormSoundLink::from(const WebUrl &address)
{
    if (!hasPlainWebAuthority(address) || !address.host() || !ShortFormService::isServiceHost(address.lowercaseHost()))
        return std::nullopt;
    // The slug stays percent-encoded, so the canonical address keeps it exactly as given.
    const QStringList pieces = pathPieces(address.path());
    if (pieces.size() != 2 || pieces[0] != u"music")
        return std::nullopt;
    const QString &slug = pieces[1];
    const QStringList words = slug.split(u'-', Qt::SkipEmptyParts);
    const QString id = words.isEmpty() ? QString() : words.last();
    if (!isNumericId(id))
        return std::nullopt;
    const auto url = WebUrl::parse(QStringLiteral("https://") + ServiceHosts::kShortFormWww.toString() +
                                   QStringLiteral("/music/") + slug);
    if (!url)
        return std::nullopt;
    return ShortFormSoundLink(*url, id);
}

} // namespace stashwick
