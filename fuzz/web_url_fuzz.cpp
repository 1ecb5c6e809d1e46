// Feeds arbitrary text, grown to megabytes when it asks (GrownInput.h), to the address code
// as a page hands it over: parsed as an address, resolved as a reference against a page's
// address, normalised, checked as a public address, decoded. A parsed address reads back
// as itself, and a reference resolved on a page's address keeps no dot segment, plain or
// escaped.
#include "fuzz/GrownInput.h"
#include "web/LinkUrlNormalizer.h"
#include "web/PublicWebUrl.h"
#include "web/WebUrl.h"

#include <QStringList>
#include <cstdint>
#include <cstdlib>

using namespace stashwick;

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

void checkAddress(const WebUrl &url)
{
    require(url.isValid());
    const auto again = WebUrl::parse(url.toString());
    require(again && *again == url);
    PublicWebUrl::allows(url);
    LinkUrlNormalizer::normalize(url);
    url.decodedPath();
}

// A "." or ".." segment, its dots plain or escaped in either letter case.
bool holdsDotSegment(const QString &path)
{
    const QStringList segments = path.split(u'/');
    for (qsizetype index = 1; index < segments.size(); ++index) {
        QString dots = segments[index].toLower();
        dots.replace(QStringLiteral("%2e"), QStringLiteral("."));
        if (dots == u"." || dots == u"..")
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = fuzz::textOf(data, size);
    static const WebUrl page = *WebUrl::parse(QStringLiteral("https://www.example.com/b/c/d;p?q"));
    if (const auto url = WebUrl::parse(text))
        checkAddress(*url);
    if (const auto resolved = page.resolved(text)) {
        checkAddress(*resolved);
        require(!holdsDotSegment(resolved->path()));
    }
    percentDecoded(text);
    return 0;
}
