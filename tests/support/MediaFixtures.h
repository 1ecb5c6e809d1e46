// Small media files for tests, made with the ffmpeg program on first use and kept in a
// shared temporary folder, so that the many test processes of one run make each file once.
#pragma once

#include <QSize>
#include <QString>
#include <QStringList>
#include <vector>

namespace stashwick::test {

namespace MediaFixtures {

// Runs ffmpeg with the arguments (without the output name) once and returns the file it
// wrote, named `name` (whose extension picks the container). Throws when ffmpeg fails.
QString make(const QString &name, const QStringList &arguments);

// Two seconds of 64x32 H.264 with an AAC sound; its left half red, its right half blue.
QString videoWithSound();
// The same picture without sound.
QString silentVideo();
// videoWithSound()'s picture and sound with the picture in AV1, which the player's backend
// here has no decoder for.
QString av1VideoWithSound();
// videoWithSound() with a display matrix that turns it a quarter turn clockwise.
QString rotatedVideo();
// One second of AAC in an MPEG-4 audio file.
QString soundOnlyMpeg4();
// One second of MP3 with an ID3v2 title tag.
QString taggedMp3();
// One second of MP3 with an embedded 80x40 cover picture.
QString mp3WithCover();
// The first half of videoWithSound() written with its index at the end: unreadable.
QString truncatedVideo();
// Two seconds of 320x240 H.264 with an AAC sound in MP4, whose picture has one more frame
// five minutes on while the file gives its length as two seconds: a picture that comes long
// after the clock has reached the end, as one a busy machine decodes late does.
QString pictureLongAfterItsLength();
// A text file whose name ends in ".mp4".
QString textNamedMp4();
// An MPEG-4 file without any track.
QString emptyMpeg4();
// Picture sizes that decoders hand over and that converters working on whole blocks of pixels
// get wrong: tiny and odd sides, and widths that are no whole number of 16 pixels, as the
// usual vertical video's 1080 and the small 360.
const std::vector<QSize> &awkwardPictureSizes();
// One second of a red picture of `size` at 30 frames a second: H.264 in 4:2:0 as saved videos
// mostly are, or VP9 where a side is odd, which H.264's 4:2:0 cannot hold.
QString redVideo(QSize size);
// `seconds` of a box moving over a flat picture of `size` at `fps`: H.264 with a keyframe every
// two seconds, and an AAC sound. Quick to make at any size; its frames cost a player what any
// frame of that size does.
QString movingVideo(QSize size, int fps, int seconds);
// movingVideo() below a strip, the top eighth of the picture, that tells each frame's number:
// kFrameNumberBits blocks side by side, the first for the lowest bit of the number, white for a
// 1 and black for a 0, the last always white (tests/support/FrameNumbers.h reads them). Its
// picture is H.264 in `pixelFormat`: 4:2:0 as saved videos mostly are, or one of 10 bits or 4:4:4
// (which holds odd sides).
QString numberedVideo(QSize size, int fps, int seconds, const QString &pixelFormat = QStringLiteral("yuv420p"));
// numberedVideo() in 4:2:0 with its frames stored out of order, as most saved videos have them:
// the file shows each frame two frames later than it decodes it, and keeps that delay out of its
// clock in an edit list, so the backend stamps its frames two frames later than its clock.
QString numberedVideoWithReorderedFrames(QSize size, int fps, int seconds);
constexpr int kFrameNumberBits = 16;
// The height of the strip of a numbered picture `height` high: an eighth, kept even for the
// rows of its colours.
constexpr int numberStripHeight(int height)
{
    return height / 16 * 2 > 2 ? height / 16 * 2 : 2;
}
// A 1080p video of the given length with an AAC sound, for benchmarks; each length is a file
// of its own.
QString longVideo(int seconds);

// What ffprobe reads of a file: the container, the first sound track and the duration.
struct MediaProbe {
    QString formatName;
    QString majorBrand;
    QString audioCodec;
    int channels = 0;
    double duration = 0;
    int videoTracks = 0;
};
MediaProbe probe(const QString &path);
// Whether ffmpeg decodes the whole file without a single complaint.
bool decodesCleanly(const QString &path);

} // namespace MediaFixtures

} // namespace stashwick::test
