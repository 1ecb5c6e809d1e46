// The download stage of a photo set: every member fetched in order into one staged
// ".photos" folder (photos re-encoded as JPEG, video members kept as MPEG-4), the
// soundtrack re-encoded as MPEG-4 audio, all within one byte budget.
#pragma once

#include "pipeline/DownloadServices.h"
#include "pipeline/SavePipeline.h"

#include <QImage>

namespace stashwick::SavePipeline {

constexpr qsizetype kLargestPhotoSet = 100;
constexpr std::int64_t kLargestStillPhotoSet = 300'000'000; // a set without video members
constexpr std::int64_t kLargestPhotoDownload = 40'000'000;
constexpr std::int64_t kLargestSoundtrack = 100'000'000;
constexpr double kStoredPhotoQuality = 0.95;

// Returns a photos item whose file is a new "<UUID>.photos" folder in `folder` holding
// "001.jpg", "002.mp4", … and "soundtrack.m4a" when the set has a soundtrack. Uses the
// services' free-space probe only. Throws LinkVideoError or CancelledError and then leaves
// no folder behind; a folder that cannot be created is reported with std::system_error.
Downloaded downloadPhotoSet(const ResolvedLinkPhotos &photos, const Prepared &prepared, const QString &folder,
                            const ProgressCallback &progress, const DownloadServices &services,
                            const CancellationToken &token);

struct PreparedPhoto {
    QByteArray jpeg; // the whole picture, upright, at kStoredPhotoQuality
    int width = 0;   // of the upright picture
    int height = 0;
    std::optional<QByteArray> poster; // 600-pixel JPEG, when asked for and possible
};

// Checks and decodes a downloaded photo at its full size with its orientation applied.
// Throws parseFailed("invalid or oversized photo") for a picture outside the limits and
// parseFailed("incomplete photo set") when it cannot be decoded or encoded.
PreparedPhoto preparePhoto(const QString &path, bool makePoster);

} // namespace stashwick::SavePipeline
