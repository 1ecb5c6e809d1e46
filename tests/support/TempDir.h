// A temporary folder for one test, removed with everything in it when the test ends.
#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace stashwick::test {

class TempDir {
public:
    TempDir();
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }
    // Writes a file (creating folders on the way) and returns its path.
    QString write(const QString &name, const QByteArray &contents) const;
    QByteArray read(const QString &name) const;

private:
    QTemporaryDir m_dir;
};

} // namespace stashwick::test
