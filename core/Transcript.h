// The subtitles of a saved video or sound as timed text cues: parsed from a WebVTT track,
// stored as "<item>.transcript.json" beside the media, and searched by play time.
#pragma once

#include <QByteArray>
#include <QHashFunctions>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace stashwick {

class JsonReader;

struct TranscriptCue {
    double start = 0; // seconds from the beginning of the media
    double end = 0;   // seconds; the cue covers start up to but not including end
    QString text;

    // start <= time < end.
    bool contains(double time) const { return start <= time && time < end; }

    // One side of a WebVTT timing line ("01:02.500", "1:00:00.000 align:start") in
    // seconds, or nothing when it is not a timestamp of at most seven days.
    static std::optional<double> parseTimestamp(const QString &text);

    // Throws JsonEncodeError for a time that is not a finite number.
    QJsonObject toJson() const;
    // Throws JsonDecodeError when a key is missing or has the wrong type.
    static TranscriptCue fromJson(const JsonReader &reader);

    friend bool operator==(const TranscriptCue &, const TranscriptCue &) = default;
};

size_t qHash(const TranscriptCue &cue, size_t seed = 0) noexcept;

struct Transcript {
    QString locale;            // the language or locale the transcript is in, as its maker set it
    QList<TranscriptCue> cues; // in the order made or read; never re-sorted

    // The cues of a WebVTT text, in file order, or nothing when no cue could be read.
    static std::optional<Transcript> fromWebVTT(const QString &webVTT, const QString &locale);

    // The first cue in list order that covers the time, if any.
    std::optional<TranscriptCue> cue(double time) const;

    // Every cue's text joined by one space, empty texts included.
    QString plainText() const;

    // Compact JSON of the transcript file; throws JsonEncodeError for a non-finite time.
    QByteArray toJson() const;
    // Throws JsonDecodeError for malformed JSON, a missing key or a wrong type.
    static Transcript fromJson(const QByteArray &bytes);

    friend bool operator==(const Transcript &, const Transcript &) = default;
};

} // namespace stashwick
