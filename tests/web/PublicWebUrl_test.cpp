#include "tests/support/QtPrinters.h"
#include "web/PublicWebUrl.h"

#include <gtest/gtest.h>

using namespace stashwick;

namespace {

struct AddressCase {
    const char *address;
    bool allowed;
};

void PrintTo(const AddressCase &c, std::ostream *out)
{
    *out << c.address;
}

class PublicWebUrlAllows : public testing::TestWithParam<AddressCase> {};

TEST_P(PublicWebUrlAllows, JudgesTheAddress)
{
    const auto url = WebUrl::parse(QString::fromUtf8(GetParam().address));
    ASSERT_TRUE(url.has_value()) << GetParam().address;

    EXPECT_EQ(PublicWebUrl::allows(*url), GetParam().allowed) << GetParam().address;
}

INSTANTIATE_TEST_SUITE_P(
    Table, PublicWebUrlAllows,
    testing::Values(AddressCase{"https://example.com/a", true}, AddressCase{"HTTP://Example.COM/", true},
                    AddressCase{"hTtPs://www.example.co.uk/x?y#z", true}, AddressCase{"ftp://example.com/", false},
                    AddressCase{"file://example.com/etc/passwd", false}, AddressCase{"javascript:alert(1)", false},
                    AddressCase{"https://user@example.com/", false},
                    AddressCase{"https://user:pass@example.com/", false}, AddressCase{"https://example.com:443/", true},
                    AddressCase{"https://example.com:8443/", false}, AddressCase{"http://example.com:80/", false},
                    AddressCase{"https:///path", false}, AddressCase{"https://example.com./", false},
                    AddressCase{"https://localhost/", false}, AddressCase{"https://printer.local/", false},
                    AddressCase{"https://a.localhost/", false}, AddressCase{"https://corp.internal/", false},
                    AddressCase{"https://nas.lan/", false}, AddressCase{"https://router.home/", false},
                    AddressCase{"https://x.test/", false}, AddressCase{"https://x.invalid/", false},
                    AddressCase{"https://abc.onion/", false}, AddressCase{"https://home.arpa/", false},
                    AddressCase{"https://nas.home.arpa/", false}, AddressCase{"https://myhome.arpa/", true},
                    AddressCase{"https://127.0.0.1/", false}, AddressCase{"https://10.0.0.1/", false},
                    AddressCase{"https://169.254.169.254/latest", false}, AddressCase{"https://2130706433/", false},
                    AddressCase{"https://0x7f.0.0.1/", false}, AddressCase{"https://0177.0.0.1/", false},
                    AddressCase{"https://[::1]/", false}, AddressCase{"https://[::ffff:127.0.0.1]/", false},
                    AddressCase{"https://[fe80::1]/", false}, AddressCase{"https://example.xn--p1ai/", true},
                    AddressCase{"https://example.c/", false}, AddressCase{"https://example.c0m/", false},
                    AddressCase{"https://-a.example.com/", false}, AddressCase{"https://a-.example.com/", false},
                    AddressCase{"https://a_b.example.com/", false}, AddressCase{"https://a..example.com/", false},
                    AddressCase{"https://.example.com/", false}, AddressCase{"https://a-b.example.com/", true},
                    AddressCase{"https://b%C3%BC.example.com/", false}));

TEST(PublicWebUrl, LabelAndHostLengthLimits)
{
    const auto allows = [](const QString &host) {
        return PublicWebUrl::allows(*WebUrl::parse(QStringLiteral("https://") + host + u'/'));
    };
    EXPECT_TRUE(allows(QString(63, u'a') + QStringLiteral(".com")));
    EXPECT_FALSE(allows(QString(64, u'a') + QStringLiteral(".com")));
    const QString base = QString(63, u'a') + u'.' + QString(63, u'b') + u'.' + QString(63, u'c') + u'.';
    const QString host253 = base + QString(57, u'd') + QStringLiteral(".com");
    ASSERT_EQ(host253.size(), 253);
    EXPECT_TRUE(allows(host253));
    const QString host254 = base + QString(58, u'd') + QStringLiteral(".com");
    ASSERT_EQ(host254.size(), 254);
    EXPECT_FALSE(allows(host254));
}

// An address no server answers goes no further, in whichever part its length lies; the
// length counted is that of its text as sent.
TEST(PublicWebUrl, AddressLengthLimit)
{
    const QString origin = QStringLiteral("https://www.example.com:443");
    const auto allows = [&](const QString &rest) { return PublicWebUrl::allows(*WebUrl::parse(origin + rest)); };
    const qsizetype room = PublicWebUrl::kMaxLength - origin.size();
    EXPECT_TRUE(allows(u'/' + QString(room - 1, u'p')));
    EXPECT_FALSE(allows(u'/' + QString(room, u'p')));
    EXPECT_TRUE(allows(QStringLiteral("/?") + QString(room - 2, u'q')));
    EXPECT_FALSE(allows(QStringLiteral("/?") + QString(room - 1, u'q')));
    EXPECT_FALSE(allows(QStringLiteral("/#") + QString(room - 1, u'f')));
    // Counted as sent: each non-ASCII letter is the escapes of its two bytes.
    EXPECT_TRUE(allows(u'/' + QString((room - 1) / 6, u'\u00e9')));
    EXPECT_FALSE(allows(u'/' + QString((room - 1) / 6 + 1, u'\u00e9')));
}

TEST(PublicWebUrl, IsValidLabel)
{
    EXPECT_TRUE(PublicWebUrl::isValidLabel(u"a1-b"));
    EXPECT_FALSE(PublicWebUrl::isValidLabel(u""));
    EXPECT_FALSE(PublicWebUrl::isValidLabel(u"-a"));
    EXPECT_FALSE(PublicWebUrl::isValidLabel(u"a_b"));
    EXPECT_FALSE(PublicWebUrl::isValidLabel(u"b\u00fc"));
}

} // namespace
