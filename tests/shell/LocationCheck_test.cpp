#include "shell/LocationCheck.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace stashwick {
namespace {

TEST(LocationCheck, WarnsOnlyForAReadOnlyPlace)
{
    const struct {
        const char *name;
        std::optional<bool> readOnly;
        bool warns;
    } cases[] = {{"read-only mount", true, true}, {"writable", false, false}, {"unreadable", std::nullopt, false}};
    for (const auto &test : cases) {
        QString asked;
        const auto warning = locationWarning(QStringLiteral("/media/image/stashwick"), [&](const QString &path) {
            asked = path;
            return test.readOnly;
        });
        EXPECT_EQ(warning.has_value(), test.warns) << test.name;
        EXPECT_EQ(asked, "/media/image/stashwick") << test.name;
        if (warning) {
            EXPECT_EQ(warning->title, "Move Stashwick to a Writable Folder");
            EXPECT_TRUE(warning->message.startsWith("Stashwick can't update itself from here."));
        }
    }
    EXPECT_EQ(mountIsReadOnly(QCoreApplication::applicationFilePath()), false);
}

} // namespace
} // namespace stashwick
