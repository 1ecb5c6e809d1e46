// Handing saved files to the desktop's other programs: a new mail with them attached, or the
// desktop's chooser of a program to open one with.
#pragma once

#include <QString>
#include <QStringList>

namespace stashwick {

class FileHandOff {
public:
    virtual ~FileHandOff() = default;
    // Starts a new mail in the user's mail program with the files attached.
    virtual void email(const QStringList &paths) = 0;
    // Asks the user which program opens the file.
    virtual void openWith(const QString &path) = 0;
};

} // namespace stashwick
