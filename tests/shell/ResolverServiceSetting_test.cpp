#include "platform/PreferencesStore.h"
#include "shell/ResolverServiceSetting.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace stashwick::test {
namespace {

struct ServiceCase {
    const char *name;
    std::optional<QString> stored;
    std::optional<QString> address; // what the program uses, none when it refuses the value
};

class ResolverServiceSetting : public ::testing::TestWithParam<ServiceCase> {};

TEST_P(ResolverServiceSetting, OnlyAnHttpsAddressWithAHostAndNoLoginIsUsed)
{
    TempDir dir;
    PreferencesStore preferences(dir.filePath("preferences.json"));
    if (GetParam().stored)
        preferences.setString(kResolverServiceKey, *GetParam().stored);
    const std::optional<WebUrl> base = resolverServiceBase(preferences);
    ASSERT_EQ(base.has_value(), GetParam().address.has_value());
    if (base) {
        EXPECT_EQ(base->toString(), *GetParam().address);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResolverServiceSetting,
    ::testing::Values(ServiceCase{"NoneStored", std::nullopt, std::nullopt},
                      ServiceCase{"Empty", QString(), std::nullopt},
                      ServiceCase{"Https", "https://resolver.example.net/api", "https://resolver.example.net/api"},
                      ServiceCase{"SpacesAround", "  https://resolver.example.net \n", "https://resolver.example.net"},
                      ServiceCase{"PlainHttp", "http://resolver.example.net", std::nullopt},
                      ServiceCase{"NoHost", "https:///api", std::nullopt},
                      ServiceCase{"Login", "https://me:secret@resolver.example.net", std::nullopt},
                      ServiceCase{"NotAnAddress", "resolver.example.net", std::nullopt}),
    [](const auto &info) { return info.param.name; });

TEST(ResolverServiceSettingType, AValueOfAnotherTypeIsNoAddress)
{
    TempDir dir;
    PreferencesStore preferences(dir.filePath("preferences.json"));
    preferences.setBoolean(kResolverServiceKey, true);
    EXPECT_FALSE(resolverServiceBase(preferences));
}

} // namespace
} // namespace stashwick::test
