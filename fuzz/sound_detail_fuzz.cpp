// Feeds arbitrary capture messages and sound-detail replies to the sound-page operations:
// a reply resolves to this link's sound with an "https" address, or fails with a LinkVideoError.
#include "fuzz/GrownInput.h"
#include "links/ShortFormSoundPage.h"
#include "net/LinkVideoError.h"

#include <QString>
#include <cstdint>
#include <cstdlib>

using namespace stashwick;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const ShortFormSoundPage page(*ShortFormSoundLink::from(
        *WebUrl::parse(QStringLiteral("https://www.tiktok.com/music/bells-7012345678901234567"))));
    const QByteArray bytes = fuzz::bytesOf(data, size);
    const QByteArray detail = page.reply(QString::fromUtf8(bytes)).value_or(bytes);
    try {
        const ResolvedLinkAudio audio = page.audio(detail);
        if (audio.mediaURL.scheme().toLower() != u"https" || audio.sourceID != page.link().id())
            std::abort();
        if (audio.duration && (*audio.duration <= 0 || *audio.duration > 86400))
            std::abort();
    } catch (const LinkVideoError &) {
    }
    return 0;
}
