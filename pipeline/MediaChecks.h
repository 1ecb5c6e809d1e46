// The facts and pictures of local media files: whether a file is a usable video, its
// duration and upright size, the frame a poster is made of, and the cover of a sound file.
#pragma once

#include "platform/Cancellation.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <optional>

namespace stashwick::SavePipeline {

constexpr int kLargestVideoSide = 16384;

struct AssetFacts {
    double duration = 0; // seconds
    // The first video track's size with its display matrix applied: a quarter turn swaps
    // the sides and can make one negative. Callers use the magnitudes.
    double width = 0;
    double height = 0;
    // Whether the player has a decoder for the video track's pictures.
    bool picturePlays = false;
};

// Throws LinkVideoError::unsupportedFormat unless the player can show the pictures of a file
// whose picture is kept, so that none is saved to play black.
void requirePlayablePicture(const AssetFacts &facts);

// Throws LinkVideoError::notAVideo unless the file is a readable video with a decodable
// picture, a finite positive duration and sides (by magnitude) from 1 to 16384 pixels;
// CancelledError when cancelled.
AssetFacts inspectAsset(const QString &file, const CancellationToken &token);

// inspectAsset() and, when `withPoster`, posterFrame() from one opening of the file. The
// stream search of an opening decodes pictures, which a save that needs both pays once.
struct AssetFactsAndPoster {
    AssetFacts facts;
    std::optional<QByteArray> poster;
};
AssetFactsAndPoster inspectAssetWithPoster(const QString &file, bool withPoster, const CancellationToken &token);

// Whether the file begins with an ISO base media box; false when it cannot be read.
bool looksLikeVideo(const QString &file);

// Whether the file has a sound track. Throws parseFailed("unreadable media") when it cannot
// be read, CancelledError when cancelled.
bool hasAudioTrack(const QString &file, const CancellationToken &token);

// The first frame of the video, upright, scaled to fit `side` by `side` pixels; none when
// the file holds no decodable picture. Throws only CancelledError.
std::optional<QImage> firstFrame(const QString &file, int side, const CancellationToken &token);

// firstFrame() at 600 pixels as JPEG at 0.85; none when there is no frame. Throws only
// CancelledError.
std::optional<QByteArray> posterFrame(const QString &file, const CancellationToken &token);

// The cover picture embedded in a sound file as a JPEG thumbnail of at most 600 pixels;
// none when there is none or it cannot be read. Throws only CancelledError.
std::optional<QByteArray> artwork(const QString &file, const CancellationToken &token);

} // namespace stashwick::SavePipeline
