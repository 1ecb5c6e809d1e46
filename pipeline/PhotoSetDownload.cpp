/*
 * Downloads the pictures, clips and optional soundtrack of a photo set into one new folder and
 * describes them as a single item. downloadPhotoSet() settles the byte budget and makes the
 * folder; a PhotoSetAssembly then fetches the members one after another and the soundtrack last.
 * The assembly carries the remaining budget, the stored total, the names, and the size and poster
 * of the first member. Soundtrack progress counts the members already recorded, so addMembers()
 * has to run first. Once the folder exists, a failure or cancellation removes it with what was
 * stored so far.
 */
#include "pipeline/PhotoSetDownload.h"

#include "core/AtomicFile.h"
#include "net/BoundedFetch.h"
#include "net/LinkVideoError.h"
#include "net/MediaSniffer.h"
#include "net/WebVideoDownloader.h"
#include "pipeline/AudioExtraction.h"
#include "pipeline/Images.h"
#include "pipeline/MediaChecks.h"
#include "pipeline/MediaInput.h"
#include "pipeline/StageFiles.h"
#include "platform/FileSystem.h"

#include <QDir>
#include <QFile>
#include <QUuid>
#include <algorithm>
#include <cmath>
#include <system_error>

namespace stashwick::SavePipeline {
namespace {

constexpr double kPhotoRequestTimeout = 60;
// The download fills at most this part of the soundtrack's step; the rest is left for extracting
// the sound, which reports no progress.
constexpr double kSoundtrackShare = 0.9;

[[noreturn]] void incomplete()
{
    throw LinkVideoError::parseFailed(QStringLiteral("incomplete photo set"));
}

// The index counts from zero and the name from one: index 0 gives "001.jpg" and index 11
// "012.mp4". The padding keeps names in member order when sorted as text, up to 999.
QString memberName(qsizetype index, const char *extension)
{
    return QString::asprintf("%03lld.%s", static_cast<long long>(index + 1), extension);
}

// An expected size of zero counts as one byte to avoid a division by zero. The result can exceed
// 1, as 50 bytes of an expected 0 give 50, so callers cap it.
double fractionOf(std::int64_t received, std::int64_t expected)
{
    return double(received) / double(std::max<std::int64_t>(expected, 1));
}

// Everything the stage carries from member to member.
class PhotoSetAssembly {
public:
    // Keeps references to the photos, the callback and the token, which must outlive the object.
    // Each member is one step and a soundtrack one more: three pictures with sound make four.
    PhotoSetAssembly(const ResolvedLinkPhotos &photos, std::int64_t budget, std::int64_t cap, QString directory,
                     const ProgressCallback &progress, const CancellationToken &token)
        : m_photos(photos), m_cap(cap), m_remaining(budget), m_directory(std::move(directory)), m_progress(progress),
          m_token(token), m_steps(photos.imageURLs.size() + (photos.audioURL ? 1 : 0))
    {
    }

    void addMembers()
    {
        for (qsizetype i = 0; i < m_photos.imageURLs.size(); ++i) {
            m_token.throwIfCancelled();
            // Reports the steps finished so far: the third of four starts at 2 / 4 = 0.5.
            report(double(i) / double(m_steps));
            if (m_photos.videoIndices.contains(std::int64_t(i)))
                addVideo(i);
            else
                addPhoto(i);
        }
    }

    // Returns the soundtrack's duration in seconds.
    double addSoundtrack()
    {
        report(double(m_names.size()) / double(m_steps));
        // Half of what is left, because the downloaded source and the extracted sound lie side by
        // side until the source is removed. With 1 byte left the half is 0 and nothing is fetched.
        const std::int64_t limit = std::min<std::int64_t>(m_remaining / 2, kLargestSoundtrack);
        if (limit == 0)
            throw LinkVideoError::insufficientStorage();
        const qsizetype done = m_names.size();
        const auto received = [&](std::int64_t bytes, std::optional<std::int64_t> expected) {
            if (!expected)
                return report(std::nullopt);
            // With three members and sound, half of the download gives (3 + 0.45) / 4 = 0.8625,
            // and all of it 3.9 / 4 = 0.975.
            report((double(done) + std::min(kSoundtrackShare * fractionOf(bytes, *expected), kSoundtrackShare)) /
                   double(m_steps));
        };
        QString type;
        try {
            type = WebVideoDownloader().downloadAudio(*m_photos.audioURL, m_photos.httpHeaders,
                                                      path(QStringLiteral("soundtrack.download")), limit, received,
                                                      m_token);
        } catch (const LinkVideoError &error) {
            // A limit below the fixed maximum came from the remaining budget, so exceeding it is
            // reported as lack of space. At the maximum, tooLarge passes through unchanged.
            if (error.is(LinkVideoError::Case::TooLarge) && limit < kLargestSoundtrack)
                throw LinkVideoError::insufficientStorage();
            throw;
        }
        // The type is known only after the download, so the extension is added now. The base name
        // differs from that of the final soundtrack.m4a, which therefore cannot collide with the
        // source.
        const QString source =
            path(QStringLiteral("soundtrack-source.") + preferredExtension(type).value_or(QStringLiteral("m4a")));
        moveFile(path(QStringLiteral("soundtrack.download")), source);
        QString sound;
        try {
            sound = extractAudio(source, m_directory, m_token);
        } catch (const LinkVideoError &error) {
            if (error.is(LinkVideoError::Case::NoAudio))
                throw LinkVideoError::notAVideo();
            throw;
        }
        const std::int64_t soundBytes = stagedFileSize(sound);
        // Both files exist at this moment, so both count against the budget, and filling it
        // exactly is already refused.
        if (soundBytes + stagedFileSize(source) >= m_remaining)
            throw LinkVideoError::insufficientStorage();
        // Measured on the extracted sound, which is the file that is kept; the temporary input
        // closes it again before the move.
        const double seconds = MediaInput(sound, m_token).durationSeconds();
        moveFile(sound, path(kSoundtrackName));
        // The folder itself becomes the item, so a source left in it would be stored along with
        // the soundtrack.
        if (!QFile::remove(source))
            throw std::runtime_error("cannot remove the soundtrack's source");
        m_total += soundBytes;
        return seconds;
    }

    // An empty fraction stands for progress whose total is not known.
    void report(std::optional<double> fraction) const
    {
        if (m_progress)
            m_progress(fraction);
    }

    static inline const QString kSoundtrackName = QStringLiteral("soundtrack.m4a");

    std::int64_t total() const { return m_total; }
    const QStringList &names() const { return m_names; }
    std::int64_t width() const { return m_width; }
    std::int64_t height() const { return m_height; }
    const std::optional<QByteArray> &poster() const { return m_poster; }

private:
    QString path(const QString &name) const { return QDir(m_directory).filePath(name); }

    // The budget is charged with what is stored, not with what the server announced.
    void spend(std::int64_t bytes)
    {
        // Something must be left over: with 10 bytes remaining, a 9-byte member passes and a
        // 10-byte one is refused. The next member thus starts with at least 1 byte.
        m_remaining -= bytes;
        if (m_remaining < 1)
            throw LinkVideoError::tooLarge(m_cap);
    }

    // Called once the member is charged and its file is in place, so a refused member never enters
    // the names or the total.
    void record(const QString &name, std::int64_t bytes)
    {
        m_names.append(name);
        m_total += bytes;
    }

    void addVideo(qsizetype i)
    {
        const QString name = memberName(i, "mp4");
        const QString target = path(name);
        // imageURLs holds the addresses of clips as well; videoIndices tells which entries they
        // are.
        const ResolvedLinkVideo member{.mediaURL = m_photos.imageURLs[i],
                                       .httpHeaders = m_photos.httpHeaders,
                                       .suggestedFilename = name,
                                       .contentType = QString(MediaSniffer::kMpeg4Movie)};
        const std::int64_t limit = std::min(m_remaining, kLargestDownload);
        const auto received = [&](std::int64_t bytes, std::optional<std::int64_t> expected) {
            if (!expected)
                return report(std::nullopt);
            report((double(i) + std::min(fractionOf(bytes, *expected), 1.0)) / double(m_steps));
        };
        try {
            WebVideoDownloader().download(member, target, limit, received, m_token);
        } catch (const LinkVideoError &error) {
            // Here the set's remaining budget was the limit, not the fixed maximum of one
            // download, so the error becomes lack of space.
            if (error.is(LinkVideoError::Case::TooLarge) && m_remaining < kLargestDownload)
                throw LinkVideoError::insufficientStorage();
            throw;
        }
        // Only the first member supplies a poster, taken from the same opening that checks the
        // clip. A clip the player cannot show is refused before it is charged or recorded.
        AssetFactsAndPoster inspected = inspectAssetWithPoster(target, i == 0, m_token);
        requirePlayablePicture(inspected.facts);
        const std::int64_t size = stagedFileSize(target);
        spend(size);
        record(name, size);
        if (i == 0) {
            // A turned clip can have a negative side: -1080 by 1920 is stored as 1080 by 1920.
            m_width = std::llround(std::fabs(inspected.facts.width));
            m_height = std::llround(std::fabs(inspected.facts.height));
            m_poster = std::move(inspected.poster);
        }
    }

    void addPhoto(qsizetype i)
    {
        // Every photo uses this one temporary name, so the file has to be removed before the next
        // photo is fetched.
        const QString download = path(QStringLiteral("photo.download"));
        HttpRequest request(m_photos.imageURLs[i]);
        request.timeoutSeconds = kPhotoRequestTimeout;
        for (auto it = m_photos.httpHeaders.begin(); it != m_photos.httpHeaders.end(); ++it)
            request.setHeader(it.key(), it.value());
        BoundedFetch::download(request, download, std::min(m_remaining, kLargestPhotoDownload), kPhotoRequestTimeout,
                               false, m_token);
        PreparedPhoto photo = preparePhoto(download, i == 0);
        if (!QFile::remove(download))
            throw std::runtime_error("cannot remove a downloaded photo");
        // preparePhoto() takes no token, so a cancellation during its decoding is noticed here.
        m_token.throwIfCancelled();
        const QString name = memberName(i, "jpg");
        // Charges the re-encoded JPEG, whose size can differ from the download's, and does so
        // before writing, so a photo over the budget is not stored.
        spend(photo.jpeg.size());
        writeFileAtomically(path(name), photo.jpeg);
        record(name, photo.jpeg.size());
        if (i == 0) {
            m_width = photo.width;
            m_height = photo.height;
            m_poster = std::move(photo.poster);
        }
    }

    const ResolvedLinkPhotos &m_photos;
    const std::int64_t m_cap;
    std::int64_t m_remaining;
    const QString m_directory;
    const ProgressCallback &m_progress;
    const CancellationToken &m_token;
    const qsizetype m_steps;
    std::int64_t m_total = 0;
    QStringList m_names;
    std::int64_t m_width = 0;
    std::int64_t m_height = 0;
    std::optional<QByteArray> m_poster;
};

} // namespace

PreparedPhoto preparePhoto(const QString &path, bool makePoster)
{
    PhotoSource source = validatePhoto(path);
    // Applies the orientation recorded in the photo while reading, so the width and height below
    // are those of the upright picture.
    source.reader->setAutoTransform(true);
    const QImage image = source.reader->read();
    if (image.isNull())
        incomplete();
    PreparedPhoto photo;
    const std::optional<QByteArray> jpeg = jpegData(image, kStoredPhotoQuality);
    if (!jpeg)
        incomplete();
    photo.jpeg = *jpeg;
    photo.width = image.width();
    photo.height = image.height();
    if (makePoster) {
        const QSize small = fittedSize(image.size(), kThumbnailSide);
        // The target size comes from fittedSize(), so the scaling just fills it. A poster that
        // cannot be encoded stays empty, whereas a main picture that cannot be encoded ends the
        // set.
        photo.poster = jpegData(image.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), kJpegQuality);
    }
    return photo;
}

Downloaded downloadPhotoSet(const ResolvedLinkPhotos &photos, const Prepared &prepared, const QString &folder,
                            const ProgressCallback &progress, const DownloadServices &services,
                            const CancellationToken &token)
{
    // A single clip in the set is enough to switch from the still-photo limit to that of a
    // download.
    const std::int64_t cap = photos.videoIndices.isEmpty() ? kLargestStillPhotoSet : kLargestDownload;
    // An empty set is refused with the same error as one with too many members, before a folder is
    // made.
    if (photos.imageURLs.isEmpty() || photos.imageURLs.size() > kLargestPhotoSet)
        throw LinkVideoError::tooLarge(cap);
    const std::int64_t budget = downloadByteCap(services.freeSpace(folder), cap);

    const QString directory = newStagedPath(folder, QStringLiteral("photos"));
    // Thrown ahead of the try block, so it passes neither the clean-up nor
    // rethrowAsStageFailure().
    if (!QDir().mkpath(directory))
        throw std::system_error(std::make_error_code(std::errc::io_error), "cannot create the photo folder");
    try {
        PhotoSetAssembly assembly(photos, budget, cap, directory, progress, token);
        assembly.addMembers();
        // Stays 0 without a soundtrack; the durations of clips are not added up.
        double seconds = 0;
        std::optional<QString> audioName;
        if (photos.audioURL) {
            seconds = assembly.addSoundtrack();
            audioName = PhotoSetAssembly::kSoundtrackName;
        }
        token.throwIfCancelled();
        assembly.report(1.0);
        SavedItem item({.id = QUuid::createUuid(),
                        .source = prepared.source,
                        .kind = MediaKind::Photos,
                        .creator = creatorOrHint(photos.creator, prepared.source),
                        .caption = photos.caption,
                        .duration = seconds,
                        .width = assembly.width(),
                        .height = assembly.height(),
                        .byteCount = assembly.total(),
                        .photoNames = assembly.names(),
                        .audioName = audioName,
                        .createdAt = TimePoint::now()});
        applyStats(item, photos.stats);
        // Hands over the folder, not a single file; the member and soundtrack names in the item
        // are relative to it.
        return Downloaded{std::move(item), directory, assembly.poster(), std::nullopt};
    } catch (...) {
        removeQuietly(directory);
        rethrowAsStageFailure();
    }
}

} // namespace stashwick::SavePipeline
