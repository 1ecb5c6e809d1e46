// One recording's recognition with PocketSphinx: its voice detector splits the sound into
// utterances, and each utterance that ends gives one result with a time for every word.
#pragma once

#include "viewer/speech/SpeechEngine.h"
#include "viewer/speech/pocketsphinx/PocketSphinxEngine.h"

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
    // Ends the current utterance and starts the next; its result, if it holds any word.
    QList<RecognitionResult> endUtterance();

    cmd_ln_s *m_config = nullptr;
    ps_decoder_s *m_decoder = nullptr;
    double m_framesPerSecond = 100;
    bool m_heardSpeech = false;
};

} // namespace stashwick
