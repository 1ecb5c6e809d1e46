// The one policy for which addresses the program may touch: ordinary public web
// addresses only. It judges names; the HTTP layer also checks the address it connects to.
#pragma once

#include "links/HttpRequest.h"
#include "links/WebUrl.h"

#include <QStringView>
#include <optional>

namespace stashwick::PublicWebUrl {

bool allows(const WebUrl &url);
bool isValidLabel(QStringView label);

// The request to send for a redirect that `allows` already passed, or for another address
// named beside the one whose fields it carries: cookies and credentials stay behind when
// the host changes or when the hop leaves https.
HttpRequest scrubbedRedirect(const HttpRequest &proposed, const std::optional<WebUrl> &previous);

} // namespace stashwick::PublicWebUrl
