// A menu of the program shown by a StatusNotifierItem host on a right click: the host asks
// for its entries over the session bus (com.canonical.dbusmenu) and draws them itself, so
// the menu opens where the host puts it on every desktop, Wayland's included. The menu's
// actions are flat: labels, separators, enabled or not; a click the host reports triggers
// the action.
#pragma once

#include "platform/desktop/StatusNotifierTypes.h"

#include <QDBusContext>
#include <QObject>
#include <QPointer>
#include <optional>

class QAction;
class QMenu;

namespace stashwick {

// The bus's context of a host's call is the menu's, which the adaptor answers it with.
class TrayMenu : public QObject, public QDBusContext {
    Q_OBJECT

public:
    // `menu` must outlive this object.
    explicit TrayMenu(QMenu *menu, QObject *parent = nullptr);

    // The entry `id` with the properties asked for (all when none is named) and, unless
    // `depth` is 0, the entries under it: the root (id 0) holds every action, an action none.
    // An id the menu does not hold gives nothing.
    std::optional<MenuLayoutItem> layout(int id, int depth, const QStringList &propertyNames) const;
    MenuItemPropertiesList properties(const QList<int> &ids, const QStringList &propertyNames) const;
    // The host reports an event on an entry; "clicked" triggers its action once the call is
    // answered. False for an id the menu does not hold.
    bool handleEvent(int id, const QString &eventId);
    bool hasEntry(int id) const;

private:
    QAction *action(int id) const;
    QVariantMap propertiesOf(const QAction &action, const QStringList &propertyNames) const;

    QPointer<QMenu> m_menu;
};

} // namespace stashwick
