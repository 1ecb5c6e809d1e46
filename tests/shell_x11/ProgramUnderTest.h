// The programs the running-program tests start: the built ones, or, when the test script has
// installed the build into a temporary prefix (STASHWICK_TEST_INSTALL_PREFIX, read by these
// tests only), the installed ones.
#pragma once

#include <QDir>
#include <QString>
#include <optional>

namespace stashwick::test {

inline std::optional<QString> installPrefix()
{
    const QString prefix = qEnvironmentVariable("STASHWICK_TEST_INSTALL_PREFIX");
    return prefix.isEmpty() ? std::nullopt : std::optional(prefix);
}

// The folder holding stashwick and stashwick-share.
inline QString programFolder()
{
    if (const auto prefix = installPrefix())
        return QDir(*prefix).filePath(QStringLiteral("bin"));
    return QStringLiteral(STASHWICK_BUILT_PROGRAM_FOLDER);
}

inline QString appProgram()
{
    return QDir(programFolder()).filePath(QStringLiteral("stashwick"));
}

inline QString shareProgram()
{
    return QDir(programFolder()).filePath(QStringLiteral("stashwick-share"));
}

} // namespace stashwick::test
