// The speech recognition the subtitles are made with, as the few things the transcriber and
// the subtitle store need of it: which languages it knows, whose models are installed and
// reserved, and a recogniser that turns sound into timed text. Locales are BCP 47
// identifiers ("en-US").
#pragma once

#include "platform/Cancellation.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

namespace stashwick {

// Signed 16-bit samples, interleaved when there is more than one channel.
struct AudioFormat {
    int sampleRate = 16000;
    int channels = 1;

    friend bool operator==(const AudioFormat &, const AudioFormat &) = default;
};

// Seconds from the first sample the recogniser was given.
struct SpeechTimeRange {
    double start = 0;
    double end = 0;

    friend bool operator==(const SpeechTimeRange &, const SpeechTimeRange &) = default;
};

// A piece of a result's text, usually one word with the space before it, and the stretch of
// sound it was heard in when the recogniser knows it.
struct RecognizedPiece {
    QString text;
    std::optional<SpeechTimeRange> time;

    friend bool operator==(const RecognizedPiece &, const RecognizedPiece &) = default;
};

// One final result: a stretch of speech and its text, in pieces.
struct RecognitionResult {
    SpeechTimeRange range;
    QList<RecognizedPiece> pieces;

    // The pieces' texts joined as they are.
    QString text() const;

    friend bool operator==(const RecognitionResult &, const RecognitionResult &) = default;
};

// Takes the sound of one recording in order and gives its final results as they are ready.
class SpeechRecognizer {
public:
    virtual ~SpeechRecognizer() = default;
    // Samples in the format the engine asked for; the results finished by them.
    virtual QList<RecognitionResult> accept(std::span<const std::int16_t> samples) = 0;
    // The end of the sound: the results still open.
    virtual QList<RecognitionResult> finish() = 0;
};

// Thrown when a language's model cannot be had.
class SpeechModelUnavailable : public std::exception {
public:
    const char *what() const noexcept override { return "the speech model cannot be had"; }
};

// The speech models on this computer and which languages the user keeps.
class SpeechModelInventory {
public:
    enum class Status { Unsupported, Supported, Downloading, Installed };

    virtual ~SpeechModelInventory() = default;
    virtual Status status(const QString &locale) const = 0;
    // Reserved locales, oldest first, and how many may be reserved at once.
    virtual QStringList reservedLocales() const = 0;
    virtual int maximumReservedLocales() const = 0;
    // Throws when the locale cannot be reserved.
    virtual void reserve(const QString &locale) = 0;
    virtual void release(const QString &locale) = 0;
    // Installs the locale's model, reporting fractions of the download from a worker thread;
    // returns at once when there is nothing to download. Throws SpeechModelUnavailable when
    // the model cannot be had, CancelledError when cancelled.
    virtual void install(const QString &locale, const std::function<void(double)> &progress,
                         const CancellationToken &token) = 0;
};

// The engine. Its recognisers may run on any thread, one recogniser per thread.
class SpeechEngine {
public:
    virtual ~SpeechEngine() = default;
    virtual QStringList supportedLocales() const = 0;
    virtual SpeechModelInventory &inventory() = 0;
    // The sound the locale's recogniser takes; none when it takes none we can give.
    virtual std::optional<AudioFormat> audioFormat(const QString &locale) const = 0;
    // Throws when the locale's recogniser cannot be made.
    virtual std::unique_ptr<SpeechRecognizer> makeRecognizer(const QString &locale) = 0;
};

} // namespace stashwick
