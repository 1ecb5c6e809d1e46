// A speech engine whose models, reservations and results the test sets, and which records
// the sound it was given.
#pragma once

#include "viewer/speech/SpeechEngine.h"

#include <QHash>

#include <functional>
#include <mutex>
#include <stdexcept>

namespace stashwick::test {

// Stands in for speech recognition so that tests need no real models: the engine hands out
// recognisers that answer each buffer through a callback and give preset results at the end, while
// its inventory keeps reservations in a plain list. Each recogniser adds to counts held in the
// engine, so the totals cover all of them, and the engine must outlive them. Tests set the public
// fields beforehand, as the mutex guards just the two counts.
class FakeModelInventory : public SpeechModelInventory {
public:
    Status status(const QString &locale) const override { return statuses.value(locale, Status::Unsupported); }
    QStringList reservedLocales() const override { return reserved; }
    int maximumReservedLocales() const override { return maximum; }
    void reserve(const QString &locale) override
    {
        // Noted before the failure check, so a refused reservation still shows in calls. The
        // maximum is not enforced here: with maximum at 2, a third locale is still added.
        calls << "reserve " + locale;
        if (reservingFails)
            throw std::runtime_error("no reservation");
        if (!reserved.contains(locale))
            reserved << locale;
    }
    void release(const QString &locale) override
    {
        calls << "release " + locale;
        reserved.removeAll(locale);
    }
    // Returns at once with no progress reported and statuses unchanged; a test that wants the
    // model installed sets its status itself.
    void install(const QString &, const std::function<void(double)> &, const CancellationToken &) override {}

    QHash<QString, Status> statuses;
    QStringList reserved;
    int maximum = 2;
    bool reservingFails = false;
    QStringList calls;
};

class FakeSpeechEngine : public SpeechEngine {
public:
    // Called with every buffer the recogniser takes; returns the results that buffer ends.
    using OnSamples = std::function<QList<RecognitionResult>(std::span<const std::int16_t>)>;

    QStringList supportedLocales() const override { return {QStringLiteral("en-US")}; }
    SpeechModelInventory &inventory() override { return models; }
    std::optional<AudioFormat> audioFormat(const QString &) const override { return format; }
    std::unique_ptr<SpeechRecognizer> makeRecognizer(const QString &) override
    {
        return std::make_unique<Recognizer>(*this);
    }

    // The samples all recognisers were given, in the format asked for.
    std::int64_t samplesTaken() const
    {
        std::lock_guard lock(m_mutex);
        return m_samplesTaken;
    }
    int buffersTaken() const
    {
        std::lock_guard lock(m_mutex);
        return m_buffersTaken;
    }

    FakeModelInventory models;
    std::optional<AudioFormat> format = AudioFormat{8000, 1};
    OnSamples onSamples;
    // What finish() gives.
    QList<RecognitionResult> finalResults;

private:
    class Recognizer : public SpeechRecognizer {
    public:
        explicit Recognizer(FakeSpeechEngine &engine) : m_engine(engine) {}
        QList<RecognitionResult> accept(std::span<const std::int16_t> samples) override
        {
            {
                // The lock ends with this inner block, before onSamples runs: the mutex is not
                // recursive, so a callback asking for samplesTaken() would otherwise deadlock.
                std::lock_guard lock(m_engine.m_mutex);
                m_engine.m_samplesTaken += std::int64_t(samples.size());
                ++m_engine.m_buffersTaken;
            }
            return m_engine.onSamples ? m_engine.onSamples(samples) : QList<RecognitionResult>{};
        }
        QList<RecognitionResult> finish() override { return m_engine.finalResults; }

    private:
        FakeSpeechEngine &m_engine;
    };

    mutable std::mutex m_mutex;
    std::int64_t m_samplesTaken = 0;
    int m_buffersTaken = 0;
};

} // namespace stashwick::test
