#include "core/SpokenLanguage.h"
#include "core/language/Cld2LanguageRecognizer.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace stashwick;

namespace {

class FakeRecognizer : public LanguageRecognizer {
public:
    explicit FakeRecognizer(std::optional<LanguageHypothesis> answer) : m_answer(std::move(answer)) {}

    std::optional<LanguageHypothesis> dominantLanguage(const QString &text) const override
    {
        m_texts.append(text);
        return m_answer;
    }

    const QStringList &texts() const { return m_texts; }

private:
    std::optional<LanguageHypothesis> m_answer;
    mutable QStringList m_texts;
};

TEST(SpokenLanguage, GuessNeedsACaption)
{
    const FakeRecognizer recognizer(LanguageHypothesis{"en", 1.0});
    EXPECT_FALSE(SpokenLanguage::guess(std::nullopt, recognizer));
    EXPECT_TRUE(recognizer.texts().isEmpty());
}

TEST(SpokenLanguage, GuessLeavesOutHashtagsMentionsAndAddresses)
{
    const FakeRecognizer recognizer(LanguageHypothesis{"en", 1.0});
    EXPECT_EQ(SpokenLanguage::guess(QString("Cooking #pasta with @anna_b see https://example.com/x?y=1 now, #fyp"),
                                    recognizer),
              QString("en"));
    ASSERT_EQ(recognizer.texts().size(), 1);
    EXPECT_EQ(recognizer.texts().front(), "Cooking   with   see   now,  ");
}

struct ThresholdCase {
    std::optional<LanguageHypothesis> hypothesis;
    std::optional<QString> expected;
};

void PrintTo(const ThresholdCase &c, std::ostream *out)
{
    if (c.hypothesis)
        *out << c.hypothesis->language.toStdString() << " at " << c.hypothesis->probability;
    else
        *out << "no hypothesis";
}

class GuessThreshold : public testing::TestWithParam<ThresholdCase> {};

TEST_P(GuessThreshold, KeepsOnlyConfidentGuesses)
{
    const FakeRecognizer recognizer(GetParam().hypothesis);
    EXPECT_EQ(SpokenLanguage::guess(QString("some caption"), recognizer), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(SpokenLanguage, GuessThreshold,
                         testing::Values(ThresholdCase{LanguageHypothesis{"en", 0.79}, std::nullopt},
                                         ThresholdCase{LanguageHypothesis{"en", 0.8}, QString("en")},
                                         ThresholdCase{LanguageHypothesis{"zh-Hans", 1.0}, QString("zh-Hans")},
                                         ThresholdCase{LanguageHypothesis{"en", std::nan("")}, std::nullopt},
                                         ThresholdCase{std::nullopt, std::nullopt}));

TEST(SpokenLanguage, GuessesWithCld2)
{
    EXPECT_EQ(SpokenLanguage::guess(QString("Hello everyone, this is my new video about cooking pasta at home with "
                                            "my friends #cooking #pasta https://example.com/recipe")),
              QString("en"));
    EXPECT_EQ(SpokenLanguage::guess(QString::fromUtf8("這是我的新影片，關於在家做飯的事情，希望大家喜歡")),
              QString("zh-Hant"));
    EXPECT_EQ(SpokenLanguage::guess(QString::fromUtf8("这是我的新视频，关于在家做饭的事情，希望大家喜欢")),
              QString("zh-Hans"));
    EXPECT_EQ(SpokenLanguage::guess(QString::fromUtf8("זהו הסרטון החדש שלי על בישול פסטה בבית עם חברים")),
              QString("he"));
    EXPECT_FALSE(SpokenLanguage::guess(QString("#cooking #pasta #foodtok @chef https://example.com/a/very/long/path")));
    EXPECT_FALSE(SpokenLanguage::guess(QString("")));
    EXPECT_FALSE(SpokenLanguage::guess(QString("ok")));
}

// CLD2 is opened at the first guess: where it is missing, nothing is guessed and the program
// runs on.
TEST(SpokenLanguage, WithoutCld2NothingIsGuessed)
{
    const QString english("Hello everyone, this is my new video about cooking pasta at home with my friends");
    EXPECT_FALSE(Cld2LanguageRecognizer("libcld2-missing.so.0").dominantLanguage(english));
    EXPECT_TRUE(Cld2LanguageRecognizer().dominantLanguage(english));
}

TEST(SpokenLanguage, Cld2CodesBecomeTheProgramsLanguageTags)
{
    const std::pair<const char *, const char *> cases[] = {{"en", "en"},  {"zh", "zh-Hans"}, {"zh-Hant", "zh-Hant"},
                                                           {"iw", "he"},  {"no", "nb"},      {"jw", "jv"},
                                                           {"fil", "fil"}};
    for (const auto &[code, tag] : cases)
        EXPECT_EQ(Cld2LanguageRecognizer::languageTag(code), tag) << code;
}

struct LocaleCase {
    const char *language;
    QStringList available;
    std::optional<QString> expected;
};

void PrintTo(const LocaleCase &c, std::ostream *out)
{
    *out << c.language << " among " << c.available.join(", ").toStdString();
}

class LocaleChoice : public testing::TestWithParam<LocaleCase> {};

TEST_P(LocaleChoice, PicksTheBestMatchingLocale)
{
    EXPECT_EQ(SpokenLanguage::locale(GetParam().language, GetParam().available), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(SpokenLanguage, LocaleChoice,
                         testing::Values(LocaleCase{"en", {"en-GB", "en-US", "fr-FR"}, QString("en-US")},
                                         LocaleCase{"en-GB", {"en-GB", "en-US", "fr-FR"}, QString("en-GB")},
                                         LocaleCase{"es", {"es-MX", "es-ES"}, QString("es-ES")},
                                         LocaleCase{"de", {"fr-FR"}, std::nullopt}, LocaleCase{"en", {}, std::nullopt},
                                         LocaleCase{"en", {"en-IN", "en-AU"}, QString("en-AU")},
                                         LocaleCase{"en-NZ", {"en-GB", "en-US"}, QString("en-US")},
                                         LocaleCase{"en", {"en", "en-US"}, QString("en")},
                                         LocaleCase{"zh-Hant", {"zh-CN", "zh-HK", "zh-TW"}, QString("zh-TW")},
                                         LocaleCase{"zh-Hans", {"zh_TW", "zh_CN"}, QString("zh_CN")},
                                         LocaleCase{"en_GB", {"en_US", "en_GB"}, QString("en_GB")},
                                         LocaleCase{"pt-PT", {"pt-BR"}, QString("pt-BR")},
                                         LocaleCase{"he", {"he-IL", "en-US"}, QString("he-IL")}));

} // namespace
