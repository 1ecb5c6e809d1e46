// The D-Bus structures of a StatusNotifierItem and of the menu a tray host shows for it
// (com.canonical.dbusmenu), with their marshalling.
#pragma once

#include <QDBusArgument>
#include <QDBusVariant>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace stashwick {

// One picture of the icon: its size and its pixels as 32-bit ARGB words, most significant
// byte first.
struct StatusNotifierImage {
    int width = 0;
    int height = 0;
    QByteArray pixels;

    static StatusNotifierImage of(const QImage &image);
    QImage toImage() const;
};
using StatusNotifierImages = QList<StatusNotifierImage>;

struct StatusNotifierToolTip {
    QString iconName;
    StatusNotifierImages images;
    QString title;
    QString description;
};

// One entry of the menu with its properties ("label", "type", "enabled", "visible") and,
// in a layout, the entries under it.
struct MenuLayoutItem {
    int id = 0;
    QVariantMap properties;
    QList<MenuLayoutItem> children;
};

struct MenuItemProperties {
    int id = 0;
    QVariantMap properties;
};
using MenuItemPropertiesList = QList<MenuItemProperties>;

struct MenuItemPropertyNames {
    int id = 0;
    QStringList names;
};
using MenuItemPropertyNamesList = QList<MenuItemPropertyNames>;

struct MenuEvent {
    int id = 0;
    QString eventId;
    QDBusVariant data;
    uint timestamp = 0;
};
using MenuEvents = QList<MenuEvent>;

// Makes the types above known to Qt's D-Bus; safe to call more than once.
void registerStatusNotifierTypes();

QDBusArgument &operator<<(QDBusArgument &argument, const StatusNotifierImage &image);
const QDBusArgument &operator>>(const QDBusArgument &argument, StatusNotifierImage &image);
QDBusArgument &operator<<(QDBusArgument &argument, const StatusNotifierToolTip &toolTip);
const QDBusArgument &operator>>(const QDBusArgument &argument, StatusNotifierToolTip &toolTip);
QDBusArgument &operator<<(QDBusArgument &argument, const MenuLayoutItem &item);
const QDBusArgument &operator>>(const QDBusArgument &argument, MenuLayoutItem &item);
QDBusArgument &operator<<(QDBusArgument &argument, const MenuItemProperties &item);
const QDBusArgument &operator>>(const QDBusArgument &argument, MenuItemProperties &item);
QDBusArgument &operator<<(QDBusArgument &argument, const MenuItemPropertyNames &item);
const QDBusArgument &operator>>(const QDBusArgument &argument, MenuItemPropertyNames &item);
QDBusArgument &operator<<(QDBusArgument &argument, const MenuEvent &event);
const QDBusArgument &operator>>(const QDBusArgument &argument, MenuEvent &event);

} // namespace stashwick

Q_DECLARE_METATYPE(stashwick::StatusNotifierImage)
Q_DECLARE_METATYPE(stashwick::StatusNotifierToolTip)
Q_DECLARE_METATYPE(stashwick::MenuLayoutItem)
Q_DECLARE_METATYPE(stashwick::MenuItemProperties)
Q_DECLARE_METATYPE(stashwick::MenuItemPropertyNames)
Q_DECLARE_METATYPE(stashwick::MenuEvent)
