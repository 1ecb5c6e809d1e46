// The resolver service's loopback stand-in with every host routed to its server, and the
// helpers the service clients' tests share.
#pragma once

#include "net/LinkVideoError.h"
#include "tests/support/FakeResolverService.h"
#include "tests/support/LinkErrors.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <optional>
#include <ostream>

namespace stashwick::test {

class ResolverServiceTest : public ::testing::Test {
protected:
    ResolverServiceTest()
    {
        server.start();
        routing.emplace(QList<HttpTestRouting::Route>{server.route()});
    }

    static QByteArray json(const QJsonObject &object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

    LoopbackHttpsServer server;
    FakeResolverService service{server};
    std::optional<ScopedHttpRouting> routing;
    CancellationToken cancel;
};

// An error answer of the service and the error the client must turn it into.
struct ServiceErrorCase {
    int status;
    const char *body;
    LinkVideoError error;
};
inline void PrintTo(const ServiceErrorCase &c, std::ostream *out)
{
    *out << c.status << ' ' << c.body;
}

} // namespace stashwick::test
