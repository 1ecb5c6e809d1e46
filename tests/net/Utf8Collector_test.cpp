/*
 * Checks that a UTF-8 body decoded piece by piece gives the same text as QString::fromUtf8 gives
 * for the whole. Each body is cut after a first piece of every possible length and then at regular
 * steps, the pieces go to one collector in order, and take() fetches the text at the end.
 * Malformed bodies must match too, replacement characters included.
 */
#include "net/Utf8Collector.h"

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

namespace stashwick {
namespace {

struct BodyCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char *name;
    QByteArray bytes;
};

void PrintTo(const BodyCase &c, std::ostream *out)
{
    *out << c.name;
}

// The text of `bytes` handed over in pieces of `size` bytes, the first piece `first` long.
QString collected(const QByteArray &bytes, qsizetype first, qsizetype size)
{
    Utf8Collector collector;
    collector.append(QByteArrayView(bytes).first(std::min(first, bytes.size())));
    // With 7 bytes, `first` 2 and `size` 3, the pieces are 2, 3 and 2 bytes long.
    for (qsizetype at = first; at < bytes.size(); at += size)
        collector.append(QByteArrayView(bytes).sliced(at, std::min(size, bytes.size() - at)));
    return collector.take();
}

class Utf8CollectorCut : public testing::TestWithParam<BodyCase> {};

// A transfer hands the body over in pieces cut anywhere, inside a sequence too.
TEST_P(Utf8CollectorCut, GivesTheTextOfTheWholeBodyWhereverItIsCut)
{
    const QByteArray &bytes = GetParam().bytes;
    const QString whole = QString::fromUtf8(bytes);
    // Sizes run past four bytes, the longest UTF-8 sequence; a first piece of 0 appends an empty
    // view.
    for (qsizetype size = 1; size <= 5; ++size)
        for (qsizetype first = 0; first <= bytes.size(); ++first)
            ASSERT_EQ(collected(bytes, first, size), whole) << "first piece " << first << ", then " << size;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8CollectorCut,
    testing::Values(BodyCase{"ascii", "<meta content=\"/a/b.mp4\">"},
                    BodyCase{"sequencesOfEveryLength", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 end"},
                    BodyCase{"sequencesCutShort", "a\xc3 b\xe2\x82 c\xf0\x9f\x98 d\xe2\x82"},
                    BodyCase{"strayContinuationBytes", "\x80\x80\x80\x80\x80x\xbf"},
                    BodyCase{"invalidLeadBytes", "\xff\xfe\xf8\x88\x80\x80\x80 x \xc0\xaf"},
                    BodyCase{"surrogatesAndBeyondTheLastCodePoint", "\xed\xa0\x80\xed\xbf\xbf\xf4\x90\x80\x80"},
                    BodyCase{"markAtTheStartAndWithin", "\xef\xbb\xbfone\xef\xbb\xbftwo"},
                    BodyCase{"markAfterAnInvalidStart", "\xc3\xef\xbb\xbfx"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace stashwick
