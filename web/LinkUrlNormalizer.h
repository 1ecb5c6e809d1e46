// Rewrites links to posts on X to their canonical status address, before anything else
// looks at a link.
#pragma once

#include "web/WebUrl.h"

namespace stashwick::LinkUrlNormalizer {

WebUrl normalize(const WebUrl &url);

} // namespace stashwick::LinkUrlNormalizer
