/*
 * Holds one process-wide routing behind atomic shared pointers and checks socket addresses against
 * its routes.
 */
#include "net/HttpTestRouting.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>

namespace stashwick {
namespace {

std::shared_ptr<const HttpTestRouting> &slot()
{
    // A function-local static is initialised once, at first use, even when threads race.
    static std::shared_ptr<const HttpTestRouting> routing;
    return routing;
}

} // namespace

void HttpTestRouting::install(std::shared_ptr<const HttpTestRouting> routing)
{
    // A reader that already holds the old routing keeps it alive through its own shared pointer.
    std::atomic_store(&slot(), std::move(routing));
}

std::shared_ptr<const HttpTestRouting> HttpTestRouting::installed()
{
    return std::atomic_load(&slot());
}

bool HttpTestRouting::permitsConnection(const sockaddr *address) const
{
    if (!address || address->sa_family != AF_INET)
        return false;
    const auto *v4 = reinterpret_cast<const sockaddr_in *>(address);
    // Address and port arrive in network byte order, hence the conversions before comparing.
    if (ntohl(v4->sin_addr.s_addr) != INADDR_LOOPBACK)
        return false;
    const int port = ntohs(v4->sin_port);
    for (const Route &route : routes)
        if (route.loopbackPort == port)
            return true;
    return false;
}

} // namespace stashwick
