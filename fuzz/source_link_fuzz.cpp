// Feeds arbitrary text to the source-link parser, as pasted text and as an address, and
// checks that what it makes is stable: parsing a link's own address again gives the same
// link, and the link survives its JSON form.
#include "core/JsonCoding.h"
#include "core/SourceLink.h"
#include "fuzz/GrownInput.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdlib>

using namespace stashwick;

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

void checkStable(const SourceLink &link)
{
    require(link.url().isValid() && !link.identity().isEmpty());
    require(SourceLink::fromJson(JsonReader(link.toJson())) == link);
    const SourceLink again = SourceLink::fromUrl(link.url());
    require(again.identity() == link.identity() && again.url() == link.url());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = fuzz::textOf(data, size);
    try {
        checkStable(SourceLink::fromText(text));
    } catch (const SourceLinkError &) {
    }
    if (const auto url = WebUrl::parse(text)) {
        try {
            checkStable(SourceLink::fromUrl(*url));
        } catch (const SourceLinkError &error) {
            require(error.kind() == SourceLinkError::Case::UnsupportedLink);
        }
    }
    return 0;
}
