// One recording's recognition with PocketSphinx: its voice detector splits the sound into
// utterances, and each utterance that ends gives one result with a time for every word. The
// opening seconds are held back until the decoder has been set to their level.
#pragma once

#include "viewer/speech/SpeechEngine.h"
#include "viewer/speech/pocketsphinx/PocketSphinxEngine.h"

#include <vector>

struct ps_decoder_s;
struct cmd_ln_s;

namespace stashwick {

class PocketSphinxRecognizer : public SpeechRecognizer {
public:
    // Loads the model; throws std::runtime_error when PocketSphinx cannot.
    explicit PocketSphinxRecognizer(const PocketSphinxModel &model);
    ~PocketSphinxRecognizer() override;
    PocketSphinxRecognizer(const PocketSphinxRecognizer &) = delete;
    PocketSphinxRecognizer &operator=(const PocketSphinxRecognizer &) = delete;

    QList<RecognitionResult> accept(std::span<const std::int16_t> samples) override;
    QList<RecognitionResult> finish() override;

private:
    // Decodes the held sound in steps, down to the last step of at least `smallestStep`
    // samples; what is left stays held.
    QList<RecognitionResult> decodeHeld(std::size_t smallestStep);
    // Sets the decoder to the level of the sound held so far, the first time only.
    void primeOnce();
    void primeCepstralMean(std::span<const std::int16_t> sound);
    // Ends the current utterance and starts the next; its result, if it holds any word.
    QList<RecognitionResult> endUtterance();

    cmd_ln_s *m_config = nullptr;
    ps_decoder_s *m_decoder = nullptr;
    double m_framesPerSecond = 100;
    bool m_heardSpeech = false;
    std::size_t m_primingSamples = 0;
    std::vector<std::int16_t> m_held; // the sound not decoded yet: the opening, then less than a step
    bool m_primed = false;
};

} // namespace stashwick
