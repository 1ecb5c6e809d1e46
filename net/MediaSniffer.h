// Tells from the first bytes of a file what media it holds, without trusting a server's
// declared type or an address's extension. Answers are the media-type names the library
// file stores, such as "public.mpeg-4".
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <array>
#include <optional>

namespace stashwick::MediaSniffer {

// The ISO base media box types that may open a file.
inline constexpr std::array<QByteArrayView, 6> boxTypes = {"ftyp", "moov", "mdat", "wide", "free", "skip"};

inline constexpr char kMpeg4Movie[] = "public.mpeg-4";
inline constexpr char kQuickTimeMovie[] = "com.apple.quicktime-movie";
inline constexpr char kMpeg4Audio[] = "public.mpeg-4-audio";
inline constexpr char kMp3Audio[] = "public.mp3";
inline constexpr char kAacAudio[] = "public.aac-audio";

// Whether bytes 4 to 7 name one of `boxTypes`; false below 12 bytes.
bool isIsoBmff(QByteArrayView head);

// QuickTime for an "ftyp" box of brand "qt  ", MPEG-4 for anything else: callers check
// `isIsoBmff` first.
QString videoUti(QByteArrayView head);

// Whether the head opens a media container that is not played here (Matroska and WebM, Ogg,
// Flash video, AVI, WAVE, ASF), as opposed to bytes that are no media at all.
bool isUnplayableMedia(QByteArrayView head);

// MPEG-4 audio, MP3 (ID3 tag or MPEG audio frame) or AAC in ADTS frames; nothing otherwise.
std::optional<QString> audioUti(QByteArrayView head);

} // namespace stashwick::MediaSniffer
