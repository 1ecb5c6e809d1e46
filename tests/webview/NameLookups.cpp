/*
 * Replaces getaddrinfo() for the whole process: a host name is recorded under a lock and answered
 * with EAI_NONAME, while other calls go to the next definition in the library search order.
 */
#include "tests/webview/NameLookups.h"

#include <QMutex>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netdb.h>

namespace stashwick::test {
namespace {

QMutex &lock()
{
    // Created on first use, so a lookup made during static initialization finds it ready.
    static QMutex mutex;
    return mutex;
}

QStringList &names()
{
    static QStringList asked;
    return asked;
}

bool numeric(const char *node)
{
    unsigned char address[sizeof(in6_addr)];
    return inet_pton(AF_INET, node, address) == 1 || inet_pton(AF_INET6, node, address) == 1;
}

} // namespace

QStringList namesLookedUp()
{
    const QMutexLocker locker(&lock());
    return names();
}

} // namespace stashwick::test

extern "C" int getaddrinfo(const char *node, const char *service, const addrinfo *hints, addrinfo **result)
{
    using Lookup = int (*)(const char *, const char *, const addrinfo *, addrinfo **);
    static const auto system = reinterpret_cast<Lookup>(dlsym(RTLD_NEXT, "getaddrinfo"));
    // A null node carries no name to record, so it is passed on too.
    if (!node || stashwick::test::numeric(node))
        return system(node, service, hints, result);
    QString name = QString::fromUtf8(node);
    if (name.endsWith(u'.'))
        name.chop(1);
    const QMutexLocker locker(&stashwick::test::lock());
    stashwick::test::names().append(name);
    return EAI_NONAME;
}
