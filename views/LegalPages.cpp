/*
 * Supplies the two page addresses and maps a clicked link to one of them.
 */
#include "views/LegalPages.h"

namespace stashwick {

QUrl legalPageUrl(bool privacy)
{
    return QUrl(privacy ? QStringLiteral("https://quorvane.com/apps/stashwick/privacy-policy")
                        : QStringLiteral("https://quorvane.com/apps/stashwick/terms-and-conditions"));
}

QUrl legalLinkTarget(const QUrl &clicked)
{
    // The match is exact: "Privacy" or a path ending in "privacy/" gives the terms.
    return legalPageUrl(clicked.fileName() == QLatin1String("privacy"));
}

} // namespace stashwick
