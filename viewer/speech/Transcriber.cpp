/*
 * Runs a recording through the recogniser: buffers go from the reader to the recogniser one at a
 * time, and the results are kept until the sound ends. Only then are they cut into cues, shifted
 * by the time of the first buffer, because the recogniser counts from its first sample and not on
 * the file's clock.
 */
#include "viewer/speech/Transcriber.h"

#include "viewer/speech/AudioTrackReader.h"

#include <algorithm>
#include <optional>

namespace stashwick::Transcriber {
namespace {

constexpr double kProgressStep = 0.01;

// Reports the share of the sound read, only when it has risen by a step since the last report.
class ProgressReporter {
public:
    ProgressReporter(double duration, const Progress &progress) : m_duration(duration), m_progress(progress) {}

    void bufferRead(double presentationTime)
    {
        // Recorded before the duration is looked at, as offset() needs it even when no progress
        // can be reported.
        if (!m_started) {
            m_started = true;
            m_firstTime = presentationTime;
        }
        if (!(m_duration > 0))
            return;
        // With a duration of 200 and a first time of 1.5, a buffer at 4.5 gives 0.015 and is
        // reported; one at 5.5 gives 0.02, only 0.005 more, and is not. The clamp covers times
        // before the first buffer or past the stated duration.
        const double fraction = std::clamp((presentationTime - m_firstTime) / m_duration, 0.0, 1.0);
        if (fraction - m_reported >= kProgressStep) {
            m_reported = fraction;
            m_progress(fraction);
        }
    }

    // The time of the first sample read, which the recogniser counts from.
    double offset() const { return m_started ? m_firstTime : 0; }

private:
    double m_duration;
    const Progress &m_progress;
    bool m_started = false;
    double m_firstTime = 0;
    double m_reported = 0;
};

} // namespace

bool needsModel(const SpeechModelInventory &inventory, const QString &locale)
{
    return inventory.status(locale) != SpeechModelInventory::Status::Installed;
}

void reserve(SpeechModelInventory &inventory, const QString &locale)
{
    try {
        const QStringList reserved = inventory.reservedLocales();
        // The isEmpty test keeps first() from being called on an empty list when the maximum is 0.
        if (!reserved.contains(locale) && !reserved.isEmpty() && reserved.size() >= inventory.maximumReservedLocales())
            inventory.release(reserved.first());
        inventory.reserve(locale);
    } catch (const std::exception &) {
        // Only bookkeeping: the model itself is there or not whatever it says.
    }
}

Transcript transcribe(SpeechEngine &engine, const QString &path, const QString &locale, double duration,
                      const Progress &progress, const CancellationToken &token)
{
    reserve(engine.inventory(), locale);
    const std::optional<AudioFormat> format = engine.audioFormat(locale);
    if (!format)
        throw Failure(Failure::Case::Unreadable);
    AudioTrackReader reader(path, *format, token);
    const std::unique_ptr<SpeechRecognizer> recognizer = engine.makeRecognizer(locale);

    ProgressReporter reporter(duration, progress);
    QList<RecognitionResult> results;
    while (!token.isCancelled()) {
        std::optional<AudioTrackReader::Buffer> buffer = reader.next();
        if (!buffer)
            break;
        reporter.bufferRead(buffer->presentationTime);
        results += recognizer->accept(buffer->samples);
    }
    // Cancelling also ends the loop above, so this keeps a partial recording from being finished
    // as if it were whole.
    token.throwIfCancelled();
    results += recognizer->finish();
    token.throwIfCancelled();

    Transcript transcript{locale, {}};
    for (const RecognitionResult &result : results)
        transcript.cues += cues(result, reporter.offset());
    progress(1.0);
    return transcript;
}

} // namespace stashwick::Transcriber
