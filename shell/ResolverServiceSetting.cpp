/*
 * Reads the stored resolver address afresh on each call and hands it on only when it passes the
 * checks below.
 */
#include "shell/ResolverServiceSetting.h"

#include "platform/PreferencesStore.h"

namespace stashwick {

std::optional<WebUrl> resolverServiceBase(const PreferencesStore &preferences)
{
    const std::optional<QString> text = preferences.string(kResolverServiceKey);
    if (!text)
        return std::nullopt;
    std::optional<WebUrl> address = WebUrl::parse(text->trimmed());
    if (!address || address->scheme().toLower() != u"https" || !address->host() || address->host()->isEmpty() ||
        address->user() || address->password())
        return std::nullopt;
    return address;
}

} // namespace stashwick
