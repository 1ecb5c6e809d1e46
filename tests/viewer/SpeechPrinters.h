// Lets GoogleTest print cues and transcripts readably.
#pragma once

#include "core/Transcript.h"
#include "tests/support/QtPrinters.h"

#include <ostream>

namespace stashwick {

// GoogleTest finds PrintTo by argument-dependent lookup, so both overloads must stay in the
// namespace of the types they print.
inline void PrintTo(const TranscriptCue &cue, std::ostream *out)
{
    *out << cue.start << "-" << cue.end << " \"" << cue.text.toStdString() << '"';
}

inline void PrintTo(const Transcript &transcript, std::ostream *out)
{
    *out << transcript.locale.toStdString() << " [";
    // The separator follows the last cue too: one cue prints as en-US [0-60 "Hi"; ], none as en-US
    // [].
    for (const TranscriptCue &cue : transcript.cues) {
        PrintTo(cue, out);
        *out << "; ";
    }
    *out << ']';
}

} // namespace stashwick
