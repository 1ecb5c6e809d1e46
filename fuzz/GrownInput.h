// The text a target reads from libFuzzer's bytes. Inputs stay a few kilobytes, where a
// function whose time grows with the square of its input still runs in a blink; so an input
// may ask to grow: the text between its first two bytes 0xFF 0xFE and the next two (or its
// end) is repeated up to about a million bytes, between what stands before and after.
// 0xFF never occurs in UTF-8, so no text is read differently. A grown input that a slow function
// holds up passes the per-input time limit of tools/run-fuzzers.sh and is reported as a
// finding, as a crash is.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>

namespace stashwick::fuzz {

inline constexpr qsizetype kGrownBytes = qsizetype(1) << 20;
// Two bytes that mutations seldom make by chance, so that most inputs stay small and fast.
inline constexpr QByteArrayView kGrowMarker("\xff\xfe");

inline QByteArray bytesOf(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype open = bytes.indexOf(kGrowMarker);
    if (open < 0)
        return bytes.toByteArray();
    const qsizetype pieceStart = open + kGrowMarker.size();
    qsizetype close = bytes.indexOf(kGrowMarker, pieceStart);
    if (close < 0)
        close = bytes.size();
    const QByteArrayView piece = bytes.sliced(pieceStart, close - pieceStart);
    QByteArray grown = bytes.first(open).toByteArray();
    if (!piece.isEmpty())
        grown += piece.toByteArray().repeated(kGrownBytes / piece.size());
    if (close < bytes.size())
        grown += bytes.sliced(close + kGrowMarker.size());
    return grown;
}

inline QString textOf(const std::uint8_t *data, std::size_t size)
{
    return QString::fromUtf8(bytesOf(data, size));
}

} // namespace stashwick::fuzz
