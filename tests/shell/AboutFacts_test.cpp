#include "shell/AboutFacts.h"
#include "tests/support/TempDir.h"

#include <QUrlQuery>
#include <gtest/gtest.h>

namespace stashwick {
namespace {

AboutFacts facts()
{
    return {QStringLiteral("2.1"),         QStringLiteral("57"),
            QStringLiteral("ThinkPad X1"), QStringLiteral("6.1.0-13-amd64"),
            QStringLiteral("en_US"),       QStringLiteral("en-US")};
}

TEST(AboutFacts, VersionTextMarksMissingParts)
{
    AboutFacts missing = facts();
    EXPECT_EQ(versionText(missing), "2.1 (57)");
    missing.build.reset();
    EXPECT_EQ(versionText(missing), "2.1 (?)");
    missing.version.reset();
    EXPECT_EQ(versionText(missing), "? (?)");
}

TEST(AboutFacts, ThisProgramHasABuildNumber)
{
    const std::optional<QString> build = AboutFacts::ofThisProgram().build;
    ASSERT_TRUE(build);
    bool number = false;
    EXPECT_GT(build->toInt(&number), 0);
    EXPECT_TRUE(number) << build->toStdString();
}

TEST(AboutFacts, DiagnosticsBlock)
{
    const QString rule(16, u'=');
    EXPECT_EQ(diagnostics(facts()), "\n\n" + rule + "\nComputer: ThinkPad X1 \u00B7 Linux 6.1.0-13-amd64\n" +
                                        "App: 2.1 (57) \u00B7 Direct\nLocale: en_US \u00B7 en-US\n" + rule + "\n");
    AboutFacts bare = facts();
    bare.build.reset();
    bare.firstLanguage.reset();
    const QString text = diagnostics(bare);
    EXPECT_TRUE(text.contains("\nApp: 2.1 (?) \u00B7 Direct\n"));
    EXPECT_TRUE(text.contains("\nLocale: en_US \u00B7 -\n"));
}

TEST(AboutFacts, MailLinkCarriesTheBodyWhateverItHolds)
{
    // A model name read from the firmware is outside text: it must not end the body or add a field.
    AboutFacts hostile = facts();
    hostile.computerModel = QStringLiteral("Box&cc=someone@example.com?subject=x#frag %41 + done");
    const QString body = diagnostics(hostile);
    const QUrl url = supportMailUrl(kSupportAddress, body);
    ASSERT_TRUE(url.isValid());
    EXPECT_EQ(url.scheme(), "mailto");
    EXPECT_EQ(url.path(), "support@quorvane.com");
    EXPECT_FALSE(url.hasFragment());
    const QUrlQuery query(url.query(QUrl::FullyEncoded));
    EXPECT_EQ(query.queryItems(QUrl::FullyDecoded),
              (QList<QPair<QString, QString>>{{"subject", "Stashwick Support"}, {"body", body}}));
    EXPECT_FALSE(url.toEncoded().contains(' '));
    EXPECT_FALSE(url.toEncoded().contains('\n'));
}

TEST(AboutFacts, ComputerModel)
{
    test::TempDir dir;
    EXPECT_EQ(computerModel(dir.write("name", "ThinkPad X1 Carbon\n")), "ThinkPad X1 Carbon");
    EXPECT_EQ(computerModel(dir.write("blank", " \n")), "Computer");
    EXPECT_EQ(computerModel(dir.filePath("missing")), "Computer");
    EXPECT_EQ(mailNotSetUpMessage("help@example.com"),
              "Set up a mail account on this computer, or write to us at help@example.com.");
}

} // namespace
} // namespace stashwick
