#include "viewer/speech/pocketsphinx/PocketSphinxRecognizer.h"

#include <pocketsphinx.h>
#include <sphinxbase/ckd_alloc.h>
#include <sphinxbase/cmn.h>
#include <sphinxbase/err.h>
#include <sphinxbase/fe.h>
#include <sphinxbase/feat.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace stashwick {
namespace {

// How much of the opening sound sets the decoder's starting level (see primeCepstralMean).
constexpr double kPrimingSeconds = 10;
// The sound is decoded, and the voice detector asked whether speech goes on, in steps of this
// many samples whatever size the buffers come in. Asked after every decoded frame of a
// compressed sound (some twenty milliseconds), it ends utterances inside sentences, and a third
// more words come out wrong; an eighth of a second at a time ends them at the pauses.
constexpr std::size_t kDecodingStep = 2048;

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

// The mean cepstrum of the frames that the voice detector keeps, as the decoder's own mean
// is taken; empty when there are none.
std::vector<mfcc_t> speechCepstralMean(cmd_ln_t *config, std::span<const std::int16_t> sound)
{
    const std::unique_ptr<fe_t, decltype(&fe_free)> frontEnd(fe_init_auto_r(config), &fe_free);
    if (!frontEnd)
        return {};
    const int coefficients = fe_get_output_size(frontEnd.get());
    constexpr int kFramesPerStep = 64;
    const std::unique_ptr<void, decltype(&ckd_free_2d)> storage(
        ckd_calloc_2d(kFramesPerStep, coefficients, sizeof(mfcc_t)), &ckd_free_2d);
    auto **cepstra = static_cast<mfcc_t **>(storage.get());
    std::vector<double> sum(std::size_t(coefficients), 0.0);
    long frames = 0;
    const auto add = [&](int count) {
        for (int frame = 0; frame < count; ++frame)
            for (int k = 0; k < coefficients; ++k)
                sum[std::size_t(k)] += cepstra[frame][k];
        frames += count;
    };
    fe_start_utt(frontEnd.get());
    const std::int16_t *next = sound.data();
    std::size_t left = sound.size();
    while (left > 0) {
        const std::size_t before = left;
        int32 count = kFramesPerStep;
        int32 firstFrame = 0;
        if (fe_process_frames(frontEnd.get(), &next, &left, cepstra, &count, &firstFrame) < 0 ||
            (count == 0 && left == before))
            break;
        add(count);
    }
    int32 count = 0;
    fe_end_utt(frontEnd.get(), cepstra[0], &count);
    add(count);
    if (frames == 0)
        return {};
    std::vector<mfcc_t> mean;
    for (const double total : sum)
        mean.push_back(mfcc_t(total / double(frames)));
    return mean;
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
    // The second and third passes pick the words; with the language model weighed a step
    // below their defaults they keep more of what the first pass heard instead of trading
    // short words for likelier phrases: nearly a third fewer word errors on read speech.
    // The first argument, as a program's own name, is not read.
    const char *arguments[] = {"stashwick",
                               "-hmm",
                               acoustic.constData(),
                               "-lm",
                               language.constData(),
                               "-dict",
                               dictionary.constData(),
                               "-maxhmmpf",
                               "3000",
                               "-maxwpf",
                               "5",
                               "-fwdflatlw",
                               "7.5",
                               "-bestpathlw",
                               "8.5"};
    m_config = cmd_ln_parse_r(nullptr, ps_args(), int32(std::size(arguments)), const_cast<char **>(arguments), TRUE);
    if (!m_config)
        throw std::runtime_error("PocketSphinx cannot read its configuration");
    m_decoder = ps_init(m_config);
    if (!m_decoder) {
        cmd_ln_free_r(m_config);
        throw std::runtime_error("PocketSphinx cannot load the model");
    }
    m_framesPerSecond = cmd_ln_int32_r(m_config, "-frate");
    m_primingSamples = std::size_t(kPrimingSeconds * cmd_ln_float32_r(m_config, "-samprate"));
    ps_start_utt(m_decoder);
}

PocketSphinxRecognizer::~PocketSphinxRecognizer()
{
    ps_free(m_decoder);
    cmd_ln_free_r(m_config);
}

QList<RecognitionResult> PocketSphinxRecognizer::accept(std::span<const std::int16_t> samples)
{
    m_held.insert(m_held.end(), samples.begin(), samples.end());
    if (!m_primed && m_held.size() < m_primingSamples)
        return {};
    primeOnce();
    return decodeHeld(kDecodingStep);
}

QList<RecognitionResult> PocketSphinxRecognizer::finish()
{
    primeOnce();
    QList<RecognitionResult> results = decodeHeld(1);
    return results + endUtterance();
}

void PocketSphinxRecognizer::primeOnce()
{
    if (m_primed)
        return;
    primeCepstralMean(m_held);
    m_primed = true;
}

// The decoder subtracts a running mean from each cepstral coefficient, starting from the
// model's own value and following the sound only from one utterance to the next. A
// recording louder or quieter than the model's training sound, or from another microphone,
// is then misheard for its first utterances (two words in five on short clips); starting
// from the mean of the opening speech instead hears them as the rest.
void PocketSphinxRecognizer::primeCepstralMean(std::span<const std::int16_t> sound)
{
    const std::vector<mfcc_t> mean = speechCepstralMean(ps_get_config(m_decoder), sound);
    if (!mean.empty())
        cmn_live_set(ps_get_feat(m_decoder)->cmn_struct, mean.data());
}

QList<RecognitionResult> PocketSphinxRecognizer::decodeHeld(std::size_t smallestStep)
{
    QList<RecognitionResult> results;
    std::size_t at = 0;
    while (at < m_held.size() && m_held.size() - at >= smallestStep) {
        const std::size_t length = std::min(kDecodingStep, m_held.size() - at);
        if (ps_process_raw(m_decoder, m_held.data() + at, length, FALSE, FALSE) < 0)
            throw std::runtime_error("PocketSphinx cannot process the sound");
        at += length;
        if (ps_get_in_speech(m_decoder))
            m_heardSpeech = true;
        else if (m_heardSpeech)
            results += endUtterance(); // a pause after speech ends the utterance: its words are final
    }
    m_held.erase(m_held.begin(), m_held.begin() + std::ptrdiff_t(at));
    return results;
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
