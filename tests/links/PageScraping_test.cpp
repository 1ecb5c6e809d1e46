/*
 * Covers the small readers that pull values out of page text: a regular expression's first group,
 * attributes of tags, a manifest's duration, a file name made from a title, and https addresses.
 * Three helpers build a PageTags for a single tag name, ask it one question and copy the answer,
 * so the tables can compare plain optional strings. The hostile pages repeat a fragment thousands
 * of times and check both that the readers finish and that a real tag behind the run is still
 * found. The address tests take their limit from PublicWebUrl::kMaxLength and build texts that
 * land exactly on it or just past it.
 */
#include "links/PageScraping.h"
#include "links/PageTags.h"
#include "net/LinkVideoError.h"
#include "tests/support/LinkErrors.h"
#include "tests/support/QtPrinters.h"
#include "web/PublicWebUrl.h"
#include "web/Regex.h"

#include <gtest/gtest.h>

using namespace stashwick;

namespace {

// One tag of a page read on its own, as a resolver reads it.
std::optional<QString> metaContent(const QString &name, const QString &html)
{
    // The PageTags is a temporary and is gone after this statement, so the answer must stay
    // readable without it. The page text still lives in the caller when toString makes the copy
    // that is returned.
    const auto content = PageTags(html, {u"meta"}).metaContent(name);
    return content ? std::optional(content->toString()) : std::nullopt;
}

// Without accepts there is no condition and the first value found is taken. The tag is named twice
// because PageTags reads just the names it is given, and the question has to ask for one of them.
std::optional<QString> tagAttribute(const QString &tag, const QString &attribute, const QString &html,
                                    const std::function<bool(QStringView)> &accepts = {})
{
    const auto value = PageTags(html, {tag}).attribute(tag, attribute, accepts);
    return value ? std::optional(value->toString()) : std::nullopt;
}

// key and keyValue choose the tag, and attribute is what is then read from it.
std::optional<QString> attributeOfTagWith(const QString &tag, const QString &key, const QString &keyValue,
                                          const QString &attribute, const QString &html)
{
    const auto value = PageTags(html, {tag}).attributeOfTagWith(tag, key, keyValue, attribute);
    return value ? std::optional(value->toString()) : std::nullopt;
}

TEST(FirstCapture, TakesGroupOneOfTheFirstMatchIgnoringCaseAcrossLines)
{
    // Two matches stand in the text and the earlier one wins, although its "ID" is in capitals.
    // The next check needs the dot to match a line break as well.
    EXPECT_EQ(firstCapture(QStringLiteral("id=(\\d+)"), QStringLiteral("x ID=12 id=34")), QStringLiteral("12"));
    EXPECT_EQ(firstCapture(QStringLiteral("<a>(.+)</a>"), QStringLiteral("<A>one\ntwo</A>")),
              QStringLiteral("one\ntwo"));
    // A group that took part but matched no characters gives an empty string, which is not the
    // same as finding nothing.
    EXPECT_EQ(firstCapture(QStringLiteral("a(b*)c"), QStringLiteral("ac")), QString(""));
}

TEST(FirstCapture, GivesNothingWithoutAUsableGroup)
{
    // Four ways to get nothing: no match at all, a pattern without a group, a group on the branch
    // that was not taken, and a pattern that does not compile.
    EXPECT_FALSE(firstCapture(QStringLiteral("id=(\\d+)"), QStringLiteral("no number")));
    EXPECT_FALSE(firstCapture(QStringLiteral("id=\\d+"), QStringLiteral("id=5")));
    EXPECT_FALSE(firstCapture(QStringLiteral("(x)|y"), QStringLiteral("y")));
    EXPECT_FALSE(firstCapture(QStringLiteral("([unclosed"), QStringLiteral("[unclosed")));
}

TEST(FirstCapture, GivesUpOnCatastrophicBacktrackingInsteadOfStalling)
{
    // The "!" keeps $ from matching, so a backtracking engine would try each way of splitting the
    // run between the two nested +. Four letters can be split in 8 ways and each further letter
    // doubles that, so 30,000 can never be worked through.
    const QString hostile = QString(30000, u'a') + u'!';
    EXPECT_FALSE(firstCapture(QStringLiteral("^((a+)+)$"), hostile));
}

struct MetaCase {
    const char *name;
    const char *html;
    std::optional<QString> expected;
};
// Has to stay in the namespace of MetaCase, where GoogleTest looks it up to print a failing
// parameter.
void PrintTo(const MetaCase &c, std::ostream *out)
{
    *out << c.name;
}

class MetaContent : public testing::TestWithParam<MetaCase> {};

TEST_P(MetaContent, ReadsTheContentOfTheNamedTag)
{
    EXPECT_EQ(metaContent(QStringLiteral("og:video"), QString::fromUtf8(GetParam().html)), GetParam().expected);
}

// Either kind of quote ends a value whichever one opened it, so "it's here" gives it. The name is
// compared whole, which is why og:video:url is not taken for og:video, and &amp; comes back
// undecoded, leaving that to the caller.
INSTANTIATE_TEST_SUITE_P(
    Cases, MetaContent,
    testing::Values(
        MetaCase{"propertyFirst", R"(<meta property="og:video" content="https://a.example/v.mp4">)",
                 QString("https://a.example/v.mp4")},
        MetaCase{"nameAttribute", R"(<meta name='og:video' content='https://a.example/n.mp4'>)",
                 QString("https://a.example/n.mp4")},
        MetaCase{"contentFirst", R"(<meta content="https://a.example/c.mp4" property="og:video">)",
                 QString("https://a.example/c.mp4")},
        MetaCase{"anyLetterCaseAcrossLines", "<META\n PROPERTY=\"og:video\"\n CONTENT=\"https://a.example/u.mp4\">",
                 QString("https://a.example/u.mp4")},
        MetaCase{"entitiesStayAsWritten", R"(<meta property="og:video" content="https://a.example/v?a=1&amp;b=2">)",
                 QString("https://a.example/v?a=1&amp;b=2")},
        MetaCase{"quoteEndsTheValue", R"(<meta property="og:video" content="it's here">)", QString("it")},
        MetaCase{"otherNameOnly", R"(<meta property="og:video:url" content="https://a.example/x.mp4">)", std::nullopt},
        MetaCase{"dotIsLiteral", R"(<meta property="ogXvideo" content="https://a.example/x.mp4">)", std::nullopt},
        MetaCase{"missing", "<html><body>nothing</body></html>", std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(MetaContentName, MetacharactersInTheNameMatchLiterally)
{
    // Read as a pattern, a(b)+ would match "abb" and miss its own text, so the two checks together
    // show that the name is taken literally.
    EXPECT_EQ(metaContent(QStringLiteral("a(b)+"), QStringLiteral(R"(<meta name="a(b)+" content="yes">)")),
              QStringLiteral("yes"));
    EXPECT_FALSE(metaContent(QStringLiteral("a(b)+"), QStringLiteral(R"(<meta name="abb" content="no">)")));
}

// Thousands of tags that never close: a pattern that backtracks over them gave up at its
// time limit and so missed a genuine tag after them.
QString unclosedTags(const QString &tag)
{
    // A fragment of 16 characters such as <meta content="x grows to 320,000. Scanning from each of
    // the 20,000 openings to the end of the page would cost about 3.2 billion steps.
    return QStringLiteral("<html><head>") + tag.repeated(20000);
}

TEST(MetaContentOnHostilePages, UnclosedTagsNeitherStallNorHideAGenuineTag)
{
    const QString hostile = unclosedTags(QStringLiteral(R"(<meta property="og:video" )"));
    EXPECT_FALSE(metaContent(QStringLiteral("og:video"), hostile));
    // No ">" stands between the run and the genuine tag, so the last unclosed tag runs straight
    // into it and must not swallow it.
    EXPECT_EQ(metaContent(QStringLiteral("og:video"),
                          hostile + QStringLiteral(R"(<meta property="og:video" content="https://a.example/v.mp4">)")),
              QStringLiteral("https://a.example/v.mp4"));
    // Here a quoted value is left open as well, so no tag has a closing quote of its own or a ">"
    // to stop at.
    const QString quotes = unclosedTags(QStringLiteral(R"(<meta content="x)"));
    EXPECT_FALSE(metaContent(QStringLiteral("og:video"), quotes));
}

TEST(TagAttribute, ReadsTheFirstAcceptedValueOfTheNamedTag)
{
    // Three near misses come before the first hit: <videos> is a longer name, the next tag has no
    // src, and data-src is a different attribute.
    const QString html = QStringLiteral(R"(<videos src="no"><video id=a><VIDEO data-src="lazy" SRC='first.webm'>)"
                                        R"(<source src="b.webm"><source type="video/mp4" src=c.MP4?x=1>)");
    EXPECT_EQ(tagAttribute("video", "src", html), QStringLiteral("first.webm"));
    const auto isMp4 = [](QStringView value) { return value.contains(u".mp4", Qt::CaseInsensitive); };
    // b.webm is refused by isMp4, so the search goes on to the next source tag. Its unquoted value
    // ends at the ">".
    EXPECT_EQ(tagAttribute("source", "src", html, isMp4), QStringLiteral("c.MP4?x=1"));
    EXPECT_FALSE(tagAttribute("audio", "src", html));
    const QString hostile = unclosedTags(QStringLiteral("<video preload=none "));
    EXPECT_FALSE(tagAttribute("video", "src", hostile));
    // The added ">" closes the last tag of the run, which has no src, so the search has to go on
    // to the tag after it.
    EXPECT_EQ(tagAttribute("video", "src", hostile + "><video src=\"v.mp4\">"), QStringLiteral("v.mp4"));
}

std::optional<QString> embeddedImage(const QString &html)
{
    return attributeOfTagWith(QStringLiteral("img"), QStringLiteral("class"), QStringLiteral("EmbeddedMediaImage"),
                              QStringLiteral("src"), html);
}

TEST(AttributeOfTagWith, TakesTheAttributeOfTheFirstTagThatCarriesTheKey)
{
    // The first image lacks the class and is passed over. The second matches although its tag, its
    // attribute names and its class value are in other letter cases, and it comes before the exact
    // spelling.
    EXPECT_EQ(embeddedImage(R"(<img src="a.jpg"><IMG SRC='b.jpg' Class=embeddedmediaimage>)"
                            R"(<img class="EmbeddedMediaImage" src="c.jpg">)"),
              QStringLiteral("b.jpg"));
    // An empty src counts as none, so the next image with the class is asked.
    EXPECT_EQ(embeddedImage(R"(<img class="EmbeddedMediaImage" src=""><img class="EmbeddedMediaImage" src="d.jpg">)"),
              QStringLiteral("d.jpg"));
    // The value of class is compared whole, so a list of two classes does not match, and tag and
    // attribute names must be whole too.
    for (const char *refused :
         {R"(<img class="EmbeddedMediaImage other" src="a.jpg">)",
          R"(<img data-class="EmbeddedMediaImage" src="a.jpg">)", R"(<imgs class="EmbeddedMediaImage" src="a.jpg">)",
          R"(<img class="EmbeddedMediaImage" data-src="a.jpg">)"})
        EXPECT_FALSE(embeddedImage(QString::fromUtf8(refused))) << refused;
}

// Runs of near-matches that a backtracking pattern pays for with its time limit: each read
// must stay clear of the limit, and a genuine tag after the run must still be found.
struct HostileCase {
    const char *name;
    const char *fragment;
    // The reader under test, brought to one shape: page text in, found value or nothing out.
    std::function<std::optional<QString>(const QString &)> read;
    const char *genuineTag;
    const char *expected;
};
void PrintTo(const HostileCase &c, std::ostream *out)
{
    *out << c.name;
}

class TagReadersOnHostilePages : public testing::TestWithParam<HostileCase> {};

TEST_P(TagReadersOnHostilePages, StayClearOfTheTimeLimitAndFindTheGenuineTag)
{
    const HostileCase &c = GetParam();
    const QString hostile = unclosedTags(QString::fromUtf8(c.fragment));
    // Taken before the reads and compared afterwards. The counter may already stand above zero
    // from other tests in the same process, so only its change says something.
    const std::uint64_t limitHits = Regex::timeLimitHits();
    EXPECT_FALSE(c.read(hostile));
    // The ">" ends the last unclosed fragment, so the genuine tag stands on its own; after
    // fragments that are already closed it is just stray text.
    EXPECT_EQ(c.read(hostile + u'>' + QString::fromUtf8(c.genuineTag)), QString::fromUtf8(c.expected));
    EXPECT_EQ(Regex::timeLimitHits(), limitHits);
}

// Fixes the name so that metaContent fits HostileCase::read, as embeddedImage already does.
const auto ogVideo = [](const QString &html) { return metaContent(QStringLiteral("og:video"), html); };

INSTANTIATE_TEST_SUITE_P(
    Cases, TagReadersOnHostilePages,
    testing::Values(
        HostileCase{"unclosedImagesWithTheClass", R"(<img class="EmbeddedMediaImage" )", embeddedImage,
                    R"(<img class="EmbeddedMediaImage" src="https://a.example/i.jpg">)", "https://a.example/i.jpg"},
        HostileCase{"unclosedImagesWithOtherAttributes", R"(<img alt="x" width=1 )", embeddedImage,
                    R"(<img class="EmbeddedMediaImage" src="https://a.example/i.jpg">)", "https://a.example/i.jpg"},
        HostileCase{"closedImagesWithTheClassAndNoSource", R"(<img class="EmbeddedMediaImage">)", embeddedImage,
                    R"(<img class="EmbeddedMediaImage" src="https://a.example/i.jpg">)", "https://a.example/i.jpg"},
        HostileCase{"unclosedMetaTagsWithoutContent", R"(<meta property="og:video" )", ogVideo,
                    R"(<meta property="og:video" content="https://a.example/v.mp4">)", "https://a.example/v.mp4"}),
    [](const auto &info) { return std::string(info.param.name); });

struct ManifestCase {
    const char *manifest;
    // Nothing when the duration is absent or is written in a form that is not read.
    std::optional<double> seconds;
};
void PrintTo(const ManifestCase &c, std::ostream *out)
{
    *out << c.manifest;
}

class ManifestSeconds : public testing::TestWithParam<ManifestCase> {};

TEST_P(ManifestSeconds, ReadThePresentationDurationWrittenInSecondsAlone)
{
    // Compared exactly, with no tolerance, so the parsed number must be the same double as the
    // literal in the table.
    EXPECT_EQ(manifestSeconds(QString::fromUtf8(GetParam().manifest)), GetParam().seconds);
}

// PT1M1.53S gives nothing rather than 1.53, which would lose the minute. Attribute names and the
// PT and S match in any case, but the value has to stand in double quotes. No name generator is
// passed, so the cases are numbered, as a manifest's text could not be a test name.
INSTANTIATE_TEST_SUITE_P(
    Cases, ManifestSeconds,
    testing::Values(
        ManifestCase{R"(<MPD type="static" mediaPresentationDuration="PT61.53S">)", 61.53},
        // Other durations of the manifest come before it and are not the presentation's.
        ManifestCase{R"(<MPD minBufferTime="PT1.500S" mediaPresentationDuration="PT7S"><Period duration="PT9S">)", 7.0},
        ManifestCase{R"(<mpd MEDIAPRESENTATIONDURATION="pt2.5s">)", 2.5},
        ManifestCase{R"(<MPD mediaPresentationDuration="PT1M1.53S">)", std::nullopt},
        ManifestCase{R"(<MPD mediaPresentationDuration="PT1.2.3S">)", std::nullopt},
        ManifestCase{R"(<MPD mediaPresentationDuration='PT4S'>)", std::nullopt},
        ManifestCase{R"(<MPD type="static">)", std::nullopt}, ManifestCase{"", std::nullopt}));

struct FilenameCase {
    // The text the name is made from; it may be empty or already end in .mp4.
    const char *stem;
    const char *expected;
};
void PrintTo(const FilenameCase &c, std::ostream *out)
{
    *out << c.stem << " -> " << c.expected;
}

class SafeVideoFilename : public testing::TestWithParam<FilenameCase> {};

TEST_P(SafeVideoFilename, KeepsOnlySafeCharactersAndEndsInMp4)
{
    EXPECT_EQ(safeVideoFilename(QString::fromUtf8(GetParam().stem)), QString::fromUtf8(GetParam().expected));
}

// Characters outside the kept set are dropped, not replaced: an accented letter vanishes, while a
// plain e followed by a combining accent keeps the e. Dots go in pairs, so three leave one and
// four leave none. If nothing remains the name is "video", and an .MP4 ending in any case is not
// doubled.
INSTANTIATE_TEST_SUITE_P(Cases, SafeVideoFilename,
                         testing::Values(FilenameCase{"video-7301", "video-7301.mp4"},
                                         FilenameCase{"My Clip (1)", "MyClip1.mp4"},
                                         FilenameCase{"caf\u00e9 e\u0301t\u00e9 \U0001F600", "cafet.mp4"},
                                         FilenameCase{"../../etc/passwd", "etcpasswd.mp4"},
                                         FilenameCase{"a...b", "a.b.mp4"}, FilenameCase{"a....b", "ab.mp4"},
                                         FilenameCase{"", "video.mp4"}, FilenameCase{"\u00e9\u00e8", "video.mp4"},
                                         FilenameCase{"clip.MP4", "clip.MP4"}, FilenameCase{"..", "video.mp4"}));

} // namespace

// Texts are turned away before they are parsed only where parsing would refuse them too.
TEST(HttpsUrl, TakesWhatParsesWithTheHttpsSchemeAndNothingElse)
{
    // Near misses around the scheme, among them a missing colon, an extra s, and a long s
    // (U+017F), which case folding would turn into a plain s.
    for (const char *text :
         {"https://a.example/v.mp4", "HTTPS://a.example/v.mp4", "hTtPs:/a", "https:", "https://", " https://a.example/",
          "http://a.example/v.mp4", "https//a.example", "httpss://a.example", "blob:https://a.example/", "/v/a.mp4", "",
          "https://a b.example/", "https://[::1/", "http\xc5\xbf://a.example/"}) {
        const QString address = QString::fromUtf8(text);
        const auto parsed = WebUrl::parse(address);
        // The expected answer comes from the parser itself, so a quick refusal in httpsUrl that is
        // stricter or looser than parsing fails here.
        const bool https = parsed && parsed->scheme().toLower() == u"https";
        EXPECT_EQ(httpsUrl(address), https ? parsed : std::nullopt) << text;
    }
    // The loop would also pass if both sides refused everything, so one acceptance is checked
    // outright.
    EXPECT_EQ(httpsUrl(QStringLiteral("HTTPS://a.example/v.mp4"))->host(), QStringLiteral("a.example"));
    // Past the longest address the program asks for, a text goes no further.
    const QString origin = QStringLiteral("https://a.example/");
    // The origin and the filler together make exactly kMaxLength characters, the longest text
    // accepted; one more is refused.
    EXPECT_TRUE(httpsUrl(origin + QString(PublicWebUrl::kMaxLength - origin.size(), u'p')));
    EXPECT_FALSE(httpsUrl(origin + QString(PublicWebUrl::kMaxLength - origin.size() + 1, u'p')));
}

// An address is measured as it is sent: "é" goes as "%C3%A9". The video's address, which the
// page does name, is said to be too long; any other is left out as before.
TEST(HttpsUrl, MeasuresTheAddressAsItIsSent)
{
    const QString origin = QStringLiteral("https://a.example/");
    const qsizetype room = PublicWebUrl::kMaxLength - origin.size();
    // Each "é" takes six characters when sent. If room were 20, three of them would fill 18 and
    // two "p" the rest, so the address lands exactly on the limit while the text itself is
    // shorter.
    const QString longest = origin + QString(room / 6, QChar(0xe9)) + QString(room % 6, u'p');
    EXPECT_EQ(httpsUrl(longest)->toString().size(), PublicWebUrl::kMaxLength);
    EXPECT_EQ(httpsVideoUrl(longest), httpsUrl(longest));
    // The first is one character past the limit as sent. The 30,000 accented letters alone are
    // sent as 180,000 characters.
    for (const QString &tooLong : {longest + QStringLiteral("p"), origin + QString(30'000, QChar(0xe9)),
                                   origin + QString(room + 1, u'p'), origin + QString(room + 1, QChar(0xe9))}) {
        // Names the length of the text in a failure, as the text itself would flood the output.
        SCOPED_TRACE(tooLong.size());
        EXPECT_FALSE(httpsUrl(tooLong));
        // Where httpsUrl quietly gives nothing, httpsVideoUrl reports an error for the same text.
        EXPECT_EQ(errorOf([&] { httpsVideoUrl(tooLong); }), LinkVideoError::addressTooLong());
    }
    // Only an address is too long: other text is no address at all.
    EXPECT_FALSE(httpsVideoUrl(QString(PublicWebUrl::kMaxLength + 1, u'p')));
}
