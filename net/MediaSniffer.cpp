#include "net/MediaSniffer.h"

#include <algorithm>

namespace stashwick::MediaSniffer {
namespace {

constexpr qsizetype kHeadSize = 12;

QByteArrayView boxType(QByteArrayView head)
{
    return head.sliced(4, 4);
}

} // namespace

bool isIsoBmff(QByteArrayView head)
{
    if (head.size() < kHeadSize)
        return false;
    return std::ranges::find(boxTypes, boxType(head)) != boxTypes.end();
}

QString videoUti(QByteArrayView head)
{
    if (head.size() >= kHeadSize && boxType(head) == "ftyp" && head.sliced(8, 4) == "qt  ")
        return QString::fromLatin1(kQuickTimeMovie);
    return QString::fromLatin1(kMpeg4Movie);
}

bool isUnplayableMedia(QByteArrayView head)
{
    if (head.size() < kHeadSize)
        return false;
    static constexpr std::array<QByteArrayView, 4> magics = {
        QByteArrayView("\x1A\x45\xDF\xA3", 4), // EBML: Matroska and WebM
        QByteArrayView("OggS", 4), QByteArrayView("FLV\x01", 4),
        QByteArrayView("\x30\x26\xB2\x75\x8E\x66\xCF\x11", 8), // ASF header object
    };
    if (std::ranges::any_of(magics, [&](QByteArrayView magic) { return head.startsWith(magic); }))
        return true;
    return head.first(4) == "RIFF" && (head.sliced(8, 4) == "AVI " || head.sliced(8, 4) == "WAVE");
}

std::optional<QString> audioUti(QByteArrayView head)
{
    if (head.size() < kHeadSize)
        return std::nullopt;
    if (isIsoBmff(head))
        return QString::fromLatin1(kMpeg4Audio);
    if (head.first(3) == "ID3")
        return QString::fromLatin1(kMp3Audio);
    if (static_cast<unsigned char>(head[0]) != 0xFF)
        return std::nullopt;
    const unsigned char b = static_cast<unsigned char>(head[1]);
    // MPEG audio: the rest of the 11-bit frame sync, a layer and a version that are not reserved.
    if ((b & 0x06) != 0 && b >= 0xE0 && (b & 0x18) != 0x08)
        return QString::fromLatin1(kMp3Audio);
    // ADTS: a 12-bit sync and layer 0, which MPEG audio never uses.
    if ((b & 0xF6) == 0xF0)
        return QString::fromLatin1(kAacAudio);
    return std::nullopt;
}

} // namespace stashwick::MediaSniffer
