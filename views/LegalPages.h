// The two legal pages on the maker's site, and which of them a link inside the terms card
// leads to.
#pragma once

#include <QUrl>

namespace stashwick {

QUrl legalPageUrl(bool privacy);
// A link whose last path component is "privacy" leads to the privacy policy; any other link,
// whatever its scheme or host, to the terms.
QUrl legalLinkTarget(const QUrl &clicked);

} // namespace stashwick
