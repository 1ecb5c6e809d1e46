/*
 * Cuts one recognition result into short cues. timedWords keeps the pieces that have a time and
 * visible text, shifted by the offset, and CueCutter gathers them in order, closing a cue before
 * the word that would break a limit. The last cue stays open until flush, so flush has to come
 * before takeCues.
 */
#include "viewer/speech/CueSegmentation.h"

#include "core/UserCharacters.h"

namespace stashwick::Transcriber {
namespace {

constexpr qsizetype kMaxCueCharacters = 60;
constexpr double kMaxCueSeconds = 4.0;
constexpr double kMinCueSeconds = 0.2;

struct Word {
    double start = 0;
    double end = 0;
    QString text; // as the recogniser gave it, spaces included
};

QList<Word> timedWords(const RecognitionResult &result, double offset)
{
    QList<Word> words;
    for (const RecognizedPiece &piece : result.pieces) {
        if (!piece.time || piece.text.trimmed().isEmpty())
            continue;
        words.append({offset + piece.time->start, offset + piece.time->end, piece.text});
    }
    return words;
}

class CueCutter {
public:
    void add(const Word &word)
    {
        // The limits are checked only with a word pending, so a word too long by itself still gets
        // a cue, and tooWideWith can rely on first(). With 56 characters joined, " word" would
        // make 61, so the 56 go out first.
        if (!m_pending.isEmpty() && (tooLongWith(word) || tooWideWith(word)))
            flush();
        m_pending.append(word);
        m_joined += word.text;
    }

    void flush()
    {
        if (m_pending.isEmpty())
            return;
        const QString text = m_joined.trimmed();
        const double start = m_pending.first().start;
        double end = m_pending.last().end;
        if (!text.isEmpty()) {
            // A word heard from 10.0 to 10.05 is shown until 10.2.
            if (end <= start + kMinCueSeconds)
                end = start + kMinCueSeconds;
            m_cues.append({start, end, text});
        }
        m_pending.clear();
        m_joined.clear();
    }

    QList<TranscriptCue> takeCues() { return std::move(m_cues); }

private:
    bool tooLongWith(const Word &word) const
    {
        return userCharacterCount(m_joined) + userCharacterCount(word.text) > kMaxCueCharacters;
    }
    bool tooWideWith(const Word &word) const { return word.end - m_pending.first().start > kMaxCueSeconds; }

    QList<Word> m_pending;
    QString m_joined;
    QList<TranscriptCue> m_cues;
};

} // namespace

QList<TranscriptCue> cues(const RecognitionResult &result, double offset)
{
    const QList<Word> words = timedWords(result, offset);
    if (words.isEmpty()) {
        const QString text = result.text().trimmed();
        if (text.isEmpty())
            return {};
        return {{offset + result.range.start, offset + result.range.end, text}};
    }
    CueCutter cutter;
    for (const Word &word : words)
        cutter.add(word);
    cutter.flush();
    return cutter.takeCues();
}

} // namespace stashwick::Transcriber
