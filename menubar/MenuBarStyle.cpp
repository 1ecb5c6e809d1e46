/*
 * Maps each of the panel's text roles to a font taken from ShellStyle, changing at most its
 * weight, so that sizes are decided there alone; apply() puts the result on a widget and leaves
 * colour to the caller.
 */
#include "menubar/MenuBarStyle.h"

#include "views/ShellStyle.h"

#include <QWidget>

namespace stashwick::menubar_style {

QFont font(Role role)
{
    QFont font;
    switch (role) {
    case Role::Headline:
        font = ShellStyle::font(ShellStyle::Role::Body);
        font.setWeight(QFont::Bold);
        return font;
    case Role::Callout: return ShellStyle::font(ShellStyle::Role::Callout);
    case Role::CalloutSemibold:
        font = ShellStyle::font(ShellStyle::Role::Callout);
        font.setWeight(QFont::DemiBold);
        return font;
    case Role::Caption: return ShellStyle::font(ShellStyle::Role::Caption);
    case Role::CaptionSemibold:
        font = ShellStyle::font(ShellStyle::Role::Caption);
        font.setWeight(QFont::DemiBold);
        return font;
    }
    // Only a value outside the enumeration gets here.
    return font;
}

void apply(QWidget *widget, Role role)
{
    widget->setFont(font(role));
}

} // namespace stashwick::menubar_style
