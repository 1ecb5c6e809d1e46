/*
 * Derives fonts and colours from the application's own. font scales the application font by role,
 * setTextColour changes one widget's palette, and applyDarkAppearance sets the style and palette
 * for the whole application. They all need the QApplication or its widgets to exist.
 */
#include "views/ShellStyle.h"

#include "views/Palette.h"

#include <QApplication>
#include <QPalette>
#include <QStyleFactory>
#include <QWidget>

namespace stashwick::ShellStyle {

QFont font(Role role)
{
    QFont font = QApplication::font();
    // A font sized in pixels reports -1 points; 10 then stands in, so a Title becomes 13 points.
    const qreal body = font.pointSizeF() > 0 ? font.pointSizeF() : 10;
    switch (role) {
    case Role::Body: break;
    case Role::Callout: font.setPointSizeF(body * 0.95); break;
    case Role::Caption: font.setPointSizeF(body * 0.85); break;
    case Role::Title:
        font.setPointSizeF(body * 1.3);
        font.setWeight(QFont::DemiBold);
        break;
    }
    return font;
}

void setTextColour(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    // Labels draw with WindowText and input fields with Text, so both are set for either kind of
    // widget.
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    widget->setPalette(palette);
}

void applyDarkAppearance()
{
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette dark;
    dark.setColor(QPalette::Window, Palette::background());
    dark.setColor(QPalette::Base, Palette::surface());
    dark.setColor(QPalette::AlternateBase, Palette::fill());
    dark.setColor(QPalette::Button, Palette::fill());
    dark.setColor(QPalette::WindowText, Palette::text());
    dark.setColor(QPalette::Text, Palette::text());
    dark.setColor(QPalette::ButtonText, Palette::text());
    dark.setColor(QPalette::PlaceholderText, Palette::secondaryText());
    dark.setColor(QPalette::Highlight, Palette::accent());
    dark.setColor(QPalette::HighlightedText, Palette::onAccent());
    dark.setColor(QPalette::Link, Palette::accent());
    dark.setColor(QPalette::Mid, Palette::stroke());
    dark.setColor(QPalette::ToolTipBase, Palette::surface());
    dark.setColor(QPalette::ToolTipText, Palette::text());
    // setColor without a group writes all groups, so the disabled colours have to come after the
    // general ones or they would be overwritten.
    dark.setColor(QPalette::Disabled, QPalette::Text, Palette::secondaryText());
    dark.setColor(QPalette::Disabled, QPalette::ButtonText, Palette::secondaryText());
    dark.setColor(QPalette::Disabled, QPalette::WindowText, Palette::secondaryText());
    QApplication::setPalette(dark);
}

} // namespace stashwick::ShellStyle
