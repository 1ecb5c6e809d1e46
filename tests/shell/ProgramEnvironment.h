// The built program run by a test with its own home, data, settings and runtime folders
// inside a temporary folder, and no display.
#pragma once

#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>

namespace stashwick::test {

// Makes the private runtime folder the program expects and gives the environment.
inline QProcessEnvironment programEnvironment(const TempDir &dir)
{
    QDir().mkpath(dir.filePath("runtime"));
    QFile::setPermissions(dir.filePath("runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", dir.path());
    environment.insert("XDG_DATA_HOME", dir.filePath("data"));
    environment.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    environment.insert("XDG_RUNTIME_DIR", dir.filePath("runtime"));
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    return environment;
}

} // namespace stashwick::test
