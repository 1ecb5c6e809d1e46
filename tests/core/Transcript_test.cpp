/*
 * Checks how transcripts are read from WebVTT text, looked up by time, joined into plain text,
 * compared, hashed and carried through JSON. Two tables drive the parsing tests: one hands single
 * timestamps to the cue's own parser, the other sends whole texts through the parse helper. The
 * remaining tests build transcripts by hand or from JSON, so they do not depend on the WebVTT
 * reader. Unusable WebVTT shows up as an empty optional, while unusable JSON shows up as an
 * exception.
 */
#include "core/JsonCoding.h"
#include "core/Transcript.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QSet>

#include <cmath>
#include <limits>

using namespace stashwick;

namespace stashwick {
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// cue type. Moved into the unnamed namespace below, it would not be picked up when a list of cues
// is printed.
void PrintTo(const TranscriptCue &cue, std::ostream *out)
{
    *out << cue.start << "-" << cue.end << " \"" << cue.text.toStdString() << '"';
}
} // namespace stashwick

namespace {

struct TimestampCase {
    const char *text;
    // Empty when the text must be refused, so one comparison covers both accepted and refused
    // rows.
    std::optional<double> seconds;
};

void PrintTo(const TimestampCase &c, std::ostream *out)
{
    *out << '"' << c.text << '"';
}

class TimestampParsing : public testing::TestWithParam<TimestampCase> {};

TEST_P(TimestampParsing, ReadsSecondsOrNothing)
{
    const auto seconds = TranscriptCue::parseTimestamp(QString::fromUtf8(GetParam().text));
    // The doubles are compared exactly, so 59.999 must come out as the same double that the
    // literal gives.
    EXPECT_EQ(seconds, GetParam().seconds);
}

// Hours are optional, but a lone "05.000" and four parts are refused. "1:30:00.000" gives 3600 +
// 30 * 60 = 5400. Minutes and seconds stop below 60, while hours run up to 168, which is 604800
// seconds; one millisecond more is refused. Text after a space or tab is dropped, but text glued
// to the number, as in "1.5s", spoils it. An empty part counts as zero, and an exponent is read,
// so "00:1e1" gives 10.
INSTANTIATE_TEST_SUITE_P(
    Transcript, TimestampParsing,
    testing::Values(TimestampCase{"00:00:01.000", 1.0}, TimestampCase{" 00:00:02.500 align:start size:50%", 2.5},
                    TimestampCase{"00:01.000", 1.0}, TimestampCase{"01:00:00.000", 3600.0},
                    TimestampCase{"1:30:00.000", 5400.0}, TimestampCase{"168:00:00.000", 604800.0},
                    TimestampCase{"168:00:00.001", std::nullopt}, TimestampCase{"00::05.000", 5.0},
                    TimestampCase{"00:75.000", std::nullopt}, TimestampCase{"00:60:00.000", std::nullopt},
                    TimestampCase{"00:00:60.000", std::nullopt}, TimestampCase{"00:00:59.999", 59.999},
                    TimestampCase{"00:00:01,000", std::nullopt}, TimestampCase{"00:1e1", 10.0},
                    TimestampCase{"00:00:-1.000", std::nullopt}, TimestampCase{"00:inf", std::nullopt},
                    TimestampCase{"00:nan", std::nullopt}, TimestampCase{"00:0x10", std::nullopt},
                    TimestampCase{"1e300:00:00", std::nullopt}, TimestampCase{"05.000", std::nullopt},
                    TimestampCase{"1:2:3:4", std::nullopt}, TimestampCase{"", std::nullopt},
                    TimestampCase{"   ", std::nullopt}, TimestampCase{"00:0\u0661", std::nullopt},
                    TimestampCase{"00:1.5s", std::nullopt}, TimestampCase{"00:00:02.000\tline:0", 2.0}));

std::optional<Transcript> parse(const char *text)
{
    return Transcript::fromWebVTT(QString::fromUtf8(text), "en");
}

TEST(Transcript, ReadsACueWithHeaderSettingsAndTags)
{
    // The setting after the end time must not leak into the text, the tags around "world" go, and
    // the two text lines are joined by one space.
    const auto transcript = parse("WEBVTT\n\n00:00:01.000 --> 00:00:02.500 align:start\nHello\n<i>world</i>\n");
    // Stops the test here on an empty result, because the lines below dereference it.
    ASSERT_TRUE(transcript);
    EXPECT_EQ(transcript->locale, "en");
    // The extra parentheses keep the commas inside the braces from being taken as macro arguments.
    EXPECT_EQ(transcript->cues, (QList<TranscriptCue>{{1.0, 2.5, "Hello world"}}));
}

struct WebVttCase {
    const char *name;
    const char *text;
    QList<TranscriptCue> cues; // empty: no transcript
};

void PrintTo(const WebVttCase &c, std::ostream *out)
{
    *out << c.name;
}

class WebVttParsing : public testing::TestWithParam<WebVttCase> {};

TEST_P(WebVttParsing, GivesTheCuesInFileOrder)
{
    const auto transcript = parse(GetParam().text);
    // A text without one usable cue gives no transcript at all, not a transcript with an empty
    // list, and there is then nothing to compare.
    if (GetParam().cues.isEmpty()) {
        EXPECT_FALSE(transcript);
        return;
    }
    ASSERT_TRUE(transcript);
    EXPECT_EQ(transcript->cues, GetParam().cues);
}

// A bad cue is dropped alone: with comma decimals in the first block and dots in the second, only
// the second is left. A cue whose end is not after its start is dropped, and so is one whose text
// is blank once the tags are gone. The "WEBVTT" header may be absent, and the arrow inside the
// NOTE block does not make a cue. In the row with references, "<c.x>" and "</c>" are removed, but
// the angle in "1 < 2" has no closing partner and stays.
INSTANTIATE_TEST_SUITE_P(
    Transcript, WebVttParsing,
    testing::Values(WebVttCase{"minutes form", "WEBVTT\n\n00:01.000 --> 00:02.500\nHi", {{1.0, 2.5, "Hi"}}},
                    WebVttCase{"comma decimals everywhere",
                               "WEBVTT\n\n00:00:01,000 --> 00:00:02,000\nA\n\n00:00:03,000 --> 00:00:04,000\nB",
                               {}},
                    WebVttCase{"comma cue skipped, good cue kept",
                               "00:00:01,000 --> 00:00:02,000\nA\n\n00:00:03.000 --> 00:00:04.000\nB",
                               {{3.0, 4.0, "B"}}},
                    WebVttCase{"start equal to end", "00:02.000 --> 00:02.000\nA\n\n00:03.000 --> 00:01.000\nB", {}},
                    WebVttCase{"only tags", "00:01.000 --> 00:02.000\n<b></b> <i>\t</i>", {}},
                    WebVttCase{"no text line", "00:01.000 --> 00:02.000\n", {}},
                    WebVttCase{"identifier, CRLF, note and style blocks",
                               "WEBVTT\r\n\r\nNOTE a --> b is not cue time\r\n\r\nSTYLE\r\n::cue { color: red }\r\n\r\n"
                               "intro\r\n00:05.000 --> 00:06.000\r\nOne",
                               {{5.0, 6.0, "One"}}},
                    WebVttCase{"lone carriage returns end lines",
                               "WEBVTT\r\r00:01.000 --> 00:02.000\rA\rB\r\r00:03.000 --> 00:04.000\rC",
                               {{1.0, 2.0, "A B"}, {3.0, 4.0, "C"}}},
                    WebVttCase{"tabs around the arrow", "00:01.000\t-->\t00:02.000\tline:0\nA", {{1.0, 2.0, "A"}}},
                    WebVttCase{"times not increasing stay in file order",
                               "00:10.000 --> 00:12.000\nLate\n\n00:01.000 --> 00:02.000\nEarly",
                               {{10.0, 12.0, "Late"}, {1.0, 2.0, "Early"}}},
                    WebVttCase{
                        "later arrow lines are text", "00:01.000 --> 00:02.000\nx --> y", {{1.0, 2.0, "x --> y"}}},
                    WebVttCase{"two arrows on the timing line", "00:01.000 --> 00:02.000 --> 00:03.000\nA", {}},
                    WebVttCase{"three line feeds still separate",
                               "00:01.000 --> 00:02.000\nA\n\n\n00:03.000 --> 00:04.000\nB",
                               {{1.0, 2.0, "A"}, {3.0, 4.0, "B"}}},
                    WebVttCase{"references stay, unclosed angle stays",
                               "00:01.000 --> 00:02.000\n  a &amp; b <c.x>c</c> 1 < 2  ",
                               {{1.0, 2.0, "a &amp; b c 1 < 2"}}},
                    WebVttCase{"empty text", "", {}}));

TEST(Transcript, CueAtFindsTheFirstCoveringCueAndNeverOneAtItsEnd)
{
    // The cues are out of time order and overlap on purpose, so list order decides. At 1.5 both
    // "a" and "wide" cover the time, and "a" is listed first. At 2.0 "a" is over and "b" has
    // begun, since a start counts and an end does not. At 4.0 only "wide" is left.
    const Transcript transcript{"en", {{10, 12, "late"}, {0, 2, "a"}, {2, 4, "b"}, {1, 11, "wide"}}};
    EXPECT_EQ(transcript.cue(1.5)->text, "a");
    EXPECT_EQ(transcript.cue(2.0)->text, "b");
    EXPECT_EQ(transcript.cue(10.5)->text, "late");
    EXPECT_EQ(transcript.cue(4.0)->text, "wide");
    EXPECT_FALSE(transcript.cue(12.0));
    EXPECT_FALSE(transcript.cue(-0.5));
    // Comparisons with NaN are false, so no cue may claim to cover it.
    EXPECT_FALSE(transcript.cue(std::nan("")));
}

TEST(Transcript, PlainTextJoinsEveryCueWithOneSpace)
{
    // The empty cue still takes part in the join, which leaves its two separators side by side:
    // "first", space, nothing, space, "last".
    EXPECT_EQ((Transcript{"en", {{0, 1, "first"}, {1, 2, ""}, {2, 3, "last"}}}.plainText()), "first  last");
    EXPECT_EQ(Transcript{}.plainText(), "");
}

TEST(Transcript, EqualityAndHashingUseEveryField)
{
    const TranscriptCue cue{1, 2, "a"};
    EXPECT_NE(cue, (TranscriptCue{1, 2, "b"}));
    EXPECT_NE(cue, (TranscriptCue{1, 3, "a"}));
    EXPECT_NE(cue, (TranscriptCue{0, 2, "a"}));
    // Equal cues must hash alike, or a QSet could hold both.
    EXPECT_EQ(qHash(cue), qHash(TranscriptCue{1, 2, "a"}));
    EXPECT_EQ((QSet<TranscriptCue>{cue, {1, 2, "a"}, {1, 2, "b"}}.size()), 2);
    EXPECT_NE((Transcript{"en", {cue}}), (Transcript{"fr", {cue}}));
    // The same cues in another order make a different transcript.
    EXPECT_NE((Transcript{"en", {cue, {3, 4, "b"}}}), (Transcript{"en", {{3, 4, "b"}, cue}}));
}

TEST(Transcript, JsonRoundTripsInCompactForm)
{
    // 0.1 has no exact binary form, so it would come back changed if too few digits were written.
    // The text adds characters outside ASCII and quotes that need escaping.
    const Transcript transcript{"zh-Hant", {{0.1, 2.25, "\u4f60\u597d \"quoted\""}, {2.25, 1e5, ""}}};
    const QByteArray bytes = transcript.toJson();
    // No field holds a line feed, so one in the bytes could come only from indented output.
    EXPECT_FALSE(bytes.contains('\n'));
    EXPECT_TRUE(bytes.contains("\"locale\":\"zh-Hant\""));
    EXPECT_EQ(Transcript::fromJson(bytes), transcript);
}

TEST(Transcript, JsonReadsTheStoredFormAndIgnoresUnknownKeys)
{
    // The keys come in another order than the fields, and the whole number 1 has to be accepted
    // for a start time.
    const Transcript read = Transcript::fromJson(
        R"({"version":2,"cues":[{"text":"Hi","end":2.5,"start":1,"speaker":"x"}],"locale":"en-US"})");
    EXPECT_EQ(read, (Transcript{"en-US", {{1, 2.5, "Hi"}}}));
}

TEST(Transcript, JsonRefusesMissingKeysAndWrongTypes)
{
    // Each document has one thing wrong, so a check that is dropped shows up as its own row: an
    // absent key, a value of the wrong type at the top or inside a cue, a cue that is a number, a
    // root that is an array, or text that is not JSON.
    for (const char *json : {R"({"cues":[]})", R"({"locale":"en"})", R"({"locale":"en","cues":{}})",
                             R"({"locale":null,"cues":[]})", R"({"locale":"en","cues":[{"start":1,"end":2}]})",
                             R"({"locale":"en","cues":[{"start":"1","end":2,"text":""}]})",
                             R"({"locale":"en","cues":[{"end":2,"text":""}]})", R"({"locale":"en","cues":[3]})",
                             R"({"locale":1,"cues":[]})", "[]", "not json"})
        EXPECT_THROW(Transcript::fromJson(json), JsonDecodeError) << json;
}

TEST(Transcript, JsonRefusesToWriteATimeThatIsNotFinite)
{
    // JSON has no notation for infinity, so writing must throw instead of storing a document that
    // could not be read back.
    const Transcript transcript{"en", {{0, std::numeric_limits<double>::infinity(), "x"}}};
    EXPECT_THROW(transcript.toJson(), JsonEncodeError);
}

} // namespace
