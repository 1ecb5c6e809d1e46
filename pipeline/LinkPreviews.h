// Small pictures of a post made from its addresses alone, before anything is saved: the
// cover image as a thumbnail, or a frame from the first mebibyte of the video.
#pragma once

#include "net/ResolvedMedia.h"
#include "pipeline/SavePipeline.h"
#include "platform/Cancellation.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace stashwick::SavePipeline {

constexpr std::int64_t kLargestCover = 10'000'000;
constexpr std::int64_t kPreviewHeadBytes = 1'048'576;

// The poster image of a prepared save: the video's or the sound's poster, or the first
// member of a photo set unless that member is a video.
std::optional<WebUrl> posterURL(const Prepared &prepared);

// A small JPEG picture of a prepared save: its poster as a cover, else (for a video, or a
// photo set that opens with one) a frame of the video's start. None on any failure and
// when cancelled; never throws.
std::optional<QByteArray> previewImage(const Prepared &prepared, const CancellationToken &token);

// Downloads the image (at most 10,000,000 bytes within 15 seconds) into a private
// temporary file and returns its 600-pixel JPEG thumbnail, or none when the image yields
// none. Throws the download's LinkVideoError, parseFailed("invalid or oversized photo")
// for an unusable image, or CancelledError. The temporary file is always removed.
std::optional<QByteArray> downloadCover(const WebUrl &address, const CancellationToken &token);

// Downloads the first mebibyte of the video (asking for that range, cutting a longer
// answer) with the given header fields and returns its first frame as a 600-pixel JPEG,
// or none when that head holds no frame. A head that the server sent as asked is kept for
// the video's download (see KeptMediaHead). Throws the download's LinkVideoError or
// CancelledError. The temporary file is always removed.
std::optional<QByteArray> videoPreviewFrame(const WebUrl &mediaURL, const HeaderMap &headers,
                                            const CancellationToken &token);

// A folder only this user can enter, made once per process, for preview downloads.
QString privateTemporaryFolder();

} // namespace stashwick::SavePipeline
