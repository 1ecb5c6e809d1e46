/*
 * Hand-built recognition results go through Transcriber::cues, and the cues that come back are
 * compared whole with the expected list: text, start and end. Small helpers build the pieces of a
 * result, with or without times, and a table pairs each result and offset with its cues. One
 * parameterized test runs every row of that table, and a separate test joins the cues of two
 * results.
 */
#include "tests/viewer/SpeechPrinters.h"
#include "viewer/speech/CueSegmentation.h"

#include <gtest/gtest.h>

#include <cctype>

using namespace stashwick;

namespace {

// The text keeps its leading space, because that space is what separates words once pieces are
// joined into a cue.
RecognizedPiece word(const QString &text, double start, double end)
{
    return {text, SpeechTimeRange{start, end}};
}

// A piece without a time range. Beside timed pieces its text is expected to be dropped; where no
// piece has a time, the text is kept over the result's own range.
RecognizedPiece untimed(const QString &text)
{
    return {text, std::nullopt};
}

// Words of `length` characters each (a leading space and letters), a quarter second each.
QList<RecognizedPiece> words(int count, int length)
{
    QList<RecognizedPiece> pieces;
    // Piece i is made of the i-th letter from 'a', so an expected cue shows which pieces went into
    // it; a count above 26 would run past 'z'. Each piece starts where the one before ends, and
    // quarter seconds are exact in a double.
    for (int i = 0; i < count; ++i)
        pieces.append(word(" " + QString(length - 1, QChar(u'a' + i)), i * 0.25, i * 0.25 + 0.25));
    return pieces;
}

// One row of the table; the name serves both as the printed value and, rewritten, as part of the
// test's name, so it must be unique.
struct SegmentationCase {
    const char *name;
    RecognitionResult result;
    // Seconds added to the start and end of each cue: with 0.5, a range of 1 to 9 gives a cue from
    // 1.5 to 9.5.
    double offset;
    // The cues in the order they must come back; an empty list means the result gives none.
    QList<TranscriptCue> cues;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct. Without it a failure would dump the struct's bytes.
void PrintTo(const SegmentationCase &c, std::ostream *out)
{
    *out << c.name;
}

class CueSegmentation : public testing::TestWithParam<SegmentationCase> {};

TEST_P(CueSegmentation, CutsResultsIntoReadableCues)
{
    EXPECT_EQ(Transcriber::cues(GetParam().result, GetParam().offset), GetParam().cues);
}

// Exactly 55 characters with the leading space, which counts towards the limit of sixty: " abcd"
// brings it to 60 and stays, " abcde" to 61 and starts a new cue, though the trimmed text would be
// only 60 long.
const QString k55 = " " + QString(54, u'x');

// Rows come in pairs around a limit where there is one, so a changed limit or comparison fails by
// name. A cue's span runs from its first word's start to its last word's end: 10.0 to 14.0 still
// fits, 14.01 does not. In the row on user-perceived characters the second word is 9 code units
// but 5 characters, so the sum is 60, not 64.
INSTANTIATE_TEST_SUITE_P(
    Transcriber, CueSegmentation,
    testing::Values(
        SegmentationCase{"leading spaces join and the ends are trimmed",
                         {{0, 2}, {word(" Hello", 0.5, 0.9), word(" world", 1.0, 1.4)}},
                         0,
                         {{0.5, 1.4, "Hello world"}}},
        SegmentationCase{"sixty characters stay in one cue",
                         {{0, 2}, {word(k55, 0, 0.5), word(" abcd", 0.5, 1.0)}},
                         0,
                         {{0, 1.0, k55.trimmed() + " abcd"}}},
        SegmentationCase{"sixty-one characters start a new cue",
                         {{0, 2}, {word(k55, 0, 0.5), word(" abcde", 0.5, 1.0)}},
                         0,
                         {{0, 0.5, k55.trimmed()}, {0.5, 1.0, "abcde"}}},
        SegmentationCase{"characters are user-perceived, not code units",
                         {{0, 2}, {word(k55, 0, 0.5), word(" e\u0301\U0001F44D\U0001F3FD\u00e9e", 0.5, 1.0)}},
                         0,
                         {{0, 1.0, k55.trimmed() + " e\u0301\U0001F44D\U0001F3FD\u00e9e"}}},
        SegmentationCase{"a cue may span exactly four seconds",
                         {{10, 14}, {word(" one", 10.0, 10.4), word(" two", 12.0, 12.5), word(" three", 13.5, 14.0)}},
                         0,
                         {{10.0, 14.0, "one two three"}}},
        SegmentationCase{"a word ending later than four seconds starts a new cue",
                         {{10, 14}, {word(" one", 10.0, 10.4), word(" two", 12.0, 12.5), word(" three", 13.5, 14.01)}},
                         0,
                         {{10.0, 12.5, "one two"}, {13.5, 14.01, "three"}}},
        SegmentationCase{
            "a word longer than sixty characters is a cue of its own",
            {{0, 3}, {word(" before", 0, 0.5), word(" " + QString(70, u'w'), 0.5, 1.0), word(" after", 1.0, 1.5)}},
            0,
            {{0, 0.5, "before"}, {0.5, 1.0, QString(70, u'w')}, {1.0, 1.5, "after"}}},
        SegmentationCase{
            "a single long word keeps its whole time", {{0, 6}, {word(" mmmmm", 0.5, 5.5)}}, 0, {{0.5, 5.5, "mmmmm"}}},
        SegmentationCase{"a short word lasts at least a fifth of a second",
                         {{3, 4}, {word(" oh", 3.00, 3.05)}},
                         0,
                         {{3.00, 3.20, "oh"}}},
        SegmentationCase{"white space with a time and letters without one are dropped",
                         {{0, 2}, {word(" ", 0, 0.3), untimed(" lost"), word(" kept", 0.5, 1.0)}},
                         0,
                         {{0.5, 1.0, "kept"}}},
        SegmentationCase{"a result without times is one cue over its range, however long",
                         {{1, 9}, {untimed(" " + QString(70, u'u')), untimed(" more ")}},
                         0.5,
                         {{1.5, 9.5, QString(70, u'u') + " more"}}},
        SegmentationCase{"a result without times keeps a range shorter than a fifth of a second",
                         {{1, 1.1}, {untimed(" hm")}},
                         0,
                         {{1, 1.1, "hm"}}},
        SegmentationCase{"white space alone gives no cue", {{0, 2}, {untimed("  \n ")}}, 0, {}},
        SegmentationCase{"nothing at all gives no cue", {{0, 2}, {}}, 0, {}},
        SegmentationCase{"the offset moves every time", {{1, 2}, {word(" late", 1.0, 1.5)}}, 0.5, {{1.5, 2.0, "late"}}},
        SegmentationCase{"many short words fill cues up to sixty characters",
                         {{0, 2}, words(8, 10)},
                         0,
                         {{0, 1.5,
                           QString(9, u'a') + " " + QString(9, u'b') + " " + QString(9, u'c') + " " + QString(9, u'd') +
                               " " + QString(9, u'e') + " " + QString(9, u'f')},
                          {1.5, 2.0, QString(9, u'g') + " " + QString(9, u'h')}}}),
    [](const testing::TestParamInfo<SegmentationCase> &info) {
        // GoogleTest accepts only letters, digits and underscores here, so "sixty-one characters"
        // becomes "sixty_one_characters". Names that differ only in punctuation would collide.
        std::string name;
        // The cast matters because std::isalnum is undefined for negative values, which a plain
        // char may hold.
        for (const char *c = info.param.name; *c; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

// Results are cut one by one: their cues are appended in order, never sorted or merged.
TEST(CueSegmentationAcrossResults, KeepsEachResultsCuesApart)
{
    const RecognitionResult later{{5, 6}, {word(" later", 5.0, 5.5)}};
    const RecognitionResult earlier{{1, 2}, {word(" earlier", 1.0, 1.5)}};
    QList<TranscriptCue> all = Transcriber::cues(later, 0) + Transcriber::cues(earlier, 0);
    // The parentheses around the list keep the macro from splitting its arguments at the commas
    // inside the braces.
    EXPECT_EQ(all, (QList<TranscriptCue>{{5.0, 5.5, "later"}, {1.0, 1.5, "earlier"}}));
}

} // namespace
