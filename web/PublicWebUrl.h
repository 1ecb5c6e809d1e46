// The one policy for which addresses the program may touch: ordinary public web
// addresses only. It judges names; the HTTP layer also checks the address it connects to.
#pragma once

#include "web/WebUrl.h"

#include <QStringView>

namespace stashwick::PublicWebUrl {

bool allows(const WebUrl &url);
bool isValidLabel(QStringView label);

} // namespace stashwick::PublicWebUrl
