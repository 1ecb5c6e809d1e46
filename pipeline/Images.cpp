/*
 * Admits photos by the size in their header and turns images into small JPEGs. Both
 * validatePhoto() overloads open a device and pass it to validate(), which returns a PhotoSource
 * whose pixels are still undecoded. thumbnail() then reads that source, scaled down where needed,
 * and encodes the result through jpegData().
 */
#include "pipeline/Images.h"

#include "net/LinkVideoError.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <mutex>

namespace stashwick::SavePipeline {

namespace {

// Room for the largest accepted photo at 8 bytes a pixel (16-bit formats decode that wide).
constexpr int kDecodeLimitMegabytes = int(kLargestPhotoArea * 8 / (1024 * 1024)) + 1;

[[noreturn]] void refuse()
{
    throw LinkVideoError::parseFailed(QStringLiteral("invalid or oversized photo"));
}

PhotoSource validate(std::unique_ptr<QIODevice> device)
{
    static std::once_flag limitSet;
    // Qt keeps this limit for the whole process, so one call is enough; 20,000,000 pixels at 8
    // bytes are about 152.6 megabytes, hence 153.
    std::call_once(limitSet, [] { QImageReader::setAllocationLimit(kDecodeLimitMegabytes); });

    PhotoSource source;
    source.device = std::move(device);
    // The reader keeps a bare pointer to the device, so both have to live in the same PhotoSource.
    source.reader = std::make_unique<QImageReader>(source.device.get());
    if (!source.reader->canRead())
        refuse();
    const QSize size = source.reader->size(); // from the header alone
    if (!size.isValid())
        refuse();
    source.width = size.width();
    source.height = size.height();
    const bool sidesFit = source.width >= 1 && source.height >= 1 && source.width <= kLongestPhotoSide &&
                          source.height <= kLongestPhotoSide;
    // 8192 x 2441 is 19,996,672 pixels and passes; 8192 x 2442 is 20,004,864 and is refused
    // although both sides fit.
    if (!sidesFit || std::int64_t(source.width) * source.height > kLargestPhotoArea)
        refuse();
    return source;
}

} // namespace

PhotoSource validatePhoto(const QString &path)
{
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly))
        refuse();
    return validate(std::move(file));
}

PhotoSource validatePhoto(const QByteArray &bytes)
{
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadOnly);
    return validate(std::move(buffer));
}

std::optional<QByteArray> jpegData(const QImage &image, double quality)
{
    if (image.isNull())
        return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(qRound(quality * 100));
    if (!writer.write(image))
        return std::nullopt;
    return bytes;
}

void loadJpegWriter()
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // canWrite() makes Qt look up the format's handler, which loads the plugin; the answer is not
    // needed.
    QImageWriter(&buffer, "jpeg").canWrite();
}

QSize fittedSize(QSize size, int side)
{
    if (size.width() <= side && size.height() <= side)
        return size;
    // 4000 x 3000 with a side of 600 becomes 600 x 450. A strip of 8192 x 4 would round down to a
    // height of 0, so both sides are kept at 1 or more.
    return size.scaled(side, side, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

std::optional<QByteArray> thumbnail(PhotoSource &source)
{
    const QSize size(source.width, source.height);
    const QSize fitted = fittedSize(size, kThumbnailSide);
    if (fitted != size)
        source.reader->setScaledSize(fitted); // decoders that can scale while decoding do so
    // The orientation is applied after scaling; the box is square, so an image with its sides
    // swapped still fits it.
    source.reader->setAutoTransform(true);
    const QImage image = source.reader->read();
    if (image.isNull())
        return std::nullopt;
    return jpegData(image, kJpegQuality);
}

std::optional<QByteArray> thumbnail(const QString &imageFile)
{
    PhotoSource source = validatePhoto(imageFile);
    return thumbnail(source);
}

} // namespace stashwick::SavePipeline
