// Feeds arbitrary pages to the Threads page parsing: the answer is an "https" address,
// notAVideo, parseFailed or addressTooLong.
#include "fuzz/GrownInput.h"
#include "links/ThreadsResolver.h"
#include "net/LinkVideoError.h"

#include <QString>
#include <cstdint>
#include <cstdlib>

using namespace stashwick;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString html = fuzz::textOf(data, size);
    try {
        if (ThreadsResolver::videoURL(html).scheme().toLower() != u"https")
            std::abort();
    } catch (const LinkVideoError &error) {
        if (!error.is(LinkVideoError::Case::NotAVideo) && !error.is(LinkVideoError::Case::ParseFailed) &&
            !error.is(LinkVideoError::Case::AddressTooLong))
            std::abort();
    }
    return 0;
}
