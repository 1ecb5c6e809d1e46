#include "tests/shell/ShellFixture.h"
#include "tests/support/widgets/ScreenshotCheck.h"
#include "views/AgreementCard.h"
#include "views/LegalPages.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>

namespace stashwick::test {
namespace {

TEST(LegalPages, EveryLinkLeadsToOneOfTheTwoPages)
{
    const QUrl privacy = legalPageUrl(true);
    const QUrl terms = legalPageUrl(false);
    EXPECT_EQ(privacy.scheme(), "https");
    EXPECT_EQ(privacy.path(), "/apps/stashwick/privacy-policy");
    EXPECT_EQ(terms.path(), "/apps/stashwick/terms-and-conditions");
    const struct {
        const char *link;
        QUrl target;
    } cases[] = {
        {"stashwick://legal/privacy", privacy},         {"stashwick://legal/terms", terms},
        {"https://elsewhere.example/privacy", privacy}, {"stashwick://legal", terms},
        {"stashwick://legal/privacy-policy", terms},    {"", terms},
    };
    for (const auto &test : cases)
        EXPECT_EQ(legalLinkTarget(QUrl(test.link)), test.target) << test.link;
}

using AgreementCardTest = ShellTest;

TEST_F(AgreementCardTest, LinksOpenTheLegalPagesAndReturnAccepts)
{
    Application &app = compose();
    AppModel &model = app.services().model();
    AgreementView view(model, *workspace, [&] { app.services().start(); });
    view.resize(520, 420);
    view.show();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    auto *terms = view.findChild<QLabel *>("termsText");
    ASSERT_NE(terms, nullptr);
    EXPECT_TRUE(terms->text().contains(R"(<a href="stashwick://legal/terms" style="color: #f4f5f7; )"
                                       R"(text-decoration: underline;">Terms</a>)"))
        << terms->text().toStdString();
    EXPECT_FALSE(terms->text().contains("]("));
    emit terms->linkActivated("stashwick://legal/privacy");
    emit terms->linkActivated("stashwick://legal/terms");
    EXPECT_EQ(workspace->opened, (QList{legalPageUrl(true), legalPageUrl(false)}));
    EXPECT_FALSE(model.hasAgreedToTerms());

    const QImage picture = saveScreenshot(view, "terms-card");
    expectContent(picture, view,
                  {"To use Stashwick, you must agree to our", "Click Continue to start using Stashwick.", "Continue"});

    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_TRUE(model.hasAgreedToTerms());
    EXPECT_TRUE(app.services().isStarted());
}

} // namespace
} // namespace stashwick::test
