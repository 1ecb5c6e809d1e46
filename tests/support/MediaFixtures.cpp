/*
 * Makes the videos and sounds that tests use by running ffmpeg, mostly on synthetic sources, and
 * inspects files with ffprobe and ffmpeg. An encoded fixture is a list of arguments given to
 * make(), which encodes only when the cache folder lacks the file; fixtures of plain bytes go
 * through writeOnce(). Both write under a random name and then rename into place, so that tests
 * running at once can share the folder. Some fixtures are derived from others, which are made
 * first when absent.
 */
#include "tests/support/MediaFixtures.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QUuid>
#include <QtEndian>
#include <stdexcept>
#include <unistd.h>

namespace stashwick::test::MediaFixtures {

namespace {

// The user id in the name gives each user a folder of their own. Nothing here removes it, so later
// runs find the files of earlier ones.
QString cacheFolder()
{
    const QString path = QDir::temp().filePath(QStringLiteral("stashwick-test-media-%1").arg(getuid()));
    QDir().mkpath(path);
    return path;
}

// Two squares side by side, red on the left and blue on the right: a 64x32 picture, two seconds at
// 25 frames a second, so 50 frames.
const QStringList kPicture = {"-f", "lavfi", "-i",
                              "color=red:s=32x32:r=25:d=2[a];color=blue:s=32x32:r=25:d=2[b];[a][b]hstack"};
const QStringList kTone = {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=2"};
const QStringList kShortTone = {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=1"};
const QStringList kH264 = {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-preset", "ultrafast"};

// Files appear whole or not at all: a concurrent test never sees half of one.
QString publish(const QString &partial, const QString &path)
{
    // QFile::rename does not overwrite, so it fails when the path is taken, and the file already
    // there stays.
    if (!QFile::rename(partial, path))
        QFile::remove(partial); // another process made it meanwhile
    return path;
}

// Lies in the cache folder itself, so the rename stays within one folder. The suffix is kept
// because ffmpeg chooses the container by it.
QString partialName(const QString &suffix)
{
    return QDir(cacheFolder()).filePath(QUuid::createUuid().toString(QUuid::Id128) + "." + suffix);
}

// The name alone decides whether the file is reused; the bytes are not compared. A caller whose
// bytes change must therefore change the name, which make() does by itself through its hash.
QString writeOnce(const QString &name, const QByteArray &bytes)
{
    const QString path = QDir(cacheFolder()).filePath(name);
    if (QFileInfo::exists(path))
        return path;
    const QString partial = partialName(QFileInfo(name).suffix());
    QFile file(partial);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write test file " + name.toStdString());
    file.close();
    return publish(partial, path);
}

// Throws when the program does not start, crashes or takes over a minute, but not when it ends
// with an error code. That code shows only through `errors`, where "failed" is added so that the
// text is not empty even if the program printed nothing.
QByteArray run(const QString &program, const QStringList &arguments, QByteArray *errors = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        throw std::runtime_error(program.toStdString() + " did not finish");
    if (errors)
        *errors = process.readAllStandardError() + (process.exitCode() ? "failed" : "");
    return process.readAllStandardOutput();
}

} // namespace

// A file that ffprobe cannot read does not throw: the missing JSON members read as empty names and
// a length of 0.
MediaProbe probe(const QString &path)
{
    const QByteArray json = run("ffprobe", {"-v", "error", "-show_format", "-show_streams", "-of", "json", path});
    const QJsonObject root = QJsonDocument::fromJson(json).object();
    MediaProbe result;
    const QJsonObject format = root["format"].toObject();
    result.formatName = format["format_name"].toString();
    result.majorBrand = format["tags"].toObject()["major_brand"].toString();
    result.duration = format["duration"].toString().toDouble();
    for (const QJsonValue &value : root["streams"].toArray()) {
        const QJsonObject stream = value.toObject();
        // A cover picture is a video stream to ffprobe, so it counts here as well.
        if (stream["codec_type"] == "video")
            ++result.videoTracks;
        if (stream["codec_type"] == "audio" && result.audioCodec.isEmpty()) {
            result.audioCodec = stream["codec_name"].toString();
            result.channels = stream["channels"].toInt();
        }
    }
    return result;
}

// Decodes the whole file and throws the result away. At this log level ffmpeg prints errors only,
// so any text at all, or the "failed" that run() adds, means the file did not decode cleanly.
bool decodesCleanly(const QString &path)
{
    QByteArray errors;
    run("ffmpeg", {"-v", "error", "-nostdin", "-i", path, "-f", "null", "-"}, &errors);
    return errors.isEmpty();
}

QString make(const QString &name, const QStringList &arguments)
{
    // The recipe names the file, so a changed recipe never reuses an old file.
    const QByteArray recipe = arguments.join(QChar(0)).toUtf8();
    // The zero character between the arguments keeps lists apart that would otherwise join alike,
    // such as "a b" and "a", "b". An argument that is another fixture's path carries that
    // fixture's hash, so a change there renames this file too.
    const QString hash = QCryptographicHash::hash(recipe, QCryptographicHash::Sha1).toHex().left(10);
    const QFileInfo wanted(name);
    const QDir folder(cacheFolder());
    const QString path = folder.filePath(wanted.completeBaseName() + "-" + hash + "." + wanted.suffix());
    if (QFileInfo::exists(path))
        return path;

    const QString partial = partialName(wanted.suffix());
    QProcess ffmpeg;
    // The partial name goes last, as ffmpeg's output, and stays out of the hash: it is random, and
    // would give each call a new file.
    ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{"-hide_banner", "-loglevel", "error", "-nostdin", "-y"} +
                                               arguments + QStringList{partial});
    if (!ffmpeg.waitForFinished(600000) || ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0) {
        QFile::remove(partial);
        throw std::runtime_error("ffmpeg could not make " + name.toStdString() + ": " +
                                 ffmpeg.readAllStandardError().toStdString());
    }
    return publish(partial, path);
}

// The inputs come before the encoding options because ffmpeg applies options to the file named
// after them.
QString videoWithSound()
{
    return make("video-with-sound.mp4", kPicture + kTone + kH264 + QStringList{"-c:a", "aac", "-shortest"});
}

QString silentVideo()
{
    return make("silent-video.mp4", kPicture + kH264);
}

QString av1VideoWithSound()
{
    return make("av1-video-with-sound.mp4",
                kPicture + kTone + QStringList{"-c:v", "libaom-av1", "-cpu-used", "8", "-c:a", "aac", "-shortest"});
}

// Sizes of one and two pixels, an odd pair, and sides that are no multiple of 16: 854 is 53 blocks
// of 16 and 6 pixels more, 1080 is 67 blocks and 8 more.
const std::vector<QSize> &awkwardPictureSizes()
{
    static const std::vector<QSize> sizes = {{1, 1}, {2, 2}, {360, 640}, {854, 480}, {1080, 1920}, {1081, 1921}};
    return sizes;
}

QString redVideo(QSize size)
{
    const QString side = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
    // yuv420p halves the colour planes both ways, and libx264 refuses odd sides for it, so 1x1 and
    // 1081x1921 are encoded as VP9 instead.
    const bool odd = size.width() % 2 != 0 || size.height() % 2 != 0;
    return make(
        QStringLiteral("red-%1.mp4").arg(side),
        QStringList{"-f", "lavfi", "-i", QStringLiteral("color=red:s=%1:r=30:d=1,format=rgb24").arg(side)} +
            (odd ? QStringList{"-c:v", "libvpx-vp9", "-pix_fmt", "yuv420p", "-deadline", "realtime", "-cpu-used", "8"}
                 : kH264));
}

namespace {

// The lavfi source of `seconds` of a box moving over a flat picture of `size` at `fps`.
QString movingBox(QSize size, int fps, int seconds)
{
    // The box crosses a quarter of the picture each second and wraps at seven eighths, where its
    // far edge meets the border. At 640x360 it is 80 wide, moves 160 pixels a second and wraps at
    // 560, so it never leaves the picture.
    const QString box = QStringLiteral("drawbox=x='mod(t*%1,%2)':y='mod(t*%3,%4)':w=iw/8:h=ih/8:c=yellow:t=fill")
                            .arg(size.width() / 4)
                            .arg(size.width() * 7 / 8)
                            .arg(size.height() / 4)
                            .arg(size.height() * 7 / 8);
    return QStringLiteral("color=c=0x336699:s=%1x%2:r=%3:d=%4,%5")
        .arg(size.width())
        .arg(size.height())
        .arg(fps)
        .arg(seconds)
        .arg(box);
}

QStringList toneOf(int seconds)
{
    return {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=" + QString::number(seconds)};
}

} // namespace

// A key frame comes at least every two seconds: at 30 frames a second, every 60 frames.
QString movingVideo(QSize size, int fps, int seconds)
{
    const QString side = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
    return make(QStringLiteral("moving-%1-%2fps-%3s.mp4").arg(side).arg(fps).arg(seconds),
                QStringList{"-f", "lavfi", "-i", movingBox(size, fps, seconds)} + toneOf(seconds) + kH264 +
                    QStringList{"-g", QString::number(2 * fps), "-c:a", "aac", "-shortest"});
}

namespace {

// numberedVideo() made with `encoding` added to its own, named with `kind`.
QString numbered(QSize size, int fps, int seconds, const QString &pixelFormat, const QString &kind,
                 const QStringList &encoding)
{
    // The lowest bit is leftmost: frame 5 has bits 0 and 2 set, so its first and third blocks are
    // white. As the last block is always white, the number itself has one bit less than
    // kFrameNumberBits and starts again at 0 beyond that.
    const int strip = numberStripHeight(size.height());
    // Bit X of the frame's number N, one sample each, the last always set, widened into blocks
    // without blending.
    const QString bits = QStringLiteral("color=c=black:s=%1x1:r=%2:d=%3,format=gray,"
                                        "geq=lum='255*if(eq(X,%1-1),1,mod(floor(N/pow(2,X)),2))',"
                                        "scale=%4:%5:flags=neighbor,setsar=1,"
                                        "format=%6[bits]")
                             .arg(kFrameNumberBits)
                             .arg(fps)
                             .arg(seconds)
                             .arg(size.width())
                             .arg(strip)
                             .arg(pixelFormat);
    // The moving picture gives up the strip's height, so stacking the two restores the size asked
    // for. vstack needs the same width and pixel format from both.
    const QString below =
        movingBox(QSize(size.width(), size.height() - strip), fps, seconds) + ",format=" + pixelFormat + "[below]";
    const QString side = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
    // The tone is the only input, hence 0:a; both pictures come from sources inside the filter
    // graph.
    return make(QStringLiteral("numbered-%1-%2fps-%3s-%4%5.mp4").arg(side).arg(fps).arg(seconds).arg(pixelFormat, kind),
                toneOf(seconds) +
                    QStringList{"-filter_complex", bits + ";" + below + ";[bits][below]vstack[picture]", "-map",
                                "[picture]", "-map", "0:a", "-c:v", "libx264", "-pix_fmt", pixelFormat, "-preset",
                                "ultrafast", "-g", QString::number(2 * fps)} +
                    encoding + QStringList{"-c:a", "aac", "-shortest"});
}

} // namespace

QString numberedVideo(QSize size, int fps, int seconds, const QString &pixelFormat)
{
    return numbered(size, fps, seconds, pixelFormat, QString(), {});
}

// Up to two B-frames may stand between other frames, so frames are stored in another order than
// they are shown. The ultrafast preset uses none unless told to, which leaves numberedVideo() in
// order.
QString numberedVideoWithReorderedFrames(QSize size, int fps, int seconds)
{
    return numbered(size, fps, seconds, QStringLiteral("yuv420p"), QStringLiteral("-reordered"), {"-bf", "2"});
}

// Copies the streams without encoding them again: the stored picture stays 64x32, and only the
// track's matrix turns it.
QString rotatedVideo()
{
    // This muxer reads the tag as counter-clockwise degrees: 270 writes the matrix (0 1 -1 0).
    return make("rotated-video.mp4", {"-i", videoWithSound(), "-c", "copy", "-metadata:s:v:0", "rotate=270"});
}

QString soundOnlyMpeg4()
{
    return make("sound-only.m4a", kShortTone + QStringList{"-c:a", "aac"});
}

QString taggedMp3()
{
    return make("tagged.mp3", kShortTone + QStringList{"-c:a", "libmp3lame", "-id3v2_version", "3", "-metadata",
                                                       "title=Fixture tone"});
}

// The single PNG frame is the second input, and attached_pic marks it as a cover rather than a
// film.
QString mp3WithCover()
{
    return make("with-cover.mp3",
                kShortTone + QStringList{"-f", "lavfi", "-i", "color=green:s=80x40:d=1", "-frames:v", "1", "-map", "0",
                                         "-map", "1", "-c:a", "libmp3lame", "-c:v", "png", "-disposition:v",
                                         "attached_pic", "-id3v2_version", "3"});
}

// ffmpeg writes an MP4's index after the samples unless asked otherwise, so the first half lacks
// the index needed to read them.
QString truncatedVideo()
{
    QFile whole(videoWithSound());
    if (!whole.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the video fixture");
    return writeOnce("truncated.mp4", whole.read(whole.size() / 2));
}

QString pictureLongAfterItsLength()
{
    // Blue gives 50 frames, numbered 0 to 49, and red lasts 0.04 seconds, a single frame, so the
    // red one is number 50. The inputs are in the order blue, tone, red, which is why the filter
    // joins 0 and 2 and the sound is 1.
    const QStringList blue = {"-f", "lavfi", "-i", "color=c=blue:s=320x240:r=25:d=2"};
    const QStringList red = {"-f", "lavfi", "-i", "color=c=red:s=320x240:r=25:d=0.04"};
    // The red frame, the 51st, five minutes on; every frame as it is stamped.
    const QStringList late = {"-filter_complex", "[0:v][2:v]concat=n=2:v=1:a=0,setpts='if(gte(N,50),300/TB,PTS)'[v]"};
    // Without passthrough, ffmpeg could fill the five-minute gap with repeated frames.
    const QStringList streams = {"-map", "[v]", "-map", "1:a", "-fps_mode", "passthrough", "-c:a", "aac"};
    QFile whole(make("late-picture.mp4", blue + kTone + red + late + streams + kH264));
    if (!whole.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the late picture's video");
    QByteArray bytes = whole.readAll();
    // The movie header's length becomes two seconds; the picture's track keeps its five minutes.
    // An MP4's demuxer reads every sample's time from the header before the first frame, so the
    // length it reports stays two seconds however far it reads ahead, where a Matroska one raised
    // it on reaching the late picture, sometimes before the clock reached two seconds.
    const qsizetype header = bytes.indexOf("mvhd");
    // The offsets below hold only for version 0 of this box, whose times are 32 bits wide: from
    // the name, the version is at 4, the timescale at 16 and the length at 20, ending at 24.
    if (header < 0 || header + 24 > bytes.size() || bytes.at(header + 4) != 0)
        throw std::runtime_error("the late picture's video gives no length");
    const quint32 timescale = qFromBigEndian<quint32>(bytes.constData() + header + 16);
    const quint32 twoSeconds = qToBigEndian(2 * timescale);
    // Four bytes replace four, so the sample offsets stored in the file stay right. With a
    // timescale of 1000 the new length is 2000.
    bytes.replace(header + 20, sizeof twoSeconds, reinterpret_cast<const char *>(&twoSeconds), sizeof twoSeconds);
    // Named after the recipe's file, so a changed recipe never reuses an old one.
    return writeOnce(QFileInfo(whole.fileName()).completeBaseName() + "-2s.mp4", bytes);
}

QString textNamedMp4()
{
    return writeOnce("text.mp4", "This is a note, not a film.\n");
}

QString emptyMpeg4()
{
    return make("empty.mp4", {"-f", "lavfi", "-i", "color=s=32x32", "-frames:v", "0", "-c:v", "libx264"});
}

// faststart moves the index to the front, so a reader can begin before it has the end of the file.
// The length is in the name as well as in the recipe, so each length has its own file.
QString longVideo(int seconds)
{
    const QString length = QString::number(seconds);
    return make("long-1080p-" + length + "s.mp4",
                {"-f",        "lavfi",     "-i",       "testsrc2=s=1920x1080:r=30:d=" + length,
                 "-f",        "lavfi",     "-i",       "sine=frequency=440:sample_rate=48000:duration=" + length,
                 "-c:v",      "libx264",   "-preset",  "ultrafast",
                 "-pix_fmt",  "yuv420p",   "-threads", "4",
                 "-c:a",      "aac",       "-b:a",     "128k",
                 "-movflags", "+faststart"});
}

} // namespace stashwick::test::MediaFixtures
