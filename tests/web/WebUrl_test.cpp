/*
 * Checks how WebUrl splits, encodes, prints, edits and resolves addresses, and how percentDecoded
 * and percentEncoded convert text. Input goes through parse(), whose result tests false for
 * refused text, and the parts or toString() are then compared with literals. The resolution table
 * runs against one fixed base, while the later resolving tests bring bases of their own. Each test
 * builds its own values, so their order does not matter.
 */
#include "tests/support/QtPrinters.h"
#include "web/WebUrl.h"

#include <gtest/gtest.h>

using namespace stashwick;

namespace {

TEST(WebUrl, SplitsComponentsAsWritten)
{
    // Scheme and host keep their letter case and path() keeps %20, which only decodedPath() turns
    // into a space. That is what lets toString() give the input back unchanged.
    const auto url = WebUrl::parse(QStringLiteral("HTTPS://us:pw@Example.COM:8080/a/b%20c?x=1&y#frag"));
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme(), "HTTPS");
    EXPECT_EQ(url->user(), QString("us"));
    EXPECT_EQ(url->password(), QString("pw"));
    EXPECT_EQ(url->host(), QString("Example.COM"));
    EXPECT_EQ(url->port(), 8080);
    EXPECT_EQ(url->path(), "/a/b%20c");
    EXPECT_EQ(url->decodedPath(), "/a/b c");
    EXPECT_EQ(url->query(), QString("x=1&y"));
    EXPECT_EQ(url->fragment(), QString("frag"));
    EXPECT_EQ(url->toString(), "HTTPS://us:pw@Example.COM:8080/a/b%20c?x=1&y#frag");
}

TEST(WebUrl, RefusesWhatIsNotAnAddress)
{
    // Among these are a missing scheme, a port above 65535, a port with a letter in it and an IPv6
    // bracket left open. The final newline shows that parse() does not trim its input.
    for (const char *text :
         {"", "example.com/x", "https://exa mple.com/", "https://example.com/a b", "https://example.com:99999/",
          "https://example.com:8a/", "https://[::1/", "https://exa<mple.com/", "https://example.com/\n"})
        EXPECT_FALSE(WebUrl::parse(QString::fromUtf8(text))) << text;
}

TEST(WebUrl, EncodesNonAsciiTextAndConvertsHosts)
{
    // The same letter ü is treated in two ways: in the host it goes into the Punycode form, in the
    // query it becomes its UTF-8 bytes, %C3%BC. The ASCII "|" is escaped too, while "=" stays.
    const auto url = WebUrl::parse(QStringLiteral("https://b\u00fccher.example/\u00e9t\u00e9?q=\u00fc|x"));
    ASSERT_TRUE(url);
    EXPECT_EQ(url->host(), QString("xn--bcher-kva.example"));
    EXPECT_EQ(url->path(), "/%C3%A9t%C3%A9");
    EXPECT_EQ(url->query(), QString("q=%C3%BC%7Cx"));
}

TEST(WebUrl, EmptyQueryAndPortAreKeptApartFromAbsentOnes)
{
    const auto url = WebUrl::parse(QStringLiteral("https://example.com:/?"));
    ASSERT_TRUE(url);
    EXPECT_FALSE(url->port());
    // An absent query would not equal any string here, so this also proves that the bare "?" left
    // a value behind.
    EXPECT_EQ(url->query(), QString(""));
    EXPECT_FALSE(WebUrl::parse(QStringLiteral("https://example.com/"))->query());
}

TEST(WebUrl, ACopyChangesApartFromItsOriginal)
{
    const WebUrl original = *WebUrl::parse(QStringLiteral("https://us@example.com:8080/a?x=1#top"));
    WebUrl copy = original;
    copy.setQuery(QStringLiteral("y=2"));
    // Passing nullopt removes the "#" together with the text after it.
    copy.setFragment(std::nullopt);
    EXPECT_EQ(copy.toString(), "https://us@example.com:8080/a?y=2");
    // The original must still print its old query and fragment, which would fail if edits to a
    // copy reached data the two share.
    EXPECT_EQ(original.toString(), "https://us@example.com:8080/a?x=1#top");

    // Parts set on a plain address and taken away again leave it as it was.
    const WebUrl plain = *WebUrl::parse(QStringLiteral("https://example.com/a"));
    WebUrl changed = plain;
    // A null QString is still a value, so the fragment becomes present but empty and a bare "#" is
    // printed. Only nullopt means no fragment.
    changed.setFragment(QString());
    EXPECT_EQ(changed.toString(), "https://example.com/a#");
    changed.setFragment(std::nullopt);
    EXPECT_EQ(changed, plain);
    EXPECT_FALSE(plain.fragment());
}

// One row of the table below: the reference to resolve and the exact toString() text wanted for
// it.
struct ResolveCase {
    const char *reference;
    const char *expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ResolveCase. Without it a failing case would be shown as the raw bytes of two pointers.
void PrintTo(const ResolveCase &c, std::ostream *out)
{
    *out << '"' << c.reference << '"';
}

class WebUrlResolve : public testing::TestWithParam<ResolveCase> {};

TEST_P(WebUrlResolve, FollowsRfc3986)
{
    // A relative path replaces what follows the base's last slash, here "d;p". So "g" gives
    // /b/c/g, and "../g" first becomes /b/c/../g and then /b/g. "?y" keeps the whole base path,
    // and "#s" keeps the base's query as well.
    const auto base = WebUrl::parse(QStringLiteral("http://a/b/c/d;p?q"));
    // A reference with a scheme takes nothing from the base, even when the schemes are equal:
    // "http:g" stays "http:g".
    const auto resolved = base->resolved(QString::fromUtf8(GetParam().reference));
    ASSERT_TRUE(resolved) << GetParam().reference;
    EXPECT_EQ(resolved->toString(), QString::fromUtf8(GetParam().expected));
}

// The normal and abnormal examples of RFC 3986 section 5.4, whole.
INSTANTIATE_TEST_SUITE_P(
    Rfc, WebUrlResolve,
    testing::Values(
        ResolveCase{"g:h", "g:h"}, ResolveCase{"g", "http://a/b/c/g"}, ResolveCase{"./g", "http://a/b/c/g"},
        ResolveCase{"g/", "http://a/b/c/g/"}, ResolveCase{"/g", "http://a/g"}, ResolveCase{"//g", "http://g"},
        ResolveCase{"?y", "http://a/b/c/d;p?y"}, ResolveCase{"g?y", "http://a/b/c/g?y"},
        ResolveCase{"#s", "http://a/b/c/d;p?q#s"}, ResolveCase{"g#s", "http://a/b/c/g#s"},
        ResolveCase{"g?y#s", "http://a/b/c/g?y#s"}, ResolveCase{";x", "http://a/b/c/;x"},
        ResolveCase{"g;x", "http://a/b/c/g;x"}, ResolveCase{"g;x?y#s", "http://a/b/c/g;x?y#s"},
        ResolveCase{"", "http://a/b/c/d;p?q"}, ResolveCase{".", "http://a/b/c/"}, ResolveCase{"./", "http://a/b/c/"},
        ResolveCase{"..", "http://a/b/"}, ResolveCase{"../", "http://a/b/"}, ResolveCase{"../g", "http://a/b/g"},
        ResolveCase{"../..", "http://a/"}, ResolveCase{"../../", "http://a/"}, ResolveCase{"../../g", "http://a/g"},
        // Abnormal examples.
        ResolveCase{"../../../g", "http://a/g"}, ResolveCase{"../../../../g", "http://a/g"},
        ResolveCase{"/./g", "http://a/g"}, ResolveCase{"/../g", "http://a/g"}, ResolveCase{"g.", "http://a/b/c/g."},
        ResolveCase{".g", "http://a/b/c/.g"}, ResolveCase{"g..", "http://a/b/c/g.."},
        ResolveCase{"..g", "http://a/b/c/..g"}, ResolveCase{"./../g", "http://a/b/g"},
        ResolveCase{"./g/.", "http://a/b/c/g/"}, ResolveCase{"g/./h", "http://a/b/c/g/h"},
        ResolveCase{"g/../h", "http://a/b/c/h"}, ResolveCase{"g;x=1/./y", "http://a/b/c/g;x=1/y"},
        ResolveCase{"g;x=1/../y", "http://a/b/c/y"}, ResolveCase{"g?y/./x", "http://a/b/c/g?y/./x"},
        ResolveCase{"g?y/../x", "http://a/b/c/g?y/../x"}, ResolveCase{"g#s/./x", "http://a/b/c/g#s/./x"},
        ResolveCase{"g#s/../x", "http://a/b/c/g#s/../x"}, ResolveCase{"http:g", "http:g"},
        // The two walks of section 5.2.4, and dot segments in a reference with its own host.
        ResolveCase{"/a/b/c/./../../g", "http://a/a/g"}, ResolveCase{"//h/mid/content=5/../6", "http://h/mid/6"},
        ResolveCase{"//h/./../.", "http://h/"}, ResolveCase{"//h/x/..", "http://h/"},
        ResolveCase{"//h/x/../../y/.", "http://h/y/"}, ResolveCase{"//h/x//..//y", "http://h/x//y"},
        // An absolute reference loses its dot segments as well, its query and fragment kept.
        ResolveCase{"https://h/a/./b/../c?d/../e#f/./g", "https://h/a/c?d/../e#f/./g"},
        ResolveCase{"http://h/../../g", "http://h/g"}, ResolveCase{"https://h/x/..", "https://h/"},
        ResolveCase{"http:./g/..", "http:/"}, ResolveCase{"g:h/../i", "g:/i"},
        // Dots written as escapes, in either letter case, are dot segments as browsers take them.
        ResolveCase{"%2e%2e/g", "http://a/b/g"}, ResolveCase{".%2E/g", "http://a/b/g"},
        ResolveCase{"%2E./g", "http://a/b/g"}, ResolveCase{"%2e/g", "http://a/b/c/g"},
        ResolveCase{"g/%2e%2E/h", "http://a/b/c/h"}, ResolveCase{"/%2e/g/%2e", "http://a/g/"},
        ResolveCase{"g/%2e%2e", "http://a/b/c/"}, ResolveCase{"%2e%2e%2e/g", "http://a/b/c/%2e%2e%2e/g"},
        ResolveCase{"%2eg/%2e./.%2e.", "http://a/b/c/.%2e."}, ResolveCase{"%2f../g", "http://a/b/c/%2f../g"}));

// Where no host comes before it, a path left starting with "//" would be read back as one.
TEST(WebUrl, RefusesAReferenceWhosePathWouldBecomeAHost)
{
    // In the first case the path is "/.//elsewhere.example/x" and there is no host. Dropping "/."
    // leaves "//elsewhere.example/x", which after "https:" would read as an address on
    // elsewhere.example, so resolved() has to give no result.
    const struct {
        const char *base;
        const char *reference;
    } cases[] = {
        {"https://a.example/b", "https:/.//elsewhere.example/x"},
        {"https://a.example/b", "https:x/..//elsewhere.example"},
        {"g:/a/b", "/.//elsewhere.example"},
        {"g:/b", ".//elsewhere.example"},
    };
    for (const auto &test : cases)
        EXPECT_FALSE(WebUrl::parse(QString::fromUtf8(test.base))->resolved(QString::fromUtf8(test.reference)))
            << test.reference;
    // With a host before it the path stays a path.
    EXPECT_EQ(WebUrl::parse(QStringLiteral("https://a.example/b"))->resolved(QStringLiteral("/.//x"))->toString(),
              "https://a.example//x");
}

// Every dot segment of a path long enough that the walk has to be the one above: a thousand
// "/.." climb out of a thousand segments and leave only what follows them.
TEST(WebUrl, ResolvesLongRunsOfDotSegments)
{
    // The final slash makes "start" a directory that relative references are merged below; without
    // it the merge would drop that segment.
    const auto base = WebUrl::parse(QStringLiteral("https://a.example/start/"));
    // Each "../" takes away one "x/", so exactly /start/ is left for "y" to follow.
    const QString deep =
        QStringLiteral("x/").repeated(1000) + QStringLiteral("../").repeated(1000) + QStringLiteral("y");
    EXPECT_EQ(base->resolved(deep)->toString(), "https://a.example/start/y");
    // The leading slash replaces the base's path, so every ".." is already at the root and stays
    // there. The last "." goes but leaves its slash, hence "/z/".
    const QString climbing = QStringLiteral("/..").repeated(1000) + QStringLiteral("/./z/.");
    EXPECT_EQ(base->resolved(climbing)->toString(), "https://a.example/z/");
    // Each repeat holds three spellings of "..", which makes 3000 climbs in all, and "/%2e" is one
    // more segment to drop.
    const QString escaped = QStringLiteral("/%2e%2E/.%2e/%2E.").repeated(1000) + QStringLiteral("/%2e/z");
    EXPECT_EQ(base->resolved(escaped)->toString(), "https://a.example/z");
}

TEST(WebUrl, PercentEncodesEachUtf8ByteAndDecodesThemBack)
{
    // A "%" without two hex digits after it is itself escaped, so "%zz" becomes "%25zz" and "%4"
    // becomes "%254". Valid escapes such as %2F and %41 are left as they are. U+1F30A is a
    // surrogate pair in a QString and must come out as one sequence of four bytes, not as two
    // halves.
    const struct {
        QString path;
        const char *encoded;
    } cases[] = {
        {QStringLiteral("/caf\u00e9"), "/caf%C3%A9"},
        {QStringLiteral("/\u5199\u771f|^"), "/%E5%86%99%E7%9C%9F%7C%5E"},
        {QStringLiteral("/\U0001F30A"), "/%F0%9F%8C%8A"},
        {QStringLiteral("/a%2Fb%zz%4"), "/a%2Fb%25zz%254"},
        {QStringLiteral("/\u00e9%41\u00e9"), "/%C3%A9%41%C3%A9"},
    };
    for (const auto &test : cases) {
        const auto url = WebUrl::parse(QStringLiteral("https://a.example") + test.path);
        ASSERT_TRUE(url) << test.encoded;
        EXPECT_EQ(url->path(), QString::fromLatin1(test.encoded));
    }
    // Decoding takes hex digits in either case and leaves malformed escapes alone. It also turns
    // %2F into a real slash, so decoded text can no longer be split into the segments it was
    // written with.
    EXPECT_EQ(percentDecoded(QStringLiteral("/caf%C3%a9%2F%zz%4")), QStringLiteral("/caf\u00e9/%zz%4"));
    // The four bytes must be gathered before they are read as UTF-8, since none of them is a
    // character alone. The lone "%" at the end stays.
    EXPECT_EQ(percentDecoded(QStringLiteral("%F0%9F%8C%8A%")), QStringLiteral("\U0001F30A%"));
}

TEST(WebUrl, PercentEncodesWhatTheCallerDoesNotKeep)
{
    // The predicate names the characters to keep. The slash is not among them and becomes %2F, and
    // the letters of other scripts are left out on purpose so that é is encoded.
    const auto asciiLetter = [](QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
    EXPECT_EQ(percentEncoded(u"ab c/\u00e9\U0001F30Ad|", asciiLetter),
              QStringLiteral("ab%20c%2F%C3%A9%F0%9F%8C%8Ad%7C"));
    EXPECT_EQ(percentEncoded(u"", asciiLetter), QString());
    // With nothing kept, the percent sign is encoded like any other character.
    EXPECT_EQ(percentEncoded(u"%%", [](QChar) { return false; }), QStringLiteral("%25%25"));
}

} // namespace
