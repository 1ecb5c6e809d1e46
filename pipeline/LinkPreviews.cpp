/*
 * Makes a small JPEG of a post that has not been saved yet. previewImage() first tries the poster
 * through downloadCover(), then a frame from the start of the video through videoPreviewFrame().
 * Both download into a uniquely named file in one private folder, and RemovedAtEnd deletes it on
 * every way out. The start of a video may also be handed to KeptMediaHead for the later save.
 */
#include "pipeline/LinkPreviews.h"

#include "net/BoundedFetch.h"
#include "net/KeptMediaHead.h"
#include "pipeline/Images.h"
#include "pipeline/MediaChecks.h"
#include "platform/FileSystem.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>
#include <cstdlib>
#include <stdexcept>

namespace stashwick::SavePipeline {

namespace {

constexpr double kRequestTimeout = 60;
constexpr double kTransferLimit = 15;

// The random UUID keeps previews that run at the same time from writing to the same file.
QString temporaryName(const QString &suffix)
{
    return QDir(privateTemporaryFolder())
        .filePath(QStringLiteral("stashwick-preview-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() +
                  suffix);
}

// The video a frame preview is taken from: the video itself, or a photo set's first member when it is one.
std::optional<std::pair<WebUrl, HeaderMap>> previewVideo(const Prepared &prepared)
{
    if (const ResolvedLinkVideo *video = prepared.video())
        return std::pair(video->mediaURL, video->httpHeaders);
    const ResolvedLinkPhotos *photos = prepared.photos();
    // A photo set may hold videos, and videoIndices says which members they are. Only member 0
    // counts here; posterURL() makes the same test and gives no poster in that case, so the two do
    // not both claim the member.
    if (photos && photos->videoIndices.contains(0) && !photos->imageURLs.isEmpty())
        return std::pair(photos->imageURLs.first(), photos->httpHeaders);
    return std::nullopt;
}

// The save that usually follows asks only for the rest of the file.
void keepHead(const WebUrl &mediaURL, const HeaderMap &headers, const HttpResponse &response, const QString &path)
{
    QFile file(path);
    // Keeping the head only spares a later download, so a file that cannot be read is passed over
    // without an error.
    if (!file.open(QIODevice::ReadOnly))
        return;
    if (auto head = KeptMediaHead::fromPartialAnswer(mediaURL, headers, response, file.readAll()))
        KeptMediaHead::keep(std::move(*head));
}

} // namespace

std::optional<WebUrl> posterURL(const Prepared &prepared)
{
    if (const ResolvedLinkVideo *video = prepared.video())
        return video->posterURL;
    if (const ResolvedLinkAudio *audio = prepared.audio())
        return audio->posterURL;
    // Needs a save that holds photos once video and audio are ruled out, since the pointer is not
    // tested.
    const ResolvedLinkPhotos &photos = *prepared.photos();
    if (photos.videoIndices.contains(0) || photos.imageURLs.isEmpty())
        return std::nullopt;
    return photos.imageURLs.first();
}

std::optional<QByteArray> previewImage(const Prepared &prepared, const CancellationToken &token)
{
    if (const std::optional<WebUrl> poster = posterURL(prepared)) {
        try {
            if (std::optional<QByteArray> cover = downloadCover(*poster, token))
                return cover;
        } catch (const std::exception &) {
            // no cover: a video still has its frame
        }
    }
    // Reached when there is no poster, when its download failed, or when it gave no thumbnail.
    const auto video = previewVideo(prepared);
    if (!video)
        return std::nullopt;
    try {
        return videoPreviewFrame(video->first, video->second, token);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

QString privateTemporaryFolder()
{
    // QTemporaryDir makes its folder with mkdtemp: readable by this user only. A quit that ends
    // before the background work does skips the folder's destructor, so it goes at that end too.
    static QTemporaryDir folder(QDir::temp().filePath(QStringLiteral("stashwick-XXXXXX")));
    // A static initialiser runs once, so the handler is registered once however often the folder
    // is asked for.
    [[maybe_unused]] static const int removedAtQuickEnd = std::at_quick_exit([] { folder.remove(); });
    if (!folder.isValid())
        throw std::runtime_error("cannot create a private temporary folder");
    return folder.path();
}

std::optional<QByteArray> downloadCover(const WebUrl &address, const CancellationToken &token)
{
    const RemovedAtEnd file{temporaryName(QString())};
    HttpRequest request(address);
    request.timeoutSeconds = kRequestTimeout;
    // The flag is false here and true for a video's head: a cover cut short is of no use, while
    // the start of a video is all that is wanted.
    BoundedFetch::download(request, file.path, kLargestCover, kTransferLimit, false, token);
    token.throwIfCancelled();
    return thumbnail(file.path);
}

std::optional<QByteArray> videoPreviewFrame(const WebUrl &mediaURL, const HeaderMap &headers,
                                            const CancellationToken &token)
{
    const RemovedAtEnd file{temporaryName(QStringLiteral(".mp4"))};
    HttpRequest request(mediaURL);
    request.timeoutSeconds = kRequestTimeout;
    for (auto field = headers.cbegin(); field != headers.cend(); ++field)
        request.setHeader(field.key(), field.value());
    // Both ends of a byte range count, so 1,048,576 bytes are asked for as 0-1048575.
    request.setHeader(QStringLiteral("Range"), QStringLiteral("bytes=0-%1").arg(kPreviewHeadBytes - 1));
    const HttpResponse response =
        BoundedFetch::download(request, file.path, kPreviewHeadBytes, kTransferLimit, true, token);
    token.throwIfCancelled();
    // Done before decoding, so the head can be kept even when no frame is found in it, and after
    // the cancel check, so a cancelled preview keeps nothing.
    keepHead(mediaURL, headers, response, file.path);
    return posterFrame(file.path, token);
}

} // namespace stashwick::SavePipeline
