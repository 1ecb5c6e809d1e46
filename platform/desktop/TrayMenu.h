// A menu of the program shown by a StatusNotifierItem host on a right click: the host asks
// for its entries over the session bus (com.canonical.dbusmenu) and draws them itself, so
// the menu opens where the host puts it on every desktop, Wayland's included. The menu's
// actions are flat: labels, separators, enabled or not; a click the host reports triggers
// the action.
#pragma once

#include "platform/desktop/StatusNotifierTypes.h"

#include <QObject>
#include <QPointer>

class QAction;
class QMenu;

namespace stashwick {

class TrayMenu : public QObject {
    Q_OBJECT

public:
    // `menu` must outlive this object.
    explicit TrayMenu(QMenu *menu, QObject *parent = nullptr);

    // The entries under the root (id 0) with the properties asked for (all when none is named).
    MenuLayoutItem layout(const QStringList &propertyNames) const;
    MenuItemPropertiesList properties(const QList<int> &ids, const QStringList &propertyNames) const;
    // The host reports an event on an entry; "clicked" triggers its action once the call is answered.
    bool handleEvent(int id, const QString &eventId);
    bool hasEntry(int id) const;

private:
    QAction *action(int id) const;
    QVariantMap propertiesOf(const QAction &action, const QStringList &propertyNames) const;

    QPointer<QMenu> m_menu;
};

} // namespace stashwick
