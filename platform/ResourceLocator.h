// Where the program's own files (the mascot's sprite sheets and tap sound) are: a folder
// installed beside the program, share/stashwick next to its bin folder. Tests pass a folder
// of their own.
#pragma once

#include <QString>

namespace stashwick {

class ResourceLocator {
public:
    explicit ResourceLocator(QString folder) : m_folder(std::move(folder)) {}

    // The folder for the running program: <program folder>/../share/stashwick.
    static ResourceLocator besideProgram();

    const QString &folder() const { return m_folder; }
    // The path of a resource by its file name; the file need not exist.
    QString path(const QString &fileName) const;

private:
    QString m_folder;
};

} // namespace stashwick
