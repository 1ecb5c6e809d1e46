/*
 * Fetches a video's subtitle track within a size and time limit, decodes it strictly as UTF-8 and
 * parses it as WebVTT. Each way of having no usable track ends in an empty result, so the save
 * goes on without one.
 */
#include "pipeline/SubtitleDownload.h"

#include "net/BoundedFetch.h"
#include "web/PublicWebUrl.h"

#include <QStringDecoder>

namespace stashwick::SavePipeline {
namespace {

constexpr double kSubtitleRequestTimeout = 60;
constexpr double kSubtitleTimeLimit = 15;

} // namespace

std::optional<Transcript> downloadTranscript(const Prepared &prepared, const CancellationToken &token)
{
    const ResolvedLinkVideo *video = prepared.video();
    if (!video || !video->subtitle)
        return std::nullopt;
    HttpRequest request(video->subtitle->url);
    request.timeoutSeconds = kSubtitleRequestTimeout;
    for (auto it = video->httpHeaders.begin(); it != video->httpHeaders.end(); ++it)
        request.setHeader(it.key(), it.value());
    // The video's fields were chosen for its own address; the subtitle may live elsewhere.
    request = scrubbedRedirect(request, video->mediaURL);
    QByteArray body;
    try {
        body = BoundedFetch::read(request, kLargestSubtitle, kSubtitleTimeLimit, token).body;
    } catch (const CancelledError &) {
        throw;
    } catch (...) {
        // A cancellation can surface as some other fetch error; asking the token keeps it from
        // passing for missing subtitles.
        token.throwIfCancelled();
        return std::nullopt;
    }
    token.throwIfCancelled();
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(body);
    // One invalid byte sequence discards the whole track, rather than storing text with
    // replacement characters.
    if (decoder.hasError())
        return std::nullopt;
    return Transcript::fromWebVTT(text, video->subtitle->language);
}

} // namespace stashwick::SavePipeline
