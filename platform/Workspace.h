// The desktop around the application: opening an address in the user's programs and showing
// a file in the file manager.
#pragma once

#include <QString>
#include <QUrl>

namespace stashwick {

class Workspace {
public:
    virtual ~Workspace() = default;
    // False when no program takes the address (for a mail link: no mail program is set up).
    virtual bool openUrl(const QUrl &address) = 0;
    // Shows the file selected in the file manager, or at least its folder.
    virtual void reveal(const QString &path) = 0;
};

} // namespace stashwick
