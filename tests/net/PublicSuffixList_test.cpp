#include "net/PublicSuffixList.h"

#include "net/HttpCookieJar.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

namespace stashwick {
namespace {

struct SuffixCase {
    const char *domain;
    bool isSuffix;
};
void PrintTo(const SuffixCase &c, std::ostream *out)
{
    *out << c.domain;
}

class SystemSuffixes : public testing::TestWithParam<SuffixCase> {};

TEST_P(SystemSuffixes, AreTheRegistriesAndTheNameOwnersButNoUnlistedName)
{
    EXPECT_EQ(PublicSuffixList::system().isPublicSuffix(QLatin1String(GetParam().domain)), GetParam().isSuffix);
}

INSTANTIATE_TEST_SUITE_P(Domains, SystemSuffixes,
                         testing::Values(SuffixCase{"com", true}, SuffixCase{"co.uk", true},
                                         SuffixCase{"github.io", true}, SuffixCase{"example.com", false},
                                         SuffixCase{"example.co.uk", false}, SuffixCase{"user.github.io", false},
                                         SuffixCase{"localhost", false}));

TEST(PublicSuffixListTest, WithoutTheLibraryEveryDomainCountsAsASuffix)
{
    const PublicSuffixList missing("libpsl-missing.so.0");
    EXPECT_TRUE(missing.isPublicSuffix(QStringLiteral("example.com")));
    EXPECT_TRUE(missing.isPublicSuffix(QStringLiteral("www.example.com")));
}

// The warnings given while it lives, which still go where they went.
class Warnings {
public:
    Warnings() { s_previous = qInstallMessageHandler(&record); }
    ~Warnings() { qInstallMessageHandler(s_previous); }
    static const QStringList &given() { return s_given; }

private:
    static void record(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (type == QtWarningMsg)
            s_given.append(message);
        s_previous(type, context, message);
    }

    static inline QtMessageHandler s_previous = nullptr;
    static inline QStringList s_given;
};

// The program goes on without a list, saying which function the library lacks, and cookies stay
// with the host that set them (what the stand-in has would let one reach the whole domain).
TEST(PublicSuffixListTest, ALibraryLackingAFunctionIsNoList)
{
    const Warnings warnings;
    const PublicSuffixList incomplete(STASHWICK_INCOMPLETE_LIBPSL);
    ASSERT_EQ(warnings.given().size(), 1);
    EXPECT_TRUE(warnings.given().front().startsWith(
        QStringLiteral("Cookies stay with the host that set them: no public suffix list")));
    EXPECT_TRUE(warnings.given().front().contains(QStringLiteral("psl_free")));

    HttpCookieJar jar(&QDateTime::currentSecsSinceEpoch, incomplete);
    jar.takeFromResponse(*WebUrl::parse(QStringLiteral("https://www.example.com/")),
                         {QStringLiteral("a=1; Domain=example.com")});
    EXPECT_EQ(jar.cookieHeader(*WebUrl::parse(QStringLiteral("https://www.example.com/"))), QStringLiteral("a=1"));
    EXPECT_EQ(jar.cookieHeader(*WebUrl::parse(QStringLiteral("https://cdn.example.com/"))), std::nullopt);
}

} // namespace
} // namespace stashwick
