// The hand-off through the desktop portal, which passes the files as open descriptors so that
// sandboxed programs can read them too. Without a portal on the bus a mail goes through
// xdg-email and a file opens in its default program.
#pragma once

#include "platform/FileHandOff.h"

#include <QDBusConnection>

namespace stashwick {

class PortalFileHandOff : public FileHandOff {
public:
    explicit PortalFileHandOff(QDBusConnection bus = QDBusConnection::sessionBus());

    void email(const QStringList &paths) override;
    void openWith(const QString &path) override;

private:
    bool portalRuns() const;

    QDBusConnection m_bus;
};

} // namespace stashwick
