// A hand-off that records the files it is given instead of reaching the desktop.
#pragma once

#include "platform/FileHandOff.h"

#include <QList>

namespace stashwick::test {

class FakeFileHandOff : public FileHandOff {
public:
    void email(const QStringList &paths) override { emailed << paths; }
    void openWith(const QString &path) override { openedWith << path; }

    QList<QStringList> emailed;
    QStringList openedWith;
};

} // namespace stashwick::test
