// The domains that tests send to their loopback servers, from which the test certificates'
// names are made: every domain of the services the program reads (ServiceHosts), and the
// names that only the fixtures use.
#pragma once

#include <QStringList>

namespace stashwick::test {

// Each domain stands for itself and for every name under it.
QStringList routedDomains();

} // namespace stashwick::test
