/*
 * Recognises story addresses at two levels of strictness. from() demands exactly stories, a
 * username and a numeric id, then rebuilds the address from those pieces; isStoryUrl() looks only
 * at the host and the first path piece.
 */
#include "web/InstagramStoryLink.h"

#include "web/LinkPieces.h"
#include "web/ServiceHosts.h"

namespace stashwick {
namespace {

// Accepts 1 to 30 ASCII letters, digits, underscores or dots. The word "highlights" fits these
// rules too, so from() has to exclude it separately.
bool isUsername(QStringView text)
{
    if (text.isEmpty() || text.size() > 30)
        return false;
    for (QChar c : text)
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
              c == u'.'))
            return false;
    return true;
}

} // namespace

InstagramStoryLink::InstagramStoryLink(WebUrl url, QString username, QString id)
    : m_url(std::move(url)), m_username(std::move(username)), m_id(std::move(id))
{
}

std::optional<InstagramStoryLink> InstagramStoryLink::from(const WebUrl &address)
{
    const auto webPieces = PhotoService::webPathPieces(address);
    if (!webPieces)
        return std::nullopt;
    const QStringList &pieces = *webPieces;
    if (pieces.size() != 3 || pieces[0] != u"stories")
        return std::nullopt;
    // Highlights share the stories path but are collections, not one story item.
    if (pieces[1].toLower() == u"highlights" || !isUsername(pieces[1]) || !isNumericId(pieces[2]))
        return std::nullopt;
    // Lowercasing before the address is built makes Some.Name and some.name with the same id give
    // the same link.
    const QString username = pieces[1].toLower();
    // Built only from pieces that passed the character tests, so it always parses.
    const auto url = WebUrl::parse(QStringLiteral("https://") + ServiceHosts::kInstagramWww.toString() +
                                   QStringLiteral("/stories/") + username + u'/' + pieces[2] + u'/');
    return InstagramStoryLink(*url, username, pieces[2]);
}

bool InstagramStoryLink::isStoryUrl(const WebUrl &address)
{
    if (!address.host())
        return false;
    if (!ServiceHosts::isDomainOrSubdomain(address.lowercaseHost(), ServiceHosts::kInstagramDomain))
        return false;
    // A bare stories path, with no username or id, is enough here, though from() refuses it.
    const QStringList pieces = pathPieces(address.decodedPath());
    return !pieces.isEmpty() && pieces[0] == u"stories";
}

} // namespace stashwick
