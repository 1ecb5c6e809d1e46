// Feeds arbitrary text, grown to megabytes when it asks (GrownInput.h), to the cookie code as a
// server's "Set-Cookie" field: read as a cookie, its text read as a date, and taken into a jar
// from a page, which must then give a header that carries the cookie's name and value as read.
#include "fuzz/GrownInput.h"
#include "net/CookieDate.h"
#include "net/HttpCookieJar.h"
#include "net/SetCookie.h"

#include <cstdint>
#include <cstdlib>

using namespace stashwick;

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

void checkCookie(const SetCookie &cookie)
{
    require(!(cookie.name.isEmpty() && cookie.value.isEmpty()) && !cookie.name.contains(u'=') &&
            !cookie.name.contains(u';'));
    require(!cookie.value.contains(u';') && !cookie.value.contains(u'\r') && !cookie.value.contains(u'\n'));
    require(!cookie.path || cookie.path->startsWith(u'/'));
    require(!cookie.domain || !cookie.domain->contains(u';'));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = fuzz::textOf(data, size);
    static const WebUrl page = *WebUrl::parse(QStringLiteral("https://www.example.co.uk/a/b"));
    CookieDate::parse(text);
    const std::optional<SetCookie> cookie = SetCookie::parse(text);
    if (cookie)
        checkCookie(*cookie);
    HttpCookieJar jar([] { return qint64(1'800'000'000); });
    jar.takeFromResponse(page, {text});
    for (const HttpCookieJar::Cookie &kept : jar.cookies())
        require(cookie && kept.name == cookie->name && kept.value == cookie->value);
    return 0;
}
