/*
 * Decides whether a local media file is a video that can be kept, and makes JPEG posters from its
 * first picture or its embedded cover. A file is opened as a MediaInput, readFacts() judges its
 * streams, and frameOf() then decodes one picture, scales it and turns it upright. Facts come
 * first because frameOf() uses up packets and shuts out the other streams. An unreadable file is
 * an error when facts or sound tracks are asked for, while for frames, posters and covers it only
 * means there is none.
 */
#include "pipeline/MediaChecks.h"

#include "net/LinkVideoError.h"
#include "net/MediaSniffer.h"
#include "pipeline/FrameImage.h"
#include "pipeline/Images.h"
#include "pipeline/MediaInput.h"
#include "pipeline/PlayerDecoders.h"
#include "pipeline/SampleColours.h"

#include <QFile>
#include <QTransform>
#include <cmath>

namespace stashwick::SavePipeline {

namespace {

// The 2x2 part of a stream's display matrix (a b / c d, mapping (x, y) to
// (a x + c y, b x + d y)); the identity when the stream has none.
QTransform orientation(const AVStream *stream)
{
    size_t size = 0;
    const auto *matrix =
        reinterpret_cast<const int32_t *>(av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size));
    if (!matrix || size < 9 * sizeof(int32_t))
        return QTransform();
    constexpr double kOne = 65536.0; // 16.16 fixed point
    // Entries 0, 1, 3 and 4 are the 2x2 part of a 3x3 matrix stored row by row: 65536 becomes 1
    // and -65536 becomes -1. The shift in entries 6 and 7 is dropped, as it does not change the
    // picture's size or direction.
    return QTransform(matrix[0] / kOne, matrix[1] / kOne, matrix[3] / kOne, matrix[4] / kOne, 0, 0);
}

// A turned side can be negative, so the magnitude is tested: -1080 passes, while 0.5, 16385, NaN
// and infinity do not.
bool sideFits(double side)
{
    const double magnitude = std::fabs(side);
    return std::isfinite(side) && magnitude >= 1 && magnitude <= kLargestVideoSide;
}

bool hasDecodableStream(const MediaInput &input)
{
    for (unsigned i = 0; i < input.context()->nb_streams; ++i) {
        if (avcodec_find_decoder(input.context()->streams[i]->codecpar->codec_id))
            return true;
    }
    return false;
}

AssetFacts readFacts(const MediaInput &input)
{
    const double duration = input.durationSeconds();
    // durationSeconds() gives NaN when no duration is known, and isfinite() refuses it here.
    if (!hasDecodableStream(input) || !std::isfinite(duration) || duration <= 0)
        throw LinkVideoError::notAVideo();
    const AVStream *video = input.firstVideoStream();
    if (!video)
        throw LinkVideoError::notAVideo();
    const QTransform turn = orientation(video);
    const double w = video->codecpar->width;
    const double h = video->codecpar->height;
    // For a 1920 by 1080 track with the quarter turn (0 1 / -1 0), the width is 0 * 1920 - 1 *
    // 1080 = -1080 and the height 1 * 1920 + 0 * 1080 = 1920.
    const AssetFacts facts{duration, turn.m11() * w + turn.m21() * h, turn.m12() * w + turn.m22() * h,
                           decodesPictures(playerBackend(), video->codecpar->codec_id)};
    if (!sideFits(facts.width) || !sideFits(facts.height))
        throw LinkVideoError::notAVideo();
    return facts;
}

QImage toImage(const AVFrame *frame, int side)
{
    const QSize shape = ffmpeg::displaySize(QSize(frame->width, frame->height), frame->sample_aspect_ratio);
    const QSize fitted = fittedSize(shape, side);
    const ffmpeg::Scaler scaler(sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format),
                                               fitted.width(), fitted.height(), AV_PIX_FMT_RGB32, SWS_AREA, nullptr,
                                               nullptr, nullptr));
    if (!scaler)
        return QImage();
    // The scaler has to know the frame's colours before it converts the first pixel.
    ffmpeg::describeSource(scaler.get(), ffmpeg::sampleColours(*frame));
    return ffmpeg::scaledImage(scaler.get(), *frame, fitted);
}

// Decodes up to the first picture of the stream.
ffmpeg::Frame decodeFirstPicture(MediaInput &input, const AVStream *video)
{
    const ffmpeg::CodecContext decoder = ffmpeg::openDecoder(video);
    if (!decoder)
        return nullptr;
    ffmpeg::Frame frame = ffmpeg::makeFrame();
    const ffmpeg::Packet packet = ffmpeg::makePacket();
    bool more = true;
    while (more) {
        more = input.readPacket(packet.get());
        if (more && packet->stream_index != video->index) {
            av_packet_unref(packet.get());
            continue;
        }
        // At the end of the file a null packet is sent, which makes the decoder hand out pictures
        // it was holding back; a very short clip may yield its first one only then. A damaged
        // packet is passed over and the next one tried.
        const int sent = avcodec_send_packet(decoder.get(), more ? packet.get() : nullptr);
        av_packet_unref(packet.get());
        if (sent < 0 && sent != AVERROR_INVALIDDATA && sent != AVERROR(EAGAIN))
            return nullptr;
        if (avcodec_receive_frame(decoder.get(), frame.get()) >= 0)
            return frame;
    }
    return nullptr;
}

// The first picture of the opened file, upright and scaled to fit `side`.
std::optional<QImage> frameOf(MediaInput &input, int side)
{
    const AVStream *video = input.firstVideoStream();
    if (!video)
        return std::nullopt;
    // The restriction stays on the input, so its sound packets can no longer be read after this
    // call.
    input.readOnly(video);
    const ffmpeg::Frame frame = decodeFirstPicture(input, video);
    if (!frame)
        return std::nullopt;
    QImage image = toImage(frame.get(), side);
    const QTransform turn = orientation(video);
    if (!turn.isIdentity() && !image.isNull()) {
        // Only the turn or mirror of the matrix; the picture is already at its final size.
        const double scale = std::sqrt(std::fabs(turn.determinant()));
        // Dividing by the scale leaves a pure turn: (0 2 / -2 0) has determinant 4 and scale 2,
        // which gives (0 1 / -1 0). A matrix with determinant 0 cannot be divided and leaves the
        // picture as decoded.
        if (scale > 0)
            image = image.transformed(
                QTransform(turn.m11() / scale, turn.m12() / scale, turn.m21() / scale, turn.m22() / scale, 0, 0),
                Qt::SmoothTransformation);
    }
    if (image.isNull())
        return std::nullopt;
    return image;
}

std::optional<QByteArray> jpegOf(const std::optional<QImage> &frame)
{
    if (!frame)
        return std::nullopt;
    return jpegData(*frame, kJpegQuality);
}

} // namespace

AssetFacts inspectAsset(const QString &file, const CancellationToken &token)
{
    return inspectAssetWithPoster(file, false, token).facts;
}

AssetFactsAndPoster inspectAssetWithPoster(const QString &file, bool withPoster, const CancellationToken &token)
{
    // Declared outside the try block so that the poster below can use the same opening.
    std::optional<MediaInput> input;
    AssetFactsAndPoster result;
    try {
        input.emplace(file, token, MediaInput::StreamSearch::WhenContainerIsSilent);
        result.facts = readFacts(*input);
    } catch (const LinkVideoError &) {
        // A cancelled token wins over the failure, so a stopped save is not reported as a bad
        // video.
        token.throwIfCancelled();
        throw LinkVideoError::notAVideo();
    }
    if (!withPoster)
        return result;
    try {
        // The packets the stream search read stay queued, so the picture comes from the
        // head of the file as it would from a fresh opening.
        result.poster = jpegOf(frameOf(*input, kThumbnailSide));
    } catch (const LinkVideoError &) {
        // Without a cancellation the failure only leaves the poster empty; the facts already read
        // are still returned.
        token.throwIfCancelled();
    }
    return result;
}

void requirePlayablePicture(const AssetFacts &facts)
{
    if (!facts.picturePlays)
        throw LinkVideoError::unsupportedFormat();
}

bool looksLikeVideo(const QString &file)
{
    QFile handle(file);
    if (!handle.open(QIODevice::ReadOnly))
        return false;
    // An MPEG-4 file with sound alone passes too. importFile() relies on that to keep such a file
    // without re-encoding it, so a true result does not prove a picture track.
    return MediaSniffer::isIsoBmff(handle.read(12));
}

bool hasAudioTrack(const QString &file, const CancellationToken &token)
{
    const MediaInput input(file, token);
    return input.firstAudioStream() != nullptr;
}

std::optional<QImage> firstFrame(const QString &file, int side, const CancellationToken &token)
{
    try {
        MediaInput input(file, token);
        return frameOf(input, side);
    } catch (const LinkVideoError &) {
        token.throwIfCancelled();
        return std::nullopt;
    }
}

std::optional<QByteArray> posterFrame(const QString &file, const CancellationToken &token)
{
    return jpegOf(firstFrame(file, kThumbnailSide, token));
}

std::optional<QByteArray> artwork(const QString &file, const CancellationToken &token)
{
    try {
        const MediaInput input(file, token);
        const AVStream *cover = input.attachedPicture();
        if (!cover)
            return std::nullopt;
        // Copies the bytes, which belong to the input, and puts them through validatePhoto()
        // before a thumbnail is made.
        const QByteArray bytes(reinterpret_cast<const char *>(cover->attached_pic.data), cover->attached_pic.size);
        PhotoSource source = validatePhoto(bytes);
        return thumbnail(source);
    } catch (const LinkVideoError &) {
        token.throwIfCancelled();
        return std::nullopt;
    }
}

} // namespace stashwick::SavePipeline
