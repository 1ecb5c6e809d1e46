/*
 * Creates, fills and reads files in a folder that exists for one test. Every failure to create,
 * write or open throws, so a test stops at its broken setup.
 */
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

namespace stashwick::test {

TempDir::TempDir()
{
    if (!m_dir.isValid())
        throw std::runtime_error("cannot create a temporary folder");
}

QString TempDir::write(const QString &name, const QByteArray &contents) const
{
    const QString path = filePath(name);
    // QFile does not create folders; a failure here shows up when the open below fails.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(contents) != contents.size())
        throw std::runtime_error("cannot write test file " + path.toStdString());
    return path;
}

QByteArray TempDir::read(const QString &name) const
{
    QFile file(filePath(name));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read test file " + name.toStdString());
    return file.readAll();
}

} // namespace stashwick::test
