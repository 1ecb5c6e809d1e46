// Where the resolver service answers. The program has no address built in: a person who runs
// such a service names it in the preferences file under this key, and until then the
// service's routes report it unavailable.
#pragma once

#include "web/WebUrl.h"

#include <optional>

namespace stashwick {

class PreferencesStore;

inline const QString kResolverServiceKey = QStringLiteral("resolverService.baseAddress");

// The stored address when it is an https address with a host and no user name or password
// (links are sent to it, so it must be private on the wire and carry no login of its own);
// anything else counts as no address.
std::optional<WebUrl> resolverServiceBase(const PreferencesStore &preferences);

} // namespace stashwick
