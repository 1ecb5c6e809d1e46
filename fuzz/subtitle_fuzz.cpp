// Feeds arbitrary bytes to the WebVTT parser (downloaded subtitle tracks are untrusted) and
// to the transcript file reader, and checks that every cue the parser keeps is usable and
// survives the transcript file's JSON form.
#include "core/JsonCoding.h"
#include "core/Transcript.h"

#include <QByteArray>
#include <QString>

#include <cmath>
#include <cstdint>
#include <cstdlib>

using namespace stashwick;

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    try {
        const Transcript read = Transcript::fromJson(bytes);
        require(Transcript::fromJson(read.toJson()) == read);
    } catch (const JsonDecodeError &) {
    }

    const QString text = QString::fromUtf8(bytes);

    if (const auto seconds = TranscriptCue::parseTimestamp(text))
        require(std::isfinite(*seconds) && *seconds >= 0 && *seconds <= 604800);

    const auto transcript = Transcript::fromWebVTT(text, QStringLiteral("en"));
    if (!transcript)
        return 0;
    require(!transcript->cues.isEmpty());
    for (const TranscriptCue &cue : transcript->cues) {
        require(std::isfinite(cue.start) && std::isfinite(cue.end));
        require(0 <= cue.start && cue.start < cue.end && cue.end <= 604800);
        require(!cue.text.isEmpty() && !isBlank(cue.text.front()) && !isBlank(cue.text.back()));
        require(!cue.text.contains(u'\n') && !cue.text.contains(u'\r'));
        require(transcript->cue(cue.start).has_value());
    }
    require(Transcript::fromJson(transcript->toJson()) == *transcript);
    return 0;
}
