#include "platform/desktop/TrayMenu.h"

#include <QAction>
#include <QMenu>
#include <QTimer>

namespace stashwick {

namespace {

// The menu's labels mark a mnemonic with "_" and write a plain one twice; Qt marks it with "&".
QString hostLabel(QString text)
{
    text.replace(QLatin1Char('_'), QStringLiteral("__"));
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.replace(QLatin1Char('&'), QLatin1Char('_'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

} // namespace

TrayMenu::TrayMenu(QMenu *menu, QObject *parent) : QObject(parent), m_menu(menu) {}

QAction *TrayMenu::action(int id) const
{
    if (!m_menu || id < 1 || id > m_menu->actions().size())
        return nullptr;
    return m_menu->actions().at(id - 1);
}

bool TrayMenu::hasEntry(int id) const
{
    return id == 0 || action(id);
}

QVariantMap TrayMenu::propertiesOf(const QAction &entry, const QStringList &propertyNames) const
{
    QVariantMap all;
    if (entry.isSeparator()) {
        all.insert(QStringLiteral("type"), QStringLiteral("separator"));
    } else {
        all.insert(QStringLiteral("label"), hostLabel(entry.text()));
        if (!entry.isEnabled())
            all.insert(QStringLiteral("enabled"), false);
    }
    if (!entry.isVisible())
        all.insert(QStringLiteral("visible"), false);
    if (propertyNames.isEmpty())
        return all;
    QVariantMap asked;
    for (const QString &name : propertyNames)
        if (all.contains(name))
            asked.insert(name, all.value(name));
    return asked;
}

std::optional<MenuLayoutItem> TrayMenu::layout(int id, int depth, const QStringList &propertyNames) const
{
    if (id != 0) {
        const QAction *entry = action(id);
        if (!entry)
            return std::nullopt;
        return MenuLayoutItem{id, propertiesOf(*entry, propertyNames), {}};
    }
    MenuLayoutItem root{0, {{QStringLiteral("children-display"), QStringLiteral("submenu")}}, {}};
    if (!m_menu || depth == 0)
        return root;
    const QList<QAction *> entries = m_menu->actions();
    for (int i = 0; i < entries.size(); ++i)
        root.children << MenuLayoutItem{i + 1, propertiesOf(*entries[i], propertyNames), {}};
    return root;
}

MenuItemPropertiesList TrayMenu::properties(const QList<int> &ids, const QStringList &propertyNames) const
{
    MenuItemPropertiesList result;
    for (const int id : ids)
        if (const QAction *entry = action(id))
            result << MenuItemProperties{id, propertiesOf(*entry, propertyNames)};
    return result;
}

bool TrayMenu::handleEvent(int id, const QString &eventId)
{
    // The root's events ("opened", "closed") ask nothing of the program.
    if (id == 0)
        return true;
    QAction *entry = action(id);
    if (!entry)
        return false;
    if (eventId == QLatin1String("clicked"))
        QTimer::singleShot(0, entry, [entry] {
            if (entry->isEnabled())
                entry->trigger();
        });
    return true;
}

} // namespace stashwick
