// A seam for tests: sends real-looking https addresses to a loopback server inside the
// HTTP layer and trusts that server's test certificate authority. Only code installs it
// (a test fixture); nothing in the environment can switch it on. The connect-time address
// check lets through exactly the routed loopback targets, never loopback in general.
#pragma once

#include <QList>
#include <QString>
#include <memory>

struct sockaddr;

namespace stashwick {

class HttpTestRouting {
public:
    // Connections for `host`:`port` go to 127.0.0.1:`loopbackPort`. An empty host routes
    // every host name.
    struct Route {
        QString host;
        int port = 443;
        int loopbackPort = 0;
    };
    // A stand-in for a DNS answer: `host` resolves to `address`. The address is judged by
    // the connect-time check like any other; naming it here permits nothing.
    struct FakeName {
        QString host;
        int port = 443;
        QString address;
    };

    QList<Route> routes;
    QList<FakeName> names;
    QString certificateAuthorityFile;

    // Installs the routing for every later exchange; nullptr removes it.
    static void install(std::shared_ptr<const HttpTestRouting> routing);
    static std::shared_ptr<const HttpTestRouting> installed();

    // Whether the socket address is one of the routed loopback targets.
    bool permitsConnection(const sockaddr *address) const;
};

} // namespace stashwick
