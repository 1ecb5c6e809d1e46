#include "viewer/speech/pocketsphinx/PocketSphinxRecognizer.h"

#include <pocketsphinx.h>
#include <sphinxbase/err.h>

#include <mutex>
#include <stdexcept>

namespace stashwick {
namespace {

// PocketSphinx logs every step of its work to standard error unless told not to.
void silenceLogging()
{
    static std::once_flag once;
    std::call_once(once, [] { err_set_logfp(nullptr); });
}

// Fillers ("<s>", "<sil>", "[NOISE]") are not words; alternative pronunciations carry a
// number ("the(2)") that is not part of the word.
std::optional<QString> spokenWord(const char *entry)
{
    const QString word = QString::fromUtf8(entry);
    if (word.isEmpty() || word.startsWith(u'<') || word.startsWith(u'['))
        return std::nullopt;
    const qsizetype variant = word.indexOf(u'(');
    return variant > 0 ? word.left(variant) : word;
}

} // namespace

PocketSphinxRecognizer::PocketSphinxRecognizer(const PocketSphinxModel &model)
{
    silenceLogging();
    const QByteArray acoustic = model.acousticModel.toUtf8();
    const QByteArray language = model.languageModel.toUtf8();
    const QByteArray dictionary = model.dictionary.toUtf8();
    // Fewer hypotheses kept per frame halve the time on read speech with the same words:
    // the defaults would make a transcription take about half as long as the recording.
    m_config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", acoustic.constData(), "-lm", language.constData(), "-dict",
                           dictionary.constData(), "-maxhmmpf", "3000", "-maxwpf", "5", nullptr);
    if (!m_config)
        throw std::runtime_error("PocketSphinx cannot read its configuration");
    m_decoder = ps_init(m_config);
    if (!m_decoder) {
        cmd_ln_free_r(m_config);
        throw std::runtime_error("PocketSphinx cannot load the model");
    }
    m_framesPerSecond = cmd_ln_int32_r(m_config, "-frate");
    ps_start_utt(m_decoder);
}

PocketSphinxRecognizer::~PocketSphinxRecognizer()
{
    ps_free(m_decoder);
    cmd_ln_free_r(m_config);
}

QList<RecognitionResult> PocketSphinxRecognizer::accept(std::span<const std::int16_t> samples)
{
    if (ps_process_raw(m_decoder, samples.data(), samples.size(), FALSE, FALSE) < 0)
        throw std::runtime_error("PocketSphinx cannot process the sound");
    const bool inSpeech = ps_get_in_speech(m_decoder);
    if (inSpeech) {
        m_heardSpeech = true;
        return {};
    }
    // A pause after speech ends the utterance: its words are final.
    return m_heardSpeech ? endUtterance() : QList<RecognitionResult>{};
}

QList<RecognitionResult> PocketSphinxRecognizer::finish()
{
    return endUtterance();
}

QList<RecognitionResult> PocketSphinxRecognizer::endUtterance()
{
    ps_end_utt(m_decoder);
    RecognitionResult result;
    // With the voice detector on, frames count from the first sample of the recording.
    for (ps_seg_t *segment = ps_seg_iter(m_decoder); segment; segment = ps_seg_next(segment)) {
        const std::optional<QString> word = spokenWord(ps_seg_word(segment));
        if (!word)
            continue;
        int first = 0;
        int last = 0;
        ps_seg_frames(segment, &first, &last);
        result.pieces.append(
            {u' ' + *word, SpeechTimeRange{first / m_framesPerSecond, (last + 1) / m_framesPerSecond}});
    }
    ps_start_utt(m_decoder);
    m_heardSpeech = false;
    if (result.pieces.isEmpty())
        return {};
    result.range = {result.pieces.first().time->start, result.pieces.last().time->end};
    return {result};
}

} // namespace stashwick
