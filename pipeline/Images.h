// Photo checks and the small JPEG pictures that go with saved items. Every image is
// measured from its header before any pixel is decoded, so a small file that claims a
// huge picture is refused without allocating it.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QImage>
#include <QImageReader>
#include <QString>
#include <memory>
#include <optional>

namespace stashwick::SavePipeline {

constexpr int kLongestPhotoSide = 8192;
constexpr std::int64_t kLargestPhotoArea = 20'000'000;
constexpr int kThumbnailSide = 600;
constexpr double kJpegQuality = 0.85;

// An image whose header passed the size checks; nothing of its pixels has been decoded.
struct PhotoSource {
    std::unique_ptr<QIODevice> device;
    std::unique_ptr<QImageReader> reader;
    int width = 0;
    int height = 0;
};

// Opens an image file and checks its pixel size: each side 1 to 8192, at most 20,000,000
// pixels. Throws LinkVideoError::parseFailed("invalid or oversized photo") otherwise, or
// when the file is no image we can read.
PhotoSource validatePhoto(const QString &path);
// The same checks for an image held in memory.
PhotoSource validatePhoto(const QByteArray &bytes);

// JPEG bytes of the image at a quality from 0 to 1; none when encoding fails.
std::optional<QByteArray> jpegData(const QImage &image, double quality);

// Loads Qt's JPEG plugin now, on the calling thread, instead of at the first jpegData():
// finding and loading it takes longer than encoding a poster, which a save can spend
// while its media downloads.
void loadJpegWriter();

// A validated image decoded straight to at most 600 pixels on its longer side, its
// orientation applied, as JPEG at 0.85; none when it cannot be decoded.
std::optional<QByteArray> thumbnail(PhotoSource &source);
// validatePhoto(path) (its error passes on) and then the thumbnail of it.
std::optional<QByteArray> thumbnail(const QString &imageFile);

// A size that fits into a square of `side`, keeping the aspect ratio; never enlarged.
QSize fittedSize(QSize size, int side);

} // namespace stashwick::SavePipeline
