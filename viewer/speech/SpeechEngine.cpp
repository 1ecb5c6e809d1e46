/*
 * Joins without adding separators, since pieces bring their own leading spaces.
 */
#include "viewer/speech/SpeechEngine.h"

namespace stashwick {

QString RecognitionResult::text() const
{
    QString joined;
    for (const RecognizedPiece &piece : pieces)
        joined += piece.text;
    return joined;
}

} // namespace stashwick
