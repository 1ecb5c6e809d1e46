// Every name this test program asks the system's resolver for. The program brings its own
// getaddrinfo(), found before the C library's by every library it loads, the web engine's
// included: it notes each name and refuses it, so that no test sends a query out. Numeric
// addresses it passes on.
#pragma once

#include <QStringList>

namespace stashwick::test {

// The names asked for so far, in order, with any final dot dropped.
QStringList namesLookedUp();

} // namespace stashwick::test
