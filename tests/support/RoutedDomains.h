// The domains that tests send to their loopback servers, from which the test certificates'
// names and the web-view suite's routes are made: every domain of the services the program
// reads (ServiceHosts), and the names that only the fixtures use.
#pragma once

#include <QStringList>

namespace stashwick::test {

// Each domain stands for itself and for every name under it.
QStringList routedDomains();

// A certificate's subject alternative names for every routed domain and every name under it
// ("DNS:example.com", "DNS:*.example.com").
QStringList routedCertificateNames();

// For routing that names each host: every routed domain, alone and under each of `labels`
// ("www" gives "www.example.com").
QStringList routedHosts(const QStringList &labels);

} // namespace stashwick::test
